// Whole runs of the tolvane binary on a board made by the PCBoard stand-in.
#include <sys/stat.h>

#include "tests/door_startup/startup_fixture.h"

namespace {

using WholeRunTest = BoardTest;

// Runs tolvane in the board directory on a script; exit code, with standard
// output and standard error kept.
struct DoorRun {
    int code;
    std::string out, err;
};

DoorRun RunDoor(const std::string& script) {
    std::string out = "/tmp/tvrun-out-" + std::to_string(getpid());
    std::string err = "/tmp/tvrun-err-" + std::to_string(getpid());
    std::string cmd = "'" TV_BIN_DIR "/tolvane' '" + script + "' NOSTOP </dev/null >'" + out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    DoorRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

TEST_F(WholeRunTest, ScriptEndsAndTheCallGoesBack) {
    std::string users = ReadAll(Path("USERS.SYS"));
    WriteAll(Path("t.scr"), "; a script that does nothing\r\n");
    DoorRun r = RunDoor("t.scr");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    EXPECT_EQ(sys.size(), 146u);
    EXPECT_GE(Word(sys, 109), 58);
    EXPECT_LE(Word(sys, 109), 60);
    EXPECT_EQ(ReadAll(Path("USERS.SYS")), users);
    EXPECT_FALSE(Exists(Path("PCBSTUFF.KBD")));
}

TEST_F(WholeRunTest, ThroughTheBoardsEnvironment) {
    // As the board's batch file starts it: PCBOARD.DAT found through PCBDAT,
    // the drop files in PCBDRIVE and PCBDIR.
    WriteAll(Path("t.scr"), "; nothing\r\n");
    ASSERT_EQ(mkdir(Path("work").c_str(), 0755), 0);
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    DoorRun r = RunDoor(Path("t.scr"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(Path("PCBOARD.SYS")).size(), 146u);
}

TEST_F(WholeRunTest, UsersSysMissing) {
    WriteAll(Path("t.scr"), "; nothing\r\n");
    ASSERT_EQ(unlink(Path("USERS.SYS").c_str()), 0);
    DoorRun r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nError starting InitDoor() routine.\n"), std::string::npos) << r.out;
}

TEST_F(WholeRunTest, FatalErrorsEndWith99) {
    WriteAll(Path("t.scr"), "; nothing\r\n");
    SetBoardLine(1, "PCBoard Version 12.0");
    DoorRun r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.err, "Wrong version of PCBOARD.DAT file\nExiting to DOS!\n");
    ASSERT_EQ(unlink(Path("PCBOARD.DAT").c_str()), 0);
    r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.err, "Can't find pcboard.dat\n");
}

}  // namespace
