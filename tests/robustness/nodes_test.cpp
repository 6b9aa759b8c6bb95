// Several nodes at once: three tolvane processes of one board write their
// caller log entries, LOG_DATA blocks and dBASE records at the same time.
// Every entry and record stays whole and in its place, and none is lost.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <sstream>

#include "tests/robustness/robust_run.h"
#include "tests/support/host_shell.h"

namespace {

constexpr int kNodes = 3;
constexpr int kRounds = 150;

class NodesTest : public RobustRunTest {
protected:
    // A board of kNodes nodes under root/name; node n's drop files in NODEn.
    static std::string MakeBoard(const std::string& name, bool multiNode, int nodes = kNodes) {
        std::string board = root + "/" + name;
        std::string init =
            Kit() + " init " + board + (multiNode ? " --nodes " + std::to_string(nodes) : "") + " >/dev/null";
        EXPECT_EQ(std::system(("rm -rf '" + board + "' && " + init).c_str()), 0);
        for (int n = 1; n <= nodes; ++n) {
            std::string node = board + "/NODE" + std::to_string(n);
            mkdir(node.c_str(), 0755);
            std::string caller = Kit() + " caller " + board + " --user 'JOHN DOE' --local" +
                                 (multiNode ? " --node " + std::to_string(n) : "") + " >/dev/null";
            EXPECT_EQ(std::system(caller.c_str()), 0);
            EXPECT_EQ(std::system(("cp '" + board + "/PCBOARD.SYS' '" + board + "/USERS.SYS' '" + node + "/'").c_str()), 0);
        }
        return board;
    }
    // Runs nodes 1..nodes of board at once, node n's main.scr being
    // script(tag) (tag: n in decimal): PCBOARD.DAT and the shared files on P:,
    // the node's drop files on Q:, with env added. The results in node order.
    static std::vector<RunResult> RunNodesAtOnce(const std::string& board, int nodes,
                                                 const std::function<std::string(const std::string&)>& script,
                                                 const std::map<std::string, std::string>& env = {}) {
        std::vector<std::future<RunResult>> runs;
        for (int n = 1; n <= nodes; ++n) {
            std::string node = board + "/NODE" + std::to_string(n);
            WriteBytes(node + "/main.scr", script(std::to_string(n)));
            RunSetup setup = MainScript(node);
            setup.line = LineKind::None;
            setup.seconds = 60;
            setup.env = {{"TV_DRIVE_P", board}, {"TV_DRIVE_Q", node}, {"PCBDRIVE", "Q:"}, {"PCBDIR", "\\"}};
            setup.env.insert(env.begin(), env.end());
            runs.push_back(std::async(std::launch::async, [setup] { return RunDoor(setup); }));
        }
        std::vector<RunResult> results;
        for (auto& r : runs) results.push_back(r.get());
        return results;
    }
    // Each node logs kRounds caller log entries and LOG_DATA blocks of two
    // lines into P:\SHARED.LOG, all at once.
    static std::vector<RunResult> RunNodes(const std::string& board) {
        return RunNodesAtOnce(board, kNodes, [](const std::string& tag) {
            return "VAR I N 5\r\nSET I 0\r\nLOOP\r\nINC I\r\n"
                   "LOG_MSG \"node " + tag + " entry \" I\r\n"
                   "LOG_DATA P:\\SHARED.LOG\r\n"
                   "\"node " + tag + " line \" I \" of a block long enough to cross buffers now and then\"\r\n"
                   "\"node " + tag + " end \" I\r\n"
                   "LOG_DATA\r\n"
                   "UNTIL I == " + std::to_string(kRounds) + "\r\n";
        });
    }
    // The caller log's entries of the form "node N entry I", counted per
    // (N, I); every 64-byte entry must be 62 characters and CR LF.
    static std::map<std::string, int> LogEntries(const std::string& log) {
        std::map<std::string, int> seen;
        EXPECT_EQ(log.size() % 64, 0u) << "log of " << log.size() << " bytes";
        for (size_t at = 0; at + 64 <= log.size(); at += 64) {
            std::string e = log.substr(at, 64);
            EXPECT_EQ(e.substr(62), "\r\n") << "entry at " << at << ": " << testing::PrintToString(e);
            std::string text = e.substr(0, 62);
            // A number field is right-aligned: "node 1 entry     7".
            static const std::regex ours(R"( {6}node (\d) entry +(\d+) *)");
            std::smatch m;
            if (std::regex_match(text, m, ours)) ++seen["node " + m[1].str() + " entry " + m[2].str()];
        }
        return seen;
    }
};

TEST_F(NodesTest, NodesAppendingToOneDataFileLoseNothing) {
    std::string board = MakeBoard("multi", true);
    for (const RunResult& r : RunNodes(board)) EXPECT_TRUE(EndedSanely(r, {0}));

    std::string data = ReadBytes(board + "/SHARED.LOG");
    std::map<std::string, int> lines;
    std::istringstream in(data);
    std::string line;
    static const std::regex whole(
        R"(node (\d) (line|end) +(\d+)(?: of a block long enough to cross buffers now and then)?\r)");
    int broken = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        bool ok = std::regex_match(line, m, whole) && (m[2] == "end") == (line.find(" of ") == std::string::npos);
        if (ok) ++lines["node " + m[1].str() + " " + m[2].str() + " " + m[3].str()];
        else if (++broken <= 3) ADD_FAILURE() << "broken line " << testing::PrintToString(line);
    }
    EXPECT_EQ(broken, 0);
    for (int n = 1; n <= kNodes; ++n)
        for (int i = 1; i <= kRounds; ++i)
            for (const char* kind : {" line ", " end "}) {
                std::string key = "node " + std::to_string(n) + kind + std::to_string(i);
                EXPECT_EQ(lines[key], 1) << key;
                if (lines[key] != 1) return;   // one is enough to show the fault
            }
    // Each node's own caller log holds its entries whole.
    for (int n = 1; n <= kNodes; ++n) {
        std::map<std::string, int> seen = LogEntries(ReadBytes(board + "/CALLER" + std::to_string(n)));
        EXPECT_EQ(seen.size(), size_t(kRounds)) << "node " << n;
    }
}

TEST_F(NodesTest, NodesSharingOneCallerLogLoseNoEntry) {
    // Not a multi-node board: every node writes the one CALLER file, through
    // the log's own handle or (line 168) a duplicate of it for each entry.
    for (const char* throughDup : {"0", "-1"}) {
        SCOPED_TRACE(std::string("line 168: ") + throughDup);
        std::string board = MakeBoard("shared_log", false);
        SetBoardLine(board, 168, throughDup);
        for (const RunResult& r : RunNodes(board)) EXPECT_TRUE(EndedSanely(r, {0}));
        std::map<std::string, int> seen = LogEntries(ReadBytes(board + "/CALLER"));
        for (int n = 1; n <= kNodes; ++n)
            for (int i = 1; i <= kRounds; ++i) {
                std::string key = "node " + std::to_string(n) + " entry " + std::to_string(i);
                EXPECT_EQ(seen[key], 1) << key;
                if (seen[key] != 1) return;
            }
    }
}

// Nodes writing, reading back and deleting records of one dBASE pair on the
// shared drive through the LUN statements: every "*OK*" write is there
// afterwards, every delete gone, no statement failed.
TEST_F(NodesTest, NodesWritingOnePairThroughLunsLoseNothing) {
    std::string board = MakeBoard("luns", true);
    const std::string layout = "VAR I N 4\r\nVAR K C 8\r\nVAR V C 8\r\nVAR W C 8\r\nFORMAT REC K\r\nK\r\nV\r\nFORMAT\r\n";
    RunSetup make = MainScript(board);
    make.line = LineKind::None;
    make.env = {{"TV_DRIVE_P", board}, {"TV_DRIVE_Q", board + "/NODE1"}, {"PCBDRIVE", "Q:"}, {"PCBDIR", "\\"}};
    WriteBytes(board + "/main.scr", layout + "CREATE 1 REC P:\\SCORES\r\n");
    ASSERT_TRUE(EndedSanely(RunDoor(make), {0}));
    auto script = [&](const std::string& tag) {
        auto fail = [&](const std::string& what) {
            return "IF @TV_STAT@ != *OK*\r\nLOG_DATA P:\\BAD.LOG\r\n\"node " + tag + " " + what +
                   " \" I @TV_STAT@\r\nLOG_DATA\r\nENDIF\r\n";
        };
        return layout + "OPEN 1 p:\\scores\r\n" + fail("open") + "SET I 0\r\nLOOP\r\nINC I\r\n" +
               "SET K N" + tag + " I\r\nSET V v" + tag + " I\r\nWRITE 1 REC\r\n" + fail("write") +
               "SET V \"\"\r\nREAD 1 REC\r\n" + fail("read") +
               "SET W v" + tag + " I\r\nIF V != W\r\nLOG_DATA P:\\BAD.LOG\r\n\"node " + tag +
               " read back \" V\r\nLOG_DATA\r\nENDIF\r\n" +
               "UNTIL I == " + std::to_string(kRounds) + "\r\n" +
               // every fourth record goes again
               "SET I 0\r\nLOOP\r\nADD I I 4\r\nSET K N" + tag + " I\r\nDELETE 1 K\r\n" +
               fail("delete") + "UNTIL I > " + std::to_string(kRounds - 4) + "\r\n";
    };
    for (const RunResult& r : RunNodesAtOnce(board, kNodes, script)) EXPECT_TRUE(EndedSanely(r, {0}));
    EXPECT_EQ(ReadBytes(board + "/BAD.LOG"), "");

    // Read back by an independent reader: each node's keys, a quarter deleted.
    std::string dump = tvtest::Shell("dbf_dump --fs '|' '" + board + "/SCORES.DBF' 2>&1");
    // Blanks left out: the number fields right-align the counter.
    auto squeeze = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    std::map<std::string, std::string> live;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string key = squeeze(line.substr(0, bar));
        EXPECT_EQ(live.count(key), 0u) << "two records of " << line;
        live[key] = squeeze(line.substr(bar + 1));
    }
    EXPECT_EQ(live.size(), size_t(kNodes * (kRounds - kRounds / 4))) << dump.substr(0, 300);
    for (int n = 1; n <= kNodes; ++n)
        for (int i = 1; i <= kRounds; ++i) {
            std::string key = "N" + std::to_string(n) + std::to_string(i);
            std::string v = "v" + std::to_string(n) + std::to_string(i);
            EXPECT_EQ(live.count(key), i % 4 == 0 ? 0u : 1u) << key;
            if (i % 4 != 0) {
                EXPECT_EQ(live[key], v) << key;
            }
        }
}

// WRITETXT from every node at once into one text file that each node also
// has open for reading: every line arrives whole, once.
TEST_F(NodesTest, NodesWritingOneTextFileLoseNoLine) {
    std::string board = MakeBoard("text", true);
    WriteBytes(board + "/SHARED.TXT", "; lines of every node\r\n");
    auto script = [](const std::string& tag) {
        return "VAR I N 5\r\nVAR L C 80\r\nSET I 0\r\nOPENTXT P:\\SHARED.TXT\r\nLOOP\r\nINC I\r\n"
               "WRITETXT \"node " + tag + " line \" I \" long enough to cross a buffer now and then\"\r\n"
               "READTXT L\r\n"
               "UNTIL I == " + std::to_string(kRounds) + "\r\nCLOSETXT\r\n";
    };
    for (const RunResult& r : RunNodesAtOnce(board, kNodes, script)) EXPECT_TRUE(EndedSanely(r, {0}));

    std::istringstream in(ReadBytes(board + "/SHARED.TXT"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "; lines of every node\r");
    static const std::regex whole(R"(node (\d) line +(\d+) long enough to cross a buffer now and then\r)");
    std::map<std::string, int> lines;
    int broken = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, whole)) ++lines[m[1].str() + "/" + m[2].str()];
        else if (++broken <= 3) ADD_FAILURE() << "broken line " << testing::PrintToString(line);
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(lines.size(), size_t(kNodes * kRounds));
    for (const auto& [key, count] : lines) EXPECT_EQ(count, 1) << key;
}

TEST_F(NodesTest, SixteenNodesCreatingTheSharedFilesAtOnceAllGetIn) {
    // The caller log, a LOG_DATA file and the error log do not exist yet and
    // sixteen doors start at once: every door opens the caller log, every
    // block and every error entry lands, whoever created the file.
    constexpr int kMany = 16;
    std::string board = MakeBoard("creating", false, kMany);
    std::remove((board + "/CALLER").c_str());
    auto script = [](const std::string& tag) {
        return "LOG_MSG \"node " + tag + " here\"\r\n"
               "LOG_DATA P:\\NEW.LOG\r\n\"node " + tag + " block\"\r\nLOG_DATA\r\n"
               "NO_SUCH_STATEMENT " + tag + "\r\n";
    };
    for (const RunResult& end : RunNodesAtOnce(board, kMany, script, {{"TVERRLOG", board + "/ERRORS.LOG"}}))
        EXPECT_TRUE(EndedSanely(end, {1})) << end.err;
    std::string log = ReadBytes(board + "/CALLER"), data = ReadBytes(board + "/NEW.LOG"),
                errors = ReadBytes(board + "/ERRORS.LOG");
    for (int n = 1; n <= kMany; ++n) {
        std::string tag = std::to_string(n);
        EXPECT_NE(log.find("node " + tag + " here "), std::string::npos) << "caller log, node " << n;
        EXPECT_NE(data.find("node " + tag + " block\r\n"), std::string::npos) << "data file, node " << n;
        EXPECT_NE(errors.find("NO_SUCH_STATEMENT " + tag + " "), std::string::npos) << "error log, node " << n;
    }
}

}  // namespace
