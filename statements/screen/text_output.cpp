// Screen and input statements: the shared output operations and colour words.
#include "statements/screen/text_output.h"

#include "door/caller_output.h"
#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/door_link.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "util/strings.h"

namespace {

// A colour word's position is its colour number (BLACK 0 .. WHITE 7).
const char* const kColourWords[8] = {"BLACK", "BLUE", "GREEN", "CYAN", "RED", "MAGENTA", "YELLOW", "WHITE"};

constexpr int kBright = 8;   // added to the foreground
constexpr int kBlink = 8;    // added to the background

// The colour number of a word in any letter case, -1 for none.
int ColourNumber(const char* word) {
    for (int i = 0; i < 8; ++i)
        if (StrIEqual(word, kColourWords[i])) return i;
    return -1;
}

}  // namespace

void WriteInColour(const char* text, uint8_t colour) { EngineWriteInColour(text, colour); }

void WriteCurrent(const char* text) { WriteInColour(text, uint8_t(engineSettings.currentColour)); }

void WriteCharInColour(uint8_t ch, uint8_t colour) {
    const char text[2] = {char(ch), 0};
    WriteInColour(text, colour);
}

void WriteChar(uint8_t ch) { WriteCharInColour(ch, uint8_t(engineSettings.currentColour)); }

void WriteRaw(const char* text) { PrintText(text); }

void WriteTextAt(int row, int col, const char* text) {
    CursorTo(row, col);
    WriteCurrent(text);
}

void CursorTo(int row, int col) { GotoRowCol(row - 1, col - 1); }

void WriteNewLine() { NewLine(); }

void RingBell() {
    if (engineSettings.bellSwitch) Beep();
}

bool CallerHasAnsi() { return door.ansiPositioning; }

int ReadColourWords() {
    if (!engineSettings.colourSwitch) return -1;
    int foreground = 0;
    const char* word = ReadValue();
    if (StrIEqual(word, "BRIGHT")) {
        foreground = kBright;
        word = ReadValue();
    }
    int n = ColourNumber(word);
    if (n < 0) ScriptError("Invalid foreground COLOR.");
    foreground += n;
    int background = 0;
    word = ReadValue();
    if (StrIEqual(word, "BLINK")) {
        background = kBlink;
        word = ReadValue();
    }
    n = ColourNumber(word);
    if (n < 0) ScriptError("Invalid background COLOR.");
    background += n;
    return foreground + 16 * background;
}
