// A descriptor line gathers the door's output while the interpreter runs
// statements: the end of a burst writes nothing until 16 KB are held or the
// door has added nothing for a character time, the end of a statement and
// every wait write it at once, and continuous output goes out in writes of
// at least 16 KB. A SOCK_SEQPACKET pair shows each write the line makes as
// one packet.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/line.h"

namespace {

class OutputGatheringTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        int size = 1 << 20;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        auto l = std::make_unique<pc::FdLine>(fds[0], fds[0], true);
        line = l.get();
        pc::SetLineForPort(1, std::move(l));
        pc::GatherLineOutput(true);
    }
    void TearDown() override {
        pc::GatherLineOutput(false);
        pc::ResetLines();
        close(fds[1]);
    }
    void Send(const std::string& s) {
        ASSERT_EQ(line->Write(reinterpret_cast<const uint8_t*>(s.data()), s.size()), s.size());
    }
    // The sizes of the writes that have reached the caller so far.
    std::vector<size_t> Writes() {
        std::vector<size_t> sizes;
        static char buf[1 << 17];
        for (;;) {
            ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return sizes;
            sizes.push_back(size_t(n));
        }
    }
    static void PauseMicros(long us) {
        timespec ts{0, us * 1000};
        nanosleep(&ts, nullptr);
    }

    int fds[2] = {-1, -1};
    pc::FdLine* line = nullptr;
};

TEST_F(OutputGatheringTest, TheEndOfABurstWaitsForACharacterTimeOfSilence) {
    Send("Hello, ");
    line->EndBurst();
    Send("caller");
    line->EndBurst();
    EXPECT_TRUE(Writes().empty());
    PauseMicros(200);   // more than one character time at 115200 bit/s
    line->EndBurst();
    EXPECT_EQ(Writes(), std::vector<size_t>{13});
}

TEST_F(OutputGatheringTest, EveryWaitWritesHeldOutputAtOnce) {
    struct Case {
        const char* what;
        void (*wait)();
    };
    const Case cases[] = {
        {"a wait for input", [] { pc::IdleWait(0); }},
        {"a delay step", [] { pc::SpinStep(); }},
        {"the end of a statement (or a child starts)", [] { pc::FlushLinesNow(); }},
        {"the line's own flush", [] { pc::OpenedLineForPort(1)->Flush(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Send("prompt> ");
        line->EndBurst();
        c.wait();
        EXPECT_EQ(Writes(), std::vector<size_t>{8});
    }
}

TEST_F(OutputGatheringTest, ContinuousOutputGoesOutInWritesOfSixteenKilobytes) {
    std::string text(79, 'x');
    text += "\r\n";
    size_t sent = 0;
    while (sent < 200000) {
        for (size_t i = 0; i < text.size(); i += 16) {   // as a UART hands its FIFO over
            std::string piece = text.substr(i, 16);
            Send(piece);
            sent += piece.size();
        }
        line->EndBurst();   // the transmit ring ran empty
    }
    line->Flush();
    std::vector<size_t> writes = Writes();
    size_t total = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        total += writes[i];
        if (i + 1 < writes.size()) {
            EXPECT_GE(writes[i], 16384u) << "write " << i;
        }
    }
    EXPECT_EQ(total, sent);
}

TEST_F(OutputGatheringTest, OutsideTheInterpreterTheEndOfABurstWrites) {
    pc::GatherLineOutput(false);
    Send("one ");
    line->EndBurst();
    Send("two");
    line->EndBurst();
    EXPECT_EQ(Writes(), (std::vector<size_t>{4, 3}));
}

TEST_F(OutputGatheringTest, AScriptsOutputGoesOutAfterEachStatement) {
    // A TEXT line as the comm driver hands it over: the colour, the text
    // and the line end, each a burst of its own.
    Send("\x1b[1;33m");
    line->EndBurst();
    Send("Hello");
    line->EndBurst();
    Send("\r\n");
    line->EndBurst();
    EXPECT_TRUE(Writes().empty());
    pc::FlushLinesNow();   // the statement is over
    EXPECT_EQ(Writes(), std::vector<size_t>{14});
    pc::FlushLinesNow();   // nothing held: nothing written
    EXPECT_TRUE(Writes().empty());
}

TEST_F(OutputGatheringTest, ClosingTheLineWritesWhatIsHeld) {
    Send("bye");
    line->EndBurst();
    pc::ResetLines();
    EXPECT_EQ(Writes(), std::vector<size_t>{3});
}

}  // namespace
