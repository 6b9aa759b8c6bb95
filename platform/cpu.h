// Emulated PC: the CPU.
// Registers for software interrupts, the interrupt vector table, the
// interrupt flag, port I/O dispatch to the device models, synchronous
// delivery of hardware interrupts, and program exit with exit actions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pc {

// Registers of a software interrupt. Memory that a call reads or writes
// (DS:DX, ES:BX, ES:DI ...) is passed as a host pointer in `ptr` (and `ptr2`
// where a call takes two); far pointers that a call returns into PC memory
// are linear addresses of pc::Memory() in seg:off form (es:bx etc.).
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    bool cf = false;            // carry: set on failure by DOS calls
    void* ptr = nullptr;        // what DS:DX (or the call's buffer register) points to
    void* ptr2 = nullptr;       // a second buffer (ES:DI) where a call takes one

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void setBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void setCh(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void setCl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void setDh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    void setDl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
};

// An interrupt vector: a handler called with the interrupt's registers.
// Hardware interrupts are delivered with a zeroed Regs. A null vector means
// "nothing installed" (a software interrupt then returns unchanged
// registers; a hardware IRQ stays pending).
using Vector = void (*)(Regs&);

class PortDevice;

// The CPU's state (one per process).
struct CpuState {
    Vector vectors[256] = {};        // interrupt vector table
    Vector services[256] = {};       // the platform's own service per vector (BiosVector)
    // Port address -> device model (null: reads FFh), in pages of 256 ports
    // made when a device maps the first port of one, so a start-up touches
    // a few hundred bytes instead of half a megabyte of pointers.
    std::unique_ptr<PortDevice*[]> portPages[256];
    bool interruptFlag = true;       // IF
    bool inHandler = false;          // pollers or an IRQ handler are running: no re-entry
    std::vector<std::pair<int, std::function<void()>>> pollers;   // (id, poll), in order added
    int nextPollerId = 1;
    std::vector<int> timedPollers;   // ids of pollers that may act on time alone (see AddPoller)
    std::vector<std::function<void()>> exitActions;   // in order of registration
};

// Software interrupt: calls the handler in vector n (BIOS and DOS services
// are installed by Reset()). Enters the platform, so pending IRQs are
// delivered first.
void Int86(uint8_t n, Regs& r);

Vector GetVector(uint8_t n);
void SetVector(uint8_t n, Vector v);
// Install the platform's own service for vector n (a module's Reset does
// this for its interrupts); it becomes both the vector and BiosVector(n).
void InstallService(uint8_t n, Vector v);
// The platform's own service for vector n (INT 10h, 14h, 16h, 17h, 21h ...);
// lets a replaced vector chain to the original service.
Vector BiosVector(uint8_t n);

// Interrupt flag. Enable() delivers what is pending.
void Disable();
void Enable();
bool InterruptsEnabled();

// Port I/O dispatched to device models by address.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
    // A string output (REP OUTSB): n bytes to the one port, in order, as n
    // writes would; a device may take them at once.
    virtual void OutString(uint16_t port, const uint8_t* data, size_t n) {
        for (size_t i = 0; i < n; ++i) Out(port, data[i]);
    }
};
void MapPorts(uint16_t first, uint16_t count, PortDevice* dev);   // dev null unmaps
uint8_t InPort(uint16_t port);          // unmapped ports read FFh
void OutPort(uint16_t port, uint8_t value);
void OutPortString(uint16_t port, const uint8_t* data, size_t n);   // REP OUTSB

// Something polled (without blocking) before every delivery, so that bytes
// that have arrived on a line become receive interrupts. Returns an id.
// onDescriptorsOnly: the poller acts only on what a wait descriptor (or a
// deadline the program gives the idle wait) wakes for, so idle waits may
// sleep long while it is there. Any other poller (a test feeding keys at an
// emulated time) keeps idle waits to one tick.
int AddPoller(std::function<void()> poll, bool onDescriptorsOnly = false);
void RemovePoller(int id);
bool TimedPollers();   // a poller without onDescriptorsOnly is there

// Enter the platform: run the pollers, then deliver pending unmasked IRQs
// (highest priority first) while the interrupt flag is set. Called by every
// BIOS/DOS call, port access, Enable(), tick read and the idle wait. A handler
// runs to completion; port I/O inside it does not re-enter delivery.
void EnterPlatform();
// Entries that ran the pollers so far (a poller's work can be known fresh).
uint32_t PlatformEntries();

// The host's monotonic clock in ns. While the platform is entered (the
// pollers and the handlers run) or a device service holds it, it reads the
// clock once per entry and stands still, so the device models' checks of
// one entry cost one clock read; otherwise it reads the clock each time.
int64_t HostNowNs();
// Tests: the host clock as HostNowNs gives it stands still from now on
// (on), so what a line does after a character time of silence never
// happens; off: it runs again.
void FreezeHostClockForTest(bool on);
// Held for the length of a device service that never waits without
// entering the platform (each entry reads the clock again).
struct HostTimeHold {
    HostTimeHold();
    ~HostTimeHold();
    HostTimeHold(const HostTimeHold&) = delete;
    HostTimeHold& operator=(const HostTimeHold&) = delete;
};
// Held around a short run of entries that does nothing long between them
// (queueing a piece of output that fits): the entries share one clock
// reading. A sleep in between (an idle wait, a spin step) reads it afresh.
struct EntryTimeHold {
    EntryTimeHold();
    ~EntryTimeHold();
    EntryTimeHold(const EntryTimeHold&) = delete;
    EntryTimeHold& operator=(const EntryTimeHold&) = delete;
};
// The host clock may have moved on a lot (the program slept): the next
// HostNowNs reads it again.
void HostClockMoved();

// Program exit: exit actions run once, in reverse order of registration,
// then the texts given to SayAtExit go to standard error, then the process
// ends with the code.
void AtExit(std::function<void()> action);
[[noreturn]] void Exit(int code);
// The program's last word for standard error, written at Exit after the exit
// actions: the console has given the terminal back by then, so the text is
// neither drawn over nor wiped with the local screen.
void SayAtExit(const std::string& text);
// In-process harnesses (the fuzz targets) that run the program's own exits
// many times: after the exit actions, Exit calls the hook, which must not
// return (it throws to the harness). Null: Exit ends the process.
using ExitHook = void (*)(int code);
void SetExitHookForTest(ExitHook hook);
void RunExitActions();                  // runs (and forgets) the actions

// Bring the whole emulated PC back to power-on state (tests start clean):
// vectors, PIC, clock, BIOS data, video, keyboard, files, devices. Clears the
// vector table, the port map, the exit actions and the last words, sets the
// interrupt flag, installs the CPU's own defaults (INT 15h, 1Ah, 1Bh, 23h,
// 24h, 2Fh), then calls the resets of machine.h in order; each maps its ports
// and installs its services. A started console is stopped. Other pollers and
// wait descriptors belong to their owners. What is the host process's rather
// than the machine's stays: the settings read from the environment, the
// signal handlers and the C library's exit registrations, the harness's exit
// hook.
void ResetMachine();

}  // namespace pc
