// InitDoor: the call built from the environment and the board's files.
#include "door/door_startup.h"

#include "door/caller_input.h"
#include "door/caller_log.h"

#include <sys/stat.h>
#include "tests/door_startup/startup_fixture.h"

namespace {

// Checks the door's start-up, from its small parsers to the whole of InitDoor. The first tests run
// tables of values through the helper functions. The others arrange the board's files and the
// environment, call InitDoor, and read the outcome from the global door record, the screen or the
// files. That order matters because InitDoor takes its settings from those sources, and loops call
// ResetForBoardTest before another start. The mask has all bits but 40h, and tests clear single
// flags from it.
constexpr uint16_t kAllFlags = 0xBF;

// Zero means no usable port. The COM form ends at 8, while PORT also takes larger numbers such as
// 12 but refuses 999. Upper case is required, so com1 gives 0.
TEST(DoorStartupPieces, CommPortFromText) {
    struct { const char* text; int port; } cases[] = {
        {"COM1", 1}, {"COM2", 2}, {"COM8", 8}, {"COM9", 0}, {"COM", 0},
        {"PORT3", 3}, {"PORT12", 12}, {"PORT", 0}, {"PORT999", 0},
        {"NONE", 0}, {"", 0}, {"com1", 0},
    };
    for (auto& c : cases) EXPECT_EQ(CommPortFromText(c.text), c.port) << c.text;
}

// Code 31 picks digit 1 of the map, which is 4, and bright adds 8 for 12. A bright value of 2 adds
// nothing. Codes outside 30 to 37 fall back to 7, and bright still applies: 38 with 1 gives 15.
TEST(DoorStartupPieces, DefaultColourFromAnsiColour) {
    // The digit map "04261537" takes ANSI colours to PC colours.
    struct { uint8_t ansi, bright, colour; } cases[] = {
        {30, 0, 0}, {31, 0, 4}, {32, 0, 2}, {33, 0, 6}, {34, 0, 1}, {35, 0, 5}, {36, 0, 3}, {37, 0, 7},
        {31, 1, 12}, {37, 1, 15}, {37, 2, 7},
        {29, 0, 7}, {38, 1, 15}, {0, 0, 7},
    };
    for (auto& c : cases)
        EXPECT_EQ(DefaultColourFrom(c.ansi, c.bright), c.colour) << int(c.ansi) << "/" << int(c.bright);
}

// The parts are joined and closed with one separator, added when it is missing. It follows the
// style of the path: a backslash after D:, a slash after /srv/board.
TEST(DoorStartupPieces, PcbDirFromDriveAndDir) {
    struct { const char* drive; const char* dir; const char* out; } cases[] = {
        {"D:", "\\PCB", "D:\\PCB\\"},
        {"D:", "\\PCB\\", "D:\\PCB\\"},
        {"D:", nullptr, "D:\\"},
        {"", "\\PCB", ""},          // PCBDIR counts only with PCBDRIVE
        {nullptr, "\\PCB", ""},
        {"/srv/board", "", "/srv/board/"},
        {"C:", "\\A_LONG_DIRECTORY_NAME\\BELOW_IT", "C:\\A_LONG_DIRECTORY_NAME\\BELOW_IT\\"},
    };
    for (auto& c : cases) {
        // Filled beforehand, so that an empty result has to be written and not merely left alone.
        char out[66] = "junk";
        PcbDirFrom(c.drive, c.dir, out);
        EXPECT_STREQ(out, c.out) << (c.drive ? c.drive : "null") << " " << (c.dir ? c.dir : "null");
    }
}

// Case is ignored, and /MONO wins over /COLOR in either order. With neither present, or no
// variable, the fallback is returned.
TEST(DoorStartupPieces, ColourStatusFromPcb) {
    struct { const char* pcb; uint8_t fallback, scheme; } cases[] = {
        {"/COLOR", 0, 1}, {"/color", 0, 1}, {"/MONO", 1, 0}, {"/mono/color", 1, 0},
        {"/COLOR /MONO", 1, 0}, {"/NMT", 1, 1}, {"/NMT", 0, 0}, {nullptr, 1, 1},
    };
    for (auto& c : cases)
        EXPECT_EQ(ColourStatusFrom(c.pcb, c.fallback), c.scheme) << (c.pcb ? c.pcb : "null");
}

using InitDoorTest = BoardTest;

TEST_F(InitDoorTest, LocalCallFromTheCurrentDirectory) {
    SetBoardLine(110, "31");
    SetBoardLine(111, "1");
    setenv("PCBDAT", "/nonexistent/PCBOARD.DAT", 1);   // the current directory wins
    SetCursorPos(7, 33);
    // The second argument is a limit in minutes and the third the keyboard timeout; 0 leaves the
    // limit off and takes the timeout from the board. The title is cut to 20 characters.
    ASSERT_EQ(InitDoor("Tolvane v3.3 and a long tail", 0, 0, kAllFlags), 0);
    EXPECT_STREQ(door.pcbDatPath, "PCBOARD.DAT");
    EXPECT_STREQ(door.pcbDir, "");
    EXPECT_STREQ(door.title, "Tolvane v3.3 and a l");
    EXPECT_STREQ(door.commandProcessor, "/bin/sh");
    EXPECT_EQ(door.callMode, 1);
    EXPECT_EQ(door.commPort, 1);
    EXPECT_STREQ(door.firstName, "John");
    EXPECT_EQ(door.defaultColour, 12);
    EXPECT_TRUE(door.ansiPositioning);
    EXPECT_TRUE(door.displayOn);
    EXPECT_TRUE(door.stopAllowed);
    EXPECT_EQ(door.inactivityTicks, 10 * 1092);   // line 89 of the board: 10 minutes
    EXPECT_TRUE(door.inactivityActive);
    EXPECT_TRUE(door.timeCheckActive);
    EXPECT_GT(door.logHandle, 0);
    EXPECT_GT(door.textHandle, 0);
    EXPECT_NE(door.usersSysPath[0], 0);
    // Status line: two rows less for the door's own output.
    EXPECT_EQ(door.screenRows, 23);
    EXPECT_EQ(door.pageLength, 21);
    EXPECT_EQ(door.statusRows[0], 23);
    EXPECT_EQ(door.statusRows[1], 24);
    EXPECT_EQ(localWriter.bottomRow, 22);
    EXPECT_EQ(door.statusPage, 3);                      // drawn at its first page
    EXPECT_EQ(Attr(23, 40), 0x70);
    EXPECT_EQ(GetAttribute(), 0x07);
    EXPECT_EQ(LocalCursor().row, 7);   // 80h: the screen is kept
    EXPECT_EQ(LocalCursor().col, 0);
    EXPECT_NE(pc::GetVector(0x23), nullptr);
    EXPECT_NE(pc::GetVector(0x23), pc::BiosVector(0x23));   // the door's own break handler
}

// The timeout is still converted to ticks when the check is off: 3 minutes give 3276, while
// inactivityActive stays false.
TEST_F(InitDoorTest, FlagsAndTimeoutArgument) {
    // Keyboard timeout given: it replaces line 89. Without 08h no status
    // line; without 01h no inactivity check; 80h keeps the screen.
    WriteAt(0, 5, "kept", 0x07);
    SetCursorPos(5, 40);
    ASSERT_EQ(InitDoor("T", 0, 3, kInitTimeCheck | kInitKeepScreen), 0);
    EXPECT_EQ(door.board.keyboardTimeout, 3);
    EXPECT_EQ(door.inactivityTicks, 3 * 1092);
    EXPECT_FALSE(door.inactivityActive);
    EXPECT_TRUE(door.timeCheckActive);
    EXPECT_EQ(door.screenRows, 25);
    EXPECT_EQ(door.pageLength, 23);
    EXPECT_EQ(door.usersSysPath[0], 0);   // USERS.SYS not read
    EXPECT_EQ(ScreenRow(5), "kept");
    EXPECT_EQ(LocalCursor().row, 5);
    EXPECT_EQ(LocalCursor().col, 0);
}

// Conferences count from 0, so 39 means 40 bits or 5 bytes, and 40 needs a sixth. 65535 needs
// 65536 bits, a count that 16 bits cannot hold.
TEST_F(InitDoorTest, ConferenceFieldBytesFromTheBoard) {
    // One bit per conference (line 108 + 1), at least 5 bytes; USERS.SYS,
    // when read, says it for itself.
    struct { const char* highest; int bytes; } cases[] = {
        {"3", 5}, {"39", 5}, {"40", 6}, {"299", 38}, {"65535", 8192},
    };
    for (auto& c : cases) {
        ResetForBoardTest();
        SetBoardLine(108, c.highest);
        ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags & ~kInitUsersSys), 0);
        EXPECT_EQ(door.confFlagBytes, c.bytes) << c.highest;
    }
}

TEST_F(InitDoorTest, WithoutKeepFlagTheScreenIsCleared) {
    WriteAt(0, 5, "old", 0x07);
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags & ~kInitKeepScreen), 0);
    EXPECT_EQ(ScreenRow(5), "");
    EXPECT_EQ(LocalCursor().row, 2);
    EXPECT_EQ(LocalCursor().col, 0);
}

TEST_F(InitDoorTest, TimeoutZeroMinutesMeansNoInactivityCheck) {
    SetBoardLine(89, "0");
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags), 0);
    EXPECT_EQ(door.inactivityTicks, 0);
    EXPECT_FALSE(door.inactivityActive);
}

// 61 * 1092 is 66612. Wrapped to 16 bits it would be 1076 ticks, less than a minute, so the value
// stops at 0xFFFF.
TEST_F(InitDoorTest, LongTimeoutDoesNotWrap) {
    // 61 minutes are more ticks than 16 bits hold; the timeout stays long.
    ASSERT_EQ(InitDoor("T", 0, 61, kAllFlags), 0);
    EXPECT_EQ(door.inactivityTicks, 0xFFFF);
}

// The new directory holds no PCBOARD.DAT, so the search has to go on to the environment. PCBDRIVE
// and PCBDIR join to P:\, where PCBOARD.SYS is then found.
TEST_F(InitDoorTest, PcbDatFromTheEnvironment) {
    ASSERT_EQ(mkdir(Path("work").c_str(), 0755), 0);
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    ResetForBoardTest();   // DOS's current directory follows
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags), 0);
    EXPECT_STREQ(door.pcbDatPath, "P:\\PCBOARD.DAT");
    EXPECT_STREQ(door.pcbDir, "P:\\");
    EXPECT_EQ(door.callMode, 1);   // PCBOARD.SYS found in pcbDir
    EXPECT_STREQ(door.firstName, "John");
}

// The caller's 45 minutes are cut to 30. limitSavedMinutes keeps what was left before the cut,
// limitSetMinutes what was granted.
TEST_F(InitDoorTest, DoorLimitBelowTheMinutesLeft) {
    MakeCaller("JOHN DOE", 45);
    ResetForBoardTest();
    ASSERT_EQ(InitDoor("T", 30, 0, kAllFlags), 0);
    // A moment may have passed: a minute may be short of full.
    EXPECT_GE(MinutesLeft(), 29);
    EXPECT_LE(MinutesLeft(), 30);
    EXPECT_GE(door.limitSavedMinutes, 44);
    EXPECT_LE(door.limitSavedMinutes, 45);
    EXPECT_GE(door.limitSetMinutes, 29);
    EXPECT_LE(door.limitSetMinutes, 30);
}

TEST_F(InitDoorTest, DoorLimitAboveTheMinutesLeftChangesNothing) {
    MakeCaller("JOHN DOE", 20);
    ResetForBoardTest();
    ASSERT_EQ(InitDoor("T", 30, 0, kAllFlags), 0);
    EXPECT_EQ(door.limitSavedMinutes, 0);
    EXPECT_EQ(door.limitSetMinutes, 0);
    EXPECT_LE(MinutesLeft(), 20);
    EXPECT_GE(MinutesLeft(), 19);
}

// The blanks overwrite 15 bytes in place, so the file keeps its length and later fields their
// offsets. Call mode 0 then stands for no caller.
TEST_F(InitDoorTest, NoCallerInPcboardSys) {
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    for (int i = 25; i < 40; ++i) sys[size_t(i)] = ' ';   // first name blank
    WriteAll(Path("PCBOARD.SYS"), sys);
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags & ~kInitUsersSys), 0);
    EXPECT_EQ(door.callMode, 0);
    EXPECT_TRUE(door.ansiPositioning);
}

TEST_F(InitDoorTest, MissingUsersSysFailsWhenAskedFor) {
    ASSERT_EQ(unlink(Path("USERS.SYS").c_str()), 0);
    EXPECT_EQ(InitDoor("T", 0, 0, kAllFlags), -1);
}

TEST_F(InitDoorTest, MissingUsersSysIsFineWhenNotAskedFor) {
    ASSERT_EQ(unlink(Path("USERS.SYS").c_str()), 0);
    EXPECT_EQ(InitDoor("T", 0, 0, kAllFlags & ~kInitUsersSys), 0);
}

TEST_F(InitDoorTest, PcbVariable) {
    struct { const char* pcb; uint8_t scheme; bool noMultitasker; } cases[] = {
        {"/mono/color", 0, false}, {"/COLOR", 1, false}, {"/NMT /COLOR", 1, true},
    };
    for (auto& c : cases) {
        ResetForBoardTest();
        setenv("PCB", c.pcb, 1);
        ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags), 0);
        EXPECT_EQ(door.colourStatus, c.scheme) << c.pcb;
        EXPECT_EQ(door.noMultitasker, c.noMultitasker) << c.pcb;
    }
}

TEST_F(InitDoorTest, PrinterOpenedForTheLogEcho) {
    setenv("TV_LPT1", Path("printer.out").c_str(), 1);
    SetBoardLine(119, "1");
    ResetForBoardTest();
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags), 0);
    EXPECT_EQ(door.board.printerPort, 1);
    EXPECT_GT(door.printerHandle, 0);
    unsetenv("TV_LPT1");
}

// Log entries are 64 bytes. Of the 130 bytes, two entries are whole, so the new one starts at 128,
// overwrites the 2 stray bytes and ends the file at 192.
TEST_F(InitDoorTest, CallerLogOpenedAtItsLastWholeEntry) {
    WriteAll(Path("CALLER"), std::string(130, 'x'));
    ASSERT_EQ(InitDoor("T", 0, 0, kAllFlags), 0);
    LogEntry("next", LogForm::Plain);
    std::string log = ReadAll(Path("CALLER"));
    ASSERT_EQ(log.size(), 192u);
    EXPECT_EQ(log.substr(128, 4), "next");
}

}  // namespace
