// The console: start/stop and polling, and the tty backend on a PTY whose
// output a real terminal emulator (libvterm) renders.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/speaker.h"
#include "platform/video.h"

namespace {

// ---------------------------------------------------------------------------
// Start, poll, suspend, stop: a recording backend

struct Calls {
    // The test owns this tally and reads it after the backend has been handed over. draws counts
    // only the changed-cells kind of draw; whole redraws go to fullDraws.
    int draws = 0, fullDraws = 0, reads = 0, bells = 0, suspends = 0, resumes = 0, restores = 0;
    // Each word is a BIOS key: scan code in the high byte, character in the low one, so 0x1E61 is
    // scan 1Eh with 'a'.
    std::vector<uint16_t> keys;   // handed out by ReadKeys, one per call
};

// A backend with no terminal behind it: each call only bumps a counter, so the tests can tell
// exactly which calls the console layer makes and how often. The counters sit outside the object
// because StartConsoleWith takes the unique_ptr away from the test.
class RecordingConsole : public pc::ConsoleBackend {
public:
    explicit RecordingConsole(Calls* calls) : calls_(calls) {}
    // The conditional yields the counter itself, not a copy, so the increment lands on whichever
    // one was chosen.
    void Draw(bool everything) override { ++(everything ? calls_->fullDraws : calls_->draws); }
    void ReadKeys() override {
        ++calls_->reads;
        // With nothing queued a read still counts but pushes no key, which is what a poll of an
        // idle keyboard looks like.
        if (!calls_->keys.empty()) {
            pc::PushKey(calls_->keys.front());
            calls_->keys.erase(calls_->keys.begin());
        }
    }
    // -1 says there is no descriptor to wait on.
    int PollFd() override { return -1; }
    void Bell() override { ++calls_->bells; }
    void Suspend() override { ++calls_->suspends; }
    void Resume() override { ++calls_->resumes; }
    void Restore() override { ++calls_->restores; }

private:
    Calls* calls_;
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { pc::ResetMachine(); }
    void TearDown() override { pc::StopConsole(); }
};

TEST_F(ConsoleTest, PollerReadsKeysAndDrawsAtABoundedRate) {
    Calls calls;
    pc::StartConsoleWith(std::make_unique<RecordingConsole>(&calls), "recording");
    EXPECT_EQ(pc::Console().kind, "recording");
    // Starting paints the whole screen once, before any poll.
    EXPECT_EQ(calls.fullDraws, 1);

    // Queued only after the start, so the first two polls of the burst hand them over and the
    // other 998 find nothing.
    calls.keys = {0x1E61, 0x3062};
    auto burst = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) pc::EnterPlatform();
    // The limit below grows with the measured time: a burst shorter than the interval may draw
    // once, one lasting two and a half intervals three times (1 + 2, as the division drops the
    // rest).
    auto burstMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - burst);
    // Reading is not rate limited, only drawing is: every poll must look for keys, or typing would
    // lag behind the draw interval.
    EXPECT_EQ(calls.reads, 1000);
    // A burst does not become 1000 redraws: one a draw interval at the most,
    // however long a loaded host makes the burst.
    EXPECT_LE(calls.draws, 1 + burstMs.count() / pc::kConsoleDrawIntervalMs);
    EXPECT_EQ(pc::Keyboard().dropped, 0);
    pc::Regs r;
    // Function 00h takes the oldest key, so the first word queued has to come out and not the
    // second.
    r.ax = 0x0000;
    pc::Int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1E61);

    int before = calls.draws;
    // Sleeping 5 ms past the interval makes a draw due, so the single poll that follows must add
    // exactly one.
    std::this_thread::sleep_for(std::chrono::milliseconds(pc::kConsoleDrawIntervalMs + 5));
    pc::EnterPlatform();
    EXPECT_EQ(calls.draws, before + 1);
    pc::ConsoleRefresh();                    // on demand, whatever the rate
    EXPECT_EQ(calls.draws, before + 2);
}

// A program that blocks for a key must already have its latest output on the screen, or the user
// would be asked to answer something not yet visible.
TEST_F(ConsoleTest, WaitingForAKeyDrawsFirst) {
    Calls calls;
    pc::StartConsoleWith(std::make_unique<RecordingConsole>(&calls), "recording");
    int drawsBefore = calls.draws;
    calls.keys = {};
    // Supplies the ESC key once two reads have come back empty, so the third read delivers it,
    // whichever of the two pollers runs first in a round. The wait therefore spans several rounds.
    int id = pc::AddPoller([&calls] {
        if (calls.reads == 2) calls.keys = {0x011B};
    });
    pc::Regs r;
    // Function 10h blocks until a key arrives, so this call returns only after the poller has done
    // its part.
    r.ax = 0x1000;
    pc::Int86(0x16, r);
    // The lambda holds a reference to the local calls, so it must be gone before this test
    // returns.
    pc::RemovePoller(id);
    EXPECT_EQ(r.ax, 0x011B);
    EXPECT_GT(calls.draws, drawsBefore);
}

TEST_F(ConsoleTest, SuspendResumeStopAndBell) {
    Calls calls;
    pc::StartConsoleWith(std::make_unique<RecordingConsole>(&calls), "recording");
    pc::ConsoleBell();
    pc::SpeakerOn(1000);                     // a tone rings the console's bell
    pc::SpeakerOff();
    // One ring from ConsoleBell and one from the tone; switching the speaker on and off does not
    // ring twice.
    EXPECT_EQ(calls.bells, 2);

    pc::SuspendConsole();
    // A repeated suspend must not reach the backend again.
    pc::SuspendConsole();
    EXPECT_EQ(calls.suspends, 1);
    int reads = calls.reads;
    pc::EnterPlatform();
    pc::ConsoleBell();
    EXPECT_EQ(calls.reads, reads);           // the child program has the terminal
    EXPECT_EQ(calls.bells, 2);
    // Suspends do not nest: a single resume undoes both calls above, and polling reads keys again.
    pc::ResumeConsole();
    EXPECT_EQ(calls.resumes, 1);
    pc::EnterPlatform();
    EXPECT_EQ(calls.reads, reads + 1);

    pc::StopConsole();
    EXPECT_EQ(calls.restores, 1);
    // An empty kind means no console is running.
    EXPECT_EQ(pc::Console().kind, "");
    pc::EnterPlatform();
    // With the console stopped, polls and tones must still be harmless to call but reach no
    // backend, so both counters stay where they were.
    pc::SpeakerOn(500);
    pc::SpeakerOff();
    EXPECT_EQ(calls.reads, reads + 1);
    EXPECT_EQ(calls.bells, 2);
    // Stopping twice restores once, which also lets TearDown stop a console that a test has
    // already stopped.
    pc::StopConsole();
    EXPECT_EQ(calls.restores, 1);
}

TEST_F(ConsoleTest, NoneConsoleFromTheSetting) {
    // The variable has to be set before LoadSettings, which takes it in; StartConsole then chooses
    // by the loaded setting.
    setenv("TV_CONSOLE", "none", 1);
    pc::LoadSettings();
    pc::StartConsole(false);
    EXPECT_EQ(pc::Console().kind, "none");
    // No descriptor to wait on, as there is no terminal.
    EXPECT_EQ(pc::Console().waitFd, -1);
    pc::PushKey(0x1C0D);                     // tests feed keys themselves
    pc::Regs r;
    r.ax = 0x0000;
    pc::Int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1C0D);
    pc::StopConsole();
    // Unset and load again so that later tests in this process do not inherit the setting. The
    // checks above are all EXPECTs, so a failed one still gets here.
    unsetenv("TV_CONSOLE");
    pc::LoadSettings();
}

// ---------------------------------------------------------------------------
// The tty backend on a PTY

class TtyConsoleTest : public ::testing::Test {
protected:
    // Builds both ends of a fake terminal: the backend will write to the slave, the test reads the
    // master and feeds an emulator of the same 25 by 80 size. TERM is fixed because the tests
    // compare exact escape sequences, which depend on the terminal type.
    void SetUp() override {
        pc::ResetMachine();
        const char* term = std::getenv("TERM");
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        // hadTerm_ tells an unset TERM from an empty one.
        savedTerm_ = term ? term : "";
        hadTerm_ = term != nullptr;
        setenv("TERM", "xterm-256color", 1);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
        // Non-blocking, so that draining the master can never hang the test.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // libvterm wants a reset before the screen is used; 1 asks for a hard one.
        vterm_screen_reset(screen_, 1);
    }
    void TearDown() override {
        // The backend goes first, while the PTY beneath it is still open. screen_ needs no release
        // of its own: it belongs to vt_.
        console_.reset();
        vterm_free(vt_);
        close(master_);
        close(slave_);
        if (hadTerm_)
            setenv("TERM", savedTerm_.c_str(), 1);
        else
            unsetenv("TERM");
    }

    // A backend on its own descriptor of the PTY (it closes that one).
    void Open() {
        std::string err;
        // slave_ itself stays open in the test. It lets SlaveCanonical look at the modes, and
        // keeps the PTY from hanging up when the backend closes its copy.
        console_ = pc::MakeTtyConsole(dup(slave_), err);
        ASSERT_NE(console_, nullptr) << err;
    }
    // Everything the backend wrote, also rendered into the emulator.
    std::string Output() {
        // Drains the master until it has been quiet for 50 ms, so a call that finds nothing takes
        // that long. Each byte is returned once: the next call sees only what was written since.
        // Tests call it even when they ignore the result, because CellAt knows only what has
        // passed through here.
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) break;
            ssize_t n = read(master_, buf, sizeof buf);
            // Also ends on a read error, such as the one a PTY master gives once no slave is open.
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        vterm_input_write(vt_, out.data(), out.size());
        return out;
    }
    // Shows the emulator's screen as of the last Output(), not bytes still waiting in the PTY. Row
    // and column count from 0.
    VTermScreenCell CellAt(int row, int col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        return cell;
    }
    // The palette number, or -1 for a colour given as RGB. No expected value is -1, so a backend
    // that sent RGB would fail the comparison.
    static int Index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }
    // Writes straight into text memory, two bytes a cell: character, then attribute. The text must
    // fit on the screen, and a zero byte ends it, so character 00h cannot be placed this way.
    void Put(int row, int col, const char* text, uint8_t attr) {
        for (int i = 0; text[i]; ++i) {
            uint8_t* cell = pc::TextCell(row, col + i);
            cell[0] = uint8_t(text[i]);
            cell[1] = attr;
        }
    }
    // Terminal modes belong to the PTY and not to a descriptor, so slave_ shows what the backend
    // set through its own copy. True needs all three flags; one switched off is enough for false.
    bool SlaveCanonical() {
        termios t;
        tcgetattr(slave_, &t);
        return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_iflag & ICRNL);
    }
    // Bytes written to the master arrive at the backend as if typed.
    void Write(const char* bytes) { ASSERT_EQ(write(master_, bytes, std::strlen(bytes)), ssize_t(std::strlen(bytes))); }

    int master_ = -1, slave_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::unique_ptr<pc::ConsoleBackend> console_;
    std::string savedTerm_;
    bool hadTerm_ = false;
};

TEST_F(TtyConsoleTest, DrawsCharactersColoursAndCursor) {
    Put(0, 0, "\xC9\xCD\xBB", 0x1F);        // bright white on blue
    Put(1, 5, "Hi", 0x4E);                  // yellow on red
    Put(2, 0, "\xDB", 0x9C);                // light red on blue, blinking
    Put(3, 79, "\x01", 0x07);               // a control byte shows its glyph
    pc::Regs r;
    r.ax = 0x0200;
    // DH is the row and DL the column: 0Ah and 14h, so 10 and 20, as checked below.
    r.dx = 0x0A14;
    pc::Int86(0x10, r);
    Open();
    // Even a draw of changes only must paint everything here, because this backend has sent
    // nothing yet.
    console_->Draw(false);
    Output();

    // The PC has blue in bit 0 and red in bit 2, the terminal palette the other way round.
    // Attribute 4Eh: foreground 0Eh (8+4+2) becomes 8+1+2 = 11, background 4 becomes 1. 9Ch:
    // foreground 0Ch becomes 9, background 1 becomes 4, and bit 7 is blink.
    const struct { int row, col; uint32_t ch; int fg, bg; bool blink; } cells[] = {
        {0, 0, 0x2554, 15, 4, false}, {0, 1, 0x2550, 15, 4, false}, {0, 2, 0x2557, 15, 4, false},
        {1, 5, 'H', 11, 1, false},    {1, 6, 'i', 11, 1, false},    {2, 0, 0x2588, 9, 4, true},
        {3, 79, 0x263A, 7, 0, false}, {0, 3, ' ', 7, 0, false},     {24, 79, ' ', 7, 0, false},
    };
    for (const auto& c : cells) {
        VTermScreenCell cell = CellAt(c.row, c.col);
        EXPECT_EQ(cell.chars[0], c.ch) << c.row << "," << c.col;
        EXPECT_EQ(Index(cell.fg), c.fg) << c.row << "," << c.col;
        EXPECT_EQ(Index(cell.bg), c.bg) << c.row << "," << c.col;
        EXPECT_EQ(bool(cell.attrs.blink), c.blink) << c.row << "," << c.col;
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    EXPECT_EQ(pos.row, 10);
    EXPECT_EQ(pos.col, 20);

    // Blink off: bit 7 is a bright background instead.
    r.ax = 0x1003;
    r.bx = 0x0000;
    pc::Int86(0x10, r);
    // The cell in memory is still 9Ch; only its meaning changed, and the draw must notice that.
    // Its background is now 9 (8+1), which becomes 8+4 = 12.
    console_->Draw(false);
    Output();
    VTermScreenCell cell = CellAt(2, 0);
    EXPECT_EQ(Index(cell.bg), 12);
    EXPECT_FALSE(cell.attrs.blink);
}

TEST_F(TtyConsoleTest, OnlyChangedCellsAreSent) {
    Put(5, 0, "unchanged text here", 0x07);
    Open();
    console_->Draw(false);
    Output();
    console_->Draw(false);
    EXPECT_EQ(Output(), "");                // nothing changed: nothing sent

    Put(12, 40, "\xC4", 0x0E);
    console_->Draw(false);
    std::string out = Output();
    // The UTF-8 form of U+2500, the character for byte C4h.
    EXPECT_NE(out.find("\xE2\x94\x80"), std::string::npos);
    EXPECT_EQ(out.find("unchanged"), std::string::npos);
    // Room for a cursor move, a colour and one glyph, but not for a redrawn row of 80 cells.
    EXPECT_LT(out.size(), 40u);
    EXPECT_EQ(CellAt(12, 40).chars[0], 0x2500u);
    EXPECT_EQ(Index(CellAt(12, 40).fg), 11);

    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 0x0304;
    pc::Int86(0x10, r);
    console_->Draw(false);
    // Row 3, column 4 counted from 0 is 4;5 in the escape sequence, which counts from 1.
    EXPECT_EQ(Output(), "\x1b[4;5H");       // a cursor move is only a move
    r.ax = 0x0100;
    // Bit 5 of CH set hides the cursor.
    r.cx = 0x2000;
    pc::Int86(0x10, r);
    console_->Draw(false);
    EXPECT_EQ(Output(), "\x1b[?25l");       // hidden cursor
}

TEST_F(TtyConsoleTest, TerminalKeysBecomeBiosWords) {
    Open();
    Output();
    // Six keys in one go: F1, Alt-X, Up, Page Down, q and Enter. A single ReadKeys must split them
    // correctly although four begin with ESC.
    Write("\x1bOP\x1bx\x1b[A\x1b[6~q\r");
    console_->ReadKeys();
    std::vector<uint16_t> got;
    pc::Regs r;
    // Peek with 11h before taking with 10h, because 10h on an empty ring would wait. The flag for
    // an empty ring comes back in r.cf. AX is loaded anew each time, as the call returns its
    // result there.
    for (;;) {
        r.ax = 0x1100;
        pc::Int86(0x16, r);
        if (r.cf) break;
        r.ax = 0x1000;
        pc::Int86(0x16, r);
        got.push_back(r.ax);
    }
    // The arrow and Page Down words keep their E0h low byte, since 10h is the extended read.
    EXPECT_EQ(got, (std::vector<uint16_t>{0x3B00, 0x2D00, 0x48E0, 0x51E0, 0x1071, 0x1C0D}));

    Write("\x1b");                          // a lone ESC waits for the escape delay
    console_->ReadKeys();
    EXPECT_FALSE(pc::KeyWaiting());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // No new byte has come; the delay having passed is enough to turn the held ESC into a key.
    console_->ReadKeys();
    r.ax = 0x0000;
    pc::Int86(0x16, r);
    EXPECT_EQ(r.ax, 0x011B);
}

TEST_F(TtyConsoleTest, TerminalIsPutBackAsFound) {
    ASSERT_TRUE(SlaveCanonical());
    Open();
    EXPECT_FALSE(SlaveCanonical());
    // This sequence switches to the alternate screen; the one ending in l goes back to the normal
    // screen.
    EXPECT_NE(Output().find("\x1b[?1049h"), std::string::npos);

    console_->Suspend();                    // a child program gets a normal terminal
    EXPECT_TRUE(SlaveCanonical());
    std::string out = Output();
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
    // Stops the cursor blinking and shows it, so the child does not start with a hidden one.
    EXPECT_NE(out.find("\x1b[?12l\x1b[?25h"), std::string::npos);
    console_->Resume();
    EXPECT_FALSE(SlaveCanonical());
    EXPECT_NE(Output().find("\x1b[?1049h"), std::string::npos);

    console_->Restore();
    EXPECT_TRUE(SlaveCanonical());
    EXPECT_NE(Output().find("\x1b[?1049l"), std::string::npos);
    // A second restore must write nothing, or it would disturb whatever uses the terminal next.
    console_->Restore();
    EXPECT_EQ(Output(), "");
}

TEST_F(TtyConsoleTest, HungUpTerminalIsLeftAlone) {
    Open();
    Output();
    EXPECT_EQ(console_->PollFd() >= 0, true);
    close(master_);                         // the terminal window went away
    master_ = open("/dev/null", O_RDONLY);  // keep TearDown's close harmless
    // The hangup is discovered while reading keys; from then on the backend offers no descriptor.
    console_->ReadKeys();
    EXPECT_EQ(console_->PollFd(), -1);      // no longer wakes every wait
    // Nothing to check afterwards: the test passes if both calls return with the terminal gone.
    console_->Draw(true);
    console_->Restore();
}

// A fatal or unhandled signal in a process that has the console: the
// terminal comes back in cooked mode on the normal screen.
TEST_F(TtyConsoleTest, SignalsPutTheTerminalBack) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV}) {
        ASSERT_TRUE(SlaveCanonical());
        // Discards leftovers, so that the output examined below is this child's alone.
        Output();
        // The signal has to end a real process, so a forked copy takes it and the parent inspects
        // the terminal they share.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);               // quiet the sanitizer's report
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            std::string err;
            auto console = pc::MakeTtyConsole(dup(slave_), err);
            // The child may leave only through _exit or the signal; returning would run the rest
            // of the tests a second time.
            if (!console) _exit(3);
            console->Draw(true);
            raise(sig);
            _exit(4);                       // not reached
        }
        int status = 0;
        waitpid(child, &status, 0);
        // 3 means the console did not open, 4 that the signal was survived. Any other end is
        // accepted, since a sanitizer may turn a fatal signal into an exit status of its own.
        EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4))
            << "signal " << sig;
        std::string out = Output();
        EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "signal " << sig;
        EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos) << "signal " << sig;
        EXPECT_TRUE(SlaveCanonical()) << "signal " << sig;
        // Drops bytes still queued in either direction before the next signal's round.
        tcflush(slave_, TCIOFLUSH);
    }
}

// Where the program handles SIGTERM itself (a lost caller ends the call
// normally), the console leaves the terminal alone until it is stopped.
TEST_F(TtyConsoleTest, HandledSignalIsPassedOn) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Static so that the handler, a lambda without captures, can reach it.
        static volatile sig_atomic_t seen = 0;
        struct sigaction sa {};
        sa.sa_handler = [](int) { seen = 1; };
        sigemptyset(&sa.sa_mask);
        // Installed before the console is made, so that the backend finds a handler already in
        // place.
        sigaction(SIGTERM, &sa, nullptr);
        std::string err;
        auto console = pc::MakeTtyConsole(dup(slave_), err);
        if (!console) _exit(3);
        struct sigaction now {};
        // A null new action only queries, showing what is installed once the console has started.
        sigaction(SIGTERM, nullptr, &now);
        bool keepsNoRestart = !(now.sa_flags & SA_RESTART);   // blocking calls still wake
        raise(SIGTERM);
        termios t;
        tcgetattr(slave_, &t);
        // Handling the signal must not have put the terminal back; only Restore below may.
        bool stillRaw = !(t.c_lflag & ICANON);
        console->Restore();
        tcgetattr(slave_, &t);
        bool restored = (t.c_lflag & ICANON) != 0;
        // A failed EXPECT in the child would not reach the parent's results, so all four findings
        // are folded into the exit status.
        _exit(seen && stillRaw && restored && keepsNoRestart ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Output();
}

}  // namespace
