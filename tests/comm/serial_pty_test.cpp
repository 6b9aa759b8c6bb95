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
            // wait-slave on both ends: socat holds neither PTY open itself, so
            // a side that closes ends the relay and the other side sees the
            // hang-up, as two modems lose each other.
            execlp("socat", "socat", "-d", "-d", "pty,raw,echo=0,wait-slave",
                   "pty,raw,echo=0,wait-slave", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(err[1]);
        // "... N PTY is /dev/pts/7" for each end as it is made; socat waits
        // for each to be opened, then says "starting data transfer loop".
        std::string text;
        auto readUntil = [&](const char* what, size_t from) {
            char buf[512];
            while (text.find(what, from) == std::string::npos) {
                struct pollfd p = {err[0], POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0) return false;
                ssize_t n = read(err[0], buf, sizeof buf);
                if (n <= 0) return false;
                text.append(buf, size_t(n));
            }
            return true;
        };
        auto nameAt = [&](size_t at) {
            at += 7;
            return text.substr(at, text.find('\n', at) - at);
        };
        ASSERT_TRUE(readUntil("PTY is ", 0)) << text;
        size_t first = text.find("PTY is ");
        ASSERT_TRUE(readUntil("\n", first)) << text;
        doorSide = nameAt(first);
        std::string err2;
        auto l = pc::OpenLine("serial:" + doorSide, err2);
        ASSERT_NE(l, nullptr) << err2;
        ASSERT_TRUE(readUntil("PTY is ", first + 1)) << text;
        size_t second = text.find("PTY is ", first + 1);
        ASSERT_TRUE(readUntil("\n", second)) << text;
        farSide = nameAt(second);
        far = open(farSide.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(far, 0);
        struct termios t;
        tcgetattr(far, &t);
        cfmakeraw(&t);
        tcsetattr(far, TCSANOW, &t);
        ASSERT_TRUE(readUntil("starting data transfer", 0)) << text;
        close(err[0]);
        pc::SetLineForPort(1, std::move(l));
        commSettings.portSpeed = 19200;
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
    // The UART's divisor (6 for 19200) became the device's termios speed.
    int peek = open(doorSide.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peek, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(peek, &t), 0);
    close(peek);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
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
    // The door notices through the modem status interrupt, delivered while
    // it waits in the platform as it does between keys.
    int present = 1;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (present && std::chrono::steady_clock::now() < until) {
        pc::IdleWait();
        present = CarrierPresent();
    }
    EXPECT_EQ(present, 0);
}

TEST_F(CommTest, CallerClosingMidSendIsLossOfCarrier) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    pc::SetLineForPort(1, std::make_unique<pc::FdLine>(sv[0], sv[0], true));
    ASSERT_EQ(CommOpen(), 1);
    // The caller reads part of a long screen, then hangs up while the door
    // is still sending.
    size_t taken = 0;
    std::thread caller([&] {
        char buf[512];
        while (taken < 3000) {
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0) break;
            taken += size_t(n);
        }
        close(sv[1]);
    });
    std::string chunk(1000, 'x');
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!door.carrierLost && std::chrono::steady_clock::now() < until)
        SendBlock(chunk.data(), int(chunk.size()));
    caller.join();
    EXPECT_GE(taken, 3000u);
    EXPECT_TRUE(door.carrierLost);
    EXPECT_EQ(CarrierLostCalls(), 1);
    EXPECT_TRUE(CommLog().empty());   // a lost caller, not a flow timeout
    // Once lost, sending returns at once and reports nothing more.
    SendBlock(chunk.data(), int(chunk.size()));
    EXPECT_EQ(CarrierLostCalls(), 1);
}

}  // namespace
