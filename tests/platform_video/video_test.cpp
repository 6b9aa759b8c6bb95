// INT 10h, the text memory and the CGA status port.
#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace {

// Drives the emulated BIOS video service through software interrupts and checks the result in text
// memory, in the BIOS data area and on the status port. The emulated machine is shared state, so
// it is reset before each test, and within a test the order of calls matters because the cursor,
// cell attributes and row count carry over. Helpers pack a screen cell and its expected value into
// the same 16-bit form, so one comparison covers both character and attribute.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override { pc::ResetMachine(); }

    // Starts from a fresh register block each time, so nothing passes from one call to the next
    // except what the service left in the machine.
    static pc::Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        pc::Int86(0x10, r);
        return r;
    }
    // Row r holds 'A' + r in attribute r + 1, so every row is recognisable.
    static void FillRows() {
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                uint8_t* c = pc::TextCell(row, col);
                c[0] = uint8_t('A' + row);
                c[1] = uint8_t(row + 1);
            }
    }
    // Character in the low byte, attribute in the high byte: 'A' in 1Eh gives 0x1E41. The position
    // must be on the screen, since TextCell returns null outside it.
    static uint16_t Cell(int row, int col) {
        const uint8_t* c = pc::TextCell(row, col);
        return uint16_t(c[0] | (c[1] << 8));
    }
    static uint16_t RowCell(int sourceRow) { return uint16_t(('A' + sourceRow) | ((sourceRow + 1) << 8)); }
};

TEST_F(VideoTest, ResetClearsScreenAndSetsMode3) {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) ASSERT_EQ(Cell(row, col), 0x0720) << row << "," << col;
    pc::Regs r = Call(0x0F00);
    EXPECT_EQ(r.al(), 3);
    EXPECT_EQ(r.ah(), 80);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(pc::PeekB(pc::kBdaRows), 24);
    EXPECT_EQ(pc::GetVector(0x10), &pc::VideoService);
    EXPECT_TRUE(pc::Video().blink);
}

TEST_F(VideoTest, CursorPositionAndShapeLiveInTheBiosDataArea) {
    Call(0x0200, 0, 0, 0x0C2F);   // row 12, column 47
    // Column first, then row, so the two bytes read as a word match DX: 0x0C2F.
    EXPECT_EQ(pc::PeekB(pc::kBdaCursorPos), 47);
    EXPECT_EQ(pc::PeekB(pc::kBdaCursorPos + 1), 12);
    pc::Regs r = Call(0x0300);
    EXPECT_EQ(r.dx, 0x0C2F);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_TRUE(pc::CursorVisible());

    // Bit 5 of CH hides the cursor; the shape word is still stored as given.
    Call(0x0100, 0, 0x2000);
    EXPECT_EQ(Call(0x0300).cx, 0x2000);
    EXPECT_EQ(pc::PeekW(pc::kBdaCursorShape), 0x2000);
    EXPECT_FALSE(pc::CursorVisible());
    Call(0x0100, 0, 0x0007);
    EXPECT_TRUE(pc::CursorVisible());
}

TEST_F(VideoTest, ScrollWindows) {
    struct Case {
        const char* name;
        uint16_t ax, bx, cx, dx;
        // expected source row of (row, col), or -1 for a blank in bh
        int (*expect)(int row, int col);
    };
    // AH 06h scrolls up and 07h down, AL is the line count, BH the fill attribute, CX the top left
    // corner and DX the bottom right, row in the high byte. 0x184F is therefore row 24, column 79.
    const Case cases[] = {
        {"up one, whole screen", 0x0601, 0x1F00, 0x0000, 0x184F,
         [](int row, int) { return row < 24 ? row + 1 : -1; }},
        {"AL 0 clears the window only", 0x0600, 0x7000, 0x050A, 0x0714,
         [](int row, int col) { return (row >= 5 && row <= 7 && col >= 10 && col <= 20) ? -1 : row; }},
        {"down two in rows 0-4", 0x0702, 0x1F00, 0x0000, 0x044F,
         [](int row, int) { return row < 2 ? -1 : row <= 4 ? row - 2 : row; }},
        {"up by more than the height clears", 0x0609, 0x1F00, 0x0300, 0x0550,
         [](int row, int) { return (row >= 3 && row <= 5) ? -1 : row; }},
        {"corners past the screen are clipped", 0x0601, 0x1F00, 0x1700, 0xFFFF,
         [](int row, int) { return row == 23 ? 24 : row == 24 ? -1 : row; }},
        {"top below bottom does nothing", 0x0601, 0x1F00, 0x0900, 0x044F,
         [](int row, int) { return row; }},
        {"down inside a narrow column", 0x0701, 0x1F00, 0x0A05, 0x0C06,
         [](int row, int col) {
             // Only columns 5-6 of rows 10-12 may move: row 12 gets row 11, row 11 gets row 10,
             // and row 10 goes blank.
             if (col < 5 || col > 6 || row < 10 || row > 12) return row;
             return row == 10 ? -1 : row - 1;
         }},
    };
    for (const Case& c : cases) {
        // The case before has moved or blanked rows, so the pattern is laid down again.
        FillRows();
        Call(c.ax, c.bx, c.cx, c.dx);
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                int src = c.expect(row, col);
                // A blank is a space in the fill attribute: BX 0x1F00 gives 0x1F20.
                uint16_t want = src < 0 ? uint16_t(' ' | (c.bx & 0xFF00)) : RowCell(src);
                ASSERT_EQ(Cell(row, col), want) << c.name << " at " << row << "," << col;
            }
    }
}

TEST_F(VideoTest, TeletypeWritesAdvancesAndScrolls) {
    Call(0x0200, 0, 0, 0x184E);   // row 24, column 78
    // Only this cell gets 1Eh; column 79 keeps 07h from the reset, which is why the two letters
    // are expected in different attributes.
    pc::TextCell(24, 78)[1] = 0x1E;
    Call(0x0E41);                 // 'A' keeps the cell's attribute
    Call(0x0E42);                 // 'B' in the last column, then wraps and scrolls
    // Both letters were written on row 24 and are found on row 23 because the wrap scrolled the
    // screen.
    EXPECT_EQ(Cell(23, 78), 0x1E41);
    EXPECT_EQ(Cell(23, 79), 0x0742);
    pc::Regs r = Call(0x0300);
    EXPECT_EQ(r.dx, 0x1800);
    Call(0x0E08);                 // backspace at column 0 stays
    EXPECT_EQ(Call(0x0300).dx, 0x1800);
    Call(0x0E43);
    Call(0x0E0D);
    Call(0x0E0A);                 // CR LF on the last row scrolls again
    EXPECT_EQ(Cell(23, 0), 0x0743);
    EXPECT_EQ(Call(0x0300).dx, 0x1800);
}

TEST_F(VideoTest, WriteCharacterRepeatsAndReadsBack) {
    Call(0x0200, 0, 0, 0x014E);        // row 1, column 78
    Call(0x095A, 0x004E, 3);           // 'Z' in 4Eh three times: wraps to the next row
    EXPECT_EQ(Cell(1, 78), 0x4E5A);
    EXPECT_EQ(Cell(1, 79), 0x4E5A);
    EXPECT_EQ(Cell(2, 0), 0x4E5A);
    EXPECT_EQ(Cell(2, 1), 0x0720);
    EXPECT_EQ(Call(0x0300).dx, 0x014E);   // the cursor does not move
    // BL holds 11h here, so a service that wrongly used it would show up in the next check.
    Call(0x0A61, 0x0011, 1);           // 0Ah keeps the attribute
    EXPECT_EQ(Cell(1, 78), 0x4E61);
    EXPECT_EQ(Call(0x0800).ax, 0x4E61);
    Call(0x0200, 0, 0, 0x184F);        // the end of the screen stops 09h
    // One cell is left for a count of 500.
    Call(0x0958, 0x0007, 500);
    EXPECT_EQ(Cell(24, 79), 0x0758);
}

TEST_F(VideoTest, WriteStringWithAndWithoutAttributes) {
    const char text[] = "Hi";
    pc::Regs r;
    r.ax = 0x1301;                     // move the cursor, attribute in BL
    r.bx = 0x002F;
    r.cx = 2;
    r.dx = 0x0304;
    r.ptr = const_cast<char*>(text);
    pc::Int86(0x10, r);
    EXPECT_EQ(Cell(3, 4), 0x2F48);
    EXPECT_EQ(Cell(3, 5), 0x2F69);
    // Column 4 plus two characters gives column 6 on row 3.
    EXPECT_EQ(Call(0x0300).dx, 0x0306);

    const uint8_t pairs[] = {'x', 0x41, 'y', 0x42};
    pc::Regs p;
    p.ax = 0x1302;                     // pairs, cursor stays
    // Counts characters, not bytes: two pairs take four bytes.
    p.cx = 2;
    p.dx = 0x0500;
    p.ptr = const_cast<uint8_t*>(pairs);
    pc::Int86(0x10, p);
    EXPECT_EQ(Cell(5, 0), 0x4178);
    EXPECT_EQ(Cell(5, 1), 0x4279);
    EXPECT_EQ(Call(0x0300).dx, 0x0306);
}

TEST_F(VideoTest, AdapterIdentificationAnswersColourVga) {
    // BX goes in as FFFFh, so the 0008h expected back must have been written by the service.
    pc::Regs r = Call(0x1A00, 0xFFFF);
    EXPECT_EQ(r.al(), 0x1A);
    EXPECT_EQ(r.bl(), 0x08);
    EXPECT_EQ(r.bh(), 0x00);
    r = Call(0x1200, 0x0010);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(r.bl(), 3);
    r = Call(0x1200, 0x0020);          // other subfunctions leave BL alone
    EXPECT_EQ(r.bl(), 0x20);
    r = Call(0x1130, 0x0000);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dl(), 24);
    r = Call(0xFE00);                  // no shadow buffer: registers unchanged
    EXPECT_EQ(r.ax, 0xFE00);
}

TEST_F(VideoTest, BlinkToggle) {
    Call(0x1003, 0x0000);
    EXPECT_FALSE(pc::Video().blink);
    Call(0x1003, 0x0001);
    EXPECT_TRUE(pc::Video().blink);
}

TEST_F(VideoTest, RowsComeFromTheBiosDataArea) {
    // The byte holds the last row's index, so 24 means 25 rows. Zero falls back to 25, and 200 is
    // held to 60.
    const struct { uint8_t bda; int rows; } cases[] = {{24, 25}, {42, 43}, {49, 50}, {0, 25}, {200, 60}};
    for (const auto& c : cases) {
        pc::PokeB(pc::kBdaRows, c.bda);
        EXPECT_EQ(pc::ScreenRows(), c.rows) << int(c.bda);
    }
    // TextCell's limit follows the same byte: with 49 stored, row 49 is the last one and row 50
    // gives null.
    pc::PokeB(pc::kBdaRows, 49);
    EXPECT_NE(pc::TextCell(49, 79), nullptr);
    EXPECT_EQ(pc::TextCell(50, 0), nullptr);
    EXPECT_EQ(pc::TextCell(0, 80), nullptr);
    EXPECT_EQ(pc::TextCell(-1, 0), nullptr);
}

TEST_F(VideoTest, StatusPortRetraceWaitsEnd) {
    // The usual "wait for the end, then the start of a retrace" loops.
    for (uint8_t bit : {uint8_t(0x01), uint8_t(0x08)}) {
        // Both loops share this count, so a bit that never changes ends at 100 reads and fails the
        // check instead of hanging the test.
        int reads = 0;
        while ((pc::InPort(0x3DA) & bit) && reads < 100) ++reads;
        while (!(pc::InPort(0x3DA) & bit) && reads < 100) ++reads;
        EXPECT_LT(reads, 10) << int(bit);
    }
}

}  // namespace
