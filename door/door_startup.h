// Door kit: door start-up and shutdown.
// InitDoor builds the call from PCBoard's files; ReturnToBoard, LogOffInDoor
// and ShutDownDoor end it, FatalExit ends a misconfigured start.
// (Minimal for now: ShutDownDoor and FatalExit only end the process.)
#pragma once
#include <cstdint>

enum InitDoorFlags : uint16_t {
    kInitInactivity = 0x01, kInitTimeCheck = 0x02, kInitUsersSys = 0x04, kInitStatusLine = 0x08,
    kInitLastRead = 0x10, kInitConfFlags = 0x20, kInitTpa = 0x40, kInitKeepScreen = 0x80,
};

int InitDoor(const char* title, uint16_t maxMinutes, uint16_t keyboardTimeout, uint16_t flags);
[[noreturn]] void ReturnToBoard(bool userRecordChanged);
[[noreturn]] void LogOffInDoor(bool userRecordChanged);
// Does not return, except when a shutdown is already under way.
void ShutDownDoor(bool hangUp);
[[noreturn]] void FatalExit(const char* message);
void LocateBoardFiles();
void StuffLogoff();
