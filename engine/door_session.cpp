// Script engine: the door kit calls that begin and end the session, made
// once by the program entry (engine/program.cpp).
#include "door/caller_input.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "door/video/local_video.h"
#include "door/door_kit_hooks.h"
#include "engine/door_link.h"
#include "tv_version.h"
#include "engine/engine_settings.h"
#include "engine/startup.h"

namespace {
constexpr uint8_t kBannerAttribute = 0x30;   // black on cyan
constexpr uint8_t kClearedAttribute = 0x0F;  // bright white on black
constexpr int kBannerLastRow = 22;           // rows 23 and 24 belong to the status line
// Every start-up step but keeping the TPA area of USERS.SYS (0xBF).
constexpr uint16_t kInitFlags = kInitInactivity | kInitTimeCheck | kInitUsersSys | kInitStatusLine |
                                kInitLastRead | kInitConfFlags | kInitKeepScreen;
static_assert(kInitFlags == 0xBF);
}  // namespace

void InstallEngineDoorKitHooks() {
    doorKitHooks.scriptColour = [] { return uint8_t(engineSettings.currentColour); };
    doorKitHooks.releaseProgram = ReleaseEngine;
}

int EngineInitDoor() {
    InstallEngineDoorKitHooks();
    return InitDoor("Tolvane v" TV_VERSION, 0, 0, kInitFlags);
}

int EngineOpenConferenceNames() { return OpenConferenceNames(); }
void EngineCloseConferenceNames() { CloseConferenceNames(); }

void EngineLeave(bool logoff, bool userRecordChanged) {
    if (logoff) LogOffInDoor(userRecordChanged);
    ReturnToBoard(userRecordChanged);
}

void EnginePaintBanner() {
    ClearArea(0, 0, kBannerLastRow, 79, kBannerAttribute);
    WriteAt(28, 10, "Tolvane, v" TV_VERSION, kBannerAttribute);
}

void EngineClearBanner() { ClearArea(0, 0, kBannerLastRow, 79, kClearedAttribute); }

void EngineDelayTicks(int ticks) { Delay(ticks); }

