// Door kit: local video.
// Adapter set-up, the local ANSI writer over the text screen, direct writes,
// screen save and hide, cursor shapes, the calibrated delay, tone and the
// multitasker time slice. Talks to the PC only through INT 10h/15h/21h/2Fh,
// the text memory, port 3DAh, the spin step and the speaker.
#pragma once
#include <cstdint>

// The local video's calls up into the door kit; every one may be null.
struct VideoHooks {
    void (*bell)();   // the writer met BEL (07h): the door kit sounds it when the page bell is on
};
extern VideoHooks videoHooks;

// The text screen: 80 columns of a character and an attribute byte each,
// 25 rows at least and 60 at most (the BIOS's row count at 0:0484h decides).
constexpr int kLocalColumns = 80, kLocalLastColumn = kLocalColumns - 1;
constexpr int kLocalRowBytes = kLocalColumns * 2;
constexpr int kLocalMinRows = 25, kLocalMaxRows = 60;

// VideoSetup::adapterKind.
enum AdapterKind : uint16_t {
    kAdapterNone = 0, kAdapterMda = 1, kAdapterCga = 2, kAdapterEga = 3, kAdapterVga = 4,
    kAdapterMcga = 5,
};

// ORDER: the columns of VideoSetup::cursorShapes.
enum CursorShape : int {
    kCursorShapeHidden = 0, kCursorShapeUnderline = 1, kCursorShapeBlock = 2,
    kCursorShapeHalfBlock = 3,
};
constexpr int kCursorShapeCount = 4;
// ORDER: the rows of VideoSetup::cursorShapes, the adapter families that
// share cursor shapes.
enum CursorFamily : int {
    kCursorFamilyMono = 0, kCursorFamilyCga = 1, kCursorFamilyEgaVga = 2,
};
constexpr int kCursorFamilyCount = 3;

// VideoSetup::multitaskerKind.
enum MultitaskerKind : uint16_t {
    kMultitaskerNone = 0, kMultitaskerDoubleDos = 2, kMultitaskerDesqview = 4,
    kMultitaskerVersionTest = 6, kMultitaskerWindows = 8,   // Windows or DOS 5+
};

// Set once by InitVideo / DetectMultitasker.
struct VideoSetup {
    uint16_t adapterKind;        // AdapterKind
    uint8_t colourFlag;          // 1 colour display, 0 monochrome
    uint32_t screenAddress;      // linear address of the text screen (B000:0, B800:0 or a shadow buffer)
    uint8_t biosAssist;          // CGA: direct writes wait for retrace; scroll and clear through INT 10h
    uint8_t clearLimit;          // last row for whole-screen BIOS clears (0:0484h, at least 25)
    uint8_t screenRows;          // rows of the text screen (0:0484h + 1, at least 25)
    uint16_t cursorShapes[kCursorFamilyCount][kCursorShapeCount];   // by CursorFamily and CursorShape
    uint16_t delayFactor;        // 200-iteration busy loops per 10 ms, measured by InitVideo
    uint16_t multitaskerKind;    // MultitaskerKind (DESQview covers TopView)
};
extern VideoSetup video;

constexpr int kSgrEntries = 48;
struct SgrEntry { uint8_t mask, value; };   // attribute = (attribute AND mask) OR value
// SGR parameters 0..47; the local writer's "m" sequence applies these.
extern const SgrEntry kSgrTable[kSgrEntries];

// The local ANSI writer.
struct LocalWriter {
    uint8_t attribute;           // current PC attribute for every character written (07h at start)
    uint8_t row, col;            // writer's cursor, 0-based
    uint8_t savedRow, savedCol;  // cursor kept by CSI s, restored by CSI u
    uint8_t bottomRow;           // last row the writer uses (SetScreenRows n: n - 1)
    uint16_t textBytes;          // rows x 160
    uint16_t rowOffset[kLocalMaxRows];   // row x 160 for rows 0..59
    uint8_t keepHardwareCursor;  // set while the screen is hidden: the BIOS cursor stays still
    uint8_t savedBiosAssist;     // BIOS-assist flag while the screen is hidden
    uint8_t* target;             // where the writer writes: the text screen, or the hidden copy
};
extern LocalWriter localWriter;

struct CursorPos { uint8_t row, col; };

// Adapter detection, video state, delay calibration; the writer starts at
// row 0, column 0 in 07h over 25 rows. Called once by door start-up.
void InitVideo();
// Chooses the time-slice routine; skipDoubleDos leaves DoubleDOS out (the
// board's /NMT switch).
void DetectMultitasker(bool skipDoubleDos = false);
// Gives the rest of the time slice away; every wait loop of the door calls it.
// Before detection (and when nothing was found) it still sleeps in the
// platform: the host is always there to yield to, and waits must not spin.
void GiveTimeSlice();
// Waits n x 10 ms of the emulated clock with the calibrated loop (each step
// sleeps a slice).
void Delay10ms(uint16_t n);
// Speaker on at the frequency, Delay10ms(duration), speaker off.
void Tone(uint16_t frequencyHz, uint16_t duration10ms);
// Within the library: InitVideo sets the delay factor from the clock rate,
// and the reset puts the multitasker's time slice back.
void CalibrateDelay();
void ResetMultitasker();

// Writes a NUL-terminated text at the writer's cursor, interpreting control
// characters and the ANSI subset the door sends; the BIOS cursor follows.
void LocalWrite(const char* text);
// The writer uses rows 0..n-1 (25, or 23 with the status line; at most 25).
void SetScreenRows(uint8_t n);
uint8_t GetAttribute();
void SetAttribute(uint8_t attribute);
// Moves the writer's cursor and (unless hidden) the BIOS cursor.
void LocalGotoXY(uint8_t column, uint8_t row);
CursorPos LocalCursor();
// Writes text straight into screen memory at (column, row) in attribute,
// without moving any cursor. Used for the status line.
void WriteAt(uint8_t column, uint8_t row, const char* text, uint8_t attribute);

constexpr int kScreenSaveBytes = 4000;   // 80 x 25 words
void SaveScreen(uint8_t* buf4000);
void RestoreScreen(const uint8_t* buf4000);
// Saves the screen into buf, blanks the real screen (00h) and makes the writer
// write into buf; ShowLocalScreen points it back and copies buf to the screen.
void HideLocalScreen(uint8_t* buf4000);
void ShowLocalScreen(uint8_t* buf4000);
// Whole screen, or a rectangle (inclusive), filled with spaces in attribute.
void ClearLocalScreen(uint8_t attribute = 0x07);
void ClearArea(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t attribute);

// BIOS cursor, page 0 (INT 10h 02h / 03h).
void SetCursorPos(uint8_t row, uint8_t col);
CursorPos GetCursorPos();
// A CursorShape; other numbers are ignored. CursorShapeKind reads the BIOS
// cursor back (a shape it does not know counts as underline).
void SetCursorShape(int kind);
int CursorShapeKind();

// Tests: back to the state before InitVideo (the writer over B800:0, 25 rows,
// 07h); the delay factor is kept once measured, so tests calibrate once.
void ResetLocalVideo();
