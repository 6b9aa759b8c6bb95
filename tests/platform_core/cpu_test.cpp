// The CPU: IRQ delivery, vectors, ports, pollers, default services, exit actions.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/cpu.h"
#include "platform/pic.h"

namespace {

// What the handlers saw.
std::vector<int> delivered;     // IRQ numbers in delivery order
// A maxDepth of 1 after a test proves that no handler ran inside another; a nested one would bring
// it to 2.
int depth = 0, maxDepth = 0;    // nesting of handlers
bool eoi = true;                // handlers send EOI
int raiseInside = -1;           // a handler raises this IRQ (once) and does port I/O

// All the test handlers share this body. The IRQ is recorded on entry, so the list shows the order
// in which handlers started, not finished.
void Handle(int irq) {
    ++depth;
    if (depth > maxDepth) maxDepth = depth;
    delivered.push_back(irq);
    if (raiseInside >= 0) {
        // The request is cleared before the IRQ is raised because the raised IRQ's handler runs
        // this same code; left set, each handler would raise the next without end.
        int r = raiseInside;
        raiseInside = -1;
        pc::RaiseIrq(r);
        pc::InPort(0x21);      // port I/O and STI inside a handler must not nest delivery
        pc::Enable();
    }
    if (eoi) {
        // An IRQ from the slave is in service on both controllers, so the slave gets its EOI and
        // then the master. With eoi false the IRQ stays in service until the test writes the EOI
        // itself.
        if (irq >= 8) pc::OutPort(0xA0, 0x20);
        pc::OutPort(0x20, 0x20);
    }
    --depth;
}
// A vector receives only the registers, not the IRQ number, so each IRQ gets its own instance with
// the number built in.
template <int N> void Irq(pc::Regs&) { Handle(N); }

// Clears one mask bit and keeps the others: for IRQ 4 after a reset, FBh at port 21h becomes EBh;
// for IRQ 10, bit 2 at port A1h is cleared and FFh becomes FBh. A request already waiting can be
// delivered within the write.
void Unmask(int irq) {
    uint16_t port = irq < 8 ? 0x21 : 0xA1;
    pc::OutPort(port, uint8_t(pc::InPort(port) & ~(1u << (irq & 7))));
}

class Cpu : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset puts the platform's own vectors back, so it has to come before the SetVector
        // calls. The variables above are shared by the tests and start afresh here too.
        pc::ResetMachine();
        delivered.clear();
        depth = maxDepth = 0;
        eoi = true;
        raiseInside = -1;
        // Master IRQs use vector 08h plus the IRQ, so IRQ 3 is 0Bh; slave IRQs use 70h plus the
        // IRQ less 8, so IRQ 10 is 72h.
        pc::SetVector(0x0B, Irq<3>);
        pc::SetVector(0x0C, Irq<4>);
        pc::SetVector(0x0D, Irq<5>);
        pc::SetVector(0x72, Irq<10>);
    }
};

TEST_F(Cpu, MaskedIrqWaitsUntilUnmasked) {
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(pc::IrqPending(4));
    Unmask(4);                       // the port write itself enters the platform
    EXPECT_EQ(delivered, std::vector<int>{4});
    EXPECT_FALSE(pc::IrqPending(4));
}

TEST_F(Cpu, DisableBracketsKeepTheHandlerOut) {
    Unmask(4);
    pc::Disable();
    pc::RaiseIrq(4);
    pc::InPort(0x3FD);
    pc::OutPort(0x80, 0);
    pc::Regs r;
    pc::Int86(0x1B, r);
    EXPECT_TRUE(delivered.empty());
    // Enable delivers what is waiting before it returns; the next check runs with no other call in
    // between.
    pc::Enable();
    EXPECT_EQ(delivered, std::vector<int>{4});
    EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST_F(Cpu, NoRedeliveryBeforeEoi) {
    Unmask(4);
    eoi = false;
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    // The second request is accepted while the first is in service, and it waits instead of being
    // lost.
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(pc::IrqInService(4));
    pc::OutPort(0x20, 0x20);         // EOI lets the second one through
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(Cpu, LowerPriorityWaitsForEoiOfHigher) {
    Unmask(3);
    Unmask(4);
    eoi = false;
    pc::RaiseIrq(3);
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    EXPECT_EQ(delivered, std::vector<int>{3});
    // This EOI ends IRQ 3, and IRQ 4 is delivered within the same port write.
    pc::OutPort(0x20, 0x20);
    EXPECT_EQ(delivered, (std::vector<int>{3, 4}));
}

TEST_F(Cpu, PriorityOrder) {
    struct Case { std::vector<int> raised; std::vector<int> order; };
    const Case cases[] = {
        {{4, 3}, {3, 4}},
        {{5, 4, 3}, {3, 4, 5}},
        {{3, 10}, {10, 3}},           // the slave sits in IRQ 2's place
        {{5, 10, 4}, {10, 4, 5}},
    };
    for (const Case& c : cases) {
        // Each case needs an empty list, all IRQs masked and nothing in service.
        SetUp();
        for (int irq : {3, 4, 5, 10}) Unmask(irq);
        // Holding the requests back until Enable makes them all wait together, so priority decides
        // the order and not arrival.
        pc::Disable();
        for (int irq : c.raised) pc::RaiseIrq(irq);
        pc::Enable();
        EXPECT_EQ(delivered, c.order) << "first raised " << c.raised[0];
    }
}

TEST_F(Cpu, SlaveIrqNeedsBothEois) {
    Unmask(10);
    eoi = false;
    pc::RaiseIrq(10);
    pc::EnterPlatform();
    EXPECT_TRUE(pc::IrqInService(10));
    EXPECT_TRUE(pc::IrqInService(2));
    // Only the slave's in-service bit goes; IRQ 2 on the master still blocks the new request from
    // IRQ 10.
    pc::OutPort(0xA0, 0x20);
    pc::RaiseIrq(10);
    pc::EnterPlatform();
    EXPECT_EQ(delivered.size(), 1u);   // master still has the cascade in service
    pc::OutPort(0x20, 0x20);
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(Cpu, NullVectorLeavesIrqPendingAndLowerOnesRun) {
    // An IRQ without a handler is passed over, not dropped: it neither blocks IRQ 4 nor loses its
    // request.
    pc::SetVector(0x0B, nullptr);
    Unmask(3);
    Unmask(4);
    pc::RaiseIrq(3);
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    EXPECT_EQ(delivered, std::vector<int>{4});
    EXPECT_TRUE(pc::IrqPending(3));
    pc::SetVector(0x0B, Irq<3>);
    pc::EnterPlatform();
    EXPECT_EQ(delivered, (std::vector<int>{4, 3}));
}

TEST_F(Cpu, HandlerRunsToCompletionBeforeTheNext) {
    Unmask(3);
    Unmask(4);
    // IRQ 4's handler raises IRQ 3, reads a port, enables interrupts and sends its EOI, yet IRQ 3
    // starts only after it returns, still within the one EnterPlatform call.
    raiseInside = 3;                  // higher priority, raised inside IRQ 4's handler
    pc::RaiseIrq(4);
    pc::EnterPlatform();
    EXPECT_EQ(delivered, (std::vector<int>{4, 3}));
    EXPECT_EQ(maxDepth, 1);
}

TEST_F(Cpu, PollersRunBeforeDelivery) {
    Unmask(4);
    int polls = 0;
    int id = pc::AddPoller([&] {
        if (++polls == 1) pc::RaiseIrq(4);
    });
    pc::EnterPlatform();
    EXPECT_EQ(delivered, std::vector<int>{4});
    pc::RemovePoller(id);
    pc::EnterPlatform();
    // One poll in all: the handler's EOI write did not poll again, and neither did the call after
    // the removal.
    EXPECT_EQ(polls, 1);
}

TEST_F(Cpu, PicRegistersThroughPorts) {
    EXPECT_EQ(pc::InPort(0x21), 0xFB);       // all masked but the cascade
    EXPECT_EQ(pc::InPort(0xA1), 0xFF);
    eoi = false;
    Unmask(4);
    pc::Disable();
    pc::RaiseIrq(4);
    // The selection holds until changed: 0Ah makes reads of port 20h give the requests, 0Bh the
    // IRQs in service. IRQ 4 is bit 4, so both read 10h.
    pc::OutPort(0x20, 0x0A);                 // read IRR
    EXPECT_EQ(pc::InPort(0x20), 0x10);
    pc::Enable();
    pc::OutPort(0x20, 0x0B);                 // read ISR
    EXPECT_EQ(pc::InPort(0x20), 0x10);
    pc::OutPort(0x20, 0x64);                 // specific EOI for IRQ 4
    EXPECT_EQ(pc::InPort(0x20), 0x00);
}

class Probe : public pc::PortDevice {
public:
    std::vector<std::pair<uint16_t, int>> log;   // (port, value written or -1 for a read)
    // A read answers with the low byte of the port, so 302h gives 02h. Written values are 0 to 255
    // and can't be mistaken for the -1 of a read.
    uint8_t In(uint16_t port) override { log.push_back({port, -1}); return uint8_t(port); }
    void Out(uint16_t port, uint8_t v) override { log.push_back({port, v}); }
};

TEST_F(Cpu, PortsDispatchByAddress) {
    Probe probe;
    pc::MapPorts(0x300, 4, &probe);
    EXPECT_EQ(pc::InPort(0x302), 0x02);
    pc::OutPort(0x303, 0x5A);
    EXPECT_EQ(pc::InPort(0x304), 0xFF);      // outside the range: unmapped
    // The probe is a local, so it must be unmapped before the test returns.
    pc::MapPorts(0x300, 4, nullptr);
    EXPECT_EQ(pc::InPort(0x300), 0xFF);
    ASSERT_EQ(probe.log.size(), 2u);
    EXPECT_EQ(probe.log[1], (std::pair<uint16_t, int>{0x303, 0x5A}));
}

// Ranges across a 256-port edge and up to the top address; a reset unmaps them.
TEST_F(Cpu, PortRangesCrossPageEdgesAndAResetUnmapsThem) {
    Probe probe;
    pc::MapPorts(0x1FE, 4, &probe);      // 1FEh-201h
    // Eight ports from FFFEh would run past FFFFh; ports 0000h and 0001h are read below to show
    // that the range doesn't wrap round.
    pc::MapPorts(0xFFFE, 8, &probe);     // stops at FFFFh
    const uint16_t mapped[] = {0x1FE, 0x1FF, 0x200, 0x201, 0xFFFE, 0xFFFF};
    const uint16_t unmapped[] = {0x1FD, 0x202, 0x0000, 0x0001, 0xFFFD};
    for (uint16_t p : mapped) pc::InPort(p);
    for (uint16_t p : unmapped) EXPECT_EQ(pc::InPort(p), 0xFF) << std::hex << p;
    // Six entries for six mapped reads also show that the unmapped reads never reached the probe.
    ASSERT_EQ(probe.log.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(probe.log[i].first, mapped[i]);
    pc::ResetMachine();
    probe.log.clear();
    for (uint16_t p : mapped) EXPECT_EQ(pc::InPort(p), 0xFF) << std::hex << p;
    EXPECT_TRUE(probe.log.empty());
}

void Replacement(pc::Regs& r) {
    r.bx = 0x1234;
    // BiosVector gives the platform's service even while this handler is installed; GetVector
    // would return this handler and call it without end.
    pc::BiosVector(0x2F)(r);                 // chain to the platform's service
}

TEST_F(Cpu, VectorsAndDefaultServices) {
    struct Case { uint8_t n; uint16_t ax, bx; uint16_t wantAx, wantBx; };
    const Case cases[] = {
        {0x1B, 0x1234, 0x5678, 0x1234, 0x5678},   // break: return at once
        {0x23, 0x00FF, 0x0001, 0x00FF, 0x0001},
        {0x24, 0x0000, 0x0000, 0x0003, 0x0000},   // critical error: fail
        {0x2F, 0x1600, 0x0000, 0x1600, 0x0000},   // no Windows
        {0x2F, 0x1680, 0x0000, 0x1600, 0x0000},   // time slice given away
        {0x15, 0x1022, 0x0000, 0x1022, 0x0000},   // no DESQview
        {0x60, 0x4242, 0x4343, 0x4242, 0x4343},   // nothing installed
    };
    for (const Case& c : cases) {
        pc::Regs r;
        r.ax = c.ax;
        r.bx = c.bx;
        pc::Int86(c.n, r);
        EXPECT_EQ(r.ax, c.wantAx) << std::hex << int(c.n) << " " << c.ax;
        EXPECT_EQ(r.bx, c.wantBx) << std::hex << int(c.n) << " " << c.ax;
    }
    pc::SetVector(0x2F, Replacement);
    pc::Regs r;
    r.ax = 0x1680;
    pc::Int86(0x2F, r);
    EXPECT_EQ(r.ax, 0x1600);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(pc::GetVector(0x2F), Replacement);
    pc::ResetMachine();
    EXPECT_EQ(pc::GetVector(0x2F), pc::BiosVector(0x2F));
}

TEST_F(Cpu, ExitActionsRunOnceInReverseOrder) {
    std::string order;
    pc::AtExit([&] { order += 'a'; });
    pc::AtExit([&] { order += 'b'; });
    // The order is c, then n as the newest action left, then b and a. The second RunExitActions
    // finds nothing to run.
    pc::AtExit([&] {
        order += 'c';
        pc::AtExit([&] { order += 'n'; });   // added while running: still runs
    });
    pc::RunExitActions();
    pc::RunExitActions();
    EXPECT_EQ(order, "cnba");
}

TEST_F(Cpu, ExitRunsActionsThenEndsWithTheCode) {
    // The block runs in a child process, so Exit ends only the child; its exit code and stderr
    // text are then matched.
    EXPECT_EXIT(
        {
            pc::AtExit([] { fputs("first ", stderr); });
            pc::AtExit([] { fputs("second ", stderr); });
            pc::Exit(7);
        },
        ::testing::ExitedWithCode(7), "second first");
}

}  // namespace
