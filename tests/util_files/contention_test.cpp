// Two node processes contend for one file; a full disk; the retry policy over real waits.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/cpu.h"
#include "tests/support/child_process.h"
#include "tests/util_files/file_fixture.h"
#include "util/break_handlers.h"
#include "util/buf_file.h"
#include "util/dos_file.h"
#include "util/file_retry.h"

namespace {

// The other node: a forked child that holds the file as told until the
// parent's go-ahead, and lets go `holdMs` after it.
class OtherNode {
public:
    // hold(path) runs in the child and must leave the file held.
    template <typename Hold>
    void Start(const std::string& path, int holdMs, Hold hold) {
        ASSERT_EQ(pipe(ready_), 0);
        ASSERT_EQ(pipe(go_), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            bool ok = hold(path);
            char c = ok ? 'y' : 'n';
            if (write(ready_[1], &c, 1) != 1) _exit(2);
            if (read(go_[0], &c, 1) != 1) _exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            _exit(0);   // the process ends: its opens and locks go with it
        }
        char c = 0;
        ASSERT_EQ(read(ready_[0], &c, 1), 1);
        ASSERT_EQ(c, 'y') << "the other node could not take the file";
    }
    void Go() {
        char c = 'g';
        ASSERT_EQ(write(go_[1], &c, 1), 1);
    }
    void Wait() {
        if (pid_ <= 0) return;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ~OtherNode() {
        if (pid_ > 0) {
            Go();
            Wait();
        }
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            if (fd >= 0) close(fd);
    }

private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
};

class ContentionTest : public FileLayerTest {};

bool LockRange(int16_t h, uint32_t offset, uint32_t length) {
    pc::Regs r;
    r.ax = 0x5C00;
    r.bx = uint16_t(h);
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    pc::Int86(0x21, r);
    return !r.cf;
}

}  // namespace

TEST_F(ContentionTest, DenyWriteOpenAgainstAWriterFailsThenOpenRetryWaitsItOut) {
    WriteHostFile("users.dat", "record");
    const std::string path = Path("users.dat");
    OtherNode node;
    node.Start(path, 900, [](const std::string& p) { return DosOpen(p.c_str(), kOpenWrite | kDenyNone) >= 0; });

    EXPECT_EQ(DosOpen(path.c_str(), kOpenRead | kDenyWrite), -1);
    EXPECT_EQ(fileError.code, 32);
    EXPECT_EQ(fileError.errClass, 10);
    EXPECT_EQ(fileError.action, 2);
    EXPECT_EQ(fileError.locus, 2);

    hooks.realSleep = true;
    hooks.busySeconds = 10;   // 182 ticks: longer than the holder keeps the file
    node.Go();
    int16_t h = OpenRetry(path.c_str(), kOpenRead | kDenyWrite);
    EXPECT_GE(h, 0);
    node.Wait();

    // Seven quick retries a quarter second apart, the busy notice, then
    // once a second until the other node let go.
    ASSERT_GE(hooks.calls.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(hooks.calls[size_t(i)], "delay:4") << i;
    EXPECT_EQ(hooks.Count("show:356"), 1);
    EXPECT_EQ(hooks.Only("start:"), std::vector<std::string>{"start:4:182"});
    const std::string line = "(32:10:2:2) Error Opening File " + path + " (Sharing violation)";
    EXPECT_EQ(hooks.Only("log:"), std::vector<std::string>{"log:" + line});
    EXPECT_EQ(hooks.Count("print:" + line), 1);
    EXPECT_GE(hooks.Count("delay:18"), 1);
    EXPECT_EQ(fileError.code, 0);
}

TEST_F(ContentionTest, BusyFileWaitEndsWhenTheHolderNeverLetsGo) {
    WriteHostFile("conf.dat", "x");
    const std::string path = Path("conf.dat");
    OtherNode node;
    node.Start(path, 0, [](const std::string& p) { return DosOpen(p.c_str(), kOpenReadWrite | kDenyAll) >= 0; });
    hooks.realSleep = true;
    hooks.busySeconds = 1;
    EXPECT_EQ(OpenRetry(path.c_str(), kOpenRead | kDenyNone), -1);
    EXPECT_EQ(fileError.code, 32);
    EXPECT_EQ(hooks.calls.back(), "newline");
    EXPECT_EQ(hooks.Count("log:"), 1);
}

TEST_F(ContentionTest, LockedRangeGivesLockViolationUntilTheHolderLetsGo) {
    WriteHostFile("msgs.dat", "0123456789abcdef");
    const std::string path = Path("msgs.dat");
    OtherNode node;
    node.Start(path, 700, [](const std::string& p) {
        int16_t h = DosOpen(p.c_str(), kOpenReadWrite | kDenyNone);
        return h >= 0 && LockRange(h, 0, 8);
    });
    InstallBreakHandlers();
    int16_t h = DosOpen(path.c_str(), kOpenRead | kDenyNone);
    ASSERT_GE(h, 0);
    char buf[16] = {};
    EXPECT_EQ(DosRead(h, buf, 4), -1);
    EXPECT_EQ(fileError.code, 33);
    EXPECT_EQ(fileError.errClass, 10);
    EXPECT_EQ(fileError.action, 2);
    EXPECT_EQ(fileError.locus, 2);
    EXPECT_EQ(DosSeek(h, 8, 0), 8);   // outside the locked range reads go through
    EXPECT_EQ(DosRead(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "89ab");
    ASSERT_EQ(DosSeek(h, 0, 0), 0);
    hooks.realSleep = true;
    hooks.busySeconds = 5;
    node.Go();
    int got = ReadRetry(h, buf, 4);
    node.Wait();
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // While the range was held, the reads failed with 33 and were retried.
    auto logs = hooks.Only("log:");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind("log:(33:", 0), 0u) << logs[0];
    EXPECT_NE(logs[0].find(") Error Reading File " + path + " (Lock violation)"), std::string::npos) << logs[0];
    DosClose(h);
}

TEST_F(ContentionTest, FullDiskIsCode39ReportedOnceWithoutRetry) {
    const std::string path = Path("big.log");
    // The child reports on its standard error.
    tvtest::ChildEnd child = tvtest::RunInChild([&] {
        // Files may grow to 100 bytes in this process: the write comes up short.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        BufFile f{};
        std::string out;
        if (BufOpen(path.c_str(), kBufCreate | kBufWrite | kBufDenyNone, &f) != 0) out = "open failed";
        std::string data(300, 'x');
        int w = BufWrite(data.data(), uint16_t(data.size()), &f);
        int c = BufClose(&f);
        out += "write " + std::to_string(w) + " close " + std::to_string(c) + "\n";
        for (const auto& call : recorder->calls) out += call + "\n";
        if (write(2, out.data(), out.size()) != ssize_t(out.size())) _exit(2);
        _exit(0);
    });
    const std::string& got = child.err;
    EXPECT_EQ(got, "write 0 close -1\n"
                   "log:(39:0:0:3) Error Writing File " + path + " (Possible disk full condition)\n"
                   "show:37\n");
}

namespace {

constexpr int kCreatingNodes = 16;
constexpr int kCreateTrials = 30;

// Each of kCreatingNodes forked nodes opens the missing file the way `open`
// does, all released at once, and writes one block of its own at the end.
// Returns the file's bytes.
template <typename Open>
std::string NodesCreateOneFile(const std::string& path, Open open) {
    int go[2];
    EXPECT_EQ(pipe(go), 0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kCreatingNodes; n++) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);   // the parent closes: everyone starts
            char block[33];
            std::snprintf(block, sizeof block, "node %02d block of thirty bytes\r\n", n);
            bool ok = open(path, block);
            if (!ok) std::fprintf(stderr, "node %d: error %d\n", n, fileError.code);
            _exit(ok ? 0 : 1);
        }
        nodes.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : nodes) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed to write";
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (f) {
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

TEST_F(ContentionTest, NodesCreatingOneSharedFileLoseNoBlock) {
    // Sixteen nodes wait for each other through the retry policy: a tick is a
    // real millisecond here, so the thirty trials take seconds, not minutes.
    hooks.busySeconds = 10;
    doorHooks.delayTicks = [](int ticks) { std::this_thread::sleep_for(std::chrono::milliseconds(ticks)); };
    // The LOG_DATA way: append, created when missing, deny write while writing.
    auto append = [](const std::string& p, const char* block) {
        BufFile f{};
        if (BufOpen(p.c_str(), kBufAppend | kBufCreate | kBufReadWrite | kBufDenyWrite, &f) != 0) return false;
        return BufWriteString(block, &f) == 0 && BufClose(&f) == 0;
    };
    // The shared logs' way: open or create with deny none, each block at the
    // end it claims.
    auto shared = [](const std::string& p, const char* block) {
        int16_t h = DosOpenCreate(p.c_str(), kOpenReadWrite | kDenyNone, 0);
        if (h < 0) return false;
        uint16_t n = uint16_t(std::strlen(block));
        int32_t at = ClaimFileEnd(h, n, 1);
        bool ok = at >= 0 && DosWrite(h, block, n) == n;
        if (at >= 0) DosLock(h, at, n, true);
        return DosClose(h) == 0 && ok;
    };
    for (auto [name, open] : {std::pair{"append", +append}, std::pair{"shared", +shared}}) {
        int lost = 0;
        for (int trial = 0; trial < kCreateTrials; trial++) {
            std::string path = Path(std::string(name) + std::to_string(trial) + ".log");
            std::string bytes = NodesCreateOneFile(path, open);
            for (int n = 0; n < kCreatingNodes; n++) {
                char block[33];
                std::snprintf(block, sizeof block, "node %02d block of thirty bytes\r\n", n);
                if (bytes.find(block) == std::string::npos) lost++;
            }
            EXPECT_EQ(bytes.size(), size_t(kCreatingNodes) * std::strlen("node 00 block of thirty bytes\r\n")) << name << " trial " << trial;
        }
        EXPECT_EQ(lost, 0) << name << ": blocks lost of " << kCreatingNodes * kCreateTrials;
    }
}

TEST_F(ContentionTest, OpenCreateOpensAnExistingFileWithoutTruncatingIt) {
    WriteHostFile("old.log", "kept");
    int16_t h = DosOpenCreate(Path("old.log").c_str(), kOpenReadWrite | kDenyNone, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(fileError.code, 0);
    EXPECT_EQ(DosSeek(h, 0, 2), 4);
    DosClose(h);
    EXPECT_EQ(ReadHostFile("old.log"), "kept");
    h = DosOpenCreate(Path("new.log").c_str(), kOpenReadWrite | kDenyNone, 0);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(HandleName(h), Path("new.log").c_str());
    DosClose(h);
    EXPECT_EQ(ReadHostFile("new.log"), "");
    // A missing directory is a failure with its code, as for any open.
    EXPECT_EQ(DosOpenCreate(Path("nodir/x.log").c_str(), kOpenReadWrite | kDenyNone, 0), -1);
    EXPECT_EQ(fileError.code, 3);
}
