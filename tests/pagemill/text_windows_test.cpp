// The text-window library in process: cells and attributes in text memory,
// keys pushed into the BIOS ring, and the screen looked at whenever the
// library asks for a key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pagemill/pagemill.h"
#include "pagemill/text_windows.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/video.h"
#include "tests/support/local_screen.h"
#include "util/tracked_memory.h"

namespace {

// Each value is the BIOS key word, scan code in the high byte and character in the low one. Up,
// Home, Ins, Del and Left are given in their grey-key form with E0h below, while Down, End, Right
// and F1 have 00h. The menu and field tests therefore depend on the library treating both forms
// alike.
constexpr uint16_t kUp = 0x48E0, kDown = 0x5000, kHome = 0x47E0, kEnd = 0x4F00, kEnter = 0x1C0D, kEsc = 0x011B,
                   kIns = 0x52E0, kDel = 0x53E0, kBack = 0x0E08, kLeft = 0x4BE0, kRight = 0x4D00, kF1 = 0x3B00;

// The scan code is 10h for every character, whatever its real key. The cast to uint8_t keeps a
// character above 7Fh from being sign-extended over it.
uint16_t Char(char c) { return uint16_t(0x1000 | uint8_t(c)); }

// Snapshots of the screen at each key request (INT 16h 11h), and the keys
// the user types then: one each time the library looks and none waits.
std::vector<std::string> snapshots;
// Copies, not pointers, because Menu and PromptBox close their window before they return. An empty
// Window is stored when none is open, so entry i belongs to snapshot i.
std::vector<Window> windowAtKey;
std::vector<uint16_t> typed;
// Runs on through the whole test: Type appends to `typed`, so a test may queue keys several times
// without resetting the index.
size_t nextTyped = 0;
bool ranOut = false;

// 80 x 25 cells of two bytes each, the character first and then its attribute.
std::string Cells() { return std::string(reinterpret_cast<const char*>(pc::Memory() + pc::kTextMemory), 4000); }

// Takes the picture before the key goes in, so snapshot i shows the effect of keys 0 to i-1. Keys
// are fed one at a time, and only into an empty ring, so keys a test pushes itself are read first.
// The request then goes on to the BIOS handler, which finds the new key waiting.
void WatchingInt16(pc::Regs& r) {
    if (r.ah() == 0x11) {
        snapshots.push_back(Cells());
        windowAtKey.push_back(windows.current ? *windows.current : Window{});
        if (!pc::KeyWaiting()) {
            if (nextTyped < typed.size()) {
                pc::PushKey(typed[nextTyped++]);
            } else {
                ranOut = true;              // a wait the test did not expect: Esc ends it
                pc::PushKey(0x011B);
            }
        }
    }
    pc::BiosVector(0x16)(r);
}

// SetUp gives each test a reset machine, a patterned screen and the watching keyboard handler. A
// test queues keys with Keys or Type, calls the library, and then compares the snapshots or the
// present cells. TearDown checks that the library took exactly the queued keys, so a test that
// types nothing also proves that nothing waited.
class TextWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::LoadSettings();
        pc::ResetMachine();
        ResetTextWindows();
        snapshots.clear();
        windowAtKey.clear();
        typed.clear();
        nextTyped = 0;
        ranOut = false;
        pc::SetVector(0x16, WatchingInt16);
        // Neighbours along a row or a column differ, so cells put back one place off do not match.
        // PutScreenCell counts from 0, while Ch, At and Text count from 1.
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) tvtest::PutScreenCell(r, c, char('a' + (r + c) % 26), 0x07);
    }
    void TearDown() override {
        EXPECT_FALSE(ranOut) << "the library waited for more keys than the test typed";
        EXPECT_EQ(nextTyped, typed.size()) << "keys left untyped";
        CloseAllWindows();
        ResetTextWindows();
        // A test that stops at a failed ASSERT while memory is set to run short must not leave
        // later tests without allocations.
        trackedMemory.failAfter = -1;
        pc::ResetMachine();
    }
    static void Keys(std::initializer_list<uint16_t> keys) { Type(std::vector<uint16_t>(keys)); }
    static void Type(const std::vector<uint16_t>& keys) {
        typed.insert(typed.end(), keys.begin(), keys.end());
    }
    // Cell (1-based) of a snapshot, or of the screen now.
    static uint8_t Ch(int row, int col, const std::string& s = Cells()) { return uint8_t(s[size_t(((row - 1) * 80 + col - 1) * 2)]); }
    // The attribute is the odd byte of the cell: row 4, column 17 is ((4 - 1) * 80 + 16) * 2 + 1 =
    // 513. The default argument is evaluated at each call, so leaving it out reads the screen as
    // it is at that moment.
    static uint8_t At(int row, int col, const std::string& s = Cells()) { return uint8_t(s[size_t(((row - 1) * 80 + col - 1) * 2 + 1)]); }
    static std::string Text(int row, int col, int n, const std::string& s = Cells()) {
        std::string t;
        for (int i = 0; i < n; i++) t += char(Ch(row, col + i, s));
        return t;
    }
};

TEST_F(TextWindowsTest, DetectsTheColourVga) {
    EXPECT_EQ(InitScreen(), 8);
    EXPECT_EQ(screen.rows, 25);
    EXPECT_EQ(screen.columns, 80);
    EXPECT_EQ(screen.videoAddress, pc::kTextMemory);
    EXPECT_FALSE(screen.snow);
    // With blinking off, attribute bit 7 selects a bright background instead, which an attribute
    // such as the banner's B0h needs to stand still.
    BlinkOff();
    EXPECT_FALSE(pc::Video().blink);
}

// Other adapters, answered by an INT 10h of the test's: what the video
// calls report decides the adapter code, the text memory and the scheme.
struct FakeVideo {
    uint8_t mode;
    int displayCode;   // 1A00h's BL, -1 when the call is missing
    int egaBh;         // 12h/10h's BH, -1 when the call is missing
    // Bits 4-5 of the BIOS equipment word give the initial video mode: 20h is colour with 80
    // columns, 30h monochrome.
    uint16_t equipment;
} fakeVideo;

// A call the adapter lacks returns with its registers untouched, as an older BIOS would leave
// them. The caller can tell because AL does not become 1Ah, or BL still holds 10h. Anything else
// goes to the machine's own handler.
void FakeInt10(pc::Regs& r) {
    if (r.ah() == 0x0F) {
        // AH is the column count, 50h = 80, and AL the mode. BH = 0 on the next line is the active
        // page.
        r.ax = uint16_t(0x5000 | fakeVideo.mode);
        r.bx = 0;
    } else if (r.ax == 0x1A00) {
        if (fakeVideo.displayCode >= 0) {
            r.setAl(0x1A);
            r.setBl(uint8_t(fakeVideo.displayCode));
        }
    } else if (r.ah() == 0x12 && r.bl() == 0x10) {
        if (fakeVideo.egaBh >= 0) {
            r.setBh(uint8_t(fakeVideo.egaBh));
            r.setBl(0x03);
        }
    } else {
        pc::BiosVector(0x10)(r);
    }
}

TEST_F(TextWindowsTest, AdapterDetection) {
    struct Case {
        const char* what;
        FakeVideo video;
        int adapter;
        uint32_t memory;
        // `mono` is whether SchemeFor picks kMonoScheme, not whether the display is monochrome:
        // the VGA and EGA mono rows expect false.
        bool snow, mono;
    } cases[] = {
        {"VGA mono", {7, 7, -1, 0x30}, 7, pc::kMonoMemory, false, false},
        {"MDA through the display code", {7, 1, -1, 0x30}, 1, pc::kMonoMemory, false, true},
        {"EGA colour", {3, -1, 0, 0x20}, 4, pc::kTextMemory, false, false},
        {"EGA mono", {7, -1, 1, 0x30}, 5, pc::kMonoMemory, false, false},
        {"CGA", {3, -1, -1, 0x20}, 2, pc::kTextMemory, true, false},
        {"CGA in mode 7 is no CGA: MDA or Hercules", {7, -1, -1, 0x30}, 1, pc::kMonoMemory, false, true},
    };
    for (const Case& c : cases) {
        // Each case detects from a reset library, so the adapter found for the previous row cannot
        // carry over.
        ResetTextWindows();
        fakeVideo = c.video;
        pc::PokeW(pc::kBdaEquipment, c.video.equipment);
        pc::SetVector(0x10, FakeInt10);
        EXPECT_EQ(InitScreen(), c.adapter) << c.what;
        EXPECT_EQ(screen.videoAddress, c.memory) << c.what;
        EXPECT_EQ(screen.snow, c.snow) << c.what;
        EXPECT_EQ(screen.rows, 25) << c.what;
        EXPECT_EQ(SchemeFor(screen.adapter) == kMonoScheme, c.mono) << c.what;
        EXPECT_EQ(screen.normalCursor, c.video.mode == 7 ? 0x0B0C : 0x0607) << c.what;
        // Writes on a CGA wait for retrace on its status port; others do not read it.
        uint16_t reads = pc::Video().statusReads;
        PutText(1, 1, "snow", 4, 0x07);
        EXPECT_EQ(pc::Video().statusReads != reads, c.snow) << c.what;
    }
    pc::SetVector(0x10, pc::BiosVector(0x10));
    EXPECT_EQ(kMonoScheme[kBackground], 0x07);
    EXPECT_EQ(kColourScheme[kBanner], 0xB0);
}

TEST_F(TextWindowsTest, WindowWithCharacterShadowPutsBackWhatItCovered) {
    std::string before = Cells();
    // Two rows of ten columns are the inside; a margin of one cell all round makes the window rows
    // 3-6 and columns 5-16. The fifth argument picks the shadow: 1 draws characters, 0 only
    // changes attributes, 2 draws none.
    ASSERT_EQ(OpenWindow(3, 5, 2, 10, 1, 0x3F, 0x08, kCursorHidden), 1);
    for (int r = 3; r <= 6; r++)
        for (int c = 5; c <= 16; c++) {
            EXPECT_EQ(Ch(r, c), ' ') << r << "," << c;
            EXPECT_EQ(At(r, c), 0x3F) << r << "," << c;
        }
    // The shadow: DFh atop the column on the right, spaces below, DCh along the bottom.
    EXPECT_EQ(Ch(3, 17), Ch(3, 17, before));
    EXPECT_EQ(Ch(4, 17), 0xDF);
    EXPECT_EQ(At(4, 17), 0x08);
    for (int r = 5; r <= 6; r++) EXPECT_EQ(Ch(r, 17), ' ');
    // The shadow lies one cell down and one to the right, so it starts at column 6, and the cells
    // at (3,17) and (7,5) stay as they were.
    for (int c = 6; c <= 17; c++) {
        EXPECT_EQ(Ch(7, c), 0xDC) << c;
        EXPECT_EQ(At(7, c), 0x08);
    }
    EXPECT_EQ(Ch(7, 5), Ch(7, 5, before));
    // Positions inside a window count from 1 within the margin: (1,1) is screen row 3 + 1, column
    // 5 + 1.
    WindowWrite(1, 1, 0x1F, "Hi");
    EXPECT_EQ(Text(4, 6, 2), "Hi");
    EXPECT_EQ(At(4, 6), 0x1F);
    WindowCentre(2, "abcd");                 // column (10 - 4) / 2 + 1
    EXPECT_EQ(Text(5, 9, 4), "abcd");
    EXPECT_EQ(At(5, 9), 0x3F);
    WindowPrintf(2, 1, 0x70, "%03d", 7);
    EXPECT_EQ(Text(5, 6, 3), "007");
    EXPECT_FALSE(pc::CursorVisible());
    ASSERT_EQ(CloseWindow(), 1);
    EXPECT_TRUE(Cells() == before);
    EXPECT_TRUE(pc::CursorVisible());
    EXPECT_EQ(CloseWindow(), 0);
}

TEST_F(TextWindowsTest, AttributeShadowKeepsTheCharacters) {
    std::string before = Cells();
    ASSERT_EQ(OpenWindow(1, 1, 1, 3, 0, 0x1F, 0x08, kCursorHidden), 1);
    // The window covers rows 1-3 and columns 1-5, which puts the shadow on column 6 and row 4.
    for (int r = 2; r <= 3; r++) {
        EXPECT_EQ(Ch(r, 6), Ch(r, 6, before));
        EXPECT_EQ(At(r, 6), 0x08);
    }
    for (int c = 2; c <= 6; c++) EXPECT_EQ(At(4, c), 0x08) << c;
    EXPECT_EQ(At(4, 1), 0x07);
    EXPECT_EQ(At(1, 6), 0x07);
    CloseWindow();
    ASSERT_EQ(OpenWindow(1, 1, 1, 3, 2, 0x1F, 0x08, kCursorHidden), 1);   // no shadow
    EXPECT_EQ(At(2, 6), 0x07);
    EXPECT_EQ(At(4, 3), 0x07);
    CloseWindow();
    EXPECT_TRUE(Cells() == before);
}

TEST_F(TextWindowsTest, CentredWindowsAndTheStack) {
    ASSERT_EQ(OpenWindow(-1, -1, 1, 42, 1, 0x3F, 0x08, kCursorHidden), 1);
    EXPECT_EQ(windows.current->top, 10);    // (25 - 1 - 2) / 2 - 1
    EXPECT_EQ(windows.current->left, 17);   // (80 - 42 - 2) / 2 - 1
    CloseWindow();
    std::string before = Cells();
    // The windows overlap, each one row down and two columns right of the last, so a later
    // window's saved cells include parts of earlier ones. The screen comes back whole only if they
    // are closed newest first.
    for (int i = 0; i < 11; i++) ASSERT_EQ(OpenWindow(1 + i, 1 + 2 * i, 3, 20, 1, uint8_t(0x10 + i), 0x08, kCursorHidden), 1);
    EXPECT_EQ(windows.depth, 10);           // ten below the current one
    EXPECT_EQ(windows.current->textAttr, 0x1A);
    CloseAllWindows();
    EXPECT_TRUE(Cells() == before);
    EXPECT_EQ(windows.current, nullptr);
}

TEST_F(TextWindowsTest, ShortMemoryOpensNothing) {
    std::string before = Cells();
    trackedMemory.failAfter = 1;            // the record, not its save buffer
    EXPECT_EQ(OpenWindow(1, 1, 3, 20, 1, 0x3F, 0x08, kCursorHidden), 0);
    trackedMemory.failAfter = 0;
    // Menu and PromptBox return 0 here, the same value as for Esc, so a caller cannot tell short
    // memory from a cancelled choice.
    EXPECT_EQ(Menu(-1, -1, 1, 5, 1, 0x3F, 0x08, kCursorHidden, "  One", 0x70, 1), 0);
    EXPECT_EQ(PromptBox("Sure?", 5, 0x3F, 0x08, 1, false), 0);
    trackedMemory.failAfter = -1;
    EXPECT_EQ(windows.current, nullptr);
    EXPECT_TRUE(Cells() == before);
}

TEST_F(TextWindowsTest, MenuBarMovesAndWraps) {
    // An array with the items end to end, each closed by a NUL and the last by the literal's own.
    // The NULs inside hide the total length from string functions, so Menu is told the count, 3.
    const char items[] = " One \0 Two \0 Three";
    struct Case {
        std::vector<uint16_t> keys;
        std::vector<int> bar;   // the bar's item when each key was asked for
        int choice;
    } cases[] = {
        {{kEnter}, {1}, 1},
        {{kDown, kDown, kDown, kEnter}, {1, 2, 3, 1}, 1},     // down from the last wraps to the first
        {{kUp, kEnter}, {1, 3}, 3},                           // up from the first wraps to the last
        {{kEnd, kHome, kDown, kEnter}, {1, 3, 1, 2}, 2},
        {{Char('x'), kF1, kDown, kEsc}, {1, 1, 1, 2}, 0},     // other keys do nothing; Esc is 0
    };
    for (const Case& c : cases) {
        snapshots.clear();
        windowAtKey.clear();
        std::string before = Cells();
        Type(c.keys);
        EXPECT_EQ(Menu(-1, -1, 3, 6, 1, 0x3F, 0x08, kCursorHidden, items, 0x70, 3), c.choice);
        // One look per key, no more. It must hold before the loop, which uses the same index for
        // the snapshots, the windows and c.bar.
        ASSERT_EQ(snapshots.size(), c.keys.size());
        for (size_t i = 0; i < snapshots.size(); i++) {
            const Window& w = windowAtKey[i];
            // Centred as in the stack test: (25 - 3 - 2) / 2 - 1 = 9 and (80 - 6 - 2) / 2 - 1 =
            // 35.
            EXPECT_EQ(w.top, 9);
            EXPECT_EQ(w.left, 35);
            for (int item = 1; item <= 3; item++) {
                uint8_t want = item == c.bar[i] ? 0x70 : 0x3F;
                for (int col = 1; col <= 6; col++) EXPECT_EQ(At(w.top + item, w.left + col, snapshots[i]), want);
                EXPECT_EQ(At(w.top + item, w.left, snapshots[i]), 0x3F);   // the margin is not the bar
            }
        }
        EXPECT_EQ(Text(10, 36, 5, snapshots[0]), " One ");
        EXPECT_EQ(Text(12, 36, 6, snapshots[0]), " Three");
        EXPECT_TRUE(Cells() == before);
    }
}

TEST_F(TextWindowsTest, PromptBoxWidthAndAnswers) {
    Keys({Char('q')});
    // The letter comes back in upper case with its scan code kept. With the last argument false,
    // any key answers, as F1 does below.
    EXPECT_EQ(PromptBox(std::string(20, 'a').c_str(), 5, 0x3F, 0x08, 1, false), 0x1000 | 'Q');
    EXPECT_EQ(windowAtKey.back().width, 42);
    EXPECT_EQ(windowAtKey.back().top, 5);
    EXPECT_EQ(windowAtKey.back().left, 17);
    EXPECT_EQ(Text(6, 29, 20, snapshots.back()), std::string(20, 'a'));   // centred: column (42 - 20) / 2 + 1
    Keys({kF1});
    EXPECT_EQ(PromptBox(std::string(40, 'b').c_str(), 5, 0x3F, 0x08, 1, false), kF1);
    // 40 characters need 40 + 4 = 44 columns; the 20 above would need only 24 and get the minimum
    // of 42.
    EXPECT_EQ(windowAtKey.back().width, 44);
    struct Case {
        std::vector<uint16_t> keys;
        // In yes/no mode the answer is the bare letter without a scan code, or 0 for Esc; other
        // keys are passed over and the box keeps waiting.
        int answer;
    } yesNo[] = {
        {{Char('y')}, 'Y'},
        {{Char('n')}, 'N'},
        {{kEsc}, 0},
        {{Char('x'), kEnter, kF1, Char('Y')}, 'Y'},
    };
    for (const Case& c : yesNo) {
        Type(c.keys);
        EXPECT_EQ(PromptBox("Go on (Y/N)? ", 5, 0x3F, 0x08, 1, true), c.answer);
    }
    // Keys typed before the question are not its answer.
    pc::PushKey(Char('n'));
    // These two go straight into the ring and are there before the box opens. Had either been
    // taken, the answer would be 'N'.
    pc::PushKey(Char('n'));
    Keys({Char('y')});
    EXPECT_EQ(PromptBox("Go on (Y/N)? ", 5, 0x3F, 0x08, 1, true), 'Y');
    EXPECT_EQ(windows.current, nullptr);
}

TEST_F(TextWindowsTest, InputFieldEditing) {
    struct Case {
        const char* what;
        const char* preset;
        std::vector<uint16_t> keys;
        // 1 for Enter, 0 for giving up. On 0 the caller's buffer still holds the preset, even
        // though the field was cleared on the screen.
        int result;
        const char* buffer;
    } cases[] = {
        {"Enter keeps the preset", "TV.DOC", {kEnter}, 1, "TV.DOC"},
        {"typing overwrites from the cursor after the text", "TV.DOC", {Char('X'), kEnter}, 1, "TV.DOCX"},
        {"Home then overwrite", "TV.DOC", {kHome, Char('M'), Char('Y'), kEnter}, 1, "MY.DOC"},
        {"backspace in overwrite mode only moves", "TV.DOC", {kBack, kBack, Char('x'), kEnter}, 1, "TV.DxC"},
        {"insert mode pushes the rest right", "TV.DOC", {kHome, kIns, Char('A'), Char('B'), kEnter}, 1, "ABTV.DOC"},
        {"backspace in insert mode deletes", "TV.DOC", {kIns, kBack, kBack, kEnter}, 1, "TV.D"},
        {"Del closes up", "TV.DOC", {kHome, kDel, kDel, kDel, kEnter}, 1, "DOC"},
        {"Left, Right and End", "ABC", {kLeft, kLeft, kLeft, kRight, Char('z'), kEnd, Char('!'), kEnter}, 1, "AzC!"},
        {"Esc clears, then text, Enter", "TV.DOC", {kEsc, Char('n'), kEnter}, 1, "n"},
        {"Esc clears, a second Esc gives up", "TV.DOC", {kEsc, kEsc}, 0, "TV.DOC"},
        {"the field ends at its width", "", {Char('1'), Char('2'), Char('3'), Char('4'), Char('5'), Char('6'), kEnter}, 1, "12346"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpenWindow(9, -1, 3, 20, 1, 0x3F, 0x08, screen.normalCursor), 1);
        snapshots.clear();
        char buffer[66];
        std::strcpy(buffer, c.preset);
        Type(c.keys);
        // The width hangs on the case's name, so the two strings must stay equal. At width 5 the
        // cursor stops on the last cell and '6' replaces '5', giving 12346; at 12 all six digits
        // would fit.
        int width = std::string(c.what) == "the field ends at its width" ? 5 : 12;
        EXPECT_EQ(InputField(2, 1, width, "File: ", buffer, 0x70, 0x1F), c.result) << c.what;
        EXPECT_STREQ(buffer, c.buffer) << c.what;
        const Window& w = *windows.current;
        EXPECT_EQ(Text(w.top + 2, w.left + 1, 6), "File: ");
        EXPECT_EQ(At(w.top + 2, w.left + 1), 0x3F);
        // The six-character prompt takes columns 1-6 of the window, so the field starts at column
        // 7. Its full width changes colour, not just the part with text.
        for (int i = 0; i < width; i++) EXPECT_EQ(At(w.top + 2, w.left + 7 + i), 0x1F) << c.what;   // done
        EXPECT_EQ(At(w.top + 2, w.left + 7, snapshots[0]), 0x70);                                    // editing
        CloseWindow();
    }
}

TEST_F(TextWindowsTest, InputFieldCursor) {
    ASSERT_EQ(OpenWindow(9, -1, 3, 60, 1, 0x3F, 0x08, kCursorHidden), 1);
    char buffer[66] = "TV.DOC";
    // The cursor after the text, normal shape; insert shape after Ins.
    struct Seen {
        uint16_t shape;
        uint8_t row, col;
    };
    // Static, so that the lambda below can reach it without a capture.
    static std::vector<Seen> seen;
    seen.clear();
    pc::SetVector(0x16, [](pc::Regs& r) {
        if (r.ah() == 0x11) {
            CursorState c = GetCursorState();
            seen.push_back({c.shape, c.row, c.col});
        }
        WatchingInt16(r);
    });
    // Three looks give three states: before the first Ins, after it, and after the second, which
    // goes back to overwriting.
    Keys({kIns, kIns, kEnter});
    EXPECT_EQ(InputField(2, 1, 47, "Output File: ", buffer, 0x70, 0x1F), 1);
    ASSERT_EQ(seen.size(), 3u);
    const Window& w = *windows.current;
    EXPECT_EQ(seen[0].row, w.top + 2 - 1);
    // The window's left is (80 - 60 - 2) / 2 - 1 = 8, so the cursor belongs at 8 + 1 + 13 + 6 - 1
    // = 27. The prompt is 13 characters, and the last -1 is there because cursor positions count
    // from 0.
    EXPECT_EQ(seen[0].col, w.left + 1 + 13 + 6 - 1);   // after "TV.DOC"
    EXPECT_EQ(seen[0].shape, screen.normalCursor);
    EXPECT_EQ(seen[1].shape, screen.insertCursor);
    EXPECT_EQ(seen[2].shape, screen.normalCursor);
    EXPECT_FALSE(pc::CursorVisible());
    EXPECT_EQ(GetCursorState().shape, kCursorHidden);
    CloseWindow();
}

TEST_F(TextWindowsTest, GreyKeysReadAsKeypadKeys) {
    // The watching handler would put an Esc into an empty ring, and this test needs an empty ring
    // to stay empty.
    pc::SetVector(0x16, pc::BiosVector(0x16));
    for (uint16_t k : {uint16_t(0x48E0), uint16_t(0x00E0), Char('a')}) pc::PushKey(k);
    EXPECT_EQ(GetKeyIfAny(), 0x4800);
    EXPECT_EQ(GetKeyIfAny(), 0x00E0);   // a typed E0h character
    EXPECT_EQ(WaitKey(), Char('a'));
    EXPECT_EQ(GetKeyIfAny(), 0);
    pc::PushKey(Char('a'));
    pc::PushKey(Char('b'));
    FlushKeys();
    EXPECT_EQ(GetKeyIfAny(), 0);
}

TEST_F(TextWindowsTest, WholeScreenSavedAndRestored) {
    std::string before = Cells();
    uint8_t* saved = SaveWholeScreen();
    ASSERT_NE(saved, nullptr);
    // Row, column, height and width, then attribute and character; this covers all 25 x 80 cells.
    FillArea(1, 1, 25, 80, 0x08, 0xDB);
    EXPECT_EQ(Ch(25, 80), 0xDB);
    EXPECT_EQ(At(1, 1), 0x08);
    FillArea(24, 79, 5, 5, 0x1F, 'z');   // clipped at the edge
    EXPECT_EQ(Ch(25, 80), 'z');
    RestoreWholeScreen(saved);
    EXPECT_TRUE(Cells() == before);
}

}  // namespace
