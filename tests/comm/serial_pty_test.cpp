// The serial: backend through a PTY pair made by socat, and a socket caller
// that goes away in the middle of output. A PTY has no modem lines
// (TIOCMGET fails), so there dropping DTR closes the device and the far end
// sees the hang-up as the end of its line.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "comm_fixture.h"
#include "platform/idle.h"

namespace {

class SerialPty : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        if (system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "socat missing";
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        socat = fork();
        ASSERT_GE(socat, 0);
        if (socat == 0) {
            dup2(err[1], 2);
            close(err[0]);
            execlp("socat", "socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(err[1]);
        // "... N PTY is /dev/pts/7" twice, then "starting data transfer loop".
        std::string text;
        char buf[512];
        while (text.find("starting data transfer") == std::string::npos) {
            struct pollfd p = {err[0], POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 5000), 0) << text;
            ssize_t n = read(err[0], buf, sizeof buf);
            ASSERT_GT(n, 0) << text;
            text.append(buf, size_t(n));
        }
        close(err[0]);
        size_t at = 0;
        for (std::string* dev : {&doorSide, &farSide}) {
            at = text.find("PTY is ", at);
            ASSERT_NE(at, std::string::npos) << text;
            at += 7;
            *dev = text.substr(at, text.find('\n', at) - at);
        }
        far = open(farSide.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(far, 0);
        struct termios t;
        tcgetattr(far, &t);
        cfmakeraw(&t);
        tcsetattr(far, TCSANOW, &t);
        std::string err2;
        auto l = pc::OpenLine("serial:" + doorSide, err2);
        ASSERT_NE(l, nullptr) << err2;
        pc::SetLineForPort(1, std::move(l));
        door.portSpeed = 19200;
    }
    void TearDown() override {
        if (far >= 0) close(far);
        if (socat > 0) {
            kill(socat, SIGTERM);
            waitpid(socat, nullptr, 0);
        }
        CommTest::TearDown();
    }
    // What the far end reads within ms milliseconds (-1 when its line ended).
    std::string FarRead(size_t want, int ms, bool* ended = nullptr) {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            struct pollfd p = {far, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[256];
            ssize_t n = read(far, buf, sizeof buf);
            if (n <= 0) {
                if (ended) *ended = true;
                break;
            }
            got.append(buf, size_t(n));
        }
        return got;
    }
    pid_t socat = -1;
    int far = -1;
    std::string doorSide, farSide;
};

TEST_F(SerialPty, BytesBothWays) {
    ASSERT_EQ(CommOpen(), 1);
    SendBlock("over the wire\r\n", 15);
    EXPECT_EQ(FarRead(15, 3000), "over the wire\r\n");
    ASSERT_EQ(write(far, "reply\r", 6), 6);
    std::string got;
    for (int i = 0; i < 200 && got.size() < 6; ++i) {
        pc::IdleWait();
        for (int b; (b = ReadByte()) >= 0;) got += char(b);
    }
    EXPECT_EQ(got, "reply\r");
    EXPECT_EQ(CarrierPresent(), 1);
}

TEST_F(SerialPty, HangingUpIsSeenByTheFarEnd) {
    ASSERT_EQ(CommOpen(), 1);
    SendBlock("bye", 3);
    CommClose(true);
    bool ended = false;
    std::string got = FarRead(100, 5000, &ended);
    EXPECT_EQ(got, "bye");
    EXPECT_TRUE(ended);
}

TEST_F(SerialPty, FarEndClosingIsLossOfCarrier) {
    ASSERT_EQ(CommOpen(), 1);
    close(far);
    far = -1;
    int present = 1;
    for (int i = 0; i < 100 && present; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        present = CarrierPresent();
    }
    EXPECT_EQ(present, 0);
}

TEST_F(CommTest, CallerClosingMidSendIsLossOfCarrier) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int small = 4096;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    pc::SetLineForPort(1, std::make_unique<pc::FdLine>(sv[0], sv[0], true));
    ASSERT_EQ(CommOpen(), 1);
    std::string chunk(1000, 'x');
    char buf[512];
    for (int i = 0; i < 5; ++i) SendBlock(chunk.data(), int(chunk.size()));
    ASSERT_GT(read(sv[1], buf, sizeof buf), 0);   // the caller took a little, then hangs up
    close(sv[1]);
    for (int i = 0; i < 200 && !door.carrierLost; ++i) SendBlock(chunk.data(), int(chunk.size()));
    EXPECT_TRUE(door.carrierLost);
    EXPECT_EQ(CarrierLostCalls(), 1);
    EXPECT_TRUE(CommLog().empty());   // a lost caller, not a flow timeout
}

}  // namespace
