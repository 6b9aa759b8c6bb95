// The 16550A register model, driven through port I/O as a driver would.
#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/uart.h"

namespace {

constexpr uint16_t kBase = 0x3F8;
enum { kData, kIer, kIir, kLcr, kMcr, kLsr, kMsr, kScr };

uint8_t Rd(int reg) { return pc::InPort(uint16_t(kBase + reg)); }
void Wr(int reg, uint8_t v) { pc::OutPort(uint16_t(kBase + reg), v); }

class UartModel : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        auto l = std::make_unique<pc::LoopbackLine>();
        line = l.get();
        pc::SetLineForPort(1, std::move(l));
        // No handler on the vector: delivered IRQs stay pending, so tests see them.
    }
    void TearDown() override { pc::ResetMachine(); }
    pc::LoopbackLine* line = nullptr;
};

TEST_F(UartModel, PowerOnState) {
    EXPECT_EQ(Rd(kScr), 0xFF);
    EXPECT_EQ(Rd(kLsr), 0x60);
    EXPECT_EQ(Rd(kIir), 0x01);   // FIFO off, nothing pending
    Wr(kLcr, 0x80);
    EXPECT_EQ(Rd(kData), 12);    // 9600 bit/s
    EXPECT_EQ(Rd(kIer), 0);
}

TEST_F(UartModel, FifoAndScratchProbeByChip) {
    struct Case { pc::UartChip chip; uint8_t iirTop; bool scratch; };
    const Case cases[] = {
        {pc::UartChip::i16550A, 0xC0, true},
        {pc::UartChip::i16550, 0x80, true},
        {pc::UartChip::i16450, 0x00, true},
        {pc::UartChip::i8250, 0x00, false},
    };
    for (const Case& c : cases) {
        pc::SetUartChip(1, c.chip);
        Wr(kIir, 0x07);   // FCR: FIFO on, both cleared
        EXPECT_EQ(Rd(kIir) & 0xC0, c.iirTop) << int(c.chip);
        Wr(kScr, 0x41);
        EXPECT_EQ(Rd(kScr) == 0x41, c.scratch) << int(c.chip);
    }
}

TEST_F(UartModel, LoopbackModeFollowsMcrAndKeepsTheLineOut) {
    // MCR low bits -> MSR high nibble: DTR->DSR, RTS->CTS, OUT1->RI, OUT2->DCD.
    struct Case { uint8_t mcr; uint8_t msrHigh; };
    const Case cases[] = {{0x10, 0x00}, {0x11, 0x20}, {0x12, 0x10}, {0x14, 0x40},
                          {0x18, 0x80}, {0x1F, 0xF0}};
    for (const Case& c : cases) {
        Wr(kMcr, c.mcr);
        EXPECT_EQ(Rd(kMsr) & 0xF0, c.msrHigh) << std::hex << int(c.mcr);
    }
    Wr(kData, 'Z');
    EXPECT_EQ(Rd(kLsr) & 0x01, 0x01);
    EXPECT_EQ(Rd(kData), 'Z');
    EXPECT_EQ(line->written, "");
    EXPECT_FALSE(line->dtr);   // the real lines stay as they were
    EXPECT_FALSE(line->rts);
}

TEST_F(UartModel, RingTrailingEdgeOnlyInLoopback) {
    Wr(kMcr, 0x14);           // OUT1 on: RI rises
    Rd(kMsr);                 // clear deltas
    Wr(kMcr, 0x10);           // RI falls
    EXPECT_EQ(Rd(kMsr) & 0x0F, 0x04);
    Wr(kMcr, 0x14);           // rising edge sets no delta
    EXPECT_EQ(Rd(kMsr) & 0x0F, 0x00);
}

TEST_F(UartModel, MsrDeltasFromTheLine) {
    Wr(kMcr, 0x0B);   // DTR, RTS, OUT2
    Rd(kMsr);
    EXPECT_EQ(Rd(kMsr), 0xB0);   // DCD, DSR, CTS, no deltas
    line->carrier = false;
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kMsr), 0x38);   // DCD low, delta DCD
    EXPECT_EQ(Rd(kMsr), 0x30);   // read clears the delta
    line->cts = false;
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kMsr), 0x21);
}

TEST_F(UartModel, IirPrioritiesAndWhatClearsEachCause) {
    Wr(kMcr, 0x0B);
    Rd(kMsr);
    line->Push("A", 1);
    line->carrier = false;            // modem status delta
    pc::EnterPlatform();
    pc::Uart* u = pc::UartForPort(1);
    u->InjectLineStatus(0x04);        // parity error
    Wr(kIer, 0x0F);                   // everything on; THR is empty, so THR empty too
    EXPECT_EQ(Rd(kIir), 0x06);
    EXPECT_EQ(Rd(kLsr) & 0x04, 0x04); // reading LSR clears it
    EXPECT_EQ(Rd(kIir), 0x04);
    EXPECT_EQ(Rd(kData), 'A');
    EXPECT_EQ(Rd(kIir), 0x02);        // this read clears THR empty
    EXPECT_EQ(Rd(kIir), 0x00);
    Rd(kMsr);
    EXPECT_EQ(Rd(kIir), 0x01);
}

TEST_F(UartModel, FifoReceiveTriggerAndTimeout) {
    Wr(kIir, 0x87);                   // FIFO on, trigger 8
    Wr(kMcr, 0x0B);
    Wr(kIer, 0x01);
    line->Push("abc", 3);
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kIir), 0xCC);        // below the trigger: character time-out
    line->Push("defghijklmnop", 13);
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kIir), 0xC4);        // 16 bytes, at least the trigger
    std::string got;
    while (Rd(kLsr) & 0x01) got += char(Rd(kData));
    EXPECT_EQ(got, "abcdefghijklmnop");
    EXPECT_EQ(Rd(kIir), 0xC1);
}

TEST_F(UartModel, ThrKickRaisesTheIrqOnlyWithOut2) {
    pc::OutPort(0x21, 0x00);           // unmask everything
    Wr(kIer, 0x02);
    EXPECT_EQ(Rd(kIir), 0x02);         // the kick: THR empty at once
    EXPECT_FALSE(pc::IrqPending(4));   // OUT2 off: the IRQ line is gated
    Wr(kIer, 0x00);
    Wr(kMcr, 0x08);                    // OUT2 on
    Wr(kIer, 0x02);
    EXPECT_TRUE(pc::IrqPending(4));
    Rd(kIir);                          // cause taken: the request is withdrawn before delivery
    EXPECT_FALSE(pc::IrqPending(4));
}

TEST_F(UartModel, TransmitGoesToTheLineAndWaitsWhenItIsFull) {
    Wr(kIir, 0x07);
    Wr(kMcr, 0x0B);
    Wr(kData, 'h');
    Wr(kData, 'i');
    EXPECT_EQ(line->Take(), "hi");
    EXPECT_EQ(Rd(kLsr) & 0x60, 0x60);
    line->writeRoom = 0;               // the host side is full
    Wr(kData, '!');
    EXPECT_EQ(Rd(kLsr) & 0x60, 0x00);  // the byte waits in the FIFO
    line->writeRoom = SIZE_MAX;
    pc::EnterPlatform();
    EXPECT_EQ(line->Take(), "!");
    EXPECT_EQ(Rd(kLsr) & 0x60, 0x60);
}

TEST_F(UartModel, NothingIsPulledWhileRtsIsDown) {
    Wr(kMcr, 0x09);                    // DTR and OUT2, RTS down
    line->Push("xy", 2);
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kLsr) & 0x01, 0);
    EXPECT_EQ(line->incoming.size(), 2u);
    Wr(kMcr, 0x0B);
    pc::EnterPlatform();
    EXPECT_EQ(Rd(kData), 'x');         // no FIFO: one byte at a time
    EXPECT_EQ(Rd(kData), 'y');
}

TEST_F(UartModel, DivisorBecomesTheLineSpeedAndModemLinesFollowMcr) {
    struct Case { uint16_t divisor; uint32_t bps; };
    const Case cases[] = {{1, 115200}, {3, 38400}, {12, 9600}, {384, 300}};
    for (const Case& c : cases) {
        Wr(kLcr, 0x80);
        Wr(kData, uint8_t(c.divisor));
        Wr(kIer, uint8_t(c.divisor >> 8));
        Wr(kLcr, 0x03);
        EXPECT_EQ(line->speed, c.bps);
    }
    Wr(kMcr, 0x03);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(line->rts);
    Wr(kMcr, 0x02);
    EXPECT_FALSE(line->dtr);
}

}  // namespace
