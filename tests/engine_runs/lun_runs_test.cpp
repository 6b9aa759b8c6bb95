// Whole runs of tolvane on the LUN statements: walks in key order, WRITE
// replacing, blank keys, DELETE of exact keys only, a missing index, two
// LUNs on one file, a FORMAT given twice, CLOSE of a closed LUN, CREATE
// without key fields, a damaged file; and the files read back by
// independent dBASE readers (Perl XBase, python3-dbf).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine_runs/door_run.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

// Runs scripts that write and read keyed records through LUNs and log fields and status to
// out.txt, which the test then reads back. The helpers return pieces of script text to be joined
// into one body; RunLines puts the Prelude in front.
class LunRunTest : public DoorRunTest {
protected:
    void SetUp() override {
        DoorRunTest::SetUp();
        // The board is shared by the whole suite and LOG_DATA adds to out.txt, so leftovers of an
        // earlier test would mix into this one's lines.
        for (const char* f : {"out.txt", "PEOPLE.DBF", "PEOPLE.NDX", "NOKEY.DBF", "NOKEY.NDX", "HALF.DBF"})
            RemoveFile(f);
    }

    // The fields and the layout every script here starts with.
    static std::string Prelude() {
        // REC has NAME as its key field, and the lines up to the bare FORMAT list the fields of
        // the record, NAME and SCORE.
        return "VAR NAME C 10\n"
               "VAR SCORE N 4 0\n"
               "FORMAT REC NAME\n"
               "NAME\n"
               "SCORE\n"
               "FORMAT\n";
    }
    // Sets the fields and writes them through the LUN.
    static std::string Write(int lun, const std::string& name, int score) {
        // Changes the script's own NAME and SCORE. A later read that fails leaves them as they
        // are, so tests reset SCORE where they must prove that a value came from the file.
        return "SET NAME \"" + name + "\"\nSET SCORE " + std::to_string(score) + "\nWRITE " + std::to_string(lun) +
               " REC\n";
    }
    // One line into out.txt: the fields and the status.
    static std::string Log(const std::string& what) { return "LOG_DATA out.txt\n" + what + "\nLOG_DATA\n"; }
    // The brackets make padding visible: NAME fills 10 columns and SCORE, of width 4, is shown in
    // 6.
    static std::string LogRecord() { return Log("[ NAME ] [ SCORE ] @TV_STAT@"); }

    // For scripts that must end normally. Errors that end the script need RunScript directly,
    // since an exit code other than 0 fails here.
    std::vector<std::string> RunLines(const std::string& body, DoorRun* run = nullptr) {
        DoorRun r = RunScript(Prelude() + body);
        EXPECT_EQ(r.exitCode, 0) << r.caller << r.err;
        if (run) *run = r;
        std::vector<std::string> out;
        std::string text = ReadFile("out.txt");
        // A closing CR LF gives no empty line at the end, as the position then equals the size. A
        // last line without CR LF is still kept, and the step of 2 past the end stops the loop.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
};

TEST_F(LunRunTest, WalksInKeyOrderBothWaysThenEof) {
    // The names go in out of order and in mixed case. The walk compares upper-case keys, so "AL B"
    // comes before "bob" although it was written last. OPEN finds the file by its lower-case name.
    std::string body = "CREATE 1 REC PEOPLE\n" + Log("@TV_STAT@") + Write(1, "carol", 3) + Write(1, "Al", 1) +
                       Write(1, "bob", 2) + Write(1, "AL B", 4) + "CLOSE 1\nOPEN 2 people\n";
    // Five reads for four records: the fifth gives *EOF* and leaves carol in the fields.
    for (int i = 0; i < 5; ++i) body += "READN 2 REC\n" + LogRecord();
    // After the end, READL gives carol again. The four READP that follow pass bob, AL B and Al,
    // and the last one runs off the front. READF then finds Al once more.
    body += "READL 2 REC\n" + LogRecord();
    for (int i = 0; i < 4; ++i) body += "READP 2 REC\n" + LogRecord();
    body += "READF 2 REC\n" + LogRecord();
    EXPECT_EQ(RunLines(body), (std::vector<std::string>{
                                  "*OK*",
                                  "[Al        ][     1]*OK*",
                                  "[AL B      ][     4]*OK*",
                                  "[bob       ][     2]*OK*",
                                  "[carol     ][     3]*OK*",
                                  "[carol     ][     3]*EOF*",
                                  "[carol     ][     3]*OK*",
                                  "[bob       ][     2]*OK*",
                                  "[AL B      ][     4]*OK*",
                                  "[Al        ][     1]*OK*",
                                  "[Al        ][     1]*EOF*",
                                  "[Al        ][     1]*OK*",
                              }));
}

TEST_F(LunRunTest, WriteReplacesBlankKeysWriteNothingDeleteNeedsTheExactKey) {
    // "Ann" and "ann" make the same key, ANN, so the second WRITE replaces the first record.
    // DELETE does no such folding or padding: only ANN filled up to ten columns matches, and the
    // two shorter tries give *KNF*. SCORE is set to 0 before READ, so the 2 must come from the
    // file.
    std::string body = "CREATE 0 REC PEOPLE\n" + Write(0, "Ann", 1) + Write(0, "ann", 2) +
                       // all key fields blank: nothing written, still *OK*
                       Write(0, "", 9) + Log("@TV_STAT@") +
                       "SET NAME Ann\nSET SCORE 0\nREAD 0 REC\n" + LogRecord() +
                       "DELETE 0 ann\n" + Log("@TV_STAT@") +
                       "DELETE 0 ANN\n" + Log("@TV_STAT@") +
                       "DELETE 0 \"ANN       \"\n" + Log("@TV_STAT@") +
                       "SET NAME Ann\nREAD 0 REC\n" + Log("@TV_STAT@") +
                       "READF 0 REC\n" + Log("@TV_STAT@") +
                       "SET NAME Zed\nREAD 0 REC\n" + Log("@TV_STAT@") + "DELETE 0\n" + Log("@TV_STAT@");
    // With the only record deleted, READ gives *KNF* and READF gives *EOF*. DELETE without a key
    // ends in *OK* even then.
    EXPECT_EQ(RunLines(body), (std::vector<std::string>{"*OK*", "[ann       ][     2]*OK*", "*KNF*", "*KNF*", "*OK*",
                                                       "*KNF*", "*EOF*", "*KNF*", "*OK*"}));
    // One live record was ever written under the key, once replaced.
    std::string dbf = ReadFile("PEOPLE.DBF");
    // The header must be long enough before its byte 4 is looked at.
    ASSERT_GE(dbf.size(), 8u);
    // Byte 4 is the low byte of the record count in a dBASE header. It stays 1 after the DELETE,
    // because a deleted record is only marked and keeps its place.
    EXPECT_EQ(uint8_t(dbf[4]), 1);
}

TEST_F(LunRunTest, ReadnAfterADeletedLastRecordTakesTheOneAfterIt) {
    // LUN 2 stands on B when LUN 1 deletes that record. The next READN must go by the key it stood
    // on and find C, neither starting over at A nor reporting the end.
    std::string body = "CREATE 1 REC PEOPLE\n" + Write(1, "A", 1) + Write(1, "B", 2) + Write(1, "C", 3) +
                       "OPEN 2 PEOPLE\nREADN 2 REC\nREADN 2 REC\n" + LogRecord() +
                       "DELETE 1 \"B         \"\nREADN 2 REC\n" + LogRecord();
    EXPECT_EQ(RunLines(body), (std::vector<std::string>{"[B         ][     2]*OK*", "[C         ][     3]*OK*"}));
}

TEST_F(LunRunTest, TwoLunsOnOneFileReadIndependently) {
    // LUN 3 is on B and LUN 4 on A. The fields are shared, so the log shows the last read, A.
    // Closing LUN 4 does not move LUN 3, which goes on to C, and closing LUN 1, which created the
    // file, still lets it step back to B.
    std::string body = "CREATE 1 REC PEOPLE\n" + Write(1, "A", 1) + Write(1, "B", 2) + Write(1, "C", 3) +
                       "OPEN 3 PEOPLE\nOPEN 4 PEOPLE\nREADN 3 REC\nREADN 3 REC\nREADN 4 REC\n" + LogRecord() +
                       "CLOSE 4\nREADN 3 REC\n" + LogRecord() + "CLOSE 1\nREADP 3 REC\n" + LogRecord();
    EXPECT_EQ(RunLines(body), (std::vector<std::string>{"[A         ][     1]*OK*", "[C         ][     3]*OK*",
                                                       "[B         ][     2]*OK*"}));
}

TEST_F(LunRunTest, MissingIndexLeavesTheLunClosed) {
    std::string body = "CREATE 1 REC PEOPLE\nCLOSE 1\n";
    // The first run makes both files and ends, so that the index can be taken away between two
    // runs.
    DoorRun r = RunScript(Prelude() + body);
    ASSERT_EQ(r.exitCode, 0) << r.caller;
    RemoveFile("PEOPLE.NDX");
    RemoveFile("out.txt");
    // OPEN only sets *ERR* and lets the script go on. The READ after it is what ends the script,
    // as the LUN was never opened.
    r = RunScript(Prelude() + "OPEN 1 PEOPLE\n" + Log("@TV_STAT@") + "READ 1 REC\n");
    EXPECT_EQ(ReadFile("out.txt"), "*ERR*\r\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(ShowsError(r.caller, "LUN not open.", "READ 1 REC"));
}

TEST_F(LunRunTest, FormatGivenTwiceCloseOfAClosedLunCreateWithoutKeys) {
    std::string body =
        "VAR OTHER C 5\n"
        "FORMAT REC OTHER\n"
        "OTHER\n"
        "FORMAT\n"
        "FORMAT BARE\n"
        "NAME\n"
        "FORMAT\n"
        "CREATE 1 BARE NOKEY\n" + Log("@TV_STAT@") +
        "CLOSE 7\n" + Log("@TV_STAT@") +
        // the first REC (key NAME, fields NAME SCORE) stays
        "CREATE 2 REC PEOPLE\n" + Write(2, "Kim", 5) + "SET SCORE 0\nREAD 2 REC\n" + LogRecord();
    // CREATE with a format that has no key field reports *ERR*, and so does CLOSE of a LUN that
    // was never opened. The third line would lack the score if the second FORMAT REC had taken
    // effect.
    EXPECT_EQ(RunLines(body), (std::vector<std::string>{"*ERR*", "*ERR*", "[Kim       ][     5]*OK*"}));
    // The failed CREATE still leaves the data file behind, but no index.
    EXPECT_TRUE(tvtest::FileExists(Path("NOKEY.DBF")));
    EXPECT_FALSE(tvtest::FileExists(Path("NOKEY.NDX")));
}

TEST_F(LunRunTest, ADamagedFileIsAnErrorWithACallerLogLine) {
    DoorRun r = RunScript(Prelude() + "CREATE 1 REC PEOPLE\n" + Write(1, "A", 1) + Write(1, "B", 2));
    ASSERT_EQ(r.exitCode, 0);
    std::string dbf = ReadFile("PEOPLE.DBF");
    // Cuts off the end of the data while the header still counts two records.
    tvtest::WriteBytes(Path("PEOPLE.DBF"), dbf.substr(0, dbf.size() - 20));
    std::string before = ReadFile("CALLER");
    RemoveFile("out.txt");
    r = RunScript(Prelude() + "OPEN 1 PEOPLE\n" + Log("@TV_STAT@"));
    // Damage found by OPEN is a status for the script, not a script error, so the run ends with
    // code 0.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile("out.txt"), "*ERR*\r\n");
    std::string after = ReadFile("CALLER");
    // Exactly one entry of 64 bytes was added to the caller log.
    ASSERT_EQ(after.size(), before.size() + 64);
    EXPECT_NE(after.find("PEOPLE.DBF damaged"), std::string::npos) << after.substr(before.size());
}

// The pair made by CREATE and WRITE as other dBASE readers see it: the same
// records, and the index entries in the same key order.
TEST_F(LunRunTest, IndependentReadersSeeTheSameRecordsInTheSameOrder) {
    std::string body = "CREATE 1 REC PEOPLE\n";
    const char* names[] = {"zoe", "Adam", "mia", "Bo", "al", "Eve", "kai", "Lu"};
    // The score tells round and name apart: mia is at position 2, so in round 3 it is written with
    // 32, and Lu in round 7 with 77. Eight rounds of eight names make 64 records.
    for (int round = 0; round < 8; ++round)
        for (int i = 0; i < 8; ++i) body += Write(1, std::string(names[i]) + std::to_string(round), round * 10 + i);
    // The key is given as the index holds it, in upper case and filled up to ten columns.
    body += "DELETE 1 \"MIA3      \"\n";
    DoorRun r = RunScript(Prelude() + body);
    ASSERT_EQ(r.exitCode, 0) << r.caller;

    std::string dump = tvtest::Shell("dbf_dump --fs '|' " + Path("PEOPLE.DBF") + " 2>&1");
    EXPECT_NE(dump.find("zoe0|0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Lu7|77\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("mia3|"), std::string::npos) << "deleted records are left out";

    // index_dump lists keys in order with their record numbers.
    std::string keys = tvtest::Shell("index_dump " + Path("PEOPLE.NDX") + " x 2>&1");
    std::vector<std::string> got;
    for (size_t at = 0; at < keys.size();) {
        size_t end = keys.find('\n', at);
        if (end == std::string::npos) end = keys.size();
        std::string line = keys.substr(at, end - at);
        at = end + 1;
        // The record number follows the last blank. Lines without a blank hold no entry and are
        // skipped, and the key loses its padding so that it compares with the plain names below.
        size_t gap = line.find_last_of(' ');
        if (gap == std::string::npos) continue;
        std::string key = line.substr(0, gap);
        got.push_back(key.substr(0, key.find_last_not_of(' ') + 1));
    }
    std::vector<std::string> want;
    for (int round = 0; round < 8; ++round)
        for (const char* n : names) {
            std::string k = std::string(n) + std::to_string(round);
            // The expected keys are folded to upper case as the index folds them, then sorted by
            // byte. MIA3 is left out, since DELETE takes its entry out of the index.
            for (char& c : k) c = char(toupper(c));
            if (k != "MIA3") want.push_back(k);
        }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << keys;

    std::string py = tvtest::Shell(
        "/usr/bin/python3 -c \"import dbf,sys\n"
        "t=dbf.Table('" + Path("PEOPLE.DBF") + "'); t.open()\n"
        "print(len(t), t.field_names)\n"
        "for r in t:\n"
        "  print(('*' if dbf.is_deleted(r) else ' ')+r.name.strip()+'|'+str(r.score))\" 2>&1");
    // This reader counts 64 records, as the deleted one is still in the file. It is printed with a
    // star and its old contents, the name in its original lower case.
    EXPECT_NE(py.find("64 ['name', 'score']"), std::string::npos) << py;
    EXPECT_NE(py.find(" zoe0|0\n"), std::string::npos) << py;
    EXPECT_NE(py.find("*mia3|32\n"), std::string::npos) << py;
}

}  // namespace
