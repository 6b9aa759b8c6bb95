// DOS names: drive letters, backslashes, case-blind components, current
// drive and directory.
#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "dos_calls.h"
#include "platform/dos_names.h"
#include "platform/exec.h"

using namespace dostest;

namespace {

// Builds a small mixed-case host tree, maps drive X to its root, and checks that the DOS calls
// find the right host files for names written the DOS way. The tests open, create, change
// directory or start a program by DOS name, then compare the contents, or the negated DOS error
// code, with what the host file system holds. Current drive and directory persist from call to
// call, and the host working directory moves with them, so the order of calls inside a test
// matters. The wildcard matcher is called directly, without the fixture.
class DosNamesTest : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        // A board copied from DOS in mixed case.
        mkdir(Path("Pcb").c_str(), 0777);
        // mkdir makes one level at a time, so Pcb has to exist before MAIN.
        mkdir(Path("Pcb/MAIN").c_str(), 0777);
        Spit(Path("Pcb/MAIN/Users.Dat"), "users");
        Spit(Path("Pcb/pcboard.dat"), "config");
        MapDrive('X', dir);
    }
    // Folds both outcomes into one string so a table can expect either: a failed open of -2
    // becomes "error 2". It reads once, so contents beyond 64 bytes are cut, and a failed read
    // looks like an empty file.
    std::string ReadAll(const std::string& dosPath) {
        int h = Open(dosPath, R | DenyNone);
        if (h < 0) return "error " + std::to_string(-h);
        char buf[64];
        int n = Read(h, buf, sizeof buf);
        Close(h);
        return std::string(buf, n > 0 ? n : 0);
    }
};

TEST_F(DosNamesTest, ExistingFilesOpenWhateverTheCase) {
    struct Case { std::string path, expect; };
    // Error 2 means the directory was found but the file was not. Error 3 covers a missing
    // directory, a climb above the root, a wildcard and an overlong name. Error 15 is a drive that
    // is unmapped or not a letter.
    const Case kCases[] = {
        {"X:\\PCB\\MAIN\\USERS.DAT", "users"},
        {"x:\\pcb\\main\\users.dat", "users"},
        {"X:/Pcb/Main/uSeRs.dAt", "users"},
        {"X:\\PCB\\.\\MAIN\\..\\PCBOARD.DAT", "config"},
        {"X:\\PCB\\\\PCBOARD.DAT", "config"},
        {"X:\\PCB\\PCBOARD.DAT.", "config"},
        {"X:\\PCB\\MISSING.DAT", "error 2"},
        {"X:\\NOPE\\USERS.DAT", "error 3"},
        {"X:\\..\\PCB\\PCBOARD.DAT", "error 3"},
        {"X:\\PCB\\*.DAT", "error 3"},
        {"Q:\\PCB\\PCBOARD.DAT", "error 15"},
        {"1:\\PCB\\PCBOARD.DAT", "error 15"},
        {"X:\\" + std::string(130, 'A'), "error 3"},
        {dir + "/Pcb/pcboard.dat", "config"},
        {dir + "/PCB/PCBOARD.DAT", "error 3"},   // a host path is taken as it is
    };
    for (const auto& c : kCases) EXPECT_EQ(ReadAll(c.path), c.expect) << c.path;
    // The table ends on an error 3 case, so a fresh failure with 15 is needed before the extended
    // error is read.
    EXPECT_EQ(Open("Q:\\X", R), -15);
    ExtendedError e = LastError();
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.errClass, 8);
}

TEST_F(DosNamesTest, DriveCIsTheHostRootUnlessMapped) {
    // C: unset is "/": the scratch directory under its DOS name.
    std::string dosDir = dir;
    // Turns a path such as /tmp/ab into \TMP\AB. The cast matters because toupper is undefined for
    // negative char values.
    for (char& c : dosDir) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadAll("C:" + dosDir + "\\PCB\\PCBOARD.DAT"), "config");
    // Once mapped, C: no longer means "/", so the same file is now reached from the root of the
    // drive.
    MapDrive('C', Path("Pcb"));
    EXPECT_EQ(ReadAll("C:\\PCBOARD.DAT"), "config");
    EXPECT_EQ(ReadAll("c:\\main\\users.dat"), "users");
    EXPECT_EQ(ReadAll("D:\\PCBOARD.DAT"), "error 15") << "other letters need a mapping";
}

TEST_F(DosNamesTest, NewFilesKeepTheNameAsWritten) {
    int h = Create("X:\\pcb\\main\\NewFile.Dat");
    // DOS reserves handles 0 to 4 for the standard devices, so a file's handle starts at 5.
    ASSERT_GE(h, 5);
    Write(h, "new");
    Close(h);
    EXPECT_EQ(Slurp(Path("Pcb/MAIN/NewFile.Dat")), "new") << "existing directories matched, the new name kept";
    EXPECT_EQ(Create("X:\\PCB\\NOSUCH\\NEW.DAT"), -3);
    struct stat st;
    EXPECT_NE(stat(Path("Pcb/NOSUCH").c_str(), &st), 0);
}

TEST_F(DosNamesTest, CurrentDriveAndDirectory) {
    pc::Regs sel = Call(0x0E);
    // Function 0Eh counts drives from 0 for A, so X is 23. It answers with the number of drives in
    // AL.
    sel.setDl('X' - 'A');
    EXPECT_EQ(Dos(sel).al(), 26);
    EXPECT_EQ(Dos(Call(0x19)).al(), 'X' - 'A');
    // The path has no drive letter, so this acts on X and must follow the drive selection.
    EXPECT_FALSE(Dos(Call(0x3B, 0, "\\PCB\\MAIN")).cf);

    char cur[64];
    pc::Regs get = Call(0x47, 0, cur);
    // Function 47h counts drives from 1 for A and keeps 0 for the current one, unlike 0Eh and 19h.
    get.setDl(0);   // the current drive
    EXPECT_FALSE(Dos(get).cf);
    EXPECT_STREQ(cur, "Pcb\\MAIN") << "the host spelling of the directories";
    EXPECT_EQ(ReadAll("users.dat"), "users") << "relative to the current directory";
    EXPECT_EQ(ReadAll("..\\PCBOARD.DAT"), "config");
    EXPECT_EQ(ReadAll("X:USERS.DAT"), "users") << "drive-relative";
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    char real[PATH_MAX];
    // getcwd returns a path free of symbolic links, so the expected path is resolved too before
    // comparing.
    ASSERT_NE(realpath(Path("Pcb/MAIN").c_str(), real), nullptr);
    EXPECT_STREQ(here, real) << "the host process follows, so children start there";

    EXPECT_EQ(Status(Dos(Call(0x3B, 0, "\\PCB\\PCBOARD.DAT"))), -3) << "a file is no directory";
    EXPECT_EQ(Status(Dos(Call(0x3B, 0, "Q:\\"))), -15);
    // One-based here: Q is 17.
    get.setDl('Q' - 'A' + 1);
    EXPECT_EQ(Status(Dos(get)), -15);
    sel.setDl('Q' - 'A');
    Dos(sel);
    // The selection's own result is not checked, so the current drive is asked for to show that X
    // stayed.
    EXPECT_EQ(Dos(Call(0x19)).al(), 'X' - 'A') << "an invalid drive is not selected";
}

TEST_F(DosNamesTest, ResetStartsInTheHostWorkingDirectory) {
    // The reset takes its drive and directory from the host working directory, so chdir comes
    // first.
    ASSERT_EQ(chdir(Path("Pcb").c_str()), 0);
    pc::ResetMachine();
    EXPECT_EQ(Dos(Call(0x19)).al(), 'X' - 'A') << "the drive that holds it";
    char cur[64];
    pc::Regs get = Call(0x47, 0, cur);
    get.setDl(0);
    Dos(get);
    EXPECT_STREQ(cur, "Pcb");
    EXPECT_EQ(ReadAll("PCBOARD.DAT"), "config");

    // Outside every mapped drive, a free letter stands for the host root.
    MapDrive('C', Path("Pcb/MAIN"));
    // The mapping of X comes from the environment, so it is removed before the settings are loaded
    // again, and the reset then has to pick another drive.
    unsetenv("TV_DRIVE_X");
    pc::LoadSettings();
    pc::ResetMachine();
    int drive = Dos(Call(0x19)).al();
    // Drive 2 is C, which covers only Pcb/MAIN and so cannot hold the working directory Pcb.
    EXPECT_NE(drive, 2);
    EXPECT_EQ(ReadAll("pcboard.dat"), "config");
    get = Call(0x47, 0, cur);
    get.setDl(0);
    Dos(get);
    // Goes to the root first, so that the restore below really has to move.
    ASSERT_FALSE(Dos(Call(0x3B, 0, "\\")).cf);
    // Function 47h leaves out the leading backslash. Without it the saved path would be taken as
    // relative to the current directory.
    std::string saved = std::string("\\") + cur;
    ASSERT_FALSE(Dos(Call(0x3B, 0, saved.c_str())).cf) << "a saved directory can be restored";
    EXPECT_EQ(ReadAll("PCBOARD.DAT"), "config");
    EXPECT_EQ(ReadAll("C:\\USERS.DAT"), "users");
}

TEST(DosWildcards, MatchLikeDos) {
    struct Case { const char* pattern; const char* name; bool match; };
    const Case kCases[] = {
        {"*.*", "USERS.DAT", true},   {"*.*", "NOEXT", true},      {"*", "NOEXT", true},
        {"*", "USERS.DAT", false},    {"*.DAT", "users.dat", true}, {"U*.D?T", "USERS.DOT", true},
        {"????.DAT", "USER.DAT", true}, {"????.DAT", "USERS.DAT", false}, {"????.DAT", "USR.DAT", true},
        {"USERS.DAT", "USERS.DAT", true}, {"USERS.DAT", "USERS.DA", false}, {"*.", "NOEXT", true},
        {"A*", "ABC", true},          {"*B", "AB", true},          {"MSG?", "MSGS", true},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(pc::DosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(DosNamesTest, ProgramNamesResolveLikeFileNames) {
    std::string script = Path("Pcb/MAIN/exit3.sh");
    Spit(script, "#!/bin/sh\nexit 3\n");
    // The host runs a script only if its execute bit is set.
    chmod(script.c_str(), 0755);
    pc::ExecRequest req;
    req.program = "X:\\PCB\\MAIN\\EXIT3.SH";
    pc::Regs r = Call(0x4B, 0x00, &req);
    ASSERT_EQ(Status(Dos(r)), 0);
    // Function 4Dh returns the exit code of the program that just ended, here the 3 from the
    // script.
    EXPECT_EQ(Dos(Call(0x4D)).al(), 3);
    req.program = "X:\\PCB\\NOWHERE\\X.EXE";
    r = Call(0x4B, 0x00, &req);
    EXPECT_EQ(Status(Dos(r)), -3);
    EXPECT_EQ(LastError().code, 3) << "a failed start is an ordinary DOS failure";
}

}  // namespace

TEST_F(DosNamesTest, BlanksThatPadANameAreDroppedAndDeviceNamesStayDevices) {
    // Names built from fixed-width fields: the blanks go, as DOS drops them.
    int h = Create("X:\\pcb\\ANSWERS" + std::string(40, ' '));
    ASSERT_GE(h, 5);
    Write(h, "one");
    Close(h);
    EXPECT_EQ(Slurp(Path("Pcb/ANSWERS")), "one");
    // Blanks go both before the dot and at the end, which leaves LIST.TXT.
    h = Create("X:\\pcb\\LIST    .TXT  ");
    ASSERT_GE(h, 5);
    Close(h);
    struct stat st;
    EXPECT_EQ(stat(Path("Pcb/LIST.TXT").c_str(), &st), 0);
    EXPECT_EQ(ReadAll("X:\\PCB\\MAIN\\USERS.DAT   "), "users");
    // Device names with blanks or an extension are the devices, not files.
    for (const char* name : {"NUL   ", "NUL.TXT", "CON  .LOG", "LPT1    ", "nul"}) {
        SCOPED_TRACE(name);
        pc::DosName n;
        // Resolving a device name succeeds like any other, so the device field is what tells it
        // from a file.
        ASSERT_EQ(pc::ResolveDosName((std::string("X:\\pcb\\") + name).c_str(), n), 0);
        EXPECT_NE(n.device, pc::DosDevice::None);
    }
    h = Create("X:\\pcb\\NUL    ");
    // The null device still gives an ordinary handle that can be written and closed. The checks
    // below show that no host file appeared, with or without the blanks.
    ASSERT_GE(h, 5);
    Write(h, "gone");
    Close(h);
    EXPECT_NE(stat(Path("Pcb/NUL    ").c_str(), &st), 0);
    EXPECT_NE(stat(Path("Pcb/NUL").c_str(), &st), 0);
    EXPECT_EQ(Create("X:\\pcb\\    "), -3);   // blanks alone name nothing
}
