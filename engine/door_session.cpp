// Script engine: the door kit calls that begin and end the session.
// Kept apart from door_link.cpp so that the engine's statements can be run
// in-process without the door kit's start-up and shutdown.
#include "door/caller_input.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "door/video/local_video.h"
#include "engine/door_link.h"
#include "platform/cpu.h"

// The door kit's start-up and its two ways out are being completed; until
// they are there the program links without them and cannot start a call.
int InitDoor(const char* title, uint16_t maxMinutes, uint16_t keyboardTimeout, uint16_t flags)
    __attribute__((weak));
void ReturnToBoard(bool userRecordChanged) __attribute__((weak));
void LogOffInDoor(bool userRecordChanged) __attribute__((weak));

namespace {
constexpr uint8_t kBannerAttribute = 0x30;   // black on cyan
constexpr uint8_t kClearedAttribute = 0x0F;  // bright white on black
constexpr int kBannerLastRow = 22;           // rows 23 and 24 belong to the status line
}  // namespace

int EngineInitDoor() {
    if (!InitDoor) return -1;
    return InitDoor("Tolvane v3.3", 0, 0, 0xBF);
}

int EngineOpenConferenceNames() { return OpenConferenceNames(); }
void EngineCloseConferenceNames() { CloseConferenceNames(); }

void EngineLeave(bool logoff, bool userRecordChanged) {
    if (logoff && LogOffInDoor) LogOffInDoor(userRecordChanged);
    if (ReturnToBoard) ReturnToBoard(userRecordChanged);
    pc::Exit(0);
}

void EnginePaintBanner() {
    ClearArea(0, 0, kBannerLastRow, 79, kBannerAttribute);
    WriteAt(28, 10, "Tolvane, v3.3", kBannerAttribute);
}

void EngineClearBanner() { ClearArea(0, 0, kBannerLastRow, 79, kClearedAttribute); }

void EngineDelayTicks(int ticks) { Delay(ticks); }

