// GETCINFO, SETCINFO and UPDATE_USER_RECORD on the caller's conference
// flags in USERS.SYS (header 40 bytes, the fixed record, the last-read
// table, then seven bit fields in the order REGISTERED, EXPIRED, SCANMAIL,
// SYSOP, HASMAIL, JOINED, SCANNED).
#include "tests/bbs_messages/bbs_fixture.h"

namespace {

using bbs::Bytes;

class ConferenceFlagsTest : public BbsRunTest {
protected:
    void SetUp() override {
        BbsRunTest::SetUp();
        Bytes sys = Read("USERS.SYS");
        ASSERT_GE(sys.size(), 40u + 218u);
        conferences_ = bbs::Le16At(sys, 8);
        ASSERT_EQ(conferences_, 12) << "boardkit writes one last-read entry per conference";
        fields_ = 40 + bbs::Le16At(sys, 6) + size_t(conferences_) * 4;
        ASSERT_EQ(sys.size(), fields_ + 7 * kFieldBytes);
        // JOINED: conference 3; SCANNED: 0-7 and 9; everything else clear.
        for (size_t i = 0; i < 7 * kFieldBytes; ++i) sys[fields_ + i] = 0;
        sys[Bit(kJoined, 0)] = 0x08;
        sys[Bit(kScanned, 0)] = char(0xFF);
        sys[Bit(kScanned, 1)] = 0x02;
        Write("USERS.SYS", sys);
    }
    static constexpr size_t kFieldBytes = 5;   // 12 conferences: at least 5 bytes
    static constexpr int kRegistered = 0, kJoined = 5, kScanned = 6;
    size_t Bit(int field, size_t byte) const { return fields_ + size_t(field) * kFieldBytes + byte; }

    // Runs body, then writes the fields named to out.txt, one a line.
    std::string RunAndLog(const std::string& body, const std::vector<std::string>& fields, int* exitCode = nullptr) {
        std::string s = body + "LOG_DATA out.txt\n";
        for (const std::string& f : fields) s += f + "\n";
        s += "LOG_DATA\n";
        unlink(Path("out.txt").c_str());
        Run r = RunScript(s);
        if (exitCode)
            *exitCode = r.exitCode;
        else
            EXPECT_EQ(r.exitCode, 0) << r.errors;
        return Read("out.txt");
    }

    uint16_t conferences_ = 0;
    size_t fields_ = 0;
};

TEST_F(ConferenceFlagsTest, GetcinfoReadsTheBits) {
    std::string out = RunAndLog(
        "VAR A C 1 0 0 X ?\nVAR B C 1 0 0 X ?\nVAR C C 1 0 0 X ?\nVAR D C 1 0 0 X ?\nVAR E C 1 0 0 X ?\n"
        "VAR N N 2 0 0 X 9\n"
        "GETCINFO 3 JOINED A\n"
        "GETCINFO 2 JOINED B\n"
        "GETCINFO N SCANNED C\n"          // the number through a field
        "GETCINFO 8 SCANNED D\n"
        "GETCINFO 3 joined E\n",          // not a keyword: E stays, its word unread
        {"A", "B", "C", "D", "E"});
    EXPECT_EQ(out, "1\r\n0\r\n1\r\n0\r\n?\r\n");
}

TEST_F(ConferenceFlagsTest, SetcinfoChangesMemoryUntilUpdateUserRecord) {
    Bytes before = Read("USERS.SYS");
    const std::string body =
        "VAR A C 1\nVAR B C 1\nVAR C C 1\n"
        "SETCINFO 9 REGISTERED true\n"
        "SETCINFO 10 REGISTERED TRUE\n"
        "SETCINFO 11 registered TRUE\n"   // not a keyword: nothing
        "SETCINFO 3 JOINED no\n"
        "SETCINFO 39 SCANNED TRUE\n"      // the last of the fields' 40 bits
        "SETCINFO 40 SCANNED TRUE\n"      // no bit for it: nothing
        "GETCINFO 9 REGISTERED A\nGETCINFO 3 JOINED B\nGETCINFO 11 REGISTERED C\n";
    EXPECT_EQ(RunAndLog(body, {"A", "B", "C"}), "1\r\n0\r\n0\r\n");
    EXPECT_EQ(Read("USERS.SYS"), before) << "without UPDATE_USER_RECORD";

    EXPECT_EQ(RunAndLog(body + "UPDATE_USER_RECORD\n", {"A"}), "1\r\n");
    Bytes after = Read("USERS.SYS");
    ASSERT_EQ(after.size(), before.size());
    Bytes want = before;
    want[39] = 1;   // the header's written-back mark
    want[Bit(kRegistered, 1)] = 0x06;   // conferences 9 and 10: byte 1, bits 1 and 2
    want[Bit(kJoined, 0)] = 0;
    want[Bit(kScanned, 4)] = char(0x80);
    for (size_t i = fields_; i < after.size(); ++i)
        EXPECT_EQ(uint8_t(after[i]), uint8_t(want[i])) << "byte " << i;
    EXPECT_EQ(after.substr(0, 39), before.substr(0, 39));
}

TEST_F(ConferenceFlagsTest, GetcinfoBeyondTheHighestConferenceEndsTheRun) {
    int code = -1;
    // Conference 11 is the highest: 12 is beyond; -1 is 65535, also beyond.
    for (const char* n : {"12", "-1"}) {
        SCOPED_TRACE(n);
        std::string out = RunAndLog(std::string("VAR A C 1 0 0 X ?\nGETCINFO 11 SCANNED A\nGETCINFO ") + n +
                                        " JOINED A\nLOG_DATA out.txt\nnot reached\nLOG_DATA\n",
                                    {}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, "") << "the run ended at GETCINFO";
    }
    // An undefined field is a script error.
    Run r = RunScript("GETCINFO 3 JOINED NOSUCH\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(LoggedError(r).find("NOSUCH"), std::string::npos) << r.errors;
}

}  // namespace
