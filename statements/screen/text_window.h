// Screen and input statements: the text window editor (GETMSG).
// A small full-screen editor over the fields of a record layout, one line
// per field: line numbers, word wrap, insert mode and WordStar-style keys.
#pragma once
#include <cstdint>

struct Format;

struct TextWindow {
    int top, left;        // screen row and column of the first character (1-based)
    int lines;            // visible lines (at most the layout's field count)
    int width;            // characters per line
    int bottom, right;    // top + lines - 1, left + width - 1
    int lineCount;        // lines of the text: the layout's fields
    char* text;           // lineCount x (width + 1): each line ends in an unshown overflow column
    int firstShown;       // line of the text on the top row
    int row, column;      // cursor on the screen; column reaches right + 1 (the overflow column)
    bool insert;          // insert switch, off at the start of every window
};

extern TextWindow textWindow;

// Runs the window over the layout's fields until Escape, then stores each
// line back into its field. A window with no lines or no width edits nothing.
void RunTextWindow(const Format& layout, int top, int left, int lines, int width);

void ResetTextWindow();
