// Door kit: text to the caller and the local screen, and the plain cursor
// operations with their fall-backs for terminals without ANSI positioning.
#include "door/caller_output.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"

void SendBytesToCaller(const void* data, int n) {
    if (door.callMode != kCallRemote || door.carrierLost || n <= 0) return;
    SendBlock(data, n);
}

void SendToCaller(const char* text) {
    if (text != nullptr) SendBytesToCaller(text, int(std::strlen(text)));
}

void PrintText(const char* text) {
    if (text == nullptr || *text == 0 || door.outputAborted || !door.outputEnabled) return;
    SendToCaller(text);
    LocalWrite(text);
}

void PrintLine(const char* text) {
    PrintText(text);
    NewLine();
}

void NewLineIfNeeded() {
    if (LocalCursor().col != 0) NewLine();
}

void ClearScreen() {
    if (!door.outputEnabled || door.outputAborted) return;
    SendToCaller(door.ansiPositioning ? "\x1b[2J\x1b[H" : "\f");
    LocalWrite("\x1b[2J\x1b[H");
    door.lineCount = 0;
}

namespace {

// n copies of a short piece, printed at once.
void PrintRepeated(const char* piece, int n) {
    if (n <= 0) return;
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    PrintText(text.c_str());
}

}  // namespace

// A terminal takes CSI 0 D (or C) as one step, so moves of 0 print nothing:
// the caller's cursor then stays where the local one does.
void EraseBack(int n) {
    if (n <= 0) return;
    if (door.ansiPositioning) {
        char seq[24];
        std::snprintf(seq, sizeof seq, "\x1b[%dD\x1b[K", n);
        PrintText(seq);
    } else {
        PrintRepeated("\b \b", n);
    }
}

void CursorLeft(int n) {
    if (n <= 0) return;
    if (door.ansiPositioning) {
        char seq[16];
        std::snprintf(seq, sizeof seq, "\x1b[%dD", n);
        PrintText(seq);
    } else {
        PrintRepeated("\b", n);
    }
}

void CursorRight(int n) {
    if (n <= 0) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, "\x1b[%dC", n);
    PrintText(seq);
}

void ClearToLineEnd() {
    if (door.ansiPositioning) {
        PrintText("\x1b[K");
        return;
    }
    int n = 79 - LocalCursor().col;
    PrintRepeated(" ", n);
    PrintRepeated("\b", n);
}

void GotoRowCol(int row, int col) {
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row + 1, col + 1);
    PrintText(seq);
}

void Beep() {
    SendToCaller("\a");
    if (door.pageBell) Tone(1000, 15);
}

void SetPaging(int mode) {
    if (mode == 1) {
        door.pagingOn = false;
        door.inactivityActive = false;
        return;
    }
    if (mode == 2) RestartInactivity();
    door.pagingOn = true;
    door.lineCount = 0;
}

void ClearAbort() {
    door.outputAborted = false;
    door.autoMore = false;
}

void PromptLine(uint8_t colour, const char* text) {
    uint8_t saved = GetAttribute();
    SetColour(colour);
    NewLineIfNeeded();
    PrintMacros(text);
    NewLine();
    SetColour(saved);
}
