// The door's UART way: its own interrupt handler and rings over the UART
// model, with a loopback line as the caller.
#include "comm_fixture.h"

#include "platform/cpu.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace {

// Runs the door's serial calls from CommOpen to CommClose against an emulated UART on port 1,
// whose far end is a loopback line the tests handle as the caller. A test pushes bytes, drops CTS
// or carrier, or queues output, then calls Settle before it compares counts and the text that
// reached the line. Settings such as speed, flow control and chaining are put in commSettings
// before CommOpen. Failures show up as entries in CommLog and CommFatals or as flags in the door
// record, not as exceptions.
class CommUart : public CommTest {};

// The letters repeat every 23 bytes, so they do not line up with ring or FIFO sizes: byte 4096 is
// 'C' (4096 % 23 = 2), not 'A'. A block that is lost, repeated or swapped at a power of two
// therefore changes the text.
std::string Pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('A' + i % 23);
    return s;
}

TEST_F(CommUart, OpenProgramsThePortAndTakesTheIrq) {
    ASSERT_EQ(CommOpen(), 1);
    EXPECT_TRUE(CommIsOpen());
    EXPECT_STREQ(UartKindText(), "16550A FIFO");
    EXPECT_EQ(CommOutputCapacity(), 2048);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(line->rts);
    EXPECT_EQ(line->speed, 38400u);
    EXPECT_FALSE(pc::IrqMasked(4));
    // IRQ 4 arrives through vector 0Ch because the PC maps IRQ 0 to 7 onto interrupts 08h to 0Fh.
    EXPECT_NE(pc::GetVector(0x0C), nullptr);
    EXPECT_EQ(CarrierPresent(), 1);
    EXPECT_EQ(CtsState(), 1);
}

TEST_F(CommUart, KindFollowsTheChip) {
    struct Case { pc::UartChip chip; const char* kind; };
    const Case cases[] = {{pc::UartChip::i16550A, "16550A FIFO"},
                          {pc::UartChip::i16550, "16550 FIFO"},
                          {pc::UartChip::i16450, "8250A/16450"},
                          {pc::UartChip::i8250, "8250 (old)"}};
    for (const Case& c : cases) {
        // The chip is swapped while the port is closed, so each CommOpen has to identify it
        // afresh.
        pc::SetUartChip(1, c.chip);
        ASSERT_EQ(CommOpen(), 1);
        EXPECT_STREQ(UartKindText(), c.kind);
        // Output works with every transmit handler.
        SendBlock("ping", 4);
        Settle();
        EXPECT_EQ(line->Take(), "ping") << c.kind;
        CommClose(false);
    }
}

TEST_F(CommUart, SpeedTable) {
    struct Case { int32_t speed; uint16_t divisor; };
    // The divisor is 115200 / speed, so 38400 gives 3. The last row is the exception: 14400 would
    // divide to 8, but a speed the door does not list falls back to 96, which is 1200 bps.
    const Case cases[] = {{300, 384}, {1200, 96}, {2400, 48}, {4800, 24}, {9600, 12},
                          {19200, 6}, {38400, 3}, {57600, 2}, {115200, 1}, {14400, 96}};
    for (const Case& c : cases) {
        commSettings.portSpeed = c.speed;
        ASSERT_EQ(CommOpen(), 1);
        EXPECT_EQ(pc::UartForPort(1)->divisor(), c.divisor) << c.speed;
        CommClose(false);
    }
}

TEST_F(CommUart, LargeBlockArrivesWholeAndInOrder) {
    ASSERT_EQ(CommOpen(), 1);
    std::string data = Pattern(10000);
    // 10000 bytes are nearly five times the 2048-byte output ring, so SendBlock can only finish if
    // interrupts empty the ring while it waits for room.
    SendBlock(data.data(), int(data.size()));
    WaitOutputDrain(100);
    EXPECT_EQ(OutputCount(), 0);
    EXPECT_EQ(line->Take(), data);
}

TEST_F(CommUart, BytesFromTheCallerArriveInTheRing) {
    ASSERT_EQ(CommOpen(), 1);
    line->Push("hello\x13world", 11);
    Settle();
    EXPECT_EQ(InputCount(), 11);
    // The control key is found although "hello" stands in front of it, so the whole ring is
    // searched and not just its next byte.
    EXPECT_EQ(PeekControlKey(), 0x13);   // looked at, not taken
    EXPECT_EQ(ReadAll(), "hello\x13world");
    EXPECT_EQ(PeekControlKey(), 0);
    line->Push("zz", 2);
    Settle();
    PurgeInput();
    EXPECT_EQ(InputCount(), 0);
    EXPECT_EQ(ReadByte(), -1);
}

TEST_F(CommUart, RtsFallsAtHighWaterAndRisesAtLowWater) {
    ASSERT_EQ(CommOpen(), 1);
    // Four bytes more than the 4096-byte input ring, so the tail is lost unless RTS stops the
    // sender in time.
    std::string data = Pattern(4100);
    line->Push(data.data(), data.size());
    Settle();
    EXPECT_GE(InputCount(), 4063);
    EXPECT_LT(InputCount(), 4096);   // the modem stopped: nothing lost, nothing dropped
    EXPECT_FALSE(line->rts);
    std::string got;
    while (InputCount() > 3968) got += char(ReadByte());
    // Exactly 3968 bytes are left here and RTS is still low. The one read that follows goes below
    // the mark and raises it; the gap between the two marks keeps RTS from toggling on every byte.
    EXPECT_FALSE(line->rts);
    got += char(ReadByte());          // 3967 left
    EXPECT_TRUE(line->rts);
    // With RTS up again the line delivers what it held back, and repeated rounds collect it until
    // all 4100 bytes are in.
    for (int i = 0; i < 20; ++i) {
        Settle();
        got += ReadAll();
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(OverrunCount(), 0);
}

TEST_F(CommUart, WithoutFlowControlAFullRingCountsOverruns) {
    commSettings.flowControl = false;
    ASSERT_EQ(CommOpen(), 1);
    std::string data = Pattern(4100);
    line->Push(data.data(), data.size());
    Settle();
    EXPECT_EQ(InputCount(), 4096);
    EXPECT_TRUE(line->rts);
    // 4100 bytes into 4096 places leaves 4 overruns. The newest bytes are the ones dropped, so the
    // ring still holds the first 4096 in order.
    EXPECT_EQ(OverrunCount(), 4);
    EXPECT_EQ(ReadAll(), data.substr(0, 4096));
}

TEST_F(CommUart, CtsLowHoldsOutputUntilItRises) {
    ASSERT_EQ(CommOpen(), 1);
    line->cts = false;
    // Lets the driver see CTS fall before anything is queued; otherwise the first bytes could slip
    // out.
    Settle();
    EXPECT_EQ(CtsState(), 0);
    SendBlock("wait", 4);
    Settle();
    EXPECT_EQ(OutputCount(), 4);
    EXPECT_EQ(line->Take(), "");
    line->cts = true;   // the modem status interrupt restarts the transmitter
    Settle();
    EXPECT_EQ(OutputCount(), 0);
    EXPECT_EQ(line->Take(), "wait");
}

TEST_F(CommUart, FullRingWithNoReaderEndsInFlowTimeout) {
    pc::SetVirtualClockForTest(2024, 3, 5, 12, 0, 0);   // the timeout's length in emulated time only
    ASSERT_EQ(CommOpen(), 1);
    line->cts = false;
    Settle();
    // One byte short of the ring's 2048, so the four bytes sent next cannot fit and SendBlock has
    // to wait for room that never comes.
    std::string data = Pattern(2047);
    SendBlock(data.data(), int(data.size()));   // just fits; the ring is not drained
    uint32_t start = pc::Ticks();
    SendBlock("more", 4);
    uint32_t waited = pc::Ticks() - start;
    // At the PC timer's usual 18.2 ticks a second, 1092 ticks are 60 seconds. The upper bound
    // leaves slack but still catches a wait that runs twice.
    EXPECT_GE(waited, 1092u);
    EXPECT_LT(waited, 1300u);
    ASSERT_EQ(CommLog().size(), 1u);
    EXPECT_EQ(CommLog()[0], "FLOW TIMEOUT");
    EXPECT_EQ(OutputCount(), 0);                // purged
    EXPECT_EQ(line->Take(), "");
    // A flow timeout purges the output and logs a line, but the call itself goes on.
    EXPECT_FALSE(door.carrierLost);
}

TEST_F(CommUart, PauseKeepsOutputAndResumeSendsIt) {
    ASSERT_EQ(CommOpen(), 1);
    PauseOutput();
    SendBlock("held", 4);
    Settle();
    EXPECT_EQ(line->Take(), "");
    EXPECT_EQ(OutputCount(), 4);   // still counted: nothing queued meanwhile can overrun it
    // Queued behind "held" during the pause, so the resumed output also shows that the order is
    // kept.
    SendBlock("+", 1);
    ResumeOutput();
    Settle();
    EXPECT_EQ(line->Take(), "held+");
}

TEST_F(CommUart, BreakEmptiesBothRingsAndDeliversCtrlK) {
    ASSERT_EQ(CommOpen(), 1);
    line->Push("typed", 5);
    line->cts = false;   // keep output queued
    Settle();
    SendBlock("queued", 6);
    // Bit 10h of the 8250 line status register reports a break.
    pc::UartForPort(1)->InjectLineStatus(0x10);
    Settle();
    EXPECT_EQ(OutputCount(), 0);
    // Five bytes were typed, yet one is left: the ring is emptied first and the Ctrl-K goes in
    // after that. In the other order the purge would swallow the key.
    EXPECT_EQ(InputCount(), 1);
    EXPECT_EQ(ReadByte(), 0x0B);
}

TEST_F(CommUart, LineErrorsAreCounted) {
    ASSERT_EQ(CommOpen(), 1);
    pc::Uart* u = pc::UartForPort(1);
    // In the line status register 02h is overrun, 04h parity and 08h framing. Each status is
    // settled before the next is injected so that they are counted one at a time.
    u->InjectLineStatus(0x02);
    Settle();
    u->InjectLineStatus(0x04);
    Settle();
    u->InjectLineStatus(0x08);
    Settle();
    u->InjectLineStatus(0x0C);   // parity wins over framing
    Settle();
    EXPECT_EQ(OverrunCount(), 1);
    // One from 04h and one from 0Ch, which carries both the parity and the framing bit but is
    // counted once.
    EXPECT_EQ(ParityCount(), 2);
    EXPECT_EQ(FramingCount(), 1);
}

TEST_F(CommUart, ShortCarrierDropIsNotALoss) {
    ASSERT_EQ(CommOpen(), 1);
    line->carrier = false;
    Settle();
    // CarrierDetect reports the line as it is now, while CarrierPresent below waits out a grace
    // period before it calls the carrier lost.
    EXPECT_EQ(CarrierDetect(), 0);
    // The carrier comes back while CarrierPresent is still waiting.
    int64_t start = pc::EmulatedMillis();
    // CarrierPresent blocks, so the line can only change from a poller that runs during its wait.
    // 700 ms lies well inside the 1500 ms grace. The lambda refers to locals of this test and has
    // to be removed before they go.
    int id = pc::AddPoller([&] {
        if (pc::EmulatedMillis() - start >= 700) line->carrier = true;
    });
    EXPECT_EQ(CarrierPresent(), 1);
    pc::RemovePoller(id);
}

TEST_F(CommUart, CarrierGoneForGoodAfterTheGrace) {
    ASSERT_EQ(CommOpen(), 1);
    line->Push("x", 1);
    Settle();
    line->carrier = false;
    Settle();
    int64_t start = pc::EmulatedMillis();
    EXPECT_EQ(CarrierPresent(), 0);
    EXPECT_GE(pc::EmulatedMillis() - start, 1500);
    EXPECT_EQ(InputCount(), 0);   // both rings purged
}

TEST_F(CommUart, CarrierLossWhileSendingEndsTheCall) {
    ASSERT_EQ(CommOpen(), 1);
    line->carrier = false;
    Settle();
    SendBlock("lost", 4);
    EXPECT_TRUE(door.carrierLost);
    EXPECT_EQ(CarrierLostCalls(), 1);
    SendBlock("more", 4);           // known lost: nothing is sent, no second call
    EXPECT_EQ(CarrierLostCalls(), 1);
    // Cleared by hand, since SendBlock returns early while the flag is set and would not look at
    // the carrier again.
    door.carrierLost = false;
    door.keepOnCarrierLoss = true;  // a callback in progress: no shutdown
    SendBlock("x", 1);
    EXPECT_TRUE(door.carrierLost);
    // The flag is set as before, but the count stays at 1 because keepOnCarrierLoss suppresses the
    // shutdown call.
    EXPECT_EQ(CarrierLostCalls(), 1);
}

TEST_F(CommUart, CloseWithoutHangUpKeepsDtrAndGivesEverythingBack) {
    pc::Vector before = pc::GetVector(0x0C);
    ASSERT_EQ(CommOpen(), 1);
    // No Settle here, so the bytes can only reach the line if CommClose waits for them.
    SendBlock("bye", 3);
    CommClose(false);
    EXPECT_FALSE(CommIsOpen());
    EXPECT_EQ(line->Take(), "bye");   // drained before closing
    EXPECT_TRUE(line->dtr);
    EXPECT_FALSE(line->rts);
    EXPECT_TRUE(pc::IrqMasked(4));
    EXPECT_EQ(pc::GetVector(0x0C), before);
    EXPECT_EQ(pc::InPort(0x3F8 + 1), 0);          // IER 0
    // On a PC, OUT2 connects the UART's interrupt output to the bus, so it has to be off before
    // the IRQ is handed back.
    EXPECT_EQ(pc::InPort(0x3F8 + 4) & 0x08, 0);   // OUT2 off
    ASSERT_EQ(CommOpen(), 1);                     // open again after a child program
    SendBlock("again", 5);
    Settle();
    EXPECT_EQ(line->Take(), "again");
}

// On virtual time: the bound on the carrier-less close is emulated time,
// which a loaded host cannot stretch.
TEST_F(CommUart, CloseWithHangUpDropsDtr) {
    pc::SetVirtualClockForTest(2024, 3, 5, 12, 0, 0);
    commSettings.modemDelay = 1;
    ASSERT_EQ(CommOpen(), 1);
    CommClose(true);
    EXPECT_FALSE(line->dtr);
    // The line has lost its carrier along with DTR, which sets up the second close.
    EXPECT_FALSE(line->carrier);
    // A carrier-less line: DTR drops at once.
    ASSERT_EQ(CommOpen(), 1);
    uint32_t start = pc::Ticks();
    CommClose(true);
    EXPECT_FALSE(line->dtr);
    EXPECT_LT(pc::Ticks() - start, 9u);
}

TEST_F(CommUart, PortAboveCom2NeedsIrqAndBase) {
    commSettings.port = 3;
    EXPECT_EQ(CommOpen(), 0);
    EXPECT_FALSE(CommIsOpen());
    commSettings.base = 0x3E8;
    commSettings.irq = 4;
    // SetLineForPort takes ownership of the line, so a plain pointer is kept to read it
    // afterwards.
    auto l = std::make_unique<pc::LoopbackLine>();
    pc::LoopbackLine* com3 = l.get();
    pc::SetLineForPort(3, std::move(l));
    ASSERT_EQ(CommOpen(), 1);
    SendBlock("three", 5);
    Settle();
    EXPECT_EQ(com3->Take(), "three");
}

TEST_F(CommUart, NoUartAtTheAddressIsFatal) {
    commSettings.port = 5;
    commSettings.base = 0x500;   // nothing answers there
    commSettings.irq = 5;
    EXPECT_EQ(CommOpen(), 0);
    ASSERT_EQ(CommFatals().size(), 1u);
    EXPECT_EQ(CommFatals()[0], "Invalid comm port or UART not functioning");
}

int chainedCalls = 0;
// Plays the owner of the vector before the door. A handler that receives the interrupt must
// acknowledge it itself, so it writes the end-of-interrupt command 20h to the first interrupt
// controller at port 20h.
void PreviousHandler(pc::Regs&) {
    ++chainedCalls;
    pc::OutPort(0x20, 0x20);
}

TEST_F(CommUart, UnclaimedInterruptGoesToThePreviousHandler) {
    for (bool chain : {false, true}) {
        chainedCalls = 0;
        // Installed before CommOpen, because the vector found at opening is the one the door
        // chains to and later restores.
        pc::SetVector(0x0C, PreviousHandler);
        commSettings.chainUnclaimed = chain;
        ASSERT_EQ(CommOpen(), 1);
        // The UART has no cause pending, so the door's handler finds nothing of its own to serve.
        pc::RaiseIrq(4);   // another card on the same IRQ
        Settle();
        EXPECT_EQ(chainedCalls, chain ? 1 : 0);
        EXPECT_FALSE(pc::IrqPending(4));
        SendBlock("ok", 2);   // and the port still works (EOI was sent)
        Settle();
        EXPECT_EQ(line->Take(), "ok");
        CommClose(false);
    }
}

TEST_F(CommUart, AbortOutputThrowsAwayQueuedBytes) {
    ASSERT_EQ(CommOpen(), 1);
    line->cts = false;
    Settle();
    SendBlock("never", 5);
    AbortOutput();
    EXPECT_EQ(OutputCount(), 0);
    // CTS rises again to show that the bytes are really gone and not just held back.
    line->cts = true;
    Settle();
    EXPECT_EQ(line->Take(), "");
}

}  // namespace
