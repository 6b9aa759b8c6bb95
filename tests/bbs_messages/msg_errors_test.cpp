// MSG's failures: script errors for bad arguments and bad bases with the
// base left as it was; a recipient the index does not know after a whole
// post; a script that ends inside the block; another node's lock.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/bbs_messages/bbs_fixture.h"

namespace {

using bbs::Bytes;
using bbs::kBlock;

class MsgErrorTest : public BbsRunTest {
protected:
    static std::string Post(const std::string& to, const std::string& from, const std::string& subject,
                            const std::string& status, const std::string& conference,
                            const std::vector<std::string>& lines = {"text"}) {
        std::string s = "MSG\n" + to + "\n" + from + "\n" + subject + "\n" + status + "\n" + conference + "\n";
        for (const std::string& l : lines) s += l + "\n";
        return s + "MSG\n";
    }
    void ExpectUntouched(const Bytes& base, const Bytes& index, const Bytes& users, const Bytes& inf) {
        EXPECT_EQ(Read("MSGS/CONF1"), base);
        EXPECT_EQ(Read("MSGS/CONF1.NDX"), index);
        EXPECT_EQ(Read("USERS"), users);
        EXPECT_EQ(Read("USERS.INF"), inf);
    }
};

TEST_F(MsgErrorTest, BadArgumentsAreScriptErrorsAndWriteNothing) {
    const std::string n26(26, 'N');
    struct Case {
        std::string script;
        std::string error;
    };
    const Case cases[] = {
        {Post(n26, "J", "S", "Public", "Support"), "Message TO name too long."},
        {Post("SYSOP", n26, "S", "Public", "Support"), "Message FROM name too long."},
        {Post("SYSOP", "J", n26, "Public", "Support"), "Message SUBJ string too long."},
        {Post("SYSOP", "J", "S", "Open", "Support"), "Invalid message status:'Open'."},
        {Post("SYSOP", "J", "S", "Public", "\"\""), "A conference *MUST* specified."},
        {Post("SYSOP", "J", "S", "Public", "SUPPORT"), "Can't locate specified conference"},
        {Post("SYSOP", "J", "S", "Public", "\"Support \""), "Can't locate specified conference"},
        {Post("SYSOP", "J", "S", "Public", "Support", {std::string(79, 'x')}), "Message data line too long."},
        // The text after a bad line is never reached: nothing is written.
        {Post("SYSOP", "J", "S", "Public", "Support", {"ok", std::string(80, 'x'), "ok"}),
         "Message data line too long."},
    };
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX"), users = Read("USERS"), inf = Read("USERS.INF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Run r = RunScript(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(LoggedError(r), c.error) << r.errors;
        ExpectUntouched(base, index, users, inf);
    }
    // The limits themselves pass: 25-character names, a 78-character line.
    const std::string n25(25, 'N');
    Run r = RunScript(Post("SYSOP", n25, n25, "Public", "Support", {std::string(78, 'x')}));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(bbs::MbfAt(Read("MSGS/CONF1"), 0), 121);
}

TEST_F(MsgErrorTest, TooManyBlocksForTheCountIsRefused) {
    // 254 text blocks of 78-character lines fit the 8-bit count with the
    // header; one line more does not.
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX"), users = Read("USERS"), inf = Read("USERS.INF");
    std::vector<std::string> lines(420, std::string(78, 'm'));
    Run r = RunScript(Post("SYSOP", "J", "S", "Public", "Support", lines));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LoggedError(r), "Message too long.");
    ExpectUntouched(base, index, users, inf);
    lines.resize(411);   // 411 x 79 + 26 = 32495 bytes: 254 text blocks
    r = RunScript(Post("SYSOP", "J", "S", "Public", "Support", lines));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Bytes after = Read("MSGS/CONF1");
    EXPECT_EQ(after.size(), (300 + 255) * kBlock);
    EXPECT_EQ(bbs::HeaderAt(after, 301).blocks, 255);
}

TEST_F(MsgErrorTest, BadBasesAreClearErrorsWithoutWrites) {
    struct Case {
        const char* name;
        Bytes base, index;
        std::string error;
    };
    Bytes good = bbs::Base(120, 1, 100, 300);
    const Case cases[] = {
        {"block 1 missing", Bytes(100, 'x'), "", "'P:\\MSGS\\CONF1' is not a message base: its header block is missing."},
        {"empty file", "", "", "'P:\\MSGS\\CONF1' is not a message base: its header block is missing."},
        {"not whole blocks", good + "xyz", bbs::Index(120),
         "'P:\\MSGS\\CONF1' is not a message base: its size is not a multiple of 128 bytes."},
        {"index short of the lowest number's span", good, bbs::Index(119),
         "'P:\\MSGS\\CONF1.NDX' is shorter than the message numbers of its base imply."},
        {"lowest above highest + 1", bbs::Base(5, 9, 0, 3), "",
         "'P:\\MSGS\\CONF1' is not a message base: its lowest and highest message numbers do not fit together."},
        {"negative highest", bbs::Base(-4, 1, 0, 3), "",
         "'P:\\MSGS\\CONF1' is not a message base: its lowest and highest message numbers do not fit together."},
        {"a highest number whose next one MBF cannot hold", bbs::Base(16777215, 16777216, 0, 3), "",
         "'P:\\MSGS\\CONF1' is not a message base: its lowest and highest message numbers do not fit together."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBase(c.base, c.index);
        Bytes users = Read("USERS"), inf = Read("USERS.INF");
        Run r = RunScript(Post("SYSOP", "J", "S", "Public", "Support"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(LoggedError(r), c.error) << r.errors;
        ExpectUntouched(c.base, c.index, users, inf);
    }
}

TEST_F(MsgErrorTest, MissingOrReadOnlyFiles) {
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX");
    struct Case {
        const char* name;
        std::string file;       // made read-only, or removed
        bool remove;
        std::string error;
    };
    const Case cases[] = {
        {"no base", "MSGS/CONF1", true, "Read/Write access not allowed for 'P:\\MSGS\\CONF1'."},
        {"read-only base", "MSGS/CONF1", false, "Read/Write access not allowed for 'P:\\MSGS\\CONF1'."},
        {"no index", "MSGS/CONF1.NDX", true, "Read/Write access not allowed for 'P:\\MSGS\\CONF1.NDX'."},
        {"no users file", "USERS", true, "opening 'P:\\USERS'."},
        {"no USERS.INF", "USERS.INF", true, "opening 'P:\\USERS.INF'."},
        {"no index of the letter", "PCBNDX.S", true, "opening 'P:\\PCBNDX.S'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();   // a fresh board for each case
        SetUp();
        if (c.remove)
            unlink(Path(c.file).c_str());
        else
            chmod(Path(c.file).c_str(), 0444);
        Run r = RunScript(Post("SYSOP", "J", "S", "Public", "Support"));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(LoggedError(r), c.error) << r.errors;
        chmod(Path(c.file).c_str(), 0644);
    }
}

// The post is complete before the recipient is looked up: an unknown name
// is the script error, and the base holds the whole message.
TEST_F(MsgErrorTest, UnknownRecipientAfterAWholePost) {
    Bytes users = Read("USERS"), inf = Read("USERS.INF");
    Run r = RunScript(Post("\"John Doe Jr\"", "J", "S", "Public", "Support", {"one", "two"}) + "VAR NOTRUN C 1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LoggedError(r), "'JOHN DOE JR' not found in index file.");
    Bytes base = Read("MSGS/CONF1");
    ASSERT_EQ(base.size(), 302 * kBlock);
    EXPECT_EQ(bbs::MbfAt(base, 0), 121);
    EXPECT_EQ(bbs::MbfAt(base, 8), 101);
    EXPECT_EQ(bbs::HeaderAt(base, 301).blocks, 2);
    EXPECT_EQ(bbs::TextOf(base, 301, 2), bbs::TextFor({"one", "two"}));
    EXPECT_EQ(bbs::MbfAt(Read("MSGS/CONF1.NDX"), 480), 301);
    EXPECT_EQ(Read("USERS"), users);
    EXPECT_EQ(Read("USERS.INF"), inf);
}

// What a door stopped part-way through a post leaves: its header (block
// count 1) and text blocks at the end, maybe its index entry, and block 1
// not yet changed. The base still describes only whole messages, and the
// next post goes after the orphaned blocks with the number the orphan had.
TEST_F(MsgErrorTest, ABaseLeftByAStoppedPostTakesTheNextOne) {
    Bytes base = bbs::Base(120, 1, 100, 300);
    Bytes orphan(3 * kBlock, 'o');
    orphan.replace(0, 1, "*");
    orphan.replace(1, 4, bbs::Mbf(121));
    orphan[9] = 1;
    Bytes index = bbs::Index(120) + bbs::Mbf(301);
    WriteBase(base + orphan, index);
    Run r = RunScript(Post("SYSOP", "J", "S", "Public", "Support", {"after"}));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Bytes after = Read("MSGS/CONF1");
    ASSERT_EQ(after.size(), 305 * kBlock);
    EXPECT_EQ(after.substr(kBlock, 302 * kBlock), (base + orphan).substr(kBlock, 302 * kBlock));
    EXPECT_EQ(bbs::MbfAt(after, 0), 121);
    EXPECT_EQ(bbs::MbfAt(after, 8), 101);
    bbs::Header h = bbs::HeaderAt(after, 304);
    EXPECT_EQ(h.number, 121);
    EXPECT_EQ(h.blocks, 2);
    EXPECT_EQ(bbs::TextOf(after, 304, 2), bbs::TextFor({"after"}));
    Bytes newIndex = Read("MSGS/CONF1.NDX");
    ASSERT_EQ(newIndex.size(), 484u);
    EXPECT_EQ(bbs::MbfAt(newIndex, 480), 304) << "the entry points at the new header, not the orphan";
}

// A script that ends inside the block (before the closing MSG line, or
// before the conference line) stops the run and leaves the base as it was.
TEST_F(MsgErrorTest, ScriptEndingInsideTheBlockWritesNothing) {
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX"), users = Read("USERS"), inf = Read("USERS.INF");
    for (const char* script : {"MSG\nSYSOP\nJ\nS\nPublic\nSupport\nline one\nline two\n", "MSG\nSYSOP\nJ\nS\n"}) {
        SCOPED_TRACE(script);
        Run r = RunScript(script);
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        ExpectUntouched(base, index, users, inf);
    }
}

// Holds bytes 16-21 of the base as another node does while it posts.
class HeldLock {
public:
    explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 16;
        fl.l_len = 6;
        held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    ~HeldLock() {
        if (fd_ >= 0) close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

TEST_F(MsgErrorTest, AnotherNodesLockIsWaitedFor) {
    // Released after 0.6 seconds (at the clock's own rate): the post goes in.
    std::string script = Post("SYSOP", "J", "S", "Public", "Support");
    {
        auto lock = std::make_unique<HeldLock>(Path("MSGS/CONF1"));
        ASSERT_TRUE(lock->held());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            lock.reset();
        });
        Run r = RunScript(script, "1993-01-15T09:05:00", "1");
        release.join();
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(bbs::MbfAt(Read("MSGS/CONF1"), 0), 121);
    }
    // Held for longer than the board's busy-file wait (10 seconds, here 20
    // times fast): the Part's error, and nothing written.
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX");
    HeldLock lock(Path("MSGS/CONF1"));
    ASSERT_TRUE(lock.held());
    auto start = std::chrono::steady_clock::now();
    Run r = RunScript(script);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(LoggedError(r), "can't LOCK 'P:\\MSGS\\CONF1'.");
    EXPECT_EQ(Read("MSGS/CONF1"), base);
    EXPECT_EQ(Read("MSGS/CONF1.NDX"), index);
    EXPECT_GE(seconds, 0.45) << "10 emulated seconds at 20 times are half a second";
}

}  // namespace
