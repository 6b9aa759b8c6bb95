// Door kit: the sysop's local keys and the local display switches.
#include "door/sysop_keys.h"

#include <cstdint>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/chat.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/memory_pool.h"
#include "door/pcboard_files.h"
#include "door/saved_screens.h"
#include "door/shell.h"
#include "door/status_line.h"
#include "door/video/local_video.h"

namespace {

constexpr int kRecordHangUp = 59;

void ToggleMark(char mark) {
    door.sysopFlag = door.sysopFlag == mark ? ' ' : mark;
    ResetStatusLine();
    WritePcboardSys();
}

// F10: the local screen goes on the saved-screen stack for the chat and is
// repainted to the caller afterwards; a full stack only loses the repaint.
// Without a call there is no chat, and no screen to save: its repaint would
// only print the local screen's rows a second time.
void ChatKey() {
    if (door.callMode == kCallNone) return;
    bool pushed = PushScreen(ScriptColour());
    SysopChat();
    if (pushed) PopScreen();
}

}  // namespace

int SysopKey(int key) {
    switch (key) {
        case kKeyAltH:
            if (door.statusPage == kStatusNone) return 0;
            door.statusPage = NextStatusPage(door.statusPage, door.commPort != 0);
            DrawStatusLine();
            return 0;
        case kKeyAltX: ToggleMark('X'); return 0;
        case kKeyAltB: Beep(); return 0;
        case kKeyAltN: ToggleMark('N'); return 0;
        case kKeyF2:
        case kKeyF8: SysopHangUp(); return 0;
        case kKeyF5:
            if (door.board.sysopShellKey) SysopShell();
            return 0;
        case kKeyF9:
            if (door.displayOn) LocalDisplayOff(true);
            else LocalDisplayOn(true);
            return 0;
        case kKeyF10:
            // The chat ignores the code it gets back, so F10 does not end a chat.
            if (door.inChat) return kKeyF10;
            ChatKey();
            return 0;
        case kKeyHome: case kKeyUp: case kKeyPgUp: case kKeyLeft: case kKeyRight:
        case kKeyEnd: case kKeyDown: case kKeyPgDn: case kKeyIns: case kKeyDel: return key;
        default: return key >= kSysopKeyFirst && key <= kSysopKeyLast ? 0 : key;
    }
}

void LocalDisplayOff(bool write) {
    if (door.hiddenScreen != nullptr) return;
    auto* block = static_cast<uint8_t*>(PoolFarAlloc(kScreenSaveBytes));
    if (block == nullptr) return;
    door.hiddenScreen = block;
    HideLocalScreen(block);
    door.savedCursorKind = uint16_t(CursorShapeKind());
    SetCursorShape(kCursorShapeHidden);
    door.displayOn = false;
    if (write) {
        door.localDisplayOff = true;
        WritePcboardSys();
    }
}

void LocalDisplayOn(bool write) {
    if (door.hiddenScreen != nullptr) {
        ShowLocalScreen(door.hiddenScreen);
        PoolFarFree(door.hiddenScreen);
        door.hiddenScreen = nullptr;
    }
    if (door.savedCursorKind == 0 && door.callMode != kCallNone) door.savedCursorKind = 1;
    SetCursorShape(door.savedCursorKind);
    door.displayOn = true;
    door.localDisplayOff = false;
    if (write) WritePcboardSys();
}

void SysopHangUp() {
    PrintTextRecord(kRecordHangUp, kRecBreakBefore | kRecBreakAfter);
    ShutDownDoor(true);
}
