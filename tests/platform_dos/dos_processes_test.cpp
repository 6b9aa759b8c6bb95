// Two real processes contend for one file, as two BBS nodes do.
#include <signal.h>
#include <sys/wait.h>

#include "dos_calls.h"

using namespace dostest;

namespace {

// One byte each way to take turns.
struct Turns {
    int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
    void Open() {
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(toParent), 0);
    }
    static bool Send(int fd, char c) { return write(fd, &c, 1) == 1; }
    static char Receive(int fd) {
        char c = 0;
        return read(fd, &c, 1) == 1 ? c : 0;
    }
    void Shut() {
        for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
            if (fd >= 0) close(fd);
    }
};

class DosProcessesTest : public DosTest {
protected:
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        t.Shut();
        DosTest::TearDown();
    }
    // Starts the other node (OtherNode) on a new 32-byte file and waits
    // until it has the file open for writing and bytes 10-19 locked.
    void OtherNodeLocks(const std::string& file);
    pid_t child = -1;
    Turns t;
};

// The other node: opens the file for writing, locks bytes 10-19, then
// unlocks when told, and exits when told. Reports each step as one byte
// ('E' on any failure).
[[noreturn]] void OtherNode(const std::string& file, Turns t) {
    pc::ResetMachine();
    int h = Open(file, RW | DenyNone);
    bool ok = h >= 5 && Lock(h, 0, 10, 10) == 0;
    Turns::Send(t.toParent[1], ok ? 'L' : 'E');
    if (Turns::Receive(t.toChild[0]) == 'U') {
        Turns::Send(t.toParent[1], Lock(h, 1, 10, 10) == 0 ? 'u' : 'E');
    }
    Turns::Receive(t.toChild[0]);   // wait to be told to go (or for the pipe to close)
    _exit(0);
}

void DosProcessesTest::OtherNodeLocks(const std::string& file) {
    Spit(file, std::string(32, '.'));
    t.Open();
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) OtherNode(file, t);
    ASSERT_EQ(Turns::Receive(t.toParent[0]), 'L');
}

TEST_F(DosProcessesTest, SharingAndLocksHoldBetweenProcesses) {
    std::string file = Path("MSGS");
    ASSERT_NO_FATAL_FAILURE(OtherNodeLocks(file));

    // The other node has it open for writing: deny write is refused.
    EXPECT_EQ(Open(file, R | DenyWrite), -32);
    ExtendedError e = LastError();
    EXPECT_EQ(e.code, 32);
    EXPECT_EQ(e.errClass, 10);
    EXPECT_EQ(e.action, 2);
    EXPECT_EQ(e.locus, 2);
    EXPECT_EQ(Open(file, RW | DenyAll), -32);

    int h = Open(file, RW | DenyNone);
    ASSERT_GE(h, 5);
    char buf[8];
    EXPECT_EQ(Read(h, buf, 8), 8) << "bytes 0-7 are free";
    EXPECT_EQ(Seek(h, 16, 0), 16);
    EXPECT_EQ(Read(h, buf, 4), -33) << "bytes 16-19 are locked";
    e = LastError();
    EXPECT_EQ(e.code, 33);
    EXPECT_EQ(e.errClass, 10);
    EXPECT_EQ(e.action, 2);
    EXPECT_EQ(e.locus, 2);
    EXPECT_EQ(Lock(h, 0, 19, 2), -33) << "nor can this node lock them";

    ASSERT_TRUE(Turns::Send(t.toChild[1], 'U'));
    ASSERT_EQ(Turns::Receive(t.toParent[0]), 'u');
    EXPECT_EQ(Seek(h, 16, 0), 16);
    EXPECT_EQ(Read(h, buf, 4), 4) << "the retry after the unlock succeeds";
    EXPECT_EQ(Lock(h, 0, 10, 10), 0);
    EXPECT_EQ(Lock(h, 1, 10, 10), 0);
    Close(h);

    // Whatever the other node holds goes when it dies.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
    int excl = Open(file, RW | DenyAll);
    EXPECT_GE(excl, 5);
    Close(excl);
}

TEST_F(DosProcessesTest, ALockHeldByADeadNodeIsGone) {
    std::string file = Path("LOCKED");
    ASSERT_NO_FATAL_FAILURE(OtherNodeLocks(file));
    int h = Open(file, RW | DenyNone);
    ASSERT_GE(h, 5);
    EXPECT_EQ(Seek(h, 10, 0), 10);
    EXPECT_EQ(Write(h, "xx"), -33);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    child = -1;
    EXPECT_EQ(Seek(h, 10, 0), 10);
    EXPECT_EQ(Write(h, "xx"), 2);
    Close(h);
}

}  // namespace
