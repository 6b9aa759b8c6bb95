// Emulated PC: a line backend, the far side of a serial port.
// The UART and FOSSIL models talk to one of these; nothing in a model knows
// whether it is a socket, standard I/O, a PTY or a real serial port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace pc {

class LineBackend {
public:
    virtual ~LineBackend() = default;
    // Bytes that have arrived, without blocking; 0 when none. After the far
    // side has gone, returns 0 and Carrier() is false.
    virtual size_t Read(uint8_t* buf, size_t max) = 0;
    // Queue bytes to the far side; returns how many were taken (may be
    // fewer than n when the host side is full; never blocks).
    virtual size_t Write(const uint8_t* data, size_t n) = 0;
    virtual bool Carrier() = 0;         // DCD
    virtual bool Cts() = 0;
    virtual void SetDtr(bool on) = 0;   // dropping DTR on a socket, pipe or terminal hangs up
    virtual void SetRts(bool on) = 0;
    virtual void SetSpeed(uint32_t bps) = 0;
    virtual int PollFd() = 0;           // descriptor to wait on, -1 if none
    // Pushes out bytes Write took but still holds (host lines gather small
    // writes into one system call): the door is about to wait (for input,
    // for a delay), to run a child or to end.
    virtual void Flush() {}
    // The end of a burst: the models call it at the end of every poll. Host
    // lines write what they hold once a full burst (16 KB) is there or the
    // door has added nothing for one character time; until then it waits.
    virtual void EndBurst() { Flush(); }
    // Descriptor a child program may take as its standard input and output
    // (socket and standard I/O lines), -1 if none.
    virtual int ChildFd() { return -1; }
    // Whether an idle wait may sleep long: the line holds nothing still to
    // be written, and every change the door must see (input, hang-up) wakes
    // a wait on PollFd(). A line whose carrier or CTS changes without an
    // event on a descriptor (modem lines read by ioctl, a test's loopback)
    // says no, and idle waits then look at it every tick.
    virtual bool QuietUntilWoken() { return true; }
};

// Builds the backend for a TV_COMn value ("stdio", "fd:N", "tcp:H:P",
// "listen:H:P", "unix:PATH", "serial:DEV", "none"); null with a message in
// err when it cannot be opened. Every line gets the telnet layer when
// TV_TELNET=on (unset: tcp: and listen: only), and the UTF-8 layer when
// TV_CHARSET=utf8.
std::unique_ptr<LineBackend> OpenLine(const std::string& lineSetting, std::string& err);

// The backend behind COMn / PORTn (1..8), opened on first use from the
// settings; tests may install their own (e.g. a loopback). A line that
// cannot be opened ends the program with the setting and the reason on
// standard error and exit code 99 (a hang-up signal while a listen: line
// waits for its caller leaves the port without carrier instead).
LineBackend* LineForPort(int n);
void SetLineForPort(int n, std::unique_ptr<LineBackend> line);
// The opened line of each port (index 1..8), kept by the functions above;
// the models ask for it at every poll.
extern LineBackend* openedLines[9];
// Null until opened (never opens).
inline LineBackend* OpenedLineForPort(int n) { return n >= 1 && n <= 8 ? openedLines[n] : nullptr; }

// What the TV_COMn setting of port n (1..8) names, known without opening
// the line: this process's standard input and output, an inherited
// descriptor, a socket (tcp:, listen:, unix:), a serial device, or none
// (also for n outside 1..8).
enum class LineKind : uint8_t { StandardIo, Descriptor, Socket, Serial, None };
LineKind LineKindForPort(int n);
// Standard error is the same open file as standard output, as when a
// caller's socket or terminal is this process's standard I/O.
bool ErrorSharesStandardOutput();
// Flush on every opened line that holds output (cheap when none does).
void FlushLinesNow();
// While on (the interpreter is running statements), the end of a burst
// leaves output held, so what one statement sends goes out together: it is
// written by FlushLinesNow (after the statement), by every wait, once 16 KB
// are held, or after one character time of silence. Off (the default): the
// end of a burst writes at once.
void GatherLineOutput(bool on);
bool GatheringLineOutput();
// Set by a line that holds output after the end of a burst.
void NoteLineOutputHeld();
// A wait ended because a descriptor became ready: the lines look at their
// descriptors again at once instead of trusting their last look.
void NoteLineWaitWoke();
uint32_t LineWaitWakes();
// System calls the descriptor lines have made on their descriptors since
// the process started (benchmarks): reads that returned data or the end,
// reads that found nothing, writes, and looks (polls) at the read side; and
// the bytes the writes took.
struct LineIoCounts {
    uint64_t reads = 0, emptyReads = 0, writes = 0, looks = 0;
    uint64_t bytesWritten = 0;
};
const LineIoCounts& LineIoCountsSoFar();
void ResetLines();                       // closes every port's line; gathering off

// ---- The backends (one file each) ----

// A line over host descriptors (line_fd.cpp): stdio, fd:, sockets and the
// serial port build on it. End of input, EIO and EPIPE are loss of carrier;
// dropping DTR shuts a socket down and lets a pipe or terminal go.
class FdLine : public LineBackend {
public:
    // ownFds: close them when done. The descriptors are switched to
    // non-blocking mode and given back in their old mode.
    FdLine(int readFd, int writeFd, bool ownFds);
    ~FdLine() override;
    size_t Read(uint8_t* buf, size_t max) override;
    size_t Write(const uint8_t* data, size_t n) override;
    bool Carrier() override;
    bool Cts() override { return true; }
    void SetDtr(bool on) override;
    void SetRts(bool) override {}
    void SetSpeed(uint32_t) override {}
    int PollFd() override { return lost_ ? -1 : readFd_; }
    void Flush() override { WriteHeld(); }
    void EndBurst() override;
    int ChildFd() override;             // held output is written out first
    bool QuietUntilWoken() override { return out_.empty(); }   // a hang-up wakes the wait
    bool Lost() const { return lost_; }
protected:
    void MarkLost() { lost_ = true; }
    void CloseFds();
    // Dropping DTR on a pipe or terminal: the descriptors are let go.
    void HangUpDescriptors();
    // Gives host state (a terminal's mode) back before the line is let go.
    virtual void ReleaseHost() {}
    // Writes held output, waiting up to ms for the host to take it (0: no wait).
    void FlushFor(int ms);
    int readFd_;            // descriptor read from (-1 once closed)
    int writeFd_;           // descriptor written to (may equal readFd_)
    bool ownFds_;           // close the descriptors at the end
    bool readSocket_;       // readFd_ is a socket (recv/shutdown)
    bool writeSocket_;      // writeFd_ is a socket (send with MSG_NOSIGNAL)
    bool readTty_;          // readFd_ is a terminal (0 bytes read need not be EOF)
    bool lost_ = false;     // far side gone (EOF, EIO, EPIPE, reset, hang-up)
    // What is known of the read descriptor. A look (a poll) or a read that
    // finds it empty and not ended is trusted for one character time: the
    // descriptor is read only when input can be waiting, and asked again at
    // most once a character time while the door goes on, so a byte from the
    // caller (XOFF, Ctrl-K) or a hang-up is seen within one character time.
    bool inputReady_ = false;   // the last look found input, or a read got some (more may follow)
    bool quiet_ = false;        // found empty and not ended at quietAt_
    int64_t quietAt_ = 0;       // when (CLOCK_MONOTONIC ns)
    uint32_t wakesAtQuiet_ = 0; // LineWaitWakes() then
    static constexpr int64_t kQuietNs = 87000;   // one character at 115200 bit/s
    static int64_t NowNs();
    bool QuietNow(int64_t now) const;    // found empty within the last character time
    void NoteQuiet(int64_t now);
    void Look(int64_t now);             // polls the read descriptor
    // Writes held output, as much as the host takes now.
    void WriteHeld();
    std::string out_;       // output taken by Write, not yet written to the host (at most kHeld)
    static constexpr size_t kHeld = 32768;    // most output held at once
    static constexpr size_t kFlushAt = 16384; // a full burst: held output written at once from this size
    size_t heldAtCheck_ = 0;    // out_.size() at the last end of a burst
    int64_t checkAt_ = 0;       // when (CLOCK_MONOTONIC ns)
    bool dtr_ = true;       // DTR as last set; the line starts up
    int savedReadFlags_;    // fcntl flags to give back
    int savedWriteFlags_;
};

// Standard input and output (line_stdio.cpp); a terminal is put in raw mode
// for the call and given back afterwards.
std::unique_ptr<LineBackend> OpenStdioLine(std::string& err);
// fd:N (line_fd.cpp): an inherited socket or terminal descriptor.
std::unique_ptr<LineBackend> OpenFdLine(int fd, std::string& err);
// Sockets (line_socket.cpp): tcp:HOST:PORT connects, listen:HOST:PORT
// accepts one caller, unix:PATH connects to a Unix socket.
std::unique_ptr<LineBackend> OpenTcpLine(const std::string& hostPort, std::string& err);
std::unique_ptr<LineBackend> OpenListenLine(const std::string& hostPort, std::string& err);
std::unique_ptr<LineBackend> OpenUnixLine(const std::string& path, std::string& err);
// serial:DEVICE (line_serial.cpp): termios; DTR/RTS/DCD/CTS are the real
// modem lines. A device without modem lines (a PTY) hangs up when DTR
// drops and is opened again when DTR rises.
std::unique_ptr<LineBackend> OpenSerialLine(const std::string& device, std::string& err);
// none (line_none.cpp): nothing attached: no carrier, output vanishes.
std::unique_ptr<LineBackend> OpenNoneLine();

// In-memory line for tests (line_loopback.cpp): the test is the far side.
class LoopbackLine : public LineBackend {
public:
    size_t Read(uint8_t* buf, size_t max) override;
    size_t Write(const uint8_t* data, size_t n) override;
    bool Carrier() override { return carrier; }
    bool Cts() override { return cts; }
    void SetDtr(bool on) override;
    void SetRts(bool on) override { rts = on; }
    void SetSpeed(uint32_t bps) override { speed = bps; }
    int PollFd() override { return -1; }
    bool QuietUntilWoken() override { return false; }   // the test changes it at any time

    void Push(const void* data, size_t n);   // bytes from the far side
    std::string Take();                      // everything written so far
    std::deque<uint8_t> incoming;   // pushed, not yet read by the model
    std::string written;            // written by the model, not yet taken
    size_t writeRoom = SIZE_MAX;    // bytes Write may still take (tests fill the host side)
    bool carrier = true;            // DCD as the far side shows it
    bool cts = true;                // CTS as the far side shows it
    bool dtr = false;               // DTR as last set by the model
    bool rts = false;               // RTS as last set by the model
    bool hangUpOnDtr = false;       // dropping DTR takes the carrier away (socket-like)
    uint32_t speed = 0;             // last SetSpeed
};

// Telnet on a socket line (telnet.cpp): offers WILL ECHO, WILL SGA and
// WILL/DO BINARY at once, answers and strips negotiation, doubles FFh.
std::unique_ptr<LineBackend> WrapTelnet(std::unique_ptr<LineBackend> inner);
// CP437 <-> UTF-8 on the line (line_charset.cpp).
std::unique_ptr<LineBackend> WrapCharset(std::unique_ptr<LineBackend> inner);

// SIGHUP and SIGTERM from the host are loss of carrier on every line
// (carrier_signals.cpp); SIGPIPE is ignored so a dead peer is EPIPE.
void InstallCarrierSignals();
bool CarrierSignalled();
void ClearCarrierSignalForTest();

}  // namespace pc
