// The serial: backend on a port with modem lines. A PTY has none, so this
// program answers the modem-line requests (TIOCMGET, TIOCMBIS, TIOCMBIC) for
// one PTY itself, as a serial card with a modem behind it would: DTR and RTS
// are what the door set, DCD and CTS what the test says the modem shows.
// Every other request, and every other descriptor, goes to the system.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "comm_fixture.h"
#include "platform/idle.h"

namespace {

struct Modem {
    dev_t device = 0;       // the PTY answered here (0: none)
    int bits = 0;           // TIOCM_* lines as they are now
};
Modem modem;

bool IsModemPort(int fd) {
    struct stat st;
    return modem.device != 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == modem.device;
}

}  // namespace

// Interposes the C library's ioctl for this test program.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if ((request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC) && IsModemPort(fd)) {
        int* bits = static_cast<int*>(arg);
        constexpr int kOutputs = TIOCM_DTR | TIOCM_RTS;
        if (request == TIOCMGET) *bits = modem.bits;
        else if (request == TIOCMBIS) modem.bits |= *bits & kOutputs;
        else modem.bits &= ~(*bits & kOutputs);
        return 0;
    }
    using Real = int (*)(int, unsigned long, void*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}

namespace {

class SerialModemLines : public CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        std::string slave = ptsname(master);
        struct termios t;
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        struct stat st;
        ASSERT_EQ(stat(slave.c_str(), &st), 0);
        modem.device = st.st_rdev;
        modem.bits = TIOCM_CD | TIOCM_CTS;   // a modem with a caller on the line
        std::string err;
        auto l = pc::OpenLine("serial:" + slave, err);
        ASSERT_NE(l, nullptr) << err;
        pc::SetLineForPort(1, std::move(l));
    }
    void TearDown() override {
        CommTest::TearDown();
        modem = Modem{};
        if (master >= 0) close(master);
    }
    // What the far side has received within ms milliseconds.
    std::string FarRead(size_t want, int ms) {
        std::string got;
        for (int waited = 0; got.size() < want && waited < ms; waited += 10) {
            pc::IdleWait(10);
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) continue;
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
    int master = -1;
};

TEST_F(SerialModemLines, OpeningRaisesDtrAndRtsAndClosingWithoutHangUpKeepsDtr) {
    modem.bits = TIOCM_CD | TIOCM_CTS;
    ASSERT_EQ(CommOpen(), 1);
    EXPECT_EQ(modem.bits & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
    CommClose(false);   // before a child program: the modem keeps the call
    EXPECT_TRUE(modem.bits & TIOCM_DTR);
    EXPECT_FALSE(modem.bits & TIOCM_RTS);   // the UART way lowers RTS on every close
}

TEST_F(SerialModemLines, HangingUpDropsTheRealDtr) {
    ASSERT_EQ(CommOpen(), 1);
    SendBlock("bye\r\n", 5);
    CommClose(true);
    EXPECT_FALSE(modem.bits & TIOCM_DTR);
    EXPECT_GE(pc::OpenedLineForPort(1)->PollFd(), 0);   // a real port is not closed for a hang-up
    EXPECT_EQ(FarRead(5, 2000), "bye\r\n");
}

TEST_F(SerialModemLines, CtsFromTheModemHoldsOutput) {
    ASSERT_EQ(CommOpen(), 1);
    modem.bits &= ~TIOCM_CTS;
    pc::IdleWait(10);
    EXPECT_EQ(CtsState(), 0);
    SendBlock("held", 4);
    EXPECT_EQ(FarRead(4, 300), "");
    EXPECT_EQ(OutputCount(), 4);
    modem.bits |= TIOCM_CTS;
    EXPECT_EQ(FarRead(4, 2000), "held");
    EXPECT_EQ(OutputCount(), 0);
}

TEST_F(SerialModemLines, DcdFromTheModemIsTheCarrier) {
    ASSERT_EQ(CommOpen(), 1);
    EXPECT_EQ(CarrierPresent(), 1);
    modem.bits &= ~TIOCM_CD;   // the modem lost the caller
    pc::IdleWait(10);
    EXPECT_EQ(CarrierDetect(), 0);
    EXPECT_EQ(CarrierPresent(), 0);   // after the grace for a carrier that comes back
    SendBlock("x", 1);
    EXPECT_TRUE(door.carrierLost);
    EXPECT_EQ(CarrierLostCalls(), 1);
}

}  // namespace
