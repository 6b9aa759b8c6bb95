// Document printer: the text-window library.
// Adapter detection, direct output into text memory, stacked pop-up
// windows with shadows that put back what they covered, a menu with a
// moving bar, a one-line prompt box and a one-line input field. Screen
// coordinates are 1-based; keys come from the enhanced BIOS functions.
#pragma once
#include <cstdint>

constexpr int kMaxWindows = 10;        // windows kept below the current one
constexpr int kMaxCursorStates = 10;   // saved cursor states
constexpr int kInputFieldMax = 128;    // characters an input field edits
constexpr uint16_t kCursorHidden = 0x2000;

// Adapter codes: 1 MDA or Hercules, 2 CGA, else the VGA display code
// (4 EGA colour, 5 EGA mono, 7 VGA mono, 8 VGA colour, 10-12 MCGA).
struct ScreenState {
    bool initialised;        // InitScreen has run
    uint8_t videoMode;       // INT 10h 0Fh
    uint8_t activePage;
    int columns;             // INT 10h 0Fh AH
    int rows;                // 25 on MDA/CGA, else 0:0484h + 1
    uint32_t videoAddress;   // linear address of text memory (B000:0 in mode 7, else B800:0)
    int adapter;             // adapter code
    bool snow;               // CGA in a colour text mode: writes wait for retrace
    uint16_t normalCursor, insertCursor, hiddenCursor;   // cursor shapes
};

// One open window (the save buffer holds (height + 3) x (width + 3) cells).
struct Window {
    int16_t top, left;       // screen row and column of the frame's corner
    int16_t height, width;   // the text area
    int16_t style;           // shadow: 0 attribute, 1 characters, other none
    uint8_t textAttr, shadowAttr;
    uint8_t* save;           // covered cells (character, attribute), row by row
    int16_t keepScreen;      // 0: closing puts the covered cells back
    uint16_t saveSize;       // bytes in save
};

struct CursorState {
    uint16_t shape;
    uint8_t row, col;        // 0-based, as INT 10h gives them
};

struct WindowStack {
    Window* current;                  // the window writes go to, or null
    Window* below[kMaxWindows];       // the windows under it, oldest first
    int depth;
    CursorState cursors[kMaxCursorStates];
    int cursorDepth;
};

extern ScreenState screen;
extern WindowStack windows;

// Detects the adapter, registers CloseAllWindows and the tracked-memory
// clean-up for the program's end; returns the adapter code. The first
// window operation calls it.
int InitScreen();
void BlinkOff();
// The whole screen into a tracked block and back (RestoreWholeScreen frees it).
uint8_t* SaveWholeScreen();
void RestoreWholeScreen(uint8_t* saved);
void FillArea(int row, int col, int rows, int cols, uint8_t attr, uint8_t ch);
// Direct output: n characters at a screen position, in attr (or keeping the
// cells' attributes when attr is negative); clipped at the screen's edge.
void PutText(int row, int col, const char* text, int n, int attr);
void PutAttr(int row, int col, int n, uint8_t attr);
uint8_t* CellAt(int row, int col);   // null outside the screen

// Row or column -1 centres the window. 1, or 0 when memory is short.
int OpenWindow(int row, int col, int height, int width, int style, uint8_t textAttr, uint8_t shadowAttr,
               uint16_t cursorShape);
int CloseWindow();
void CloseAllWindows();
void WindowWrite(int row, int col, uint8_t attr, const char* text);
void WindowCentre(int row, const char* text);
void WindowPrintf(int row, int col, uint8_t attr, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Cursor of page 0 (0-based) and its shape.
void SetCursor(int row, int col);
void SetCursorShape(uint16_t shape);
CursorState GetCursorState();

// items: count NUL-terminated texts one after another. The 1-based choice,
// or 0 for Esc or when the window cannot be opened.
int Menu(int row, int col, int height, int width, int style, uint8_t textAttr, uint8_t shadowAttr,
         uint16_t cursorShape, const char* items, uint8_t barAttr, int count);
// A one-line question. Without yesNo: the first key's word, its character
// upper-cased (keys without one keep their scan code, so only a window
// that could not be opened gives 0). With it:
// 'Y', 'N', or 0 for Esc (other keys are ignored). 0 when the window cannot
// be opened.
int PromptBox(const char* text, int row, uint8_t textAttr, uint8_t shadowAttr, int style, bool yesNo);
// Edits buffer (its size at least width + 1) in the current window: 1 when
// accepted with Enter, 0 when given up with Esc.
int InputField(int row, int col, int width, const char* label, char* buffer, uint8_t editAttr, uint8_t doneAttr);

// Key words: ASCII in the low byte, scan code in the high byte.
uint16_t GetKeyIfAny();
uint16_t WaitKey();
void FlushKeys();

// Tests: forget every window and the detection (the memory is the test's).
void ResetTextWindows();
