// Emulated PC: the CPU.
#include "platform/cpu.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exec.h"
#include "platform/idle.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/pic.h"

namespace pc {
namespace {

CpuState& St() {
    static CpuState* cpu = new CpuState;   // never destroyed: exit actions may run during static teardown
    return *cpu;
}

// Deliveries per entry at most, so a device that re-raises its IRQ at every
// EOI cannot hold the main line for ever.
constexpr int kMaxDeliveries = 256;

void ReturnAtOnce(Regs&) {}

void CriticalError(Regs& r) { r.setAl(3); }   // fail the call

// INT 15h: no multitasker here; the BIOS wait (86h) sleeps.
void SystemServices(Regs& r) {
    switch (r.ah()) {
    case 0x10:                                  // multitasker calls: none
        if (r.ax == 0x1022) r.bx = 0;
        if (r.ax == 0x1000) IdleWait(0);
        return;
    case 0x86: {                                // wait CX:DX microseconds
        int64_t us = (int64_t(r.cx) << 16) | r.dx;
        int64_t ms = (us + 999) / 1000;
        int64_t end = EmulatedMillis() + ms;
        for (int64_t now = EmulatedMillis(); now < end; now = EmulatedMillis()) {
            IdleWait(int(end - now));
        }
        r.cf = false;
        r.setAh(0);
        return;
    }
    default:
        r.cf = true;
        r.setAh(0x86);                          // function not supported
        return;
    }
}

// INT 2Fh: no Windows, no other multiplex handlers; 1680h gives the slice away.
void Multiplex(Regs& r) {
    if (r.ax == 0x1600) { r.setAl(0); return; }
    if (r.ax == 0x1680) { IdleSlice(); r.setAl(0); return; }
}

uint8_t Bcd(int v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// INT 1Ah: tick count and the real-time clock.
void TimeServices(Regs& r) {
    switch (r.ah()) {
    case 0x00: {
        uint32_t t = Ticks();
        r.cx = uint16_t(t >> 16);
        r.dx = uint16_t(t);
        r.setAl(PeekB(kBdaMidnight));
        PokeB(kBdaMidnight, 0);
        return;
    }
    case 0x02: {
        DosTime t = GetTime();
        r.setCh(Bcd(t.hour)); r.setCl(Bcd(t.minute)); r.setDh(Bcd(t.second)); r.setDl(0);
        r.cf = false;
        return;
    }
    case 0x04: {
        DosDate d = GetDate();
        r.setCh(Bcd(d.year / 100)); r.setCl(Bcd(d.year % 100));
        r.setDh(Bcd(d.month)); r.setDl(Bcd(d.day));
        r.cf = false;
        return;
    }
    default:
        return;
    }
}

void InstallCpuDefaults() {
    InstallService(0x1B, ReturnAtOnce);
    InstallService(0x23, ReturnAtOnce);
    InstallService(0x24, CriticalError);
    InstallService(0x15, SystemServices);
    InstallService(0x2F, Multiplex);
    InstallService(0x1A, TimeServices);
}

}  // namespace

void Int86(uint8_t n, Regs& r) {
    EnterPlatform();
    Vector v = St().vectors[n];
    if (v) v(r);
}

Vector GetVector(uint8_t n) { return St().vectors[n]; }
void SetVector(uint8_t n, Vector v) { St().vectors[n] = v; }

void InstallService(uint8_t n, Vector v) {
    St().vectors[n] = v;
    St().services[n] = v;
}

Vector BiosVector(uint8_t n) { return St().services[n]; }

void Disable() { St().interruptFlag = false; }

void Enable() {
    St().interruptFlag = true;
    EnterPlatform();
}

bool InterruptsEnabled() { return St().interruptFlag; }

void MapPorts(uint16_t first, uint16_t count, PortDevice* dev) {
    CpuState& c = St();
    for (uint32_t p = first; p < uint32_t(first) + count && p < 65536; ++p) {
        std::unique_ptr<PortDevice*[]>& page = c.portPages[p >> 8];
        if (!page) page = std::make_unique<PortDevice*[]>(256);   // all null
        page[p & 0xFF] = dev;
    }
}

namespace {
PortDevice* DeviceAt(uint16_t port) {
    const std::unique_ptr<PortDevice*[]>& page = St().portPages[port >> 8];
    return page ? page[port & 0xFF] : nullptr;
}
}  // namespace

uint8_t InPort(uint16_t port) {
    EnterPlatform();
    PortDevice* d = DeviceAt(port);
    return d ? d->In(port) : 0xFF;
}

void OutPort(uint16_t port, uint8_t value) {
    PortDevice* d = DeviceAt(port);
    if (d) d->Out(port, value);
    EnterPlatform();   // an IRQ the write raised arrives after the instruction
}

void OutPortString(uint16_t port, const uint8_t* data, size_t n) {
    PortDevice* d = DeviceAt(port);
    if (d && n > 0) d->OutString(port, data, n);
    EnterPlatform();
}

namespace {
// While the pollers are walked they run in place: one added meanwhile waits
// in addedInWalk (it runs from the next entry on), one removed is only
// marked (id 0) and goes once the walk is over, so the poller running is
// never moved or destroyed.
bool walkingPollers = false;
bool removedInWalk = false;
std::vector<std::pair<int, std::function<void()>>> addedInWalk;

// Ends the walk (also when a poller leaves it by an exception, as a test's
// exit does): the removed go, the added join.
struct PollerWalk {
    PollerWalk() { walkingPollers = true; }
    ~PollerWalk() {
        walkingPollers = false;
        auto& v = St().pollers;
        if (removedInWalk) {
            removedInWalk = false;
            std::erase_if(v, [](const auto& p) { return p.first == 0; });
        }
        if (!addedInWalk.empty()) {
            for (auto& p : addedInWalk) v.push_back(std::move(p));
            addedInWalk.clear();
        }
    }
    PollerWalk(const PollerWalk&) = delete;
    PollerWalk& operator=(const PollerWalk&) = delete;
};
}  // namespace

int AddPoller(std::function<void()> poll, bool onDescriptorsOnly) {
    int id = St().nextPollerId++;
    if (walkingPollers) addedInWalk.emplace_back(id, std::move(poll));
    else St().pollers.emplace_back(id, std::move(poll));
    if (!onDescriptorsOnly) St().timedPollers.push_back(id);
    return id;
}

void RemovePoller(int id) {
    if (id <= 0) return;
    auto& timed = St().timedPollers;
    for (auto it = timed.begin(); it != timed.end(); ++it) {
        if (*it == id) { timed.erase(it); break; }
    }
    for (auto it = addedInWalk.begin(); it != addedInWalk.end(); ++it) {
        if (it->first == id) { addedInWalk.erase(it); return; }
    }
    auto& v = St().pollers;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->first != id) continue;
        if (walkingPollers) {
            it->first = 0;
            removedInWalk = true;
        } else {
            v.erase(it);
        }
        return;
    }
}

bool TimedPollers() { return !St().timedPollers.empty(); }

namespace {
int64_t entryNs = 0;         // HostNowNs while the platform is entered
bool entryNsTaken = false;   // read in this entry
int timeHolds = 0;           // HostTimeHold objects alive
int entryTimeHolds = 0;      // EntryTimeHold objects alive
uint32_t entries = 0;        // entries that ran the pollers
bool inPlatform = false;     // CpuState::inHandler, for HostNowNs
bool clockFrozen = false;    // FreezeHostClockForTest
int64_t frozenNs = 0;        // what HostNowNs gives while frozen

int64_t ReadHostClock() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}
}  // namespace

uint32_t PlatformEntries() { return entries; }

HostTimeHold::HostTimeHold() {
    if (timeHolds++ == 0) entryNsTaken = false;
}
HostTimeHold::~HostTimeHold() { --timeHolds; }

EntryTimeHold::EntryTimeHold() {
    if (entryTimeHolds++ == 0) entryNsTaken = false;
}
EntryTimeHold::~EntryTimeHold() { --entryTimeHolds; }

void HostClockMoved() { entryNsTaken = false; }

void FreezeHostClockForTest(bool on) {
    if (on && !clockFrozen) frozenNs = ReadHostClock();
    clockFrozen = on;
}

int64_t HostNowNs() {
    if (clockFrozen) return frozenNs;
    if (!inPlatform && timeHolds == 0 && entryTimeHolds == 0) return ReadHostClock();
    if (!entryNsTaken) {
        entryNs = ReadHostClock();
        entryNsTaken = true;
    }
    return entryNs;
}

void EnterPlatform() {
    CpuState& c = St();
    if (c.inHandler) return;
    c.inHandler = inPlatform = true;   // pollers and handlers run without re-entry
    if (entryTimeHolds == 0) entryNsTaken = false;
    ++entries;
    // The pollers there now, in order; a poller may remove itself or others
    // and add more (see walkingPollers).
    {
        PollerWalk walk;
        for (auto& p : c.pollers)
            if (p.first != 0) p.second();
    }
    uint16_t skip = 0;
    for (int n = 0; n < kMaxDeliveries && c.interruptFlag; ++n) {
        int irq = NextDeliverableIrq(skip);
        if (irq < 0) break;
        Vector v = c.vectors[IrqVector(irq)];
        if (!v) {                  // nobody's handler: the IRQ stays pending
            skip = uint16_t(skip | (1u << irq));
            continue;
        }
        BeginService(irq);
        c.interruptFlag = false;   // as the INT does; the handler may STI
        Regs r;
        v(r);
        c.interruptFlag = true;    // IRET restores the flag
    }
    c.inHandler = inPlatform = false;
}

void AtExit(std::function<void()> action) { St().exitActions.push_back(std::move(action)); }

void RunExitActions() {
    auto& v = St().exitActions;
    while (!v.empty()) {           // an action may add more or call Exit itself
        std::function<void()> a = std::move(v.back());
        v.pop_back();
        if (a) a();
    }
}

static std::string& LastWords() {
    static std::string* words = new std::string;   // never destroyed, as the CPU state
    return *words;
}

void SayAtExit(const std::string& text) { LastWords() += text; }

namespace {
// The harness's setting, not machine state: it outlives ResetMachine, which a
// harness calls before every input.
ExitHook exitHook = nullptr;
}  // namespace

void SetExitHookForTest(ExitHook hook) { exitHook = hook; }

void Exit(int code) {
    RunExitActions();
    std::fflush(nullptr);
    if (exitHook) {
        LastWords().clear();   // a harness that goes on running has no last words to say
        exitHook(code);
    }
    if (!LastWords().empty()) {
        std::fputs(LastWords().c_str(), stderr);
        LastWords().clear();
    }
    std::fflush(nullptr);
    std::exit(code);
}

void ResetMachine() {
    CpuState& c = St();
    for (int i = 0; i < 256; ++i) { c.vectors[i] = nullptr; c.services[i] = nullptr; }
    for (auto& page : c.portPages) page.reset();
    c.interruptFlag = true;
    c.inHandler = inPlatform = false;
    c.exitActions.clear();
    LastWords().clear();
    InstallCpuDefaults();
    ResetMemory();
    ResetPic();
    ResetClock();
    ResetVideo();
    ResetKeyboard();
    ResetExec();
    ResetDos();
    ResetPrinters();
    ResetSpeaker();
    ResetSerialPorts();
    ResetCarrierSignals();
    // A console a run started goes too (its poller, wait descriptor and bell;
    // the terminal as found): the exit action that would stop it is gone.
    StopConsole();
}

}  // namespace pc
