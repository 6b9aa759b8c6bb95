// The status line's pages: texts at their columns and attributes, read back
// from text memory.
#include "status_fixture.h"

#include "util/dates.h"
#include "util/dos_file.h"

namespace {

std::string Blank() { return std::string(80, ' '); }
// Overwrites as many cells as the text has, so the row keeps its 80 characters while col plus the
// text's length stays within 80. A longer text would lengthen the row and fail the later
// comparison.
void Place(std::string& row, int col, const std::string& text) { row.replace(size_t(col), text.size(), text); }
std::string Fmt(const char* format, int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

class StatusLineTest : public StatusTest {
protected:
    // The base fixture goes first, then this caller's values are laid over its state. The fixed
    // clock is what makes 10:00 the expected time at column 74 of the lower row.
    void SetUp() override {
        StatusTest::SetUp();
        pc::SetClockForTest(1, 2024, 3, 1, 10, 0, 0);
        std::strcpy(door.fullName, "JOHN SMITH");
        std::strcpy(door.userRecord.city, "SPRINGFIELD");
        std::strcpy(door.title, "Survey");
        std::strcpy(door.lastDateText, "03-01-24");
        std::strcpy(door.logonTime, "13:05:00");
        door.conference = 5;
        door.security = 20;
        door.userRecord.timesOn = 12;
        door.userRecord.filesUploaded = 3;
        door.userRecord.filesDownloaded = -1;   // 65535 as the 16-bit count it is
        // A minute counts 1092 timer units here. The extra 500 puts both timers about halfway into
        // a minute, so a small delay cannot change the displayed 30 minutes left or 12 minutes
        // used. The logon timer starts negative because it measures time already gone.
        StartTimer(kTimerLimit, 30 * 1092 + 500);
        StartTimer(kTimerLogon, -(12 * 1092 + 500));
    }
    std::string Upper() { return At(23, 0, 80); }
    std::string Lower() { return At(24, 0, 80); }
};

// Builds both expected rows from blanks and compares all 80 columns, so a stray character between
// two fields fails as surely as a wrong field. The cell attributes are then checked in a separate
// pass.
TEST_F(StatusLineTest, CallerPageShowsEveryFieldAtItsColumn) {
    Remote();
    door.connectSpeed = 1200;
    door.errorCorrected = true;
    door.sysopFlag = 'X';
    ResetStatusLine();
    EXPECT_EQ(door.statusPage, 3);
    EXPECT_EQ(door.drawnPage, 3);

    std::string upper = Blank(), lower = Blank();
    Place(upper, 2, "(1200E) JOHN SMITH - SPRINGFIELD");
    Place(upper, 58, "Survey");   // ends at column 63
    // Free memory differs between runs, so the expected text is worked out from the same functions
    // the page reports. Up to 999 the text is four cells wide, columns 65 to 68, which is the
    // range given 0x4E below.
    Place(upper, 65, Fmt("%3dK", int(FarMemoryFree() / 1024)));
    Place(upper, 69, "  12");
    Place(upper, 73, "X");
    // The logon time 13:05:00 appears without its seconds.
    Place(upper, 74, "13:05");
    Place(lower, 0, "G (03-01-24)  Sec(5)=20  Times On=12  Up:Dn=3:65535");
    // The handle number can have one or more digits, so its text is kept: the attribute check
    // below colours just as many cells. A handle of 12 would give 0x1E at columns 62 and 63.
    std::string handle = std::to_string(lastHandle);
    Place(lower, 62, handle);
    Place(lower, 65, Fmt("%3dK", int(NearMemoryFree() / 1024)));
    Place(lower, 69, "  30");
    Place(lower, 74, "10:00");
    EXPECT_EQ(Upper(), upper);
    EXPECT_EQ(Lower(), lower);

    for (int col = 0; col < 80; ++col) {
        // In text-mode attributes the high four bits are background and blink, the low four the
        // foreground. 0x70 is the plain row, 0x4E the memory figure, and 0xF0 adds the blink bit
        // to the plain row for the sysop's mark.
        uint8_t up = col >= 65 && col <= 68 ? 0x4E : col == 73 ? 0xF0 : 0x70;
        uint8_t low = col >= 65 && col <= 68 ? 0x4E : col >= 62 && col < 62 + int(handle.size()) ? 0x1E : 0x70;
        EXPECT_EQ(Attr(23, col), up) << "upper column " << col;
        EXPECT_EQ(Attr(24, col), low) << "lower column " << col;
    }
}

TEST_F(StatusLineTest, MonochromeSchemeAndNoMark) {
    Remote();
    // The switch is cleared ahead of both calls, so the preparation and the redraw run with colour
    // off.
    door.colourStatus = 0;
    PrepareStatusLine();
    ResetStatusLine();
    EXPECT_EQ(At(23, 73, 1), " ");
    // These are cells that carry 0x4E or 0x1E in the colour scheme; here they share 0x07.
    for (int col : {62, 65, 66, 67, 68}) EXPECT_EQ(Attr(24, col), 0x07) << col;
    EXPECT_EQ(Attr(23, 65), 0x07);
    EXPECT_EQ(Attr(23, 73), 0x70) << "no mark: the cell stays as cleared";
}

// The cases run on one door, so each sets all five inputs and inherits nothing. A local call shows
// no speed even with 38400 and error correction set. For the letter, graphics wins over ANSI
// positioning, and N is left when both are off.
TEST_F(StatusLineTest, SpeedTextAndTerminalLetter) {
    struct Case {
        uint16_t callMode;
        int32_t speed;
        bool errorCorrected, graphics, ansi;
        const char* upper;
        char letter;
    };
    const Case cases[] = {
        {2, 1200, true, true, true, "(1200E) JOHN SMITH - SPRINGFIELD", 'G'},
        {2, 38400, false, false, true, "(38400) JOHN SMITH - SPRINGFIELD", 'A'},
        {2, 2400, false, false, false, "(2400) JOHN SMITH - SPRINGFIELD", 'N'},
        {1, 38400, true, true, false, "(Local) JOHN SMITH - SPRINGFIELD", 'G'},
    };
    for (const Case& c : cases) {
        door.callMode = c.callMode;
        door.connectSpeed = c.speed;
        door.errorCorrected = c.errorCorrected;
        door.graphics = c.graphics;
        door.ansiPositioning = c.ansi;
        ResetStatusLine();
        std::string text = c.upper;
        // The extra cell catches leftovers from the previous case. The 38400 text ends at column
        // 33 and the 2400 text at 32, so without clearing, the final D would still stand at column
        // 33.
        EXPECT_EQ(At(23, 0, 2 + text.size() + 1), "  " + text + " ") << c.upper;
        EXPECT_EQ(At(24, 0, 2), std::string(1, c.letter) + " ") << c.upper;
    }
}

// On the caller's page the text follows the node number directly, whatever its width: node 7 gives
// "7(Local) " and node 250 gives "250(Local) ". The red cells must end with the last digit.
TEST_F(StatusLineTest, MultiNodeNumberLeadsTheRow) {
    door.callMode = kCallLocal;
    door.board.multiNode = true;
    for (uint16_t node : {uint16_t(7), uint16_t(12), uint16_t(250)}) {
        door.nodeNumber = node;
        ResetStatusLine();
        std::string n = std::to_string(node);
        EXPECT_EQ(At(23, 0, n.size() + 8), n + "(Local) ") << node;
        for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(Attr(23, int(i)), 0x4E);
        EXPECT_EQ(Attr(23, int(n.size())), 0x70);
    }
    // The node number shows on every page; a page's text starts at column 2.
    door.nodeNumber = 7;
    door.commPort = 0;
    // The reset left page 3 up, so one Alt-H brings page 2: the number at column 0, a blank at 1
    // and the help text from 2.
    SysopKey(kKeyAltH);
    EXPECT_EQ(At(23, 0, 8), "7 Upper ");
    EXPECT_EQ(Attr(23, 0), 0x4E);
}

// Traces the limit from both sides. With 12345 and security 20, 55 characters plus " (PA)" make 60
// and fit; with security 200, 56 plus 5 make 61 and the switches are dropped whole. The shorter "
// (P)" still fits there, at 60.
TEST_F(StatusLineTest, PrinterAndPageBellSwitches) {
    struct Case {
        bool printer, bell;
        uint16_t conference, security;
        const char* suffix;   // what follows the row's text
    };
    // The base text is 51 characters with conference 5, 55 with 12345 and 56
    // with 12345 and security 200; the switches come only while the whole
    // stays below 61 characters.
    const Case cases[] = {
        {false, false, 5, 20, ""},        {true, false, 5, 20, " (P)"},
        {false, true, 5, 20, " (A)"},     {true, true, 5, 20, " (PA)"},
        {true, true, 12345, 20, " (PA)"}, {true, true, 12345, 200, ""},
        {true, false, 12345, 200, " (P)"},
    };
    door.callMode = kCallLocal;
    door.graphics = true;
    for (const Case& c : cases) {
        door.printerOn = c.printer;
        door.pageBell = c.bell;
        door.conference = c.conference;
        door.security = c.security;
        ResetStatusLine();
        char base[80];
        std::snprintf(base, sizeof base, "G (03-01-24)  Sec(%u)=%d  Times On=12  Up:Dn=3:65535", c.conference,
                      c.security);
        std::string want = std::string(base) + c.suffix;
        EXPECT_EQ(At(24, 0, want.size() + 1), want + " ") << want;
    }
}

// Sets the page number and draws directly, so the contents are tested apart from the order in
// which Alt-H turns the pages.
TEST_F(StatusLineTest, OtherPages) {
    Remote();
    door.errorCorrected = true;
    UserRecord& u = door.userRecord;
    u.messagesLeft = 1234;
    u.filesUploaded = -2;          // 65534
    u.bytesUploaded = 12345678;
    u.messagesRead = 7;
    u.filesDownloaded = 1000;
    // Thirteen characters with its commas, one more than the upload count takes with its padding,
    // and it must still appear uncut.
    u.bytesDownloaded = 2000000000;
    // One past the largest 16-bit value, so a count cut to 16 bits would show as 0.
    u.bytesToday = 65536;
    std::strcpy(u.dataPhone, "555-123-45678");
    std::strcpy(u.homePhone, "555-987");
    // The page shows one asterisk per letter, six here, and not the password.
    std::strcpy(u.password, "SECRET");
    // Day number zero stands for no date and is printed as 00-00-00.
    u.expiryDay = 0;
    std::strcpy(u.comment1, "First comment");
    std::strcpy(u.comment2, "Second");

    struct Case {
        uint16_t page;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {2, "Upper help text", "Lower help text"},
        {4, "Msgs Left:  1,234  Files U/L: 65,534  Bytes U/L:  12,345,678",
         "Msgs Read:      7  Files D/L:  1,000  Bytes D/L:2,000,000,000  Today:  65,536"},
        {5, "555-123-45678 / 555-987        E/D: 00-00-00  P/W: ******",
         "C1: First comment                  C2: Second"},
        {6, "PC-Modem: 38400 Overrun:  0 Parity  :  0  InBuf:    0  OutBuf:    0  CTS:up",
         "Carrier : 38400 Framing:  0 ErrCorr :YES  "},
    };
    for (const Case& c : cases) {
        door.statusPage = c.page;
        DrawStatusLine();
        EXPECT_EQ(door.drawnPage, c.page);
        std::string upper = Blank(), lower = Blank();
        Place(upper, 2, c.upper);
        Place(lower, 2, c.lower);
        EXPECT_EQ(Upper(), upper) << "page " << c.page;
        EXPECT_EQ(Lower(), lower) << "page " << c.page;
        for (int col = 0; col < 80; ++col) {
            // ASSERT ends the test at the first wrong cell, where EXPECT could report up to 160 of
            // them for a page.
            ASSERT_EQ(Attr(23, col), 0x70) << "page " << c.page << " column " << col;
            ASSERT_EQ(Attr(24, col), 0x70) << "page " << c.page << " column " << col;
        }
    }
}

TEST_F(StatusLineTest, RecordPageExpiryDateAndLongPassword) {
    door.callMode = kCallLocal;
    std::strcpy(door.userRecord.password, "ABCDEFGHIJKL");   // 12, the longest
    // The date goes in as a day number and must come out of the page as the same text.
    door.userRecord.expiryDay = DateToDays("03-01-24");
    door.statusPage = 5;
    DrawStatusLine();
    std::string upper = Upper();
    EXPECT_NE(upper.find("E/D: 03-01-24  P/W: ************ "), std::string::npos) << upper;
}

// The counterpart of the line page drawn for a remote call: the counters still read zero, but CTS
// is down and error correction says NO.
TEST_F(StatusLineTest, LinePageWithoutAnOpenPort) {
    door.callMode = kCallLocal;
    door.portSpeed = 19200;
    door.connectSpeed = 19200;
    door.statusPage = 6;
    DrawStatusLine();
    EXPECT_EQ(At(23, 2, 77), std::string("PC-Modem: 19200 Overrun:  0 Parity  :  0  InBuf:    0  OutBuf:    0  CTS:dn") +
                                 "  ");
    EXPECT_EQ(At(24, 2, 44), "Carrier : 19200 Framing:  0 ErrCorr :NO     ");
}

TEST_F(StatusLineTest, NoStatusLineDrawsNothing) {
    door.callMode = kCallLocal;
    // Fills both status rows, 2 x 80 cells of 2 bytes, with the letter A in characters and
    // attributes, so anything drawn there would show.
    std::memset(Cell(23, 0), 0x41, 320);
    door.statusPage = 0;
    DrawStatusLine();
    // Page 0 means no status line, and Alt-H does not turn it on: the key is used up and the page
    // stays 0.
    EXPECT_EQ(SysopKey(kKeyAltH), 0);
    EXPECT_EQ(door.statusPage, 0);
    EXPECT_EQ(door.drawnPage, 0);
    EXPECT_EQ(Row(23), std::string(80, 'A'));
    EXPECT_EQ(Row(24), std::string(80, 'A'));
}

TEST_F(StatusLineTest, StatusLineStaysOutOfTheWindowAndTheCallersView) {
    Remote();
    ResetStatusLine();
    EXPECT_EQ(Taken(), "") << "the status line is local only";
    // Drawing a page writes outside the sysop's window, so the cursor must be where it was
    // afterwards.
    CursorPos before = LocalCursor();
    SysopKey(kKeyAltH);
    EXPECT_EQ(LocalCursor().row, before.row);
    EXPECT_EQ(LocalCursor().col, before.col);
    // The local writer scrolls its 23 rows without touching the status rows.
    std::string upper = Upper();
    // Thirty lines are more than the 23 rows hold, which forces the window to scroll.
    for (int i = 0; i < 30; ++i) PrintText("line\r\n");
    EXPECT_EQ(Upper(), upper);
}

// Needs no fixture, since the next page follows from the current page and the port alone. Without
// a port, page 6 drops out and 4 leads straight to 3. The lists run past page 3 to prove that the
// cycle closes.
TEST(StatusPageOrder, AltHTurnsThroughThePages) {
    struct Case {
        bool serialPort;
        std::vector<uint16_t> pages;   // after each Alt-H from page 3
    };
    const Case cases[] = {
        {true, {2, 5, 4, 6, 3, 2}},
        {false, {2, 5, 4, 3, 2, 5}},
    };
    for (const Case& c : cases) {
        uint16_t page = 3;
        std::vector<uint16_t> seen;
        for (size_t i = 0; i < c.pages.size(); ++i) seen.push_back(page = NextStatusPage(page, c.serialPort));
        EXPECT_EQ(seen, c.pages) << c.serialPort;
    }
    // A number outside the cycle falls back to the caller's page.
    EXPECT_EQ(NextStatusPage(9, true), 3);
}

}  // namespace
