// Screen and input statements: text output.
// The output operations every screen statement and entry editor shares, and
// the colour words of COLOR and the ENTRY_..._ATTR statements.
//
// The output state (current colour, colour switch, indent, bell switch) is
// the engine's settings record (engineSettings in engine/engine_settings.h:
// currentColour, colourSwitch, indent, bellSwitch); the saved screens are in
// door/saved_screens.h. Everything ends in the door kit's caller
// output, so the local screen mirrors what the caller sees.
#pragma once
#include <cstdint>

// write in a colour: nothing for an empty text; otherwise the colour (when
// colour is on), then the text with its PCBoard @-macros expanded.
void WriteInColour(const char* text, uint8_t colour);
// write: the same in the current colour.
void WriteCurrent(const char* text);
// write a character, in a colour or the current one.
void WriteCharInColour(uint8_t ch, uint8_t colour);
void WriteChar(uint8_t ch);
// write raw: the text as it is, no colour change, no macros.
void WriteRaw(const char* text);
// write at: cursor to row, column (1-based), then write.
void WriteTextAt(int row, int col, const char* text);
// cursor to: 1-based row and column.
void CursorTo(int row, int col);
// new line: the door kit's, which counts lines for the page pause.
void WriteNewLine();
// A TEXT line: indent blanks, the text in the current colour, a new line.
void WriteTextLine(const char* text);
// The bell of the entry editors: character 7 to the caller while the bell
// switch is on.
void RingBell();
// True when the caller's terminal takes ANSI cursor control.
bool CallerHasAnsi();

// Reads colour words ([BRIGHT] foreground [BLINK] background, as value
// arguments) and returns the attribute; -1 without reading anything when
// colour is off. A bad word is a script error that ends the run.
int ReadColourWords();
