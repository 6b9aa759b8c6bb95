// Script engine: the door kit calls that begin and end the session.
// Kept apart from door_link.cpp so that the engine's statements can be run
// in-process without the door kit's start-up and shutdown.
#include "door/caller_input.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "door/video/local_video.h"
#include "engine/door_link.h"
#include "platform/cpu.h"

namespace {
constexpr uint8_t kBannerAttribute = 0x30;   // black on cyan
constexpr uint8_t kClearedAttribute = 0x0F;  // bright white on black
constexpr int kBannerLastRow = 22;           // rows 23 and 24 belong to the status line
}  // namespace

int EngineInitDoor() {
    return InitDoor("Tolvane v3.3", 0, 0, 0xBF);
}

int EngineOpenConferenceNames() { return OpenConferenceNames(); }
void EngineCloseConferenceNames() { CloseConferenceNames(); }

void EngineLeave(bool logoff, bool userRecordChanged) {
    if (logoff) LogOffInDoor(userRecordChanged);
    ReturnToBoard(userRecordChanged);
}

void EnginePaintBanner() {
    ClearArea(0, 0, kBannerLastRow, 79, kBannerAttribute);
    WriteAt(28, 10, "Tolvane, v3.3", kBannerAttribute);
}

void EngineClearBanner() { ClearArea(0, 0, kBannerLastRow, 79, kClearedAttribute); }

void EngineDelayTicks(int ticks) { Delay(ticks); }

