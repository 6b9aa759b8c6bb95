// The local ANSI writer over the text memory, direct writes, hiding, cursor
// shapes, adapter and multitasker detection, the calibrated delay.
#include <sys/resource.h>

#include <chrono>

#include "door_io_fixture.h"

namespace {

// Drives the local screen writer on the emulated PC and reads the outcome back from text memory,
// the cursors and the global video record. The writer tests set a position and attribute, send a
// string through LocalWrite and compare cells with Row and Attr. The detection tests hook
// interrupt vectors with fake handlers before calling InitVideo or DetectMultitasker. Those
// handlers answer from static members shared by all cases, so a case must fill them before
// detection starts.
class LocalVideoTest : public DoorIoTest {};

struct SgrCase { const char* text; uint8_t before, after; };

// Codes in one sequence apply from left to right to the current attribute. From 0x07, code 1 sets
// the bright bit, 33 gives PC colour 6 and 44 background 1, which makes 0x1E. Codes outside the
// table, such as 38 and 99, change nothing, and an empty list resets to 0x07.
TEST_F(LocalVideoTest, SgrSequencesChangeTheAttributeByTheTable) {
    const SgrCase cases[] = {
        {"\x1b[1;33;44m", 0x07, 0x1E}, {"\x1b[m", 0x1E, 0x07},     {"\x1b[38m", 0x1E, 0x1E},
        {"\x1b[0m", 0x1F, 0x07},       {"\x1b[5m", 0x07, 0x87},    {"\x1b[7m", 0x07, 0x70},
        {"\x1b[4m", 0x07, 0x01},       {"\x1b[8m", 0x1E, 0x08},    {"\x1b[99m", 0x07, 0x07},
        {"\x1b[0;7m", 0x1E, 0x70},     {"\x1b[31;42m", 0x07, 0x24}, {"\x1b[1m\x1b[36m", 0x07, 0x0B},
    };
    for (const SgrCase& c : cases) {
        SetAttribute(c.before);
        LocalGotoXY(0, 0);
        LocalWrite(c.text);
        EXPECT_EQ(GetAttribute(), c.after) << testing::PrintToString(c.text);
        EXPECT_EQ(LocalCursor().col, 0) << "an SGR sequence prints nothing";
    }
}

struct MoveCase { const char* text; int row, col; };

// Moves stop at the screen edges without scrolling: 99 rows up from row 10 ends at row 0.
// Sequences count from 1 and a missing or zero position counts as 1, so ESC[;5H means row 0,
// column 4. A tab goes to the next multiple of 8, here from 10 to 16.
TEST_F(LocalVideoTest, CursorMovesAndControlCharacters) {
    // The last case shows that h, l and p are swallowed: printed as text, they would have moved
    // the column away from 10.
    const MoveCase cases[] = {
        {"\x1b[99;99H", 24, 79}, {"\x1b[H", 0, 0},      {"\x1b[0;0H", 0, 0},   {"\x1b[5;H", 4, 0},
        {"\x1b[;5H", 0, 4},      {"\x1b[5f", 4, 0},      {"\x1b[3A", 7, 10},    {"\x1b[A", 9, 10},
        {"\x1b[99A", 0, 10},     {"\x1b[99B", 24, 10},   {"\x1b[99C", 10, 79},  {"\x1b[99D", 10, 0},
        {"\x1b[2C", 10, 12},     {"\x1b[s\x1b[1;1H\x1b[u", 10, 10},         {"\b", 10, 9},
        {"\t", 10, 16},          {"\r", 10, 0},          {"\n", 11, 10},        {"\x1a", 10, 10},
        {"\x1b[5h\x1b[5l\x1b[p", 10, 10},
    };
    for (const MoveCase& c : cases) {
        LocalGotoXY(10, 10);
        LocalWrite(c.text);
        CursorPos at = LocalCursor();
        EXPECT_EQ(at.row, c.row) << testing::PrintToString(c.text);
        EXPECT_EQ(at.col, c.col) << testing::PrintToString(c.text);
        CursorPos bios = GetCursorPos();
        EXPECT_EQ(bios.row, at.row) << "the BIOS cursor follows";
        EXPECT_EQ(bios.col, at.col);
    }
}

struct TextCase { const char* text; const char* shown; };

// When a sequence is not understood, the escape byte is dropped and the rest is printed. Clearing
// the screen takes the single parameter 2, so J, 3J and 2;2J all come out as text. A sequence cut
// off by the end of the string is shown too.
TEST_F(LocalVideoTest, UnknownSequencesAreShownAsText) {
    const TextCase cases[] = {
        {"\x1b[J", "[J"}, {"\x1b[3J", "[3J"}, {"\x1b[1;2x", "[1;2x"}, {"a\x1b" "Xb", "aXb"},
        {"\x1b[2;2J", "[2;2J"}, {"\x1b[", "["}, {"x\x01\x0c\x0e\x7f", "x\x01\x0c\x0e\x7f"},
    };
    for (const TextCase& c : cases) {
        ClearLocalScreen();
        LocalGotoXY(0, 0);
        LocalWrite(c.text);
        EXPECT_EQ(Row(0), c.shown) << testing::PrintToString(c.text);
    }
}

TEST_F(LocalVideoTest, ClearScreenSequenceUsesTheCurrentAttributeAndHomes) {
    LocalGotoXY(0, 5);
    LocalWrite("left over");
    SetAttribute(0x1E);
    LocalGotoXY(30, 12);
    LocalWrite("\x1b[2J");
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Attr(5, 0), 0x1E);
    EXPECT_EQ(Attr(24, 79), 0x1E);
    EXPECT_EQ(LocalCursor().row, 0);
    EXPECT_EQ(LocalCursor().col, 0);
}

// The clear includes the cursor's own cell: from column 3, a to c keep 0x07 while d to h become
// blanks in 0x4F.
TEST_F(LocalVideoTest, ClearToRowEndKeepsTheLeftPart) {
    LocalGotoXY(0, 3);
    LocalWrite("abcdefgh");
    SetAttribute(0x4F);
    LocalGotoXY(3, 3);
    LocalWrite("\x1b[K");
    EXPECT_EQ(Row(3), "abc");
    EXPECT_EQ(Attr(3, 2), 0x07);
    EXPECT_EQ(Attr(3, 3), 0x4F);
    EXPECT_EQ(Attr(3, 79), 0x4F);
}

// The row that scrolls in takes 0x07, not the current 0x4F, unlike the clearing sequences. Column
// 6 is just behind the text "row 24", so xy extends it and the cursor ends at column 8.
TEST_F(LocalVideoTest, ScrollingFillsTheNewRowGreyOnBlack) {
    for (int row = 0; row < 25; ++row) WriteAt(0, uint8_t(row), ("row " + std::to_string(row)).c_str(), 0x1E);
    SetAttribute(0x4F);
    LocalGotoXY(6, 24);
    LocalWrite("xy\n");
    EXPECT_EQ(Row(0), "row 1");
    EXPECT_EQ(Row(23), "row 24xy");
    EXPECT_EQ(Row(24), "");
    for (int col = 0; col < 80; ++col) ASSERT_EQ(Attr(24, col), 0x07) << col;
    EXPECT_EQ(LocalCursor().row, 24);
    EXPECT_EQ(LocalCursor().col, 8) << "a line feed keeps the column";
}

// From column 76 the next tab stop is 80, one past the row, which becomes column 0 of the next
// row. Text wraps there too, with no line feed sent.
TEST_F(LocalVideoTest, TabAndLastColumnWrapToTheNextRow) {
    LocalGotoXY(76, 4);
    LocalWrite("\t");
    EXPECT_EQ(LocalCursor().row, 5);
    EXPECT_EQ(LocalCursor().col, 0);
    LocalGotoXY(78, 6);
    LocalWrite("abc");
    EXPECT_EQ(Row(6).substr(78), "ab");
    EXPECT_EQ(Row(7), "c");
}

// With 23 rows the writer's last row is 22, and scrolling, clamped moves and the clear must all
// respect that. WriteAt is not bound by it and can fill rows 23 and 24.
TEST_F(LocalVideoTest, WithTheStatusLineTextNeverReachesTheLastTwoRows) {
    SetScreenRows(23);
    WriteAt(0, 23, "STATUS ONE", 0x70);
    WriteAt(0, 24, "STATUS TWO", 0x70);
    LocalGotoXY(0, 0);
    for (int i = 0; i < 40; ++i) LocalWrite(("line " + std::to_string(i) + "\r\n").c_str());
    LocalWrite("\x1b[99;1Htail\x1b[30B!\x1b[2J");
    EXPECT_EQ(Row(23), "STATUS ONE");
    EXPECT_EQ(Row(24), "STATUS TWO");
    EXPECT_EQ(Attr(23, 0), 0x70);
    LocalWrite("\x1b[99;99H");
    EXPECT_EQ(LocalCursor().row, 22);
}

TEST_F(LocalVideoTest, WriteAtLeavesTheCursorsAndCutsAtTheRowEnd) {
    LocalGotoXY(7, 2);
    WriteAt(75, 10, "0123456789", 0x2F);
    EXPECT_EQ(Row(10).substr(75), "01234");
    EXPECT_EQ(Row(11), "");
    EXPECT_EQ(Attr(10, 75), 0x2F);
    EXPECT_EQ(LocalCursor().col, 7);
    EXPECT_EQ(GetCursorPos().col, 7);
}

// Writes made while hidden continue from the writer's own cursor, and showing brings back both
// parts. The BIOS cursor catches up at that point: 6 characters and then 7 put it at column 13.
// The buffer must live from the hide to the show.
TEST_F(LocalVideoTest, HiddenScreenTakesTheWritesUntilShown) {
    static uint8_t copy[kScreenSaveBytes];
    LocalGotoXY(0, 0);
    LocalWrite("before");
    HideLocalScreen(copy);
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Attr(0, 0), 0x00);
    CursorPos bios = GetCursorPos();
    LocalWrite(" during");
    EXPECT_EQ(Row(0), "") << "nothing reaches the real screen";
    EXPECT_EQ(GetCursorPos().col, bios.col) << "the hardware cursor stays still";
    ShowLocalScreen(copy);
    EXPECT_EQ(Row(0), "before during");
    EXPECT_EQ(GetCursorPos().col, 13);
}

// The copy holds attributes as well as characters. ClearArea takes row before column, unlike
// WriteAt, and includes both ends: columns 2 to 3 blank the two t's of "bottom".
TEST_F(LocalVideoTest, SaveAndRestoreTheWholeScreen) {
    static uint8_t copy[kScreenSaveBytes];
    WriteAt(0, 24, "bottom", 0x1F);
    SaveScreen(copy);
    ClearLocalScreen(0x30);
    EXPECT_EQ(Attr(0, 0), 0x30);
    RestoreScreen(copy);
    EXPECT_EQ(Row(24), "bottom");
    EXPECT_EQ(Attr(24, 0), 0x1F);
    ClearArea(24, 2, 24, 3, 0x40);
    EXPECT_EQ(Row(24), "bo  om");
    EXPECT_EQ(Attr(24, 2), 0x40);
}

// CursorShapeKind looks at the real shape instead of remembering the last kind: the loop ends on
// 3, yet a shape set directly through the BIOS is reported as 1.
TEST_F(LocalVideoTest, CursorShapesRoundTrip) {
    InitVideo();
    for (int kind = 0; kind < 4; ++kind) {
        SetCursorShape(kind);
        EXPECT_EQ(CursorShapeKind(), kind);
    }
    pc::Regs r;
    r.ax = 0x0100;
    r.cx = 0x0102;
    pc::Int86(0x10, r);
    EXPECT_EQ(CursorShapeKind(), 1) << "an unknown shape counts as underline";
}

TEST_F(LocalVideoTest, DetectsTheColourVgaAndTheTimeSliceOfDos622) {
    InitVideo();
    EXPECT_EQ(video.adapterKind, kAdapterVga);
    EXPECT_EQ(video.colourFlag, 1);
    EXPECT_EQ(video.screenAddress, pc::kTextMemory);
    EXPECT_EQ(video.biosAssist, 0);
    EXPECT_EQ(video.clearLimit, 25);
    EXPECT_GT(video.delayFactor, 0);
    DetectMultitasker();
    EXPECT_EQ(video.multitaskerKind, kMultitaskerWindows);
    DetectMultitasker(true);
    EXPECT_EQ(video.multitaskerKind, kMultitaskerWindows);
}

// A video BIOS that answers the adapter queries as a given card would.
struct FakeVideoBios {
    static inline int displayCode = -1;   // INT 10h 1A00h: BL, or -1 when the call is unknown
    static inline int egaMemory = -1;     // INT 10h 12h/10h: BH (0 colour, 1 mono), -1 no EGA
    static void Handler(pc::Regs& r) {
        // A BIOS that knows this call returns 1Ah in AL. With displayCode at -1 the registers stay
        // untouched, so AL is still 0 and detection has to use another source.
        if (r.ax == 0x1A00) {
            if (displayCode >= 0) {
                r.setAl(0x1A);
                r.setBl(uint8_t(displayCode));
            }
            return;
        }
        // A card without the EGA functions leaves BL at 10h, so an answer must change BL as well
        // as BH.
        if (r.ah() == 0x12 && r.bl() == 0x10) {
            if (egaMemory >= 0) {
                r.setBh(uint8_t(egaMemory));
                r.setBl(0x03);
            }
            return;
        }
        pc::BiosVector(0x10)(r);
    }
};

struct AdapterCase { int displayCode, egaMemory, equipmentMode; uint16_t kind; uint8_t colour; };

// The display code decides when that call is known, as in the first ten cases. The next two fall
// back to the EGA query, and the last three to bits 4 and 5 of the equipment word, where 3 means
// monochrome.
TEST_F(LocalVideoTest, AdapterKindFromTheDisplayCodeTheEgaOrTheEquipmentWord) {
    const AdapterCase cases[] = {
        {0, -1, 0, kAdapterNone, 1}, {1, -1, 0, kAdapterMda, 0},   {2, -1, 0, kAdapterCga, 1},
        {4, -1, 0, kAdapterEga, 1},  {5, -1, 0, kAdapterEga, 0},   {7, -1, 0, kAdapterVga, 0},
        {8, -1, 0, kAdapterVga, 1},  {11, -1, 0, kAdapterMcga, 0}, {12, -1, 0, kAdapterMcga, 1},
        {13, -1, 0, kAdapterCga, 1}, {-1, 0, 0, kAdapterEga, 1},   {-1, 1, 0, kAdapterEga, 0},
        {-1, -1, 2, kAdapterCga, 1}, {-1, -1, 3, kAdapterMda, 0},  {-1, -1, 0, kAdapterNone, 1},
    };
    pc::SetVector(0x10, FakeVideoBios::Handler);
    pc::SetClockForTest(100, 0, 0, 0, 0, 0, 0);   // the delay calibration of each start-up passes quickly
    for (const AdapterCase& c : cases) {
        FakeVideoBios::displayCode = c.displayCode;
        FakeVideoBios::egaMemory = c.egaMemory;
        uint16_t equipment = pc::PeekW(pc::kBdaEquipment);
        pc::PokeW(pc::kBdaEquipment, uint16_t((equipment & ~0x30) | (c.equipmentMode << 4)));
        InitVideo();
        EXPECT_EQ(video.adapterKind, c.kind) << c.displayCode << "/" << c.egaMemory << "/" << c.equipmentMode;
        EXPECT_EQ(video.colourFlag, c.colour) << c.displayCode << "/" << c.egaMemory << "/" << c.equipmentMode;
        // Lack of colour alone does not select the mono memory: code 7 is a monochrome VGA and
        // still uses kTextMemory.
        EXPECT_EQ(video.screenAddress, c.kind == kAdapterMda ? pc::kMonoMemory : pc::kTextMemory);
        EXPECT_EQ(video.biosAssist, c.kind == kAdapterCga ? 1 : 0);
    }
}

// DOS, BIOS and Windows answers of the multitasker tests, and the time-slice
// calls they receive.
struct FakeMultitaskers {
    static inline uint8_t doubleDos = 0;      // INT 21h E4h: AL
    static inline uint8_t desqView = 0xFF;    // INT 21h 2B01h with "DESQ": AL
    static inline uint16_t topView = 0;       // INT 15h 1022h: BX
    static inline uint8_t trueVersion = 6;    // INT 21h 3000h with BX=CX=DX=3000h: AL
    static inline uint8_t version = 6;        // INT 21h 3099h: AL
    static inline uint8_t windows = 0;        // INT 2Fh 1600h: AL
    static inline int slices21 = 0, slices15 = 0, slices2F = 0;
    static void Dos(pc::Regs& r) {
        if (r.ax == 0xE400) { r.setAl(doubleDos); return; }
        if (r.ax == 0xEE02) { ++slices21; return; }
        if (r.ax == 0x2B01 && r.cx == 0x4445 && r.dx == 0x5351) { r.setAl(desqView); return; }
        // AL holds the major and AH the minor version: 0x1600 | 6 is 0x1606, or 6.22, since 16h is
        // 22.
        if (r.ax == 0x3000 && r.bx == 0x3000) { r.ax = uint16_t(0x1600 | trueVersion); return; }
        if (r.ax == 0x3099) { r.ax = uint16_t(0x1600 | version); return; }
        pc::BiosVector(0x21)(r);
    }
    static void Bios15(pc::Regs& r) {
        if (r.ax == 0x1022) {
            r.bx = topView;
        } else if (r.ax == 0x1000) {
            ++slices15;
        }
    }
    static void Multiplex(pc::Regs& r) {
        if (r.ax == 0x1600) {
            r.setAl(windows);
        } else if (r.ax == 0x1680) {
            ++slices2F;
            r.setAl(0);
        }
    }
};

struct MultitaskerCase {
    const char* name;
    uint8_t doubleDos, desqView;
    uint16_t topView;
    uint8_t trueVersion, version, windows;
    bool noMultitasker;
    uint16_t kind;
    int slice;   // which interrupt the time slice calls: 0x21, 0x15, 0x2F or 0 (none)
};

// Passing true makes the DoubleDOS answer count for nothing, so the same machine ends as kind 8.
// On DOS 3 the Windows answer decides: 3 gives kind 8, 80h gives 0. In the version row the two
// version calls disagree, 20 against 6, and kind 6 makes no counted slice call.
TEST_F(LocalVideoTest, MultitaskerDetectionAndItsTimeSlice) {
    pc::SetVirtualClockForTest(2001, 2, 3, 12, 0, 0);   // a slice with no timer running sleeps long
    const MultitaskerCase cases[] = {
        {"DoubleDOS", 1, 0xFF, 0, 6, 6, 0, false, 2, 0x21},
        {"DoubleDOS skipped with /NMT", 1, 0xFF, 0, 6, 6, 0, true, 8, 0x2F},
        {"DESQview", 0, 0x02, 0, 6, 6, 0, false, 4, 0x15},
        {"TopView", 0, 0xFF, 1, 6, 6, 0, false, 4, 0x15},
        {"version test", 0, 0xFF, 0, 20, 6, 0, false, 6, 0},
        {"Windows enhanced on DOS 3", 0, 0xFF, 0, 3, 3, 3, false, 8, 0x2F},
        {"plain DOS 3", 0, 0xFF, 0, 3, 3, 0x80, false, 0, 0},
        {"DOS 6.22", 0, 0xFF, 0, 6, 6, 0, false, 8, 0x2F},
    };
    for (const MultitaskerCase& c : cases) {
        ResetLocalVideo();
        pc::SetVector(0x21, FakeMultitaskers::Dos);
        pc::SetVector(0x15, FakeMultitaskers::Bios15);
        pc::SetVector(0x2F, FakeMultitaskers::Multiplex);
        FakeMultitaskers::doubleDos = c.doubleDos;
        FakeMultitaskers::desqView = c.desqView;
        FakeMultitaskers::topView = c.topView;
        FakeMultitaskers::trueVersion = c.trueVersion;
        FakeMultitaskers::version = c.version;
        FakeMultitaskers::windows = c.windows;
        // Cleared before detection rather than after it, so a slice call made while detecting
        // would also upset the counts below.
        FakeMultitaskers::slices21 = FakeMultitaskers::slices15 = FakeMultitaskers::slices2F = 0;
        DetectMultitasker(c.noMultitasker);
        EXPECT_EQ(video.multitaskerKind, c.kind) << c.name;
        GiveTimeSlice();
        EXPECT_EQ(FakeMultitaskers::slices21, c.slice == 0x21 ? 1 : 0) << c.name;
        EXPECT_EQ(FakeMultitaskers::slices15, c.slice == 0x15 ? 1 : 0) << c.name;
        EXPECT_EQ(FakeMultitaskers::slices2F, c.slice == 0x2F ? 1 : 0) << c.name;
        if (c.kind == 4) {
            EXPECT_EQ(video.biosAssist, 0) << c.name;
        }
    }
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// On virtual time the calibration counts the spin steps of four ticks, so
// the delay lasts its emulated time exactly, whatever the host's load; and
// since that time moves only in platform waits, the delay is made of them.
TEST_F(LocalVideoTest, CalibratedDelayLastsAndSleeps) {
    // The virtual clock must be in place before InitVideo, or the delay would be calibrated on the
    // host's time.
    pc::SetVirtualClockForTest(2001, 2, 3, 12, 0, 0);
    InitVideo();
    auto start = std::chrono::steady_clock::now();
    int64_t emulated = pc::EmulatedMillis();
    // This asks for 50 units of 10 ms: 9 loops of 1 ms each give 450 ms, 10 loops give 500 ms.
    Delay10ms(50);
    // Four ticks hold 219 or 220 steps of 1 ms by where they begin; the loops
    // per 10 ms are counted whole: 9 or 10.
    EXPECT_GE(pc::EmulatedMillis() - emulated, 450);
    EXPECT_LE(pc::EmulatedMillis() - emulated, 500);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "nothing slept";
}

// On the host's clock a delay sleeps: it costs next to no CPU, however long
// a loaded host makes it.
TEST_F(LocalVideoTest, CalibratedDelayCostsNoCpu) {
    InitVideo();
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    Delay10ms(30);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit is a share of the time that passed, so it grows on a slow host: 300 ms allow 30 ms
    // of CPU.
    EXPECT_LT(CpuSeconds() - cpu, 0.1 * wall);
}

}  // namespace
