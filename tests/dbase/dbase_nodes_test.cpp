// Several nodes on one pair: processes writing, reading and deleting at the
// same time, then a full check against what each reported; and writers
// killed with SIGKILL at random moments, after which the pair opens sound
// with every reported write in it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "tests/dbase/dbase_fixture.h"
#include "util/numbers.h"

namespace {

// KEY C 8 (the key), TOKEN C 30 (one 6-character token five times, so a
// torn record shows), SEQ N 8.
constexpr int kKey = 8, kToken = 30;

class DbaseNodesTest : public DbaseTest {
protected:
    void MakePair() {
        DbFieldDef fields[3] = {{"KEY", 'C', kKey, 0}, {"TOKEN", 'C', kToken, 0}, {"SEQ", 'N', 8, 0}};
        ASSERT_EQ(DbCreateData(Path("N").c_str(), 3, fields), 0);
        ASSERT_EQ(DbCreateIndex(Path("N").c_str(), kKey, 'C', 0, "UPPER(KEY)"), 0);
    }
    static std::string KeyText(const std::string& k) {
        std::string s = k;
        s.resize(kKey, ' ');
        return s;
    }
    static void Fill(const DbTableInfo* t, const std::string& key, const std::string& token, int seq) {
        memset(t->record, ' ', t->recordLength);
        memcpy(t->record + 1, key.data(), std::min<size_t>(key.size(), kKey));
        for (int i = 0; i < 5; ++i) memcpy(t->record + 1 + kKey + 6 * i, token.data(), 6);
        // Room for any int, so a sequence past eight digits is cut by the copy, not the format.
        char n[16];
        snprintf(n, sizeof n, "%8d", seq);
        memcpy(t->record + 1 + kKey + kToken, n, 8);
    }
    // The record in the buffer belongs to key and is whole.
    static bool Whole(const DbTableInfo* t, const std::string& key) {
        if (memcmp(t->record + 1, key.data(), kKey) != 0) return false;
        for (int i = 1; i < 5; ++i)
            if (memcmp(t->record + 1 + kKey, t->record + 1 + kKey + 6 * i, 6) != 0) return false;
        return true;
    }

    // One node: for `ms` milliseconds, writes and deletes its own keys and
    // a shared set, reads everyone's; reports each "*OK*" on its own file.
    static void Node(const std::string& dir, int id, int ms) {
        ResetDbase();   // what the parent had open is not this node's
        dbOptions.lockWaitMs = 5000;
        std::string base = dir + "/N";
        int16_t data = DbOpenData(base.c_str());
        int16_t ix = data >= 0 ? DbOpenIndex(base.c_str(), data) : -1;
        FILE* rep = fopen((dir + "/node" + std::to_string(id)).c_str(), "w");
        if (ix < 0 || !rep) _exit(2);
        const DbTableInfo* t = DbTable(data);
        std::mt19937 rng(uint32_t(id * 7919 + 17));
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int seq = 0, bad = 0;
        while (std::chrono::steady_clock::now() < until) {
            int what = int(rng() % 10);
            char k[16];
            if (what < 4) {   // write one of my keys
                snprintf(k, sizeof k, "N%dK%03u", id, unsigned(rng() % 40));
                std::string key = KeyText(k), token = "T" + std::to_string(100000 + ++seq).substr(1);
                Fill(t, key, token, seq);
                if (DbPut(ix, key.c_str()) > 0) fprintf(rep, "W %s %s\n", k, token.c_str());
                else ++bad;
            } else if (what < 5) {   // delete one of my keys
                snprintf(k, sizeof k, "N%dK%03u", id, unsigned(rng() % 40));
                int r = DbRemove(ix, KeyText(k).c_str());
                if (r == 0) fprintf(rep, "D %s\n", k);
                else if (dbError.code != kDbNoEntry) ++bad;
            } else if (what < 6) {   // everyone writes the same new keys
                snprintf(k, sizeof k, "SHARED%02u", unsigned(rng() % 30));
                Fill(t, KeyText(k), "S" + std::to_string(10000 + id).substr(0, 5), ++seq);
                if (DbPut(ix, KeyText(k).c_str()) <= 0) ++bad;
            } else {   // read anyone's key, or step
                snprintf(k, sizeof k, "N%uK%03u", unsigned(rng() % 8), unsigned(rng() % 40));
                char key[kKey + 1];
                memcpy(key, KeyText(k).c_str(), kKey + 1);
                int32_t r = DbFetch(ix, what < 9 ? DbStep::AtOrAfter : DbStep::After, key);
                if (r > 0 && !Whole(t, key)) ++bad;
                if (r < 0 && dbError.code != kDbNoEntry) ++bad;
            }
        }
        fprintf(rep, "BAD %d\n", bad);
        fclose(rep);
        _exit(0);
    }

    void Hammer(int nodes, int ms) {
        MakePair();
        std::vector<pid_t> pids;
        for (int id = 0; id < nodes; ++id) {
            pid_t p = fork();
            ASSERT_GE(p, 0);
            if (p == 0) Node(dir, id, ms);
            pids.push_back(p);
        }
        for (pid_t p : pids) {
            int st = 0;
            ASSERT_EQ(waitpid(p, &st, 0), p);
            ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        }
        // What each node's own keys must hold now: its last reported change.
        std::map<std::string, std::string> expect;   // key -> token, "" = deleted
        for (int id = 0; id < nodes; ++id) {
            std::istringstream in(tvtest::ReadBytes(Path("node" + std::to_string(id))));
            std::string op, k, tok;
            while (in >> op) {
                if (op == "W") {
                    in >> k >> tok;
                    expect[k] = tok;
                } else if (op == "D") {
                    in >> k;
                    expect[k] = "";
                } else {
                    int bad;
                    in >> bad;
                    EXPECT_EQ(bad, 0) << "node " << id << " saw failures or torn records";
                }
            }
        }
        ASSERT_GT(expect.size(), size_t(nodes));
        int16_t data, ix = OpenPair("N", &data);
        EXPECT_TRUE(logLines.empty()) << logLines[0];
        int32_t entries = DbCheckIndex(ix);
        ASSERT_GE(entries, 0) << dbError.text;
        const DbTableInfo* t = DbTable(data);
        for (const auto& [k, tok] : expect) {
            char key[kKey + 1];
            memcpy(key, KeyText(k).c_str(), kKey + 1);
            int32_t r = DbFetch(ix, DbStep::AtOrAfter, key);
            bool present = r > 0 && dbError.code == kDbOk;
            ASSERT_EQ(present, !tok.empty()) << k;
            if (present) {
                EXPECT_TRUE(Whole(t, KeyText(k)));
                EXPECT_EQ(std::string(reinterpret_cast<char*>(t->record + 1 + kKey), 6), tok) << k;
            }
        }
        // Every live record has its entry and no key has two: nothing lost, nothing doubled.
        std::map<std::string, int> live;
        int32_t count = DbRecordCount(data);
        for (int32_t r = 1; r <= count; ++r) {
            ASSERT_EQ(DbReadRecord(data, r), 0);
            if (t->record[0] != '*') live[std::string(reinterpret_cast<char*>(t->record + 1), kKey)]++;
        }
        for (const auto& [k, n] : live) EXPECT_EQ(n, 1) << k;
        EXPECT_EQ(int32_t(live.size()), entries);
        std::string dbf = tvtest::ReadBytes(Path("N.DBF"));
        EXPECT_EQ(dbf.size(), size_t(32 * 4 + 1) + size_t(count) * t->recordLength + 1);
    }
};

TEST_F(DbaseNodesTest, TwoNodesHammeringOnePair) { Hammer(2, 1500); }
TEST_F(DbaseNodesTest, EightNodesHammeringOnePair) { Hammer(8, 2000); }

// A writer killed at a random moment: the pair opens (rebuilt when an index
// update was cut short), the count and the file agree, the tree is sound,
// and every write reported "*OK*" before the kill is there.
TEST_F(DbaseNodesTest, WritersKilledAtRandomMomentsLeaveASoundPair) {
    MakePair();
    std::mt19937 rng(99);
    std::set<std::string> written, deleted, inFlight;
    int rebuilt = 0;
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t p = fork();
        ASSERT_GE(p, 0);
        if (p == 0) {
            close(fds[0]);
            ResetDbase();
            std::string base = dir + "/N";
            int16_t data = DbOpenData(base.c_str());
            int16_t ix = data >= 0 ? DbOpenIndex(base.c_str(), data) : -1;
            if (ix < 0) _exit(2);
            const DbTableInfo* t = DbTable(data);
            for (int i = 0;; ++i) {
                char k[16];
                snprintf(k, sizeof k, "R%02dI%04d", round, i);
                Fill(t, KeyText(k), "KILLME", i);
                if (DbPut(ix, KeyText(k).c_str()) <= 0) _exit(3);
                std::string line = std::string("W ") + k + "\n";
                if (write(fds[1], line.data(), line.size()) < 0) _exit(4);
                if (i % 3 == 2) {
                    snprintf(k, sizeof k, "R%02dI%04d", round, i - 1);
                    if (DbRemove(ix, KeyText(k).c_str()) != 0) _exit(5);
                    line = std::string("D ") + k + "\n";
                    if (write(fds[1], line.data(), line.size()) < 0) _exit(4);
                }
            }
        }
        close(fds[1]);
        usleep(useconds_t(2000 + rng() % 30000));
        kill(p, SIGKILL);
        int st = 0;
        waitpid(p, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st)) << "the writer ended by itself: " << st;
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        close(fds[0]);
        std::istringstream in(out);
        std::string op, k, lastOp, lastKey;
        while (in >> op >> k) {
            (op == "W" ? written : deleted).insert(k);
            lastOp = op;
            lastKey = k;
        }
        // The delete that follows every third write may have been done but
        // not yet reported when the kill came.
        if (lastOp == "W") {
            int i = std::stoi(lastKey.substr(4));
            if (i % 3 == 2) {
                char d[16];
                snprintf(d, sizeof d, "R%02dI%04d", round, i - 1);
                inFlight.insert(d);
            }
        }

        // Before anyone opens it: the count never runs ahead of the records.
        std::string dbf = tvtest::ReadBytes(Path("N.DBF"));
        uint32_t count = GetLe32(reinterpret_cast<const uint8_t*>(dbf.data()) + 4);
        ASSERT_GE(dbf.size(), size_t(129) + size_t(count) * 47) << "round " << round;

        logLines.clear();
        int16_t data, ix = OpenPair("N", &data);
        ASSERT_GE(ix, 0) << "round " << round << ": " << dbError.text;
        rebuilt += !logLines.empty();
        int32_t entries = DbCheckIndex(ix);
        ASSERT_GE(entries, 0) << "round " << round << ": " << dbError.text;
        EXPECT_EQ(tvtest::ReadBytes(Path("N.DBF")).size(), size_t(129) + size_t(DbRecordCount(data)) * 47 + 1);
        const DbTableInfo* t = DbTable(data);
        for (const std::string& w : written) {
            char key[kKey + 1];
            memcpy(key, KeyText(w).c_str(), kKey + 1);
            int32_t r = DbFetch(ix, DbStep::AtOrAfter, key);
            bool present = r > 0 && dbError.code == kDbOk;
            if (!deleted.count(w) && !inFlight.count(w)) {
                ASSERT_TRUE(present) << w << " was reported written, round " << round;
                ASSERT_TRUE(Whole(t, KeyText(w))) << w;
            }
        }
        // No entry leads to a record of another key.
        char key[kKey + 1] = "";
        for (int32_t r = DbFetch(ix, DbStep::First, key); r > 0; r = DbFetch(ix, DbStep::After, key))
            ASSERT_TRUE(Whole(t, key)) << key;
        ResetDbase();
    }
    // Most kills land inside an update (the writer does little else).
    EXPECT_GT(rebuilt, 0);
    RecordProperty("rebuilt", rebuilt);
}

}  // namespace
