// The ways out of a call: ReturnToBoard, LogOffInDoor, ShutDownDoor and
// FatalExit, each run in a child process that ends through the door kit.
#include "door/door_startup.h"

#include "door/caller_input.h"
#include "door/caller_log.h"
#include "door/pcboard_files.h"
#include "tests/door_startup/startup_fixture.h"

namespace {

// Every test drives the door in a child process, because the calls under test end the process; the
// parent then judges the exit code, the standard error kept in err_, and the files left in the
// board directory. Apart from those two, results reach the parent only through files, so a state
// that lives in the child's memory is written to "probe" by an exit handler. The exit codes tell
// outcomes apart: 50 means InitDoor refused, 77 (from InChild) means the body returned, and other
// codes belong to the single test.
constexpr uint16_t kAllFlags = 0xBF;

using ShutdownTest = BoardTest;

// The 64-byte caller-log entry at index i.
std::string LogAt(const std::string& log, size_t i) { return log.substr(i * 64, 64); }

// Six blanks, the text padded or cut to column 62, then CR LF: exactly one 64-byte entry. "Logged
// off in door" has 18 characters, so 38 blanks follow it.
std::string Indented(const std::string& text) {
    std::string e = "      " + text;
    e.resize(62, ' ');
    return e + "\r\n";
}

// LogOffInDoor in a child; the file "probe" says whether the call was kept
// on carrier loss when the door ended.
int LogOffInChild(BoardTest& t) {
    return t.InChild([&t] {
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        std::string probe = t.Path("probe");
        // Must be registered before LogOffInDoor, which does not come back. The path is copied
        // into the handler, while door is read only when the handler runs, so the file shows the
        // flag as it stood at the end.
        pc::AtExit([probe] { WriteAll(probe, door.keepOnCarrierLoss ? "kept" : "not kept"); });
        LogOffInDoor(false);
    });
}

TEST_F(ShutdownTest, ReturnToBoardWritesPcboardSysAndLeavesTheRest) {
    std::string users = ReadAll(Path("USERS.SYS"));
    int code = InChild([] {
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        ReturnToBoard(false);
    });
    ASSERT_EQ(code, 0) << err_;
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    EXPECT_EQ(sys.size(), 146u);
    // The caller was given 60 minutes. The test clock runs fast, so one minute may pass before the
    // file is written.
    EXPECT_GE(Word(sys, 109), 59);   // minutes left
    EXPECT_EQ(ReadAll(Path("USERS.SYS")), users);
    EXPECT_FALSE(Exists(Path("PCBSTUFF.KBD")));
    EXPECT_EQ(ReadAll(Path("CALLER")), "");
}

TEST_F(ShutdownTest, ReturnToBoardWritesAChangedUserRecord) {
    std::string users = ReadAll(Path("USERS.SYS"));
    int code = InChild([] {
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        // Changed in memory only; the file can differ afterwards only because the way out writes
        // the record back.
        door.userRecord.securityLevel = 77;
        ReturnToBoard(true);
    });
    ASSERT_EQ(code, 0) << err_;
    std::string after = ReadAll(Path("USERS.SYS"));
    ASSERT_EQ(after.size(), users.size());
    EXPECT_NE(after, users);
    EXPECT_EQ(uint8_t(after[39]), 1);                   // header: written by the door
    // The record starts after a 40-byte header and the level sits 105 bytes into it, so Word reads
    // bytes 145 and 146.
    EXPECT_EQ(Word(after, 40 + 105), 77);               // the record's security level
}

TEST_F(ShutdownTest, LogOffInDoor) {
    // Record 2 sees the board's logoff screen, and the call is kept while it shows.
    int code = LogOffInChild(*this);
    ASSERT_EQ(code, 0) << err_;
    // Two CR LF pairs and BYE make 2 + 2 + 3 = 7 bytes, with no line end after the word.
    EXPECT_EQ(ReadAll(Path("PCBSTUFF.KBD")), std::string("\r\n\r\nBYE", 7));
    std::string log = ReadAll(Path("CALLER"));
    ASSERT_EQ(log.size(), 64u);
    EXPECT_EQ(LogAt(log, 0), Indented("Logged off in door"));
    EXPECT_EQ(ReadAll(Path("probe")), "kept");
    EXPECT_EQ(ReadAll(Path("PCBOARD.SYS")).size(), 146u);
}

TEST_F(ShutdownTest, LogOffInDoorReplacesAnOldStuffFile) {
    // Longer than the new content on purpose: if the file were overwritten in place without being
    // cut, its old tail would remain and the size check below would fail.
    WriteAll(Path("PCBSTUFF.KBD"), "something much longer than seven bytes");
    MakeCaller("SYSOP");
    // Same order as in SetUp: write the drop files first, then clear the kit, so that the child
    // starts from the new caller with no state left over.
    ResetForBoardTest();
    int code = LogOffInChild(*this);
    ASSERT_EQ(code, 0) << err_;
    EXPECT_EQ(ReadAll(Path("PCBSTUFF.KBD")).size(), 7u);
    EXPECT_EQ(ReadAll(Path("probe")), "not kept");   // record 1: no logoff screen
}

TEST_F(ShutdownTest, DoorLimitMinutesGoBackToTheBoard) {
    MakeCaller("JOHN DOE", 45);
    ResetForBoardTest();
    int code = InChild([] {
        // The door's limit of 30 is below the caller's 45 minutes, so the limit decides what
        // MinutesLeft reports; code 51 tells a wrong limit from a failed start.
        if (InitDoor("T", 30, 0, kAllFlags) != 0) pc::Exit(50);
        if (MinutesLeft() > 30 || MinutesLeft() < 29) pc::Exit(51);
        ReturnToBoard(false);
    });
    ASSERT_EQ(code, 0) << err_;
    int left = Word(ReadAll(Path("PCBOARD.SYS")), 109);
    // The limit holds only inside the door. Writing back the door's own count would give about 30
    // and fail the lower bound; 43 allows for two minutes of the fast clock.
    EXPECT_LE(left, 45);
    EXPECT_GE(left, 43);
}

TEST_F(ShutdownTest, SecondShutdownReturns) {
    int code = InChild([] {
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        door.exiting = true;
        ShutDownDoor(true);   // already under way: back at once
        // Reached only if ShutDownDoor returned, so 42 cannot be confused with a normal shutdown
        // (0) or a body that ran to its end (77).
        pc::Exit(42);
    });
    EXPECT_EQ(code, 42) << err_;
}

TEST_F(ShutdownTest, ShutdownWithoutUsersSysLeavesPcboardSys) {
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    int code = InChild([] {
        // Only the USERS.SYS flag is taken out; PCBOARD.SYS must then stay the same byte for byte,
        // minutes included.
        if (InitDoor("T", 0, 0, kAllFlags & ~kInitUsersSys) != 0) pc::Exit(50);
        ShutDownDoor(false);
    });
    ASSERT_EQ(code, 0) << err_;
    EXPECT_EQ(ReadAll(Path("PCBOARD.SYS")), sys);
}

TEST_F(ShutdownTest, ShutdownRestoresTheBreakState) {
    int code = InChild([this] {
        pc::Regs r;
        // DOS function 33h handles Ctrl-Break checking: AL = 1 sets it from DL, AL = 0 reads it
        // back into DL.
        r.ax = 0x3301;
        r.setDl(1);
        pc::Int86(0x21, r);   // checking on, as DOS started us
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        r.ax = 0x3300;
        pc::Int86(0x21, r);
        std::string during = r.dl() ? "on" : "off";
        std::string probe = Path("probe");
        // Registered first, so it runs last, after the shutdown's own actions.
        pc::AtExit([probe, during] {
            pc::Regs q;
            q.ax = 0x3300;
            pc::Int86(0x21, q);
            WriteAll(probe, during + "," + (q.dl() ? "on" : "off"));
        });
        ShutDownDoor(false);
    });
    ASSERT_EQ(code, 0) << err_;
    // InitDoor turned checking off, and the shutdown put back the "on" set before it; starting
    // with "off" would not show the restore.
    EXPECT_EQ(ReadAll(Path("probe")), "off,on");
}

TEST_F(ShutdownTest, FatalExitShowsTheMessage) {
    int code = InChild([this] {
        std::string probe = Path("probe");
        // The emulated screen belongs to the child, so its rows are saved at exit. The empty third
        // row shows that nothing follows the two lines.
        pc::AtExit([probe] { WriteAll(probe, ScreenRow(0) + "|" + ScreenRow(1) + "|" + ScreenRow(2)); });
        FatalExit("Something is wrong");
    });
    EXPECT_EQ(code, 99);
    EXPECT_EQ(err_, "Something is wrong\nExiting to DOS!\n");
    EXPECT_EQ(ReadAll(Path("probe")), "Something is wrong|Exiting to DOS!|");
}

struct FatalCase {
    const char* name;
    // Runs in the parent before the child starts. It returns void because the ASSERT_ macros need
    // that.
    std::function<void(BoardTest&)> arrange;
    const char* message;
};

TEST_F(ShutdownTest, FatalConfigurationErrors) {
    const FatalCase cases[] = {
        {"no PCBOARD.DAT",
         [](BoardTest& t) { ASSERT_EQ(unlink(t.Path("PCBOARD.DAT").c_str()), 0); },
         "Can't find pcboard.dat\n"},
        {"PCBDAT names a missing file",
         [](BoardTest& t) {
             ASSERT_EQ(unlink(t.Path("PCBOARD.DAT").c_str()), 0);
             setenv("PCBDAT", "P:\\MISSING.DAT", 1);
         },
         "Can't find pcboard.dat\n"},
        {"wrong version", [](BoardTest& t) { t.SetBoardLine(1, "PCBoard Version 14.0"); },
         "Wrong version of PCBOARD.DAT file\nExiting to DOS!\n"},
        {"no PCBTEXT", [](BoardTest& t) { ASSERT_EQ(unlink(t.Path("PCBTEXT").c_str()), 0); },
         "P:\\PCBTEXT is unavailable!\nExiting to DOS!\n"},
        {"caller log impossible", [](BoardTest& t) { t.SetBoardLine(30, "P:\\NODIR\\CALLER"); },
         "Can't create caller log: [P:\\NODIR\\CALLER]\nExiting to DOS!\n"},
    };
    for (const FatalCase& c : cases) {
        // Earlier cases delete or edit board files, so each one gets a new board by hand. The
        // order matters: TearDown leaves and removes the old directory before SetUp makes the
        // next, and the test framework tears down the last one.
        TearDown();
        SetUp();
        c.arrange(*this);
        int code = InChild([] { InitDoor("T", 0, 0, kAllFlags); });
        EXPECT_EQ(code, 99) << c.name;
        EXPECT_EQ(err_, c.message) << c.name;
        // Set in the parent so that the child inherits it, and removed here so that it does not
        // outlast its case.
        unsetenv("PCBDAT");
    }
}

}  // namespace
