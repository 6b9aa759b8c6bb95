// Whole runs of the text-file statements: OPENTXT, READTXT, CLOSETXT,
// WRITETXT, SRCHTXTFILE and ERASE, on files of the board's directory, on a
// DOS drive letter, and on a file another node holds.
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/cpu.h"
#include "tests/engine_runs/data_runs.h"
#include "tests/support/door_process.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"

namespace {

class TextFileRunTest : public DataRunTest {
protected:
    static void Put(const std::string& name, const std::string& bytes) { tvtest::WriteBytes(Path(name), bytes); }
};

const char kStat[] = "@TV_STAT@";

TEST_F(TextFileRunTest, OpentxtReadtxtClosetxt) {
    Put("LIST.TXT", "alpha\r\nbeta gamma\r\nlast-no-end");
    Put("HOST.TXT", "one\ntwo\n");                           // written on the host
    Put("LONG.TXT", std::string(600, 'x') + "\r\nend\r\n");
    Put("CTRLZ.TXT", "a\r\nb\r\n\x1Azzz\r\n");
    RemoveFile("NOPE.TXT");
    const std::string setup =
        "VAR L C 255 0 0 X keep\n"
        "VAR FN C 20 0 0 X LIST.TXT\n";
    const std::string both = "L \" \" @TV_STAT@";
    ExpectShown(setup, {
        {"READTXT L\n", both, "keep *ERR*"},                 // nothing open
        {"OPENTXT\n", kStat, "*ERR*"},
        {"OPENTXT NOPE.TXT\n", kStat, "*ERR*"},
        {"OPENTXT FN\n", kStat, "*ERR*"},                    // the name is taken as written
        {"OPENTXT list.txt\nREADTXT L\n", both, "alpha *OK*"},   // any letter case
        {"READTXT L\n", both, "beta gamma *OK*"},
        {"READTXT L\n", both, "last-no-end *OK*"},           // a last line without CR LF
        {"READTXT L\n", both, "last-no-end *ERR*"},          // the end: L unchanged
        {"CLOSETXT\n", kStat, "*OK*"},
        {"READTXT L\n", both, "last-no-end *ERR*"},
        {"CLOSETXT\n", kStat, "*ERR*"},                      // none open: status as it was
        {"OPENTXT HOST.TXT\nREADTXT L\n", both, "one *OK*"},
        {"READTXT L\n", both, "two *OK*"},
        {"READTXT L\n", both, "two *ERR*"},
        // A line longer than 511 characters comes in pieces (each cut to the field).
        {"OPENTXT LONG.TXT\nREADTXT L\n", both, std::string(255, 'x') + " *OK*"},
        {"READTXT L\n", both, std::string(89, 'x') + " *OK*"},
        {"READTXT L\n", both, "end *OK*"},
        {"OPENTXT CTRLZ.TXT\nREADTXT L\nREADTXT L\n", both, "b *OK*"},
        {"READTXT L\n", both, "b *ERR*"},                    // Ctrl-Z ends the file
        // OPENTXT while a file is open closes it first.
        {"OPENTXT LIST.TXT\nOPENTXT HOST.TXT\nREADTXT L\n", both, "one *OK*"},
        {"OPENTXT NOPE.TXT\nREADTXT L\n", both, "one *ERR*"},
        {"OPENTXT LIST.TXT\nREADTXT @COMMENT1@\n", "@COMMENT1@", "alpha"},   // a settable system field
    });
}

TEST_F(TextFileRunTest, Srchtxtfile) {
    Put("LIST.TXT", "alpha\r\nbeta gamma\r\n");
    Put("HOST.TXT", "one\ntwo\n");
    Put("WIDE.TXT", std::string(90, 'y') + "Z\r\n");
    RemoveFile("NOPE.TXT");
    const std::string y90(90, 'y');
    ExpectShown("VAR L C 20\nVAR H C 4 0 0 X HOST\n", {
        {"SRCHTXTFILE gamma LIST.TXT\n", kStat, "*OK*"},      // inside a line
        {"SRCHTXTFILE Gamma LIST.TXT\n", kStat, "*KNF*"},     // letter case counts
        {"SRCHTXTFILE alphabeta LIST.TXT\n", kStat, "*KNF*"}, // not over two lines
        {"SRCHTXTFILE x NOPE.TXT\n", kStat, "*ERR*"},
        {"SRCHTXTFILE x\n", kStat, "*ERR*"},
        {"SRCHTXTFILE two H \".TXT\"\n", kStat, "*OK*"},      // the name is the line text
        {"SRCHTXTFILE " + y90 + "Z WIDE.TXT\n", kStat, "*OK*"},
        {"SRCHTXTFILE " + y90 + "Q WIDE.TXT\n", kStat, "*KNF*"},   // the whole text counts
        // The open text file is not touched.
        {"OPENTXT LIST.TXT\nREADTXT L\nSRCHTXTFILE beta LIST.TXT\nREADTXT L\n", "L", "beta gamma"},
    });
}

TEST_F(TextFileRunTest, WritetxtAppendsAtOnce) {
    Put("W.TXT", "first\r\n");
    Put("Z.TXT", "x\r\n\x1A\x1A");
    Put("R.TXT", "keep\r\n");
    const std::string setup = "VAR L C 40\nVAR NAME C 10 0 0 X Joe\n";
    ExpectShown(setup, {
        {"WRITETXT lost\n", kStat, ""},                       // nothing open: nothing written
        {"OPENTXT W.TXT\nREADTXT L\nWRITETXT \"second \" NAME\n", "L \" \" @TV_STAT@", "first *OK*"},
        {"SRCHTXTFILE \"second Joe\" W.TXT\n", kStat, "*OK*"},   // in the file at once
        {"CLOSETXT\nOPENTXT Z.TXT\nWRITETXT y\nCLOSETXT\n", kStat, "*OK*"},
        // The last line is written and the run ends without CLOSETXT.
        {"OPENTXT R.TXT\nWRITETXT \"no close\"\n", kStat, "*OK*"},
    });
    EXPECT_EQ(ReadFile("W.TXT"), "first\r\nsecond Joe\r\n");
    EXPECT_EQ(ReadFile("Z.TXT"), "x\r\ny\r\n");                // after the Ctrl-Z fill is cut
    EXPECT_EQ(ReadFile("R.TXT"), "keep\r\nno close\r\n");
}

TEST_F(TextFileRunTest, EraseDeletesTheNamedFile) {
    Put("E1.TXT", "x");
    Put("E2.TXT", "x");
    Put("RO.TXT", "x");
    chmod(Path("RO.TXT").c_str(), 0444);
    ExpectShown("VAR N C 2 0 0 X 2\n", {
        {"ERASE E1.TXT\n", kStat, ""},
        {"ERASE \"e\" N \".txt\"\n", kStat, ""},              // the line text, any letter case
        {"ERASE NOPE.TXT\nERASE RO.TXT\nERASE\n", kStat, ""},  // passed over silently
    });
    EXPECT_FALSE(tvtest::FileExists(Path("E1.TXT")));
    EXPECT_FALSE(tvtest::FileExists(Path("E2.TXT")));
    EXPECT_TRUE(tvtest::FileExists(Path("RO.TXT")));
    chmod(Path("RO.TXT").c_str(), 0644);
}

TEST_F(TextFileRunTest, ADriveLetterReachesTheFileAsADataFileDoes) {
    const std::string drive = Path("ddrive");
    tvtest::RemoveTree(drive);
    ASSERT_EQ(mkdir(drive.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((drive + "/data").c_str(), 0777), 0);
    tvtest::WriteBytes(drive + "/data/list.txt", "on drive d\r\n");
    tvtest::WriteBytes(drive + "/data/old.txt", "x");
    DoorRunOptions o;
    o.env = {{"TV_DRIVE_D", drive}};
    ExpectShown("VAR L C 40\n", {
        {"OPENTXT D:\\DATA\\LIST.TXT\nREADTXT L\n", "L \" \" @TV_STAT@", "on drive d *OK*"},
        {"WRITETXT added\nCLOSETXT\n", kStat, "*OK*"},
        {"SRCHTXTFILE added d:\\data\\List.Txt\n", kStat, "*OK*"},
        {"ERASE D:\\DATA\\OLD.TXT\n", kStat, "*OK*"},
    }, o);
    EXPECT_EQ(tvtest::ReadBytes(drive + "/data/list.txt"), "on drive d\r\nadded\r\n");
    EXPECT_FALSE(tvtest::FileExists(drive + "/data/old.txt"));
    tvtest::RemoveTree(drive);
}

// Another node holds the file and lets nobody else in: after the file
// layer's retries (with its "in use" notice to the caller) the statements
// report "*ERR*" and the run goes on.
TEST_F(TextFileRunTest, AFileHeldByAnotherNodeGivesErrAfterTheRetries) {
    Put("HELD.TXT", "secret\r\n");
    pc::ResetMachine();
    int16_t held = DosOpen(Path("HELD.TXT").c_str(), kOpenReadWrite | kDenyAll);
    ASSERT_GT(held, 0);
    auto begun = std::chrono::steady_clock::now();
    WriteScript("main.scr",
                "OPENTXT HELD.TXT\nTEXT \"[\" @TV_STAT@ \"]\"\n"
                "SRCHTXTFILE secret HELD.TXT\nTEXT \"[\" @TV_STAT@ \"]\"\n"
                "TEXT \"[went on]\"\n");
    DoorRunOptions o;
    o.args = {"main.scr", "NOSTOP"};
    DoorRun r = Run(o);
    auto took = std::chrono::steady_clock::now() - begun;
    DosClose(held);
    pc::ResetMachine();
    EXPECT_EQ(r.exitCode, 0);
    std::string plain = tvtest::PlainText(r.caller);
    EXPECT_NE(plain.find("A file is in use by another node; please wait"), std::string::npos) << plain;
    std::vector<std::string> shown;
    for (const std::string& l : CallerLines(r))
        if (!l.empty() && l.front() == '[') shown.push_back(l);
    EXPECT_EQ(shown, (std::vector<std::string>{"[*ERR*]", "[*ERR*]", "[went on]"}));
    EXPECT_LT(took, std::chrono::seconds(15));
}

}  // namespace
