// Door kit: the sysop's two-way chat.
#include "door/chat.h"

#include <cstring>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/status_line.h"
#include "door/video/local_video.h"
#include "util/strings.h"

namespace {

constexpr int kRecordChatStarted = 333;
constexpr int kBackspace = 8, kEnter = 13, kEsc = 27, kDel = 127;

// The current line as the screen shows it: padding for the column the chat
// began at, then what was typed since the last line end.
struct ChatLine {
    char text[kChatLineMax + 1];
    int length;

    void Clear() { length = 0; text[0] = 0; }
    void Cut(int at) {
        if (at < length) length = at < 0 ? 0 : at;
        text[length] = 0;
    }
    void Append(char ch) {
        if (length >= kChatLineMax) return;
        text[length++] = ch;
        text[length] = 0;
    }
};

void PrintChar(int ch) {
    char one[2] = {char(ch), 0};
    PrintText(one);
}

// A character typed at the wrap column: a space just starts the next line;
// otherwise the word being typed moves down with it (a line without a
// space simply breaks).
bool Wrap(ChatLine& line, int ch) {
    if (ch == ' ') {
        PrintText("\r\n");
        line.Clear();
        return false;
    }
    int from = line.length - 1;   // the last space
    while (from >= 0 && line.text[from] != ' ') --from;
    if (from >= 0) {
        EraseBack(line.length - from);
        PrintText("\r\n");
        int rest = line.length - from - 1;
        std::memmove(line.text, line.text + from + 1, size_t(rest));
        line.length = rest;
        line.text[rest] = 0;
        PrintText(line.text);
    } else {
        PrintText("\r\n");
        line.Clear();
    }
    return true;
}

void ChatLoop() {
    ChatLine line;
    line.Clear();
    for (int col = LocalCursor().col; line.length < col;) line.Append(' ');
    for (;;) {
        int column = LocalCursor().col;
        int key = GetKey();   // never waits: it gives the time slice away when nothing came
        if (key == kKeyLost) {
            door.outputAborted = true;
            return;
        }
        int ch = ChatCharacter(key, door.board.highAsciiAllowed);
        if (ch == kChatIgnored) continue;
        if (ch == kBackspace) {
            if (column > 0) {
                PrintText("\b \b");
                line.Cut(column - 1);
            }
            continue;
        }
        if (ch == kEnter) {
            PrintText("\r\n");
            line.Clear();
            continue;
        }
        if (ch == kEsc) {
            if (door.lastKeyLocal) return;   // the caller cannot end the chat
            continue;
        }
        if (door.lastKeyLocal) SetColour(kChatLocalColour);
        else SetDefaultColour();
        if (column >= kChatWrapColumn && !Wrap(line, ch)) continue;
        PrintChar(ch);
        line.Append(char(ch));
    }
}

}  // namespace

int ChatCharacter(int key, bool highAscii) {
    if (key < 0 || key > 255) return kChatIgnored;
    if (key == kDel) return kBackspace;
    if (key <= 26) return key == kBackspace || key == kEnter ? key : kChatIgnored;
    if (!highAscii && ((key >= 128 && key <= 168) || (key >= 224 && key <= 246) || (key >= 251 && key <= 253)))
        return kChatIgnored;
    return key;
}

void SysopChat() {
    if (door.inChat || door.callMode == kCallNone) return;
    bool enabledHere = !door.outputEnabled;
    door.outputEnabled = true;
    // A listing the caller aborted would hide the whole chat; the abort
    // stands again afterwards.
    bool wasAborted = door.outputAborted;
    door.outputAborted = false;
    // The chat leaves the time-limit switch as it found it, so a door that
    // runs without the time check does not get one from a chat.
    bool timeCheck = door.timeCheckActive;
    door.inChat = true;
    door.inactivityActive = false;
    door.timeCheckActive = false;

    NewLine();
    SetColour(0x0F);
    CopyBounded(door.opText, "Sysop", sizeof door.opText);
    NewLine();
    PrintTextRecord(kRecordChatStarted, kRecBreakBefore);
    ResetStatusLine();

    int32_t before = TimerRemaining(kTimerLogon);
    ChatLoop();
    int32_t ticks = before - TimerRemaining(kTimerLogon);
    AddCredit(ticks * 10 / 182);

    door.inChat = false;
    RestartInactivity();
    door.timeCheckActive = timeCheck;
    if (enabledHere) door.outputEnabled = false;
    if (wasAborted) door.outputAborted = true;
}
