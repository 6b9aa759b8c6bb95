// Many nodes posting into one base at once: 32 door processes, each on its
// own node of one board (its own PCBOARD.SYS and USERS.SYS), each posting
// 100 messages into the same base. Every message must be there once, whole,
// numbered without gaps, with its index entry pointing at its own header.
#include <map>
#include <set>

#include "tests/bbs_messages/bbs_fixture.h"

namespace {

using bbs::Bytes;
using bbs::kBlock;

constexpr int kNodes = 32;
constexpr int kPosts = 100;

class ConcurrentPostsTest : public BbsRunTest {
protected:
    void SetUp() override {
        initOptions_ = "--nodes " + std::to_string(kNodes);
        BbsRunTest::SetUp();
        WriteBase(bbs::Base(0, 1, 0, 1), "");   // an empty base
        Bytes sys = Read("PCBOARD.SYS"), users = Read("USERS.SYS");
        ASSERT_EQ(sys.size(), 144u);
        for (int n = 1; n <= kNodes; ++n) {
            std::string node = "NODE" + std::to_string(n);
            ASSERT_EQ(mkdir(Path(node).c_str(), 0755), 0);
            sys[111] = char(n);   // the node number
            Write(node + "/PCBOARD.SYS", sys);
            Write(node + "/USERS.SYS", users);
        }
    }
};

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t lead = s.find_first_not_of(' ');
    return lead == std::string::npos ? "" : s.substr(lead);
}

TEST_F(ConcurrentPostsTest, ThirtyTwoNodesPostingAtOnceLoseNothing) {
    const std::string script = tvtest::DosLines("VAR I N 3 0 0 X 0\n"
                                        "LOOP\n"
                                        "INC I\n"
                                        "MSG\nSYSOP\n\"Node \" @NODE@\n\"Post \" I\nPublic\nSupport\n"
                                        "\"node \" @NODE@ \" post \" I\n"
                                        "\"the second line of node \" @NODE@\n"
                                        "MSG\n"
                                        "UNTIL I > 99\n");
    std::vector<tvtest::DoorRun> runs(kNodes);
    for (int n = 1; n <= kNodes; ++n) {
        // Each node runs in its own directory, where PCBOARD.DAT is not:
        // the door finds it through PCBDAT and its drop files through PCBDIR.
        std::string node = "NODE" + std::to_string(n);
        Write(node + "/post.scr", script);
        tvtest::DoorStart start;
        start.board = Path(node);
        start.args = {"post.scr", "NOSTOP"};
        start.withCaller = false;
        // The clock at its own rate: the lock wait is ten real seconds.
        start.env = {{"TV_DRIVE_P", dir_},
                     {"PCBDIR", "\\" + node + "\\"},
                     {"TVERRLOG", Path("errors.log")},
                     {"TV_CLOCK_RATE", "1"}};
        start.seconds = 240;
        ASSERT_TRUE(tvtest::StartDoor(start, runs[size_t(n - 1)]));
    }
    for (int n = 1; n <= kNodes; ++n) {
        tvtest::DoorEnd end = tvtest::FinishDoor(runs[size_t(n - 1)]);
        EXPECT_EQ(end.exitCode, 0) << "node " << n;
    }
    EXPECT_EQ(Read("errors.log"), "");

    const int32_t total = kNodes * kPosts;
    Bytes base = Read("MSGS/CONF1"), index = Read("MSGS/CONF1.NDX");
    ASSERT_EQ(base.size() % kBlock, 0u);
    EXPECT_EQ(bbs::MbfAt(base, 0), total);
    EXPECT_EQ(bbs::MbfAt(base, 4), 1);
    EXPECT_EQ(bbs::MbfAt(base, 8), total);
    ASSERT_EQ(index.size(), size_t(total) * 4);

    // Walk the base: numbers 1.. in file order, every message whole.
    std::map<int, int> lastPostOf;   // node -> the last post seen, in order
    size_t block = 2;
    int32_t expect = 1;
    int switches = 0, lastNode = 0;   // how often the poster changes in file order
    while ((block - 1) * kBlock < base.size()) {
        SCOPED_TRACE("block " + std::to_string(block));
        bbs::Header h = bbs::HeaderAt(base, block);
        ASSERT_EQ(h.number, expect);
        ASSERT_EQ(h.blocks, 2);
        ASSERT_EQ(h.active, 0xE1);
        EXPECT_EQ(Trimmed(h.to), "SYSOP");
        std::string from = Trimmed(h.from), subject = Trimmed(h.subject);
        ASSERT_EQ(from.substr(0, 5), "NODE ");
        ASSERT_EQ(subject.substr(0, 5), "Post ");
        int node = std::atoi(from.c_str() + 5), post = std::atoi(subject.c_str() + 5);
        ASSERT_TRUE(node >= 1 && node <= kNodes);
        EXPECT_EQ(post, lastPostOf[node] + 1) << "node " << node << "'s posts in order";
        lastPostOf[node] = post;
        switches += node != lastNode;
        lastNode = node;
        // The text is this message's own.
        // (the number as the N field formats it: the subject's own text)
        EXPECT_EQ(bbs::TextOf(base, block, 2),
                  bbs::TextFor({"node " + std::to_string(node) + " post " + subject.substr(5),
                                "the second line of node " + std::to_string(node)}));
        EXPECT_EQ(bbs::MbfAt(index, size_t(h.number - 1) * 4), int32_t(block)) << "index entry of " << h.number;
        block += 2;
        ++expect;
    }
    EXPECT_EQ(expect - 1, total);
    std::printf("posts changed node %d times in file order\n", switches);
    for (int n = 1; n <= kNodes; ++n) EXPECT_EQ(lastPostOf[n], kPosts) << "node " << n;
    // The sysop's mail marks.
    EXPECT_EQ(uint8_t(Read("USERS")[100]), kFlagByte | 0x04);
    EXPECT_EQ(uint8_t(Read("USERS.INF")[bbs::InfRecordAt(kInf, kInfOf[0]) + kInf.mailOffset]), 0x02);
}

}  // namespace
