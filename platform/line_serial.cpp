// Emulated PC: a real serial port through termios. DTR and RTS are set on
// the real modem lines, DCD and CTS read from them; the UART divisor picks
// the speed. A device without modem lines (a PTY) cannot show DTR, so there
// dropping DTR closes the device (the far side sees the hang-up) and raising
// it again opens it anew.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line.h"

namespace pc {
namespace {

speed_t SpeedFor(uint32_t bps) {
    struct Entry { uint32_t bps; speed_t code; };
    static const Entry kSpeeds[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
        {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
        {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400},
    };
    // The nearest standard speed at or below; anything slower gets the slowest.
    speed_t best = B50;
    for (const Entry& e : kSpeeds)
        if (e.bps <= bps) best = e.code;
    return best;
}

int OpenDevice(const std::string& device, std::string& err) {
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = device + ": " + std::strerror(errno);
        return -1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        err = device + ": not a terminal device";
        close(fd);
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;    // the carrier is read by us, not enforced by the driver
    t.c_cflag &= ~(CRTSCTS | HUPCL);
    // VMIN 1 with O_NONBLOCK: an empty port reads as EAGAIN. (VMIN 0 would
    // read as 0 bytes, which is indistinguishable from the end of the line.)
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

class SerialLine : public FdLine {
public:
    SerialLine(int fd, std::string device) : FdLine(fd, fd, true), device_(std::move(device)) {
        int bits = 0;
        modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
        if (modemLines_) SetBits(TIOCM_DTR | TIOCM_RTS, true);
    }

    bool Carrier() override {
        if (!FdLine::Carrier()) return false;
        if (!modemLines_) return true;
        int bits = 0;
        if (ioctl(readFd_, TIOCMGET, &bits) != 0) return true;
        return (bits & TIOCM_CD) != 0;
    }

    bool Cts() override {
        if (!modemLines_ || readFd_ < 0) return true;
        int bits = 0;
        if (ioctl(readFd_, TIOCMGET, &bits) != 0) return true;
        return (bits & TIOCM_CTS) != 0;
    }

    void SetDtr(bool on) override {
        bool was = dtr_;
        dtr_ = on;
        if (modemLines_) {
            SetBits(TIOCM_DTR, on);
            return;
        }
        if (was && !on && readFd_ >= 0) {
            CloseFds();
            MarkLost();
        } else if (!was && on && readFd_ < 0) {
            std::string err;
            int fd = OpenDevice(device_, err);
            if (fd >= 0) {
                readFd_ = writeFd_ = fd;
                lost_ = false;
                if (speed_) SetSpeed(speed_);
            }
        }
    }

    void SetRts(bool on) override {
        if (modemLines_) SetBits(TIOCM_RTS, on);
    }

    void SetSpeed(uint32_t bps) override {
        speed_ = bps;
        if (readFd_ < 0 || bps == 0) return;
        struct termios t;
        if (tcgetattr(readFd_, &t) != 0) return;
        cfsetispeed(&t, SpeedFor(bps));
        cfsetospeed(&t, SpeedFor(bps));
        tcsetattr(readFd_, TCSANOW, &t);
    }

    int ChildFd() override { return -1; }   // a child opens the port itself
    // DCD and CTS are read by ioctl: no descriptor event tells of a change.
    bool QuietUntilWoken() override { return FdLine::QuietUntilWoken() && !modemLines_; }

private:
    void SetBits(int bits, bool on) {
        if (readFd_ >= 0) ioctl(readFd_, on ? TIOCMBIS : TIOCMBIC, &bits);
    }
    std::string device_;     // path, for opening again after a hang-up
    bool modemLines_;        // TIOCMGET works: DTR/RTS/DCD/CTS are real
    uint32_t speed_ = 0;     // last speed set, kept across a reopen
};

}  // namespace

std::unique_ptr<LineBackend> OpenSerialLine(const std::string& device, std::string& err) {
    int fd = OpenDevice(device, err);
    if (fd < 0) return nullptr;
    return std::make_unique<SerialLine>(fd, device);
}

}  // namespace pc
