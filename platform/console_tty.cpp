// Emulated PC: the sysop console on a terminal.
// Drawing uses the terminal's terminfo description directly (through the
// ncurses terminfo layer: cursor addressing, colours, alternate screen),
// with plain ECMA-48 sequences when the terminal has no description. Keys
// are decoded by our own TtyKeyDecoder rather than by curses, so every
// terminal's modifier forms (Shift/Ctrl/Alt-F keys) map the same way.
// Cells are drawn as UTF-8 (the terminal is taken to be a UTF-8 one).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace pc {

// ---------------------------------------------------------------------------
// Key decoding

namespace {

constexpr uint8_t kEsc = 0x1B;

// US keyboard scan codes of the printable ASCII characters 20h-7Eh.
constexpr uint8_t kScan[0x80] = {
    // 00h-1Fh: controls (handled separately)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    //  sp     !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    //  0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    //  @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    //  `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~    DEL
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

enum Mod { kShift = 1, kAlt = 2, kCtrl = 4 };

// Keys without a character. ORDER: kNav below follows Home..Del.
enum Named {
    kF1 = 0, kF12 = 11,
    kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
    kCenter, kBackTab,
};

// Scan codes of the grey cursor and editing keys: plain, Ctrl, Alt.
constexpr uint8_t kNav[10][3] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

uint16_t NamedWord(int key, int mods) {
    if (key >= kF1 && key <= kF12) {
        int i = key - kF1;
        if (i < 10) {
            uint8_t base = (mods & kAlt) ? 0x68 : (mods & kCtrl) ? 0x5E : (mods & kShift) ? 0x54 : 0x3B;
            return uint16_t((base + i) << 8);
        }
        uint8_t base = (mods & kAlt) ? 0x8B : (mods & kCtrl) ? 0x89 : (mods & kShift) ? 0x87 : 0x85;
        return uint16_t((base + i - 10) << 8);
    }
    if (key >= kHome && key <= kDel) {
        const uint8_t* s = kNav[key - kHome];
        if (mods & kAlt) return uint16_t(s[2] << 8);
        return uint16_t((((mods & kCtrl) ? s[1] : s[0]) << 8) | 0xE0);
    }
    if (key == kCenter) return (mods & kCtrl) ? 0x8F00 : 0x4C00;
    if (key == kBackTab) return (mods & kAlt) ? 0xA500 : (mods & kCtrl) ? 0x9400 : 0x0F00;
    return 0;
}

// A character typed alone.
uint16_t PlainWord(uint8_t c) {
    switch (c) {
        case 0x00: return 0x0300;             // Ctrl-@ / Ctrl-Space
        case 0x08: case 0x7F: return 0x0E08;  // Backspace (either convention)
        case 0x09: return 0x0F09;
        case 0x0D: return 0x1C0D;
        case 0x1B: return 0x011B;
        case 0x1C: return 0x2B1C;
        case 0x1D: return 0x1B1D;
        case 0x1E: return 0x071E;
        case 0x1F: return 0x0C1F;
        default: break;
    }
    if (c <= 0x1A) return uint16_t((kScan['a' + c - 1] << 8) | c);   // Ctrl-letter
    if (c < 0x80) return uint16_t((kScan[c] << 8) | c);
    return c;                                 // CP437 character: scan code 0
}

// The character with Alt held (ESC prefix).
uint16_t AltWord(uint8_t c) {
    switch (c) {
        case 0x0D: return 0x1C00;
        case 0x08: case 0x7F: return 0x0E00;
        case 0x09: return 0xA500;
        case 0x1B: return 0x0100;
        case 0x20: return 0x3920;
        default: break;
    }
    if (c >= 0x01 && c <= 0x1A) return uint16_t(kScan['a' + c - 1] << 8);
    if (c > 0x20 && c < 0x7F) {
        uint8_t scan = kScan[c];
        if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);   // digit row
        return uint16_t(scan << 8);
    }
    return PlainWord(c);
}

// The tilde-terminated codes (VT220 / xterm / rxvt).
int TildeKey(int code) {
    switch (code) {
        case 1: case 7: return kHome;
        case 2: return kIns;
        case 3: return kDel;
        case 4: case 8: return kEnd;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11: case 12: case 13: case 14: case 15: return kF1 + code - 11;
        case 17: case 18: case 19: case 20: case 21: return kF1 + 5 + code - 17;
        case 23: return kF1 + 10;
        case 24: return kF1 + 11;
        default: return -1;
    }
}

// xterm modifier parameter (1 + bits: shift 1, alt 2, ctrl 4, meta 8).
int ModsFrom(int param) {
    if (param < 2) return 0;
    int bits = param - 1, mods = 0;
    if (bits & 1) mods |= kShift;
    if (bits & (2 | 8)) mods |= kAlt;
    if (bits & 4) mods |= kCtrl;
    return mods;
}

// Keypad in application mode (ESC O p..y and friends): character + keypad scan.
uint16_t KeypadWord(uint8_t final) {
    static constexpr uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final >= 'p' && final <= 'y') return uint16_t((kDigitScan[final - 'p'] << 8) | ('0' + final - 'p'));
    switch (final) {
        case 'M': return 0x1C0D;
        case 'j': return 0x372A;
        case 'k': return 0x4E2B;
        case 'm': return 0x4A2D;
        case 'n': return 0x532E;
        case 'o': return 0xE02F;
        case 'X': return 0x0D3D;
        default: return 0;
    }
}

enum class Step { kMore, kDone };

// A control sequence at s[at] (ESC, then '[' or 'O'). On kDone, used is its
// length and word its key (0 for sequences that are not keys); extraMods
// are modifiers known from outside (Alt for an ESC in front).
Step ParseSequence(const std::string& s, size_t at, int extraMods, size_t& used, uint16_t& word) {
    const size_t n = s.size();
    const char intro = s[at + 1];
    size_t i = at + 2;
    word = 0;
    if (intro == '[' && i < n && s[i] == '[') {   // Linux console F1-F5: ESC [ [ A..E
        if (i + 1 >= n) return Step::kMore;
        char f = s[i + 1];
        if (f >= 'A' && f <= 'E') word = NamedWord(kF1 + (f - 'A'), extraMods);
        used = i + 2 - at;
        return Step::kDone;
    }
    size_t paramStart = i;
    while (i < n && uint8_t(s[i]) >= 0x30 && uint8_t(s[i]) <= 0x3F) ++i;
    std::string params = s.substr(paramStart, i - paramStart);
    if (i >= n) return Step::kMore;
    char final = s[i];
    if (final != '$') {   // rxvt ends shifted keys with '$'; otherwise skip intermediates
        while (i < n && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x2F) ++i;
        if (i >= n) return Step::kMore;
        final = s[i];
    }
    used = i + 1 - at;
    if ((uint8_t(final) < 0x40 || uint8_t(final) > 0x7E) && final != '$') {   // broken sequence: drop what we have
        used = i - at;
        return Step::kDone;
    }
    if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
        return Step::kDone;   // private reports (mouse, device attributes): not keys

    int p[2] = {-1, -1};
    {
        int k = 0;
        for (char ch : params) {
            if (ch == ';') {
                if (++k >= 2) break;
            } else if (ch >= '0' && ch <= '9') {
                int v = p[k] < 0 ? 0 : p[k];
                p[k] = v > 10000 ? v : v * 10 + (ch - '0');
            }
        }
    }
    int mods = (intro == 'O' ? ModsFrom(p[0]) : ModsFrom(p[1])) | extraMods;
    int key = -1;
    switch (final) {
        case 'A': key = kUp; break;
        case 'B': key = kDown; break;
        case 'C': key = kRight; break;
        case 'D': key = kLeft; break;
        case 'H': key = kHome; break;
        case 'F': key = kEnd; break;
        case 'E': case 'G': key = kCenter; break;
        case 'P': key = kF1; break;
        case 'Q': key = kF1 + 1; break;
        case 'R': key = kF1 + 2; break;
        case 'S': key = kF1 + 3; break;
        case 'Z': key = kBackTab; break;
        case '~': case '^': case '@': case '$':
            if (intro != '[') break;
            key = TildeKey(p[0]);
            if (final == '^') mods |= kCtrl;
            if (final == '@') mods |= kCtrl | kShift;
            if (final == '$') mods |= kShift;
            break;
        case 'a': case 'b': case 'c': case 'd':   // rxvt: CSI = Shift, SS3 = Ctrl arrows
            key = final == 'a' ? kUp : final == 'b' ? kDown : final == 'c' ? kRight : kLeft;
            mods |= intro == '[' ? kShift : kCtrl;
            break;
        case 'u':   // CSI codepoint ; modifiers u
            if (intro == '[' && p[0] > 0 && p[0] < 0x80) {
                uint8_t c = uint8_t(p[0]);
                int m = ModsFrom(p[1]);
                if ((m & kCtrl) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = uint8_t(c & 0x1F);
                word = (m & kAlt) ? AltWord(c) : PlainWord(c);
            }
            return Step::kDone;
        default:
            break;
    }
    if (intro == 'O' && key < 0) {
        word = KeypadWord(uint8_t(final));
        return Step::kDone;
    }
    if (key >= 0) word = NamedWord(key, mods);
    return Step::kDone;
}

// One character (not ESC) at s[at]: ASCII, or a UTF-8 sequence that becomes
// its CP437 byte.
Step ParseChar(const std::string& s, size_t at, bool flush, bool alt, size_t& used, uint16_t& word) {
    uint8_t c = uint8_t(s[at]);
    if (c < 0x80) {
        used = 1;
        word = alt ? AltWord(c) : PlainWord(c);
        return Step::kDone;
    }
    uint32_t cp;
    size_t len = Utf8Decode(reinterpret_cast<const uint8_t*>(s.data()) + at, s.size() - at, cp);
    if (len == 0) {
        if (!flush) return Step::kMore;
        used = s.size() - at;   // a truncated character: drop it
        word = 0;
        return Step::kDone;
    }
    used = len;
    int b = UnicodeToCp437(cp);
    word = b < 0 ? 0 : b < 0x80 ? PlainWord(uint8_t(b)) : uint16_t(b);
    return Step::kDone;
}

}  // namespace

void TtyKeyDecoder::Feed(const uint8_t* data, size_t n) {
    buf_.append(reinterpret_cast<const char*>(data), n);
}

void TtyKeyDecoder::AddSequence(const std::string& seq, uint16_t word) {
    if (seq.size() < 2 || uint8_t(seq[0]) != kEsc || word == 0) return;
    extra_.emplace_back(seq, word);
}

uint16_t TtyKeyDecoder::Next(bool flush) {
    while (!buf_.empty()) {
        size_t used = 0;
        uint16_t word = 0;
        if (uint8_t(buf_[0]) != kEsc) {
            if (ParseChar(buf_, 0, flush, false, used, word) == Step::kMore) return 0;
        } else {
            bool matched = false, prefix = false;
            for (const auto& [seq, w] : extra_) {
                if (buf_.compare(0, seq.size(), seq) == 0) {
                    used = seq.size();
                    word = w;
                    matched = true;
                    break;
                }
                if (seq.size() > buf_.size() && seq.compare(0, buf_.size(), buf_) == 0) prefix = true;
            }
            if (!matched) {
                if (prefix && !flush) return 0;
                if (buf_.size() == 1) {
                    if (!flush) return 0;
                    used = 1;
                    word = 0x011B;
                } else if (buf_[1] == '[' || buf_[1] == 'O') {
                    if (ParseSequence(buf_, 0, 0, used, word) == Step::kMore) {
                        if (!flush) return 0;
                        // Nothing more came: ESC [ alone is Alt-[, longer scraps are dropped.
                        used = buf_.size();
                        word = used == 2 ? AltWord(uint8_t(buf_[1])) : 0;
                    }
                } else if (uint8_t(buf_[1]) == kEsc) {
                    // ESC ESC [ ... is Alt with a cursor or function key.
                    if (buf_.size() == 2 && !flush) return 0;
                    if (buf_.size() > 2 && (buf_[2] == '[' || buf_[2] == 'O')) {
                        if (ParseSequence(buf_, 1, kAlt, used, word) == Step::kMore) {
                            if (!flush) return 0;
                            used = buf_.size();
                            word = 0;
                        } else {
                            used += 1;
                        }
                    } else {
                        used = 1;
                        word = 0x011B;
                    }
                } else {
                    if (ParseChar(buf_, 1, flush, true, used, word) == Step::kMore) return 0;
                    used += 1;
                }
            }
        }
        buf_.erase(0, used);
        if (word) return word;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Terminal capabilities (filled at the end of this file, where the terminfo
// header and its macros are included)

namespace {

struct Caps {
    std::string smcup, rmcup, civis, cnorm, sgr0, bold, blink, rev, clear, bel;
    std::string cup, setaf, setab;   // parameterised; empty: ECMA-48 forms
    int colours = 16;           // 0 = no colour
    bool skipLastCell = false;  // auto margins without the newline glitch: the corner would scroll
    std::vector<std::pair<std::string, uint16_t>> keys;   // key strings of the description
};

bool LoadCaps(int fd, Caps& caps, std::string& err);
std::string Param(const std::string& cap, int a, int b);
void FreeCaps();

constexpr int kEscDelayMs = 25;            // a lone ESC is the Esc key after this long
constexpr uint32_t kUnknownCell = 0xFFFFFFFFu;
constexpr uint8_t kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // PC colour -> ANSI colour

// ---------------------------------------------------------------------------
// Putting the terminal back from a signal handler: only async-signal-safe
// calls on data prepared beforehand.

volatile sig_atomic_t gActive = 0;         // raw mode and alternate screen are on
volatile sig_atomic_t gResized = 0;        // SIGWINCH seen
volatile sig_atomic_t gContinued = 0;      // SIGCONT seen (modes may have been changed)
int gFd = -1;
termios gOrig;
char gRestore[512];
size_t gRestoreLen = 0;
struct sigaction gPrev[NSIG];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT,
                            SIGBUS, SIGFPE, SIGILL, SIGWINCH, SIGCONT};

void RestoreFromSignal() {
    if (!gActive) return;
    gActive = 0;
    size_t off = 0;
    while (off < gRestoreLen) {
        ssize_t n = write(gFd, gRestore + off, gRestoreLen - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    tcsetattr(gFd, TCSANOW, &gOrig);
}

// Fatal signals, and ending ones nobody else handles, put the terminal back
// before the process goes. A handler installed before ours is called as
// well; where it handles SIGINT/SIGTERM/SIGHUP the program carries on (a
// lost caller ends the call normally) and restores on its way out.
void OnSignal(int sig, siginfo_t* info, void* ctx) {
    int savedErrno = errno;
    const struct sigaction& prev = gPrev[sig];
    bool prevIsInfo = (prev.sa_flags & SA_SIGINFO) != 0;
    bool prevIsFunction = prevIsInfo ? prev.sa_sigaction != nullptr
                                     : (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN);
    if (sig == SIGWINCH) {
        gResized = 1;
    } else if (sig == SIGCONT) {
        gContinued = 1;
    } else {
        bool fatal = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
                     sig == SIGABRT || sig == SIGQUIT;
        bool ignored = !prevIsInfo && prev.sa_handler == SIG_IGN;
        if (fatal || (!prevIsFunction && !ignored)) RestoreFromSignal();
        if (!prevIsFunction && !ignored) {
            // Default action: end as if we had not been here.
            struct sigaction dfl;
            std::memset(&dfl, 0, sizeof dfl);
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            sigaction(sig, &dfl, nullptr);
            raise(sig);   // blocked until this handler returns, then fatal
            errno = savedErrno;
            return;
        }
    }
    if (prevIsFunction) {
        if (prevIsInfo)
            prev.sa_sigaction(sig, info, ctx);
        else
            prev.sa_handler(sig);
    }
    errno = savedErrno;
}

void InstallSignals() {
    for (int sig : kSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnSignal)
            continue;   // already ours: keep the handler we chain to
        gPrev[sig] = now;
        // Keep the chained handler's way of running: no restart where it
        // wants blocking calls woken, its alternate stack where it has one.
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnSignal;
        sa.sa_flags = SA_SIGINFO | (now.sa_flags & (SA_RESTART | SA_ONSTACK));
        if (sig == SIGWINCH || sig == SIGCONT) sa.sa_flags |= SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void UninstallSignals() {
    for (int sig : kSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        // Leave a handler that someone installed after ours in place.
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnSignal) sigaction(sig, &gPrev[sig], nullptr);
    }
}

// ---------------------------------------------------------------------------
// The backend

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
    Caps caps_;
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
    if (!LoadCaps(fd_, caps_, err)) return false;
    for (const auto& [seq, word] : caps_.keys) keys_.AddSequence(seq, word);
    InstallSignals();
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
    gRestoreLen = std::min(restore.size(), sizeof gRestore);
    std::memcpy(gRestore, restore.data(), gRestoreLen);
    gOrig = orig_;
    gFd = fd_;
    gActive = 1;
    gContinued = 0;

    out_ += caps_.smcup;
    out_ += caps_.sgr0;
    out_ += caps_.clear;
    Flush();
    active_ = true;
    shadowRows_ = 0;   // everything is drawn next time
}

void TtyConsole::Leave() {
    if (!active_) return;
    gActive = 0;
    out_.clear();
    out_.append(gRestore, gRestoreLen);
    Flush();
    tcsetattr(fd_, TCSADRAIN, &orig_);
    active_ = false;
}

void TtyConsole::Gone() {
    gActive = 0;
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
    UninstallSignals();
    FreeCaps();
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ++stalls < 20) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 50);
            continue;
        }
        break;   // the terminal is gone or stuck: drop the rest
    }
    out_.clear();
}

void TtyConsole::Cup(int row, int col) {
    if (!caps_.cup.empty()) {
        out_ += Param(caps_.cup, row, col);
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
        out_ += Param(cap, n, 0);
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
    if (gContinued) {   // stopped and continued from outside: modes may be gone
        gContinued = 0;
        active_ = false;
        gActive = 0;
        Enter();
        everything = true;
    }
    if (gResized) {
        gResized = 0;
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

// ---------------------------------------------------------------------------
// terminfo (its header defines a macro for every capability name, so it
// comes last)

#include <term.h>

namespace pc {
namespace {

std::string Str(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return s;
}

bool LoadCaps(int fd, Caps& caps, std::string& err) {
    int status = 0;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || setupterm(term, fd, &status) != 0) {
        // No description: the ECMA-48 forms every current terminal knows.
        caps = Caps{};
        caps.smcup = "\x1b[?1049h";
        caps.rmcup = "\x1b[?1049l";
        caps.civis = "\x1b[?25l";
        caps.cnorm = "\x1b[?25h";
        caps.sgr0 = "\x1b[0m";
        caps.bold = "\x1b[1m";
        caps.blink = "\x1b[5m";
        caps.rev = "\x1b[7m";
        caps.clear = "\x1b[H\x1b[2J";
        caps.bel = "\a";
        caps.colours = 16;
        return true;
    }
    caps.cup = Str("cup");
    if (caps.cup.empty()) {
        err = "terminal \"";   // built by appending: GCC 12 warns wrongly on + here
        err += term;
        err += "\" cannot place the cursor";
        FreeCaps();
        return false;
    }
    caps.smcup = Str("smcup");
    caps.rmcup = Str("rmcup");
    caps.civis = Str("civis");
    caps.cnorm = Str("cnorm");
    caps.sgr0 = Str("sgr0");
    caps.bold = Str("bold");
    caps.blink = Str("blink");
    caps.rev = Str("rev");
    caps.clear = Str("clear");
    caps.bel = Str("bel");
    caps.setaf = Str("setaf");
    caps.setab = Str("setab");
    int colours = tigetnum("colors");
    caps.colours = (caps.setaf.empty() || caps.setab.empty() || colours < 8) ? 0 : colours;
    caps.skipLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    static const struct { const char* name; uint16_t word; } kKeys[] = {
        {"kf1", 0x3B00}, {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00}, {"kf5", 0x3F00},
        {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200}, {"kf9", 0x4300}, {"kf10", 0x4400},
        {"kf11", 0x8500}, {"kf12", 0x8600},
        {"khome", 0x47E0}, {"kcuu1", 0x48E0}, {"kpp", 0x49E0}, {"kcub1", 0x4BE0},
        {"kcuf1", 0x4DE0}, {"kend", 0x4FE0}, {"kcud1", 0x50E0}, {"knp", 0x51E0},
        {"kich1", 0x52E0}, {"kdch1", 0x53E0}, {"kcbt", 0x0F00},
    };
    for (const auto& k : kKeys) {
        std::string seq = Str(k.name);
        if (!seq.empty()) caps.keys.emplace_back(seq, k.word);
    }
    return true;
}

std::string Param(const std::string& cap, int a, int b) {
    const char* s = tiparm(cap.c_str(), a, b);
    return s ? s : "";
}

void FreeCaps() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

}  // namespace
}  // namespace pc
