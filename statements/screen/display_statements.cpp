// Screen and input statements: text at screen positions and the cursor:
// DISPLAY, DISPLAYC, REPEAT, IMAGE, GOTORC, CLEARCRT, CLEARLINES.
#include <cstring>

#include "door/caller_output.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/interpreter.h"
#include "engine/statements.h"
#include "statements/screen/text_output.h"
#include "util/strings.h"

namespace {

constexpr int kCentreColumn = 40;
constexpr int kClearLines = 25;        // new lines that clear a screen without ANSI
constexpr uint8_t kRepeatLowest = 26;  // characters below this are not repeated
constexpr int kRepeatMax = 255;

}  // namespace

// selector 0 DISPLAY (row, column, text), 1 DISPLAYC (row, text centred).
int16_t DisplayStatement(int16_t selector) {
    int row = ReadNumber();
    int col = 0;
    if (selector == 0) col = ReadNumber();
    const char* text = ReadLineText();
    if (!CallerHasAnsi()) {
        WriteTextLine(text);
        return 1;
    }
    // The length before @-macros are expanded, halved without a sign.
    if (selector == 1) col = kCentreColumn - int(unsigned(strlen(text)) / 2u);
    WriteTextAt(row, col, text);
    return 1;
}

int16_t RepeatStatement(int16_t) {
    if (!CallerHasAnsi()) return 1;
    int row = ReadNumber();
    int col = ReadNumber();
    uint8_t ch = uint8_t(ReadValue()[0]);
    int count = ReadNumber();
    if (ch < kRepeatLowest || count < 1 || count > kRepeatMax) return 1;
    CursorTo(row, col);
    for (int i = 0; i < count; ++i) WriteChar(ch);
    return 1;
}

// The lines up to a line whose first word is IMAGE are painted one row
// below the other from row, column; the cursor then goes back to where it
// stood. Without ANSI the block is passed over. 0 when the script ends inside.
int16_t ImageStatement(int16_t) {
    CursorPos noted = LocalCursor();
    bool ansi = CallerHasAnsi();
    int row = 0, col = 0;
    if (ansi) {
        row = ReadNumber();
        col = ReadNumber();
    }
    for (;;) {
        if (!NextStatementLine()) return 0;
        if (StrIEqual(args.word, "IMAGE")) break;
        if (!ansi) continue;
        WriteTextAt(row, col, ReadLineTextFromCurrent());
        ++row;
    }
    if (ansi) GotoRowCol(noted.row, noted.col);
    return 1;
}

int16_t GotorcStatement(int16_t) {
    int row = ReadNumber();
    int col = ReadNumber();
    CursorTo(row, col);
    return 1;
}

int16_t ClearcrtStatement(int16_t) {
    if (CallerHasAnsi()) {
        ClearScreen();
        return 1;
    }
    for (int i = 0; i < kClearLines; ++i) WriteNewLine();
    return 1;
}

int16_t ClearlinesStatement(int16_t) {
    int first = ReadNumber();
    int last = ReadNumber();
    for (int row = first; row <= last; ++row) {
        CursorTo(row, 1);
        ClearToLineEnd();
    }
    return 1;
}
