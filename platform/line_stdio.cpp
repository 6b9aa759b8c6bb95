// Emulated PC: the caller on standard input and output.
// A terminal is put in raw mode for the call (bytes as they come, no echo,
// no signals from keys) and given back as it was.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/line.h"

namespace pc {
namespace {

class StdioLine : public FdLine {
public:
    StdioLine() : FdLine(0, 1, false) {
        if (isatty(0) && tcgetattr(0, &saved_) == 0) {
            struct termios raw = saved_;
            cfmakeraw(&raw);
            raw.c_oflag &= ~tcflag_t(OPOST);  // bytes go out as the door sends them (it sends CR LF)
            if (tcsetattr(0, TCSANOW, &raw) == 0) restore_ = true;
        }
    }
    ~StdioLine() override {
        // The last output goes out in raw mode too, as the door sent it.
        FlushFor(1000);
        ReleaseHost();
    }
private:
    void ReleaseHost() override {
        if (restore_) tcsetattr(0, TCSANOW, &saved_);
        restore_ = false;
    }
    struct termios saved_ {};
    bool restore_ = false;   // the terminal's mode is to be given back
};

}  // namespace

std::unique_ptr<LineBackend> OpenStdioLine(std::string&) { return std::make_unique<StdioLine>(); }

bool ErrorSharesStandardOutput() {
    struct stat out {}, err {};
    return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace pc
