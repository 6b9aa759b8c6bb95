/*
 * Plays a modem at the master end of a PTY while the door, in the same process, uses the slave
 * end. The modem's thread reads the door's bytes, carries out commands and writes answers. The
 * interposed ioctl serves the modem lines from the same atomic bits that the thread changes, so
 * carrier and DTR are seen by both sides at once. Because those bits are global, one modem at a
 * time can exist.
 */
#include "tests/support/hayes_modem.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <ctime>

namespace {

// The modem lines of the one PTY a modem answers for.
std::atomic<dev_t> modemDevice{0};
std::atomic<int> modemBits{0};
std::atomic<int> modemHangUps{0};

// Hangs up: carrier down. A modem drops the call the moment DTR drops, so
// this runs in the door's own ioctl, however late the modem's thread runs.
void DropCall() {
    // fetch_and returns the bits as they were, so a call is counted once even if two threads drop
    // it, and not at all without carrier.
    if (modemBits.fetch_and(~TIOCM_CD) & TIOCM_CD) ++modemHangUps;
}

bool IsModemPort(int fd) {
    struct stat st;
    // Zero means that no modem is set up. Comparing device numbers recognises the port under
    // whatever descriptor the door opened.
    dev_t device = modemDevice.load();
    return device != 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

int64_t NowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// Interposes the C library's ioctl in a program that links the modem.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if ((request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC) && IsModemPort(fd)) {
        int* bits = static_cast<int*>(arg);
        // The door may change these two only; carrier and CTS belong to the modem.
        constexpr int kOutputs = TIOCM_DTR | TIOCM_RTS;
        // Clearing DTR hangs up only if it was up before, as the old bits from fetch_and show, so
        // clearing it again does nothing.
        if (request == TIOCMGET) *bits = modemBits.load();
        else if (request == TIOCMBIS) modemBits.fetch_or(*bits & kOutputs);
        else if (modemBits.fetch_and(~(*bits & kOutputs)) & *bits & TIOCM_DTR) DropCall();
        return 0;
    }
    using Real = int (*)(int, unsigned long, void*);
    // RTLD_NEXT finds the definition after this one, the C library's; calling ioctl by name here
    // would recurse.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}

namespace tvtest {

HayesModem::HayesModem() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        close(master_);
        // Makes ok() false. No thread has been started, which is why the destructor tests
        // joinable.
        master_ = -1;
        return;
    }
    slave_ = ptsname(master_);
    struct termios t;
    tcgetattr(master_, &t);
    // Raw mode keeps the terminal layer from echoing answers back to the modem and from
    // translating CR and LF.
    cfmakeraw(&t);
    tcsetattr(master_, TCSANOW, &t);
    struct stat st;
    if (stat(slave_.c_str(), &st) == 0) modemDevice = st.st_rdev;
    modemBits = TIOCM_CTS;
    modemHangUps = 0;
    thread_ = std::thread([this] { Run(); });
}

HayesModem::~HayesModem() {
    stop_ = true;
    // The thread uses master_, so it must have ended before the descriptor is closed.
    if (thread_.joinable()) thread_.join();
    modemDevice = 0;
    modemBits = 0;
    if (master_ >= 0) close(master_);
}

void HayesModem::SetConnected(bool on) {
    // Lowering carrier here does not count as a hang-up, unlike DropCall.
    if (on) modemBits.fetch_or(TIOCM_CD);
    else modemBits.fetch_and(~TIOCM_CD);
}

bool HayesModem::carrier() const { return (modemBits.load() & TIOCM_CD) != 0; }
bool HayesModem::dtr() const { return (modemBits.load() & TIOCM_DTR) != 0; }

std::string HayesModem::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool HayesModem::AwaitReceived(const std::string& text, int ms) const {
    for (int waited = 0;; waited += 5) {
        // Tested before the time limit, so even a wait of 0 ms looks once.
        if (received().find(text) != std::string::npos) return true;
        if (waited >= ms) return false;
        usleep(5000);
    }
}

bool HayesModem::AwaitProcessed(uint64_t bytes, int ms) const {
    for (int64_t end = NowMs() + ms; processed_ < bytes;) {
        if (NowMs() >= end) return false;
        usleep(500);
    }
    return true;
}

bool HayesModem::AwaitDoorInput(int ms) const {
    for (int64_t end = NowMs() + ms;;) {
        // The door opens the port itself, so its descriptor is unknown here and the low numbers
        // are searched. FIONREAD passes through the ioctl above to the real one.
        for (int fd = 0; fd < 1024; ++fd) {
            int queued = 0;
            if (IsModemPort(fd) && ioctl(fd, FIONREAD, &queued) == 0 && queued > 0) return true;
        }
        if (NowMs() >= end) return false;
        usleep(500);
    }
}

std::vector<int64_t> HayesModem::arrivalTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivalTimes_;
}

void HayesModem::Answer(const char* text) {
    // A silent modem neither writes nor counts the answer.
    if (silent_) return;
    std::string s = std::string("\r\n") + text + "\r\n";
    ssize_t put = write(master_, s.data(), s.size());
    (void)put;   // a door that is gone reads nothing
    ++answers_;
}

void HayesModem::HangUp() { DropCall(); }

int HayesModem::hangUps() const { return modemHangUps.load(); }

void HayesModem::Command(const std::string& typed) {
    std::string cmd;
    // Spaces and case do not matter: "at dt 555" becomes "ATDT555".
    for (char c : typed)
        if (c != ' ') cmd += char(std::toupper(static_cast<unsigned char>(c)));
    if (cmd.size() < 2 || cmd.compare(0, 2, "AT") != 0) return;   // not for the modem
    if (cmd.compare(0, 3, "ATD") == 0) {
        ++dials_;
        switch (DialOutcome(outcome_.load())) {
            case DialOutcome::Connect:
                // Carrier rises before the answer is written, so a door that reads CONNECT already
                // finds it up.
                SetConnected(true);
                Answer("CONNECT 14400");
                break;
            case DialOutcome::NoCarrier: Answer("NO CARRIER"); break;
            case DialOutcome::Busy: Answer("BUSY"); break;
            case DialOutcome::NoAnswer: break;
        }
        return;
    }
    if (cmd == "ATH" || cmd == "ATH0") HangUp();
    // Any other AT command gets OK too, whether or not it means anything here.
    Answer("OK");
}

void HayesModem::Run() {
    while (!stop_) {
        struct pollfd p = {master_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ soon.
        if (poll(&p, 1, 2) <= 0) continue;
        if (!(p.revents & POLLIN)) {   // the door has no side open: nothing to read yet
            // With the slave closed poll returns at once, so without this pause the loop would
            // spin.
            usleep(2000);
            continue;
        }
        char buf[256];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) continue;   // EIO while the door has the PTY closed
        std::string got(buf, size_t(n));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_ += got;
            arrivalTimes_.push_back(NowMs());
        }
        // Carrier is tested once for each read, so bytes that follow a successful dial in the same
        // read are still taken as commands.
        if (!carrier()) {   // online the bytes are data for the caller
            for (char c : got) {
                if (c == '\r') {
                    Command(line_);
                    line_.clear();
                } else if (c != '\n') {
                    // line_ outlives the read, so a command that arrives in pieces is joined until
                    // its CR.
                    line_ += c;
                }
            }
        }
        // Added last, so AwaitProcessed returns only after the answers to those bytes have been
        // written.
        processed_ += uint64_t(n);
    }
}

}  // namespace tvtest
