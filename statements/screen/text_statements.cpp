// Screen and input statements: TEXT, NEWLINE, INDENT, COLOR, BEEPS, DELAY,
// DISPLAY_FILE and PRINT.
#include "door/caller_input.h"
#include "door/caller_output.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "engine/statements.h"
#include "statements/screen/text_output.h"
#include "util/lpt.h"
#include "util/strings.h"

namespace {

constexpr int kIndentMax = 80;             // one screen line
constexpr uint32_t kDelayMaxMs = 0xFFFF;   // the longest pause the 16-bit count holds
constexpr uint8_t kFormFeed = 12;

void WriteIndent() {
    char blanks[kIndentMax + 1];
    WriteRaw(FillChar(blanks, ' ', engineSettings.indent));
}

}  // namespace

// Indent blanks, the text, a new line. DISPLAY without ANSI comes here too.
void WriteTextLine(const char* text) {
    WriteIndent();
    WriteCurrent(text);
    WriteNewLine();
}

int16_t TextStatement(int16_t) {
    WriteTextLine(ReadLineText());
    return 1;
}

int16_t NewlineStatement(int16_t) {
    int count = ReadWord() == 0 ? 1 : LeadingInt(args.word);
    for (int i = 0; i < count; ++i) WriteNewLine();
    return 1;
}

// The indent is kept within one screen line: a negative one puts no blanks,
// one past 80 would wrap every line, so it puts 80.
int16_t IndentStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("A value must be specified with INDENT");
    int16_t n = LeadingInt(args.word);
    engineSettings.indent = n < 0 ? int16_t(0) : (n > kIndentMax ? int16_t(kIndentMax) : n);
    return 1;
}

int16_t ColorStatement(int16_t) {
    int attribute = ReadColourWords();
    if (attribute < 0) return 1;
    engineSettings.currentColour = uint16_t(attribute);
    SetColour(uint8_t(attribute));
    return 1;
}

int16_t BeepsStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("ON or OFF must be used with BEEPS.");
    if (StrIEqual(args.word, "ON"))
        engineSettings.bellSwitch = true;
    else if (StrIEqual(args.word, "OFF"))
        engineSettings.bellSwitch = false;
    else
        ScriptError("Invalid parameter used with BEEPS.");
    return 1;
}

// The pause is seconds x 1000 ms as a 16-bit count. A negative count pauses
// not at all, and one past 65 seconds pauses the longest the count holds
// rather than wrapping round to a short pause.
int16_t DelayStatement(int16_t) {
    const char* value = ReadValue();
    if (!value[0]) return 1;
    int32_t seconds = LeadingInt(value);
    if (seconds <= 0) return 1;
    uint32_t ms = uint32_t(seconds) * 1000;
    if (ms > kDelayMaxMs) ms = kDelayMaxMs;
    // 18.2 ticks a second, rounded to the nearest tick.
    Delay(int32_t((ms * 182 + 5000) / 10000));
    return 1;
}

int16_t DisplayFileStatement(int16_t) {
    const char* name = ReadLineText();
    if (!name[0]) ScriptError("You must specify a DISPLAY file name.");
    DisplayFile(name, 0);
    return 1;
}

// Printer n is BIOS port n - 1; no number, or one below 1, prints nothing.
int16_t PrintStatement(int16_t) {
    int16_t printer = ReadNumber();
    if (printer <= 0) return 1;
    int port = printer - 1;
    const char* text = ReadLineText();
    if (StrIEqual(text, "_FF"))
        LptChar(port, kFormFeed);
    else
        LptLine(port, text);
    return 1;
}
