// Emulated PC: the FOSSIL driver's INT 14h functions.
#include "platform/fossil.h"

#include <cstddef>
#include <cstring>

#include "platform/fossil_functions.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/memory.h"

namespace pc {
using namespace fossil;
namespace {

constexpr uint8_t kCtrlC = 0x03, kCtrlK = 0x0B;   // what 10h's check watches for

// One port's buffers and settings.
struct FossilPort {
    uint16_t inHead, inCount;         // ring of `in`
    uint16_t outHead, outCount;       // ring of `out`
    bool initialised;                 // 04h called (05h clears)
    bool ctsRts;                      // 0Fh: CTS/RTS flow control
    bool checkCtlCK;                  // 10h bit 0: watch for Ctrl-C / Ctrl-K
    bool transmitterOff;              // 10h bit 1
    bool ctlCKSeen;                   // a Ctrl-C or Ctrl-K arrived since the last 10h
    bool overrun;                     // input was lost (status bit 1)
    uint8_t lineCode;                 // last AL of 00h (speed bits 7-5)
    int waitFd;                       // descriptor registered with the idle wait
    bool polled;                      // the platform's poll pumped it ...
    uint32_t polledAt;                // ... in this entry (PlatformEntries)
    // Last: only the bytes inside the rings are ever read, so a reset
    // clears the fields above and leaves these pages untouched.
    uint8_t in[kFossilBufferSize];    // received, not yet read
    uint8_t out[kFossilBufferSize];   // queued for the line
};

FossilPort ports[kFossilPorts];
uint8_t initialisedPorts = 0;   // bit dx: ports[dx].initialised (the platform's poll visits these)
const char kDriverName[] = "tolvane FOSSIL";

LineBackend* LineOf(int dx) { return LineForPort(dx + 1); }

uint16_t InFree(const FossilPort& p) { return uint16_t(kFossilBufferSize - p.inCount); }
uint16_t OutFree(const FossilPort& p) { return uint16_t(kFossilBufferSize - p.outCount); }

void PutIn(FossilPort& p, uint8_t b) {
    if (p.inCount >= kFossilBufferSize) {
        p.overrun = true;
        return;
    }
    p.in[(p.inHead + p.inCount) % kFossilBufferSize] = b;
    ++p.inCount;
}

int TakeIn(FossilPort& p) {
    if (p.inCount == 0) return -1;
    uint8_t b = p.in[p.inHead];
    p.inHead = uint16_t((p.inHead + 1) % kFossilBufferSize);
    --p.inCount;
    return b;
}

bool PutOut(FossilPort& p, uint8_t b) {
    if (p.outCount >= kFossilBufferSize) return false;
    p.out[(p.outHead + p.outCount) % kFossilBufferSize] = b;
    ++p.outCount;
    return true;
}

// Output to the line, input from it while the buffer has room.
void Pump(int dx) {
    FossilPort& p = ports[dx];
    LineBackend* line = LineOf(dx);
    if (!line) return;
    while (p.outCount > 0 && !p.transmitterOff && !(p.ctsRts && !line->Cts())) {
        // The ring's first contiguous part.
        size_t run = p.outCount;
        if (p.outHead + run > kFossilBufferSize) run = kFossilBufferSize - p.outHead;
        size_t put = line->Write(p.out + p.outHead, run);
        if (put == 0) break;
        p.outHead = uint16_t((p.outHead + put) % kFossilBufferSize);
        p.outCount = uint16_t(p.outCount - put);
    }
    uint8_t buf[512];
    while (InFree(p) > 0) {
        size_t want = InFree(p) < sizeof buf ? InFree(p) : sizeof buf;
        size_t got = line->Read(buf, want);
        if (got == 0) break;
        for (size_t i = 0; i < got; ++i) {
            if (p.checkCtlCK && (buf[i] == kCtrlC || buf[i] == kCtrlK)) p.ctlCKSeen = true;
            PutIn(p, buf[i]);
        }
    }
    // Wake the idle wait for input only while there is room for it.
    int fd = (p.initialised && InFree(p) > 0) ? line->PollFd() : -1;
    if (fd != p.waitFd) {
        if (p.waitFd >= 0) RemoveWaitFd(p.waitFd);
        if (fd >= 0) AddWaitFd(fd);
        p.waitFd = fd;
    }
}

uint16_t Status(int dx) {
    FossilPort& p = ports[dx];
    LineBackend* line = LineOf(dx);
    uint16_t status = kStatusAlways;
    if (p.inCount > 0) status |= kStatusInput;
    if (p.overrun) status |= kStatusOverrun;
    if (OutFree(p) > 0) status |= kStatusOutputRoom;
    if (p.outCount == 0) status |= kStatusOutputEmpty;
    if (line && line->Carrier()) status |= kStatusDcd;
    return status;
}

uint32_t SpeedOfCode(uint8_t al) {
    static const uint32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    return kSpeeds[al >> kSpeedShift];
}

bool CarrierOf(int dx) {
    LineBackend* line = LineOf(dx);
    return line && line->Carrier();
}

void InfoBlock(int dx, Regs& r) {
    FossilPort& p = ports[dx];
    uint8_t block[kInfoBytes];
    auto word = [&block](int at, uint16_t v) {
        block[at] = uint8_t(v);
        block[at + 1] = uint8_t(v >> 8);
    };
    word(kInfoSize, sizeof block);
    block[kInfoRevision] = kRevision;
    block[kInfoDriverRevision] = kFossilRevision;
    word(kInfoNameOffset, uint16_t(kFossilNameAddress & 0x0F));
    word(kInfoNameSegment, uint16_t(kFossilNameAddress >> 4));
    word(kInfoInputSize, kFossilBufferSize);
    word(kInfoInputFree, InFree(p));
    word(kInfoOutputSize, kFossilBufferSize);
    word(kInfoOutputFree, OutFree(p));
    block[kInfoScreenWidth] = 80;
    block[kInfoScreenHeight] = 25;
    block[kInfoLineCode] = p.lineCode;
    size_t n = r.cx < sizeof block ? r.cx : sizeof block;
    if (r.ptr) std::memcpy(r.ptr, block, n);
    else n = 0;
    r.ax = uint16_t(n);
}

}  // namespace

void PollFossil() {
    for (int dx = 0; initialisedPorts >> dx; ++dx)
        if (((initialisedPorts >> dx) & 1) && OpenedLineForPort(dx + 1)) {
            Pump(dx);
            ports[dx].polled = true;
            ports[dx].polledAt = PlatformEntries();
            OpenedLineForPort(dx + 1)->EndBurst();
        }
}

void FossilService(Regs& r) {
    int dx = r.dx;
    if (dx >= kFossilPorts) return;   // no such port: registers come back unchanged
    HostTimeHold held;   // its waits enter the platform at every round
    FossilPort& p = ports[dx];
    LineBackend* line = LineOf(dx);
    // The call entered the platform, which has just pumped the port.
    if (!(p.polled && p.polledAt == PlatformEntries())) Pump(dx);
    switch (r.ah()) {
    case kSetLine:
        p.lineCode = r.al();
        if (line) line->SetSpeed(SpeedOfCode(r.al()));
        r.ax = Status(dx);
        break;
    case kSendWait:   // gives up when the carrier has gone
        while (OutFree(p) == 0 && CarrierOf(dx)) {
            IdleWait();
            Pump(dx);
        }
        PutOut(p, r.al());
        Pump(dx);
        r.ax = Status(dx);
        break;
    case kReceiveWait: {  // a time-out when the carrier has gone
        while (p.inCount == 0 && CarrierOf(dx)) {
            IdleWait();
            Pump(dx);
        }
        int b = TakeIn(p);
        r.ax = b < 0 ? kReceiveTimeout : uint16_t(b);
        break;
    }
    case kStatus:
        r.ax = Status(dx);
        break;
    case kInitialise:
        initialisedPorts = uint8_t(initialisedPorts | 1u << dx);
        p.initialised = true;
        if (line) line->SetDtr(true);
        r.ax = kInitialised;
        r.bx = uint16_t((kRevision << 8) | kHighestFunction);
        Pump(dx);
        break;
    case kDeinitialise:
        initialisedPorts = uint8_t(initialisedPorts & ~(1u << dx));
        p.initialised = false;
        Pump(dx);   // gives up the wait registration
        break;
    case kSetDtr:
        if (line) line->SetDtr(r.al() != 0);
        break;
    case kWaitOutput:
        while (p.outCount > 0 && CarrierOf(dx) && !p.transmitterOff) {
            IdleWait();
            Pump(dx);
        }
        break;
    case kPurgeOutput:
        p.outHead = p.outCount = 0;
        break;
    case kPurgeInput:
        p.inHead = p.inCount = 0;
        p.overrun = false;
        break;
    case kSendNoWait:
        r.ax = PutOut(p, r.al()) ? 1 : 0;
        Pump(dx);
        break;
    case kPeek:
        r.ax = p.inCount ? p.in[p.inHead] : kPeekNone;
        break;
    case kFlowControl:
        p.ctsRts = (r.al() & kFlowCtsRts) != 0;
        break;
    case kCtlCKTransmit:
        p.checkCtlCK = (r.al() & kCheckCtlCK) != 0;
        p.transmitterOff = (r.al() & kTransmitterOff) != 0;
        r.ax = p.ctlCKSeen ? 1 : 0;
        p.ctlCKSeen = false;
        Pump(dx);
        break;
    case kReadBlock: {
        uint8_t* buf = static_cast<uint8_t*>(r.ptr ? r.ptr : r.ptr2);
        uint16_t n = 0;
        while (buf && n < r.cx && p.inCount > 0) buf[n++] = uint8_t(TakeIn(p));
        r.ax = n;
        break;
    }
    case kWriteBlock: {  // as much as the buffer has room for
        const uint8_t* buf = static_cast<const uint8_t*>(r.ptr ? r.ptr : r.ptr2);
        uint16_t n = buf ? (r.cx < OutFree(p) ? r.cx : OutFree(p)) : 0;
        for (uint16_t done = 0; done < n;) {
            uint16_t at = uint16_t((p.outHead + p.outCount) % kFossilBufferSize);
            uint16_t run = uint16_t(kFossilBufferSize - at);   // to the ring's end
            if (run > n - done) run = uint16_t(n - done);
            std::memcpy(p.out + at, buf + done, run);
            p.outCount = uint16_t(p.outCount + run);
            done = uint16_t(done + run);
        }
        r.ax = n;
        Pump(dx);
        break;
    }
    case kDriverInfo:
        InfoBlock(dx, r);
        break;
    default:
        break;
    }
}

void ResetFossil() {
    for (FossilPort& p : ports) {
        if (p.waitFd >= 0 && p.initialised) RemoveWaitFd(p.waitFd);
        std::memset(&p, 0, offsetof(FossilPort, in));
        p.waitFd = -1;
    }
    initialisedPorts = 0;
    for (size_t i = 0; i < sizeof kDriverName; ++i)
        PokeB(kFossilNameAddress + uint32_t(i), uint8_t(kDriverName[i]));
    InstallService(kInterrupt, FossilService);
}

}  // namespace pc
