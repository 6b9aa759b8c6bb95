// Door kit: door start-up and shutdown.
// InitDoor builds the call from the environment and PCBoard's files;
// ReturnToBoard, LogOffInDoor and ShutDownDoor end it, FatalExit ends a
// misconfigured start with exit code 99. The state is DoorContext's start-up
// section (door/door_context.h).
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
// Text for standard error at the program's end, after the terminal is given
// back; dropped when standard error is the line of a remote caller (who sees
// nothing of the door's own troubles).
void SayAtProgramEnd(const char* text);
// Opens the caller's port (CommOpen) with the port and speeds of the call;
// 1 when a port was opened. Start-up and the shell's return from a child
// use it.
int OpenCallerLine();
// The comm driver found the carrier gone: recorded, and the call ended with
// hang-up unless it is kept (keepOnCarrierLoss).
void CarrierLostWhileSending();
// The whole door kit back to its state before InitDoor: the call record, the
// saved screens, the shell, line input, the memory pool, local video, the
// comm driver and the door kit's hooks (tests between cases).
void ResetDoorKit();
// Part of InitDoor: video, break handlers, COMSPEC, finds and reads PCBOARD.DAT.
void LocateBoardFiles();
// Writes PCBSTUFF.KBD in pcbDir: the 7 bytes CR LF CR LF "BYE" (nothing when
// it cannot be created).
void StuffLogoff();

// Pieces of InitDoor, exposed for tests.
// PCBOARD.DAT line 52: "COMn" gives n (0 above 8), "PORTn" gives n, else 0.
uint8_t CommPortFromText(const char* text);
// PC colour of an ANSI foreground 30..37 (line 110), plus 8 when bright
// (line 111 is 1); a value outside 30..37 gives white (7).
uint8_t DefaultColourFrom(uint8_t ansiColour, uint8_t bright);
// PCBDRIVE followed by PCBDIR (only when PCBDRIVE is set), with a separator
// appended when missing; out needs 66 bytes.
void PcbDirFrom(const char* drive, const char* dir, char* out);
// Status-line scheme from the PCB variable: 1 colour ("/COLOR"), 0
// monochrome ("/MONO", tested last), else fallback.
uint8_t ColourStatusFrom(const char* pcb, uint8_t fallback);
