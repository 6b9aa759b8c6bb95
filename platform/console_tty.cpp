// Emulated PC: the sysop console on a terminal, the tty backend.
// Draws the text memory with the terminal's capabilities (tty_terminfo:
// cursor addressing, colours, alternate screen), only the cells that
// changed, as UTF-8 (the terminal is taken to be a UTF-8 one); reads keys
// through our own decoder (tty_key_decoder) rather than curses; arms the
// signal-safe restore (tty_restore) while the terminal is in raw mode.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/tty_key_decoder.h"
#include "platform/tty_restore.h"
#include "platform/tty_terminfo.h"
#include "platform/video.h"

namespace pc {
namespace {

constexpr int kEscDelayMs = 25;            // a lone ESC is the Esc key after this long
// A terminal that takes no output is waited for, kFlushStallMs at a time and
// fewer than kFlushStalls times, before the rest of the output is dropped.
constexpr int kFlushStalls = 20, kFlushStallMs = 50;
constexpr uint32_t kUnknownCell = 0xFFFFFFFFu;
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // PC colour -> ANSI colour

class TtyConsole : public ConsoleBackend {
public:
    explicit TtyConsole(int fd) : fd_(fd) {}
    ~TtyConsole() override { Restore(); }
    bool Open(std::string& err);

    void Draw(bool everything) override;
    void ReadKeys() override;
    int PollFd() override { return closed_ || gone_ ? -1 : fd_; }
    void Bell() override;
    void Suspend() override { Leave(); }
    void Resume() override;
    void Restore() override;

private:
    void Enter();            // raw modes, alternate screen, everything to draw
    void Leave();            // modes and screen as found
    void Gone();             // the terminal hung up: stop using it
    void Flush();
    void PrintLastScreen();  // after Leave(): the screen's rows as plain text
    void Cup(int row, int col);
    void Sgr(uint8_t attr);
    void Colour(const std::string& cap, int base, int n);
    void QuerySize();
    // Keys as a keyboard with its own buffer keeps them: decoded keys wait
    // here and go into the BIOS ring as it empties, so a paste or fast
    // typing loses nothing beyond the ring's 15.
    void Hold(uint16_t word);
    void FeedBios();
    static constexpr size_t kHeldKeys = 65536;   // a flood beyond this is dropped
    std::deque<uint16_t> held_;

    int fd_;                        // the terminal (owned)
    bool closed_ = false;           // Restore() has run
    bool active_ = false;           // between Enter() and Leave()
    bool gone_ = false;             // hung up
    termios orig_{};                // modes as found
    TtyCaps caps_;
    TtyKeyDecoder keys_;
    int64_t lastByteMs_ = 0;        // when the last byte came (escape delay)
    std::vector<uint32_t> shadow_;  // cells as drawn (char | attr << 8), kUnknownCell = redraw
    int shadowRows_ = 0;
    bool shadowBlink_ = true;       // blink toggle the shadow was drawn with
    int termRows_ = 25, termCols_ = 80;
    int curRow_ = -1, curCol_ = -1; // where the terminal's cursor is (-1 unknown)
    int attr_ = -1;                 // PC attribute the terminal is set to (-1 unknown)
    int shownRow_ = -1, shownCol_ = -1, shownVisible_ = -1;   // cursor as last placed
    std::string out_;               // output being collected
};

bool TtyConsole::Open(std::string& err) {
    if (!isatty(fd_) || tcgetattr(fd_, &orig_) != 0) {
        err = "not a terminal";
        return false;
    }
    if (!LoadTtyCaps(fd_, caps_, err)) return false;
    for (const auto& [seq, word] : caps_.keys) keys_.AddSequence(seq, word);
    InstallTtySignals();
    Enter();
    return true;
}

void TtyConsole::QuerySize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        termRows_ = ws.ws_row;
        termCols_ = ws.ws_col;
    }
}

void TtyConsole::Enter() {
    if (active_ || closed_ || gone_) return;
    QuerySize();
    termios raw = orig_;
    // Every key reaches the door, Ctrl-C and Ctrl-Z included (on the PC the
    // break keys are the program's to ignore).
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSADRAIN, &raw);

    std::string restore = caps_.sgr0 + caps_.cnorm;
    if (!caps_.rmcup.empty()) {
        restore += caps_.rmcup;
    } else {
        std::string save;
        save.swap(out_);
        Cup(termRows_ - 1, 0);
        restore += out_ + "\r\n";
        out_.swap(save);
    }
    ArmTtyRestore(fd_, orig_, restore);

    out_ += caps_.smcup;
    out_ += caps_.sgr0;
    out_ += caps_.clear;
    Flush();
    active_ = true;
    shadowRows_ = 0;   // everything is drawn next time
}

void TtyConsole::Leave() {
    if (!active_) return;
    DisarmTtyRestore();
    out_ = TtyRestoreBytes();
    Flush();
    tcsetattr(fd_, TCSADRAIN, &orig_);
    active_ = false;
}

void TtyConsole::Gone() {
    DisarmTtyRestore();
    active_ = false;
    gone_ = true;
    RemoveWaitFd(fd_);   // a hung-up descriptor would wake every wait at once
}

void TtyConsole::Resume() {
    Enter();
    Draw(true);
}

void TtyConsole::Restore() {
    if (closed_) return;
    bool shown = active_;
    if (!gone_) Leave();
    if (shown) PrintLastScreen();
    UninstallTtySignals();
    FreeTtyCaps();
    close(fd_);
    closed_ = true;
}

// The local screen as it was at the end, on the normal screen in plain
// text: from its first to its last row that is not blank, each row without
// its trailing blanks and a run of blank rows as one. A goodbye or an error
// the door showed last stays in sight, as a DOS program's screen stays after
// it ends.
void TtyConsole::PrintLastScreen() {
    int rows = ScreenRows(), first = -1, last = -1;
    std::vector<std::string> text(size_t(std::max(rows, 0)));
    char utf8[4];
    for (int r = 0; r < rows; ++r) {
        int end = 0;
        for (int c = 0; c < kScreenColumns; ++c) {
            const uint8_t* cell = TextCell(r, c);
            if (cell && cell[0] != ' ' && cell[0] != 0) end = c + 1;
        }
        for (int c = 0; c < end; ++c) {
            const uint8_t* cell = TextCell(r, c);
            text[size_t(r)].append(utf8, Utf8Encode(Cp437Glyph(cell[0] == 0 ? ' ' : cell[0]), utf8));
        }
        if (end > 0) {
            if (first < 0) first = r;
            last = r;
        }
    }
    if (first < 0) return;
    for (int r = first; r <= last; ++r) {
        if (text[size_t(r)].empty() && text[size_t(r - 1)].empty()) continue;
        out_ += text[size_t(r)] + "\r\n";
    }
    Flush();
}

void TtyConsole::Flush() {
    size_t off = 0;
    int stalls = 0;
    while (off < out_.size()) {
        ssize_t n = write(fd_, out_.data() + off, out_.size() - off);
        if (n > 0) {
            off += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < kFlushStalls) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, kFlushStallMs);
            continue;
        }
        break;   // the terminal is gone or stuck: drop the rest
    }
    out_.clear();
}

void TtyConsole::Cup(int row, int col) {
    if (!caps_.cup.empty()) {
        out_ += TtyParam(caps_.cup, row, col);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
        out_ += buf;
    }
    curRow_ = row;
    curCol_ = col;
}

void TtyConsole::Colour(const std::string& cap, int base, int n) {
    if (!cap.empty()) {
        out_ += TtyParam(cap, n, 0);
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\x1b[%dm", n < 8 ? base + n : base + 60 + n - 8);
        out_ += buf;
    }
}

// The 16 PC colours: foreground bits 0-3, background bits 4-6, bit 7 blink
// (or bright background when the blink toggle is off).
void TtyConsole::Sgr(uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    bool blinking = (attr & 0x80) && Video().blink;
    if ((attr & 0x80) && !Video().blink) bg |= 8;
    out_ += caps_.sgr0;
    if (caps_.colours >= 16) {
        Colour(caps_.setaf, 30, kAnsiColour[fg & 7] + (fg & 8));
        Colour(caps_.setab, 40, kAnsiColour[bg & 7] + (bg & 8));
    } else if (caps_.colours >= 8) {
        if (fg & 8) out_ += caps_.bold;   // bright foreground as bold; no bright backgrounds
        Colour(caps_.setaf, 30, kAnsiColour[fg & 7]);
        Colour(caps_.setab, 40, kAnsiColour[bg & 7]);
    } else {
        if ((bg & 7) && !(fg & 7)) out_ += caps_.rev;
        if (fg & 8) out_ += caps_.bold;
    }
    if (blinking) out_ += caps_.blink;
    attr_ = attr;
}

void TtyConsole::Draw(bool everything) {
    if (!active_) return;
    if (TakeTtyContinued()) {   // stopped and continued from outside: modes may be gone
        active_ = false;
        DisarmTtyRestore();
        Enter();
        everything = true;
    }
    if (TakeTtyResized()) {
        QuerySize();
        everything = true;
    }
    int rows = ScreenRows();
    if (everything || rows != shadowRows_ || Video().blink != shadowBlink_) {
        shadow_.assign(size_t(rows) * kScreenColumns, kUnknownCell);
        shadowRows_ = rows;
        shadowBlink_ = Video().blink;
        out_ += caps_.sgr0;
        out_ += caps_.clear;
        attr_ = -1;
        curRow_ = curCol_ = -1;
        shownRow_ = shownCol_ = shownVisible_ = -1;
    }
    int visRows = std::min(rows, termRows_), visCols = std::min(kScreenColumns, termCols_);
    bool wrote = false;
    char utf8[4];
    for (int r = 0; r < visRows; ++r) {
        for (int c = 0; c < visCols; ++c) {
            const uint8_t* cell = TextCell(r, c);
            uint32_t v = uint32_t(cell[0]) | (uint32_t(cell[1]) << 8);
            uint32_t& drawn = shadow_[size_t(r) * kScreenColumns + size_t(c)];
            if (drawn == v) continue;
            if (caps_.skipLastCell && r == termRows_ - 1 && c == termCols_ - 1) continue;
            if (curRow_ != r || curCol_ != c) Cup(r, c);
            if (attr_ != cell[1]) Sgr(cell[1]);
            out_.append(utf8, Utf8Encode(Cp437Glyph(cell[0]), utf8));
            drawn = v;
            wrote = true;
            if (++curCol_ >= termCols_) curRow_ = curCol_ = -1;   // pending wrap: position unknown
        }
    }
    int row, col;
    GetCursor(row, col);
    row = std::clamp(row, 0, std::max(visRows - 1, 0));
    col = std::clamp(col, 0, std::max(visCols - 1, 0));
    int visible = CursorVisible() ? 1 : 0;
    if (wrote || row != shownRow_ || col != shownCol_ || curRow_ != row || curCol_ != col) {
        Cup(row, col);
        shownRow_ = row;
        shownCol_ = col;
    }
    if (visible != shownVisible_) {
        out_ += visible ? caps_.cnorm : caps_.civis;
        shownVisible_ = visible;
    }
    if (!out_.empty()) Flush();
}

void TtyConsole::ReadKeys() {
    if (!active_) return;
    pollfd p{fd_, POLLIN, 0};
    int64_t now = HostMonotonicMs();
    bool hungUp = false;
    if (poll(&p, 1, 0) > 0) {
        if (p.revents & POLLIN) {
            uint8_t buf[256];
            bool first = true;
            for (;;) {
                ssize_t n = read(fd_, buf, sizeof buf);
                if (n > 0) {
                    keys_.Feed(buf, size_t(n));
                    lastByteMs_ = now;
                    first = false;
                    if (size_t(n) < sizeof buf) break;
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // Readable yet nothing to read is end of file; EIO is a hang-up.
                if ((n == 0 && first) || (n < 0 && errno == EIO)) hungUp = true;
                break;
            }
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp = true;
    }
    while (uint16_t word = keys_.Next(false)) Hold(word);
    if (keys_.Pending() && (hungUp || now - lastByteMs_ >= kEscDelayMs)) {
        while (uint16_t word = keys_.Next(true)) Hold(word);
    }
    FeedBios();
    if (hungUp) Gone();
}

void TtyConsole::Hold(uint16_t word) {
    if (held_.size() < kHeldKeys) held_.push_back(word);
}

void TtyConsole::FeedBios() {
    while (!held_.empty() && !KeyRingFull()) {
        PushKey(held_.front());
        held_.pop_front();
    }
}

void TtyConsole::Bell() {
    if (!active_) return;
    out_ += caps_.bel.empty() ? std::string("\a") : caps_.bel;
    Flush();
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTtyConsole(int fd, std::string& err) {
    if (fd < 0) {
        err = "no terminal";
        return nullptr;
    }
    auto console = std::make_unique<TtyConsole>(fd);
    if (!console->Open(err)) return nullptr;   // its destructor closes fd
    return console;
}

}  // namespace pc
