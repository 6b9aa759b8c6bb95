// The FOSSIL driver model (INT 14h) and the door's FOSSIL way over it.
#include <cstring>

#include "comm_fixture.h"
#include "platform/cpu.h"
#include "platform/fossil.h"
#include "platform/memory.h"

namespace {

// Tests a FOSSIL driver model at two levels: directly through INT 14h, and through the door's comm
// calls that sit on top of it. The direct tests start with function 04h, then load registers with
// Call or Block and compare what comes back with the state of the loopback line. CommFossil reuses
// those helpers and selects the FOSSIL way through the port text before the door opens. Some tests
// put their own handler on vector 14h to see how opening and sending cope with a driver that gives
// unusable answers.
class Fossil : public CommTest {
protected:
    // Packs function and argument into AX, so Call(0x00, 0xE3) issues INT 14h with AX = 00E3h. DX
    // is the port counted from 0, and the registers come back as the driver left them.
    pc::Regs Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
        pc::Regs r;
        r.ax = uint16_t((ah << 8) | al);
        r.dx = dx;
        pc::Int86(0x14, r);
        return r;
    }
    // For the functions that move a buffer: CX is the most that may be moved and AX returns how
    // much was. The buffer is passed as a host pointer in r.ptr.
    pc::Regs Block(uint8_t ah, void* buf, uint16_t cx) {
        pc::Regs r;
        r.ax = uint16_t(ah << 8);
        r.cx = cx;
        r.ptr = buf;
        pc::Int86(0x14, r);
        return r;
    }
};

TEST_F(Fossil, InitialiseAnswersTheSignatureAndRaisesDtr) {
    pc::Regs r = Call(0x04);
    EXPECT_EQ(r.ax, 0x1954);
    EXPECT_EQ(r.bh(), 5);
    EXPECT_EQ(r.bl(), 0x1B);
    EXPECT_TRUE(line->dtr);
    // Port index 8 has no driver, so AX comes back as it was sent, without the 1954h signature.
    EXPECT_EQ(Call(0x04, 0, 8).ax, 0x0400);   // no such port: nothing changes
}

TEST_F(Fossil, InformationBlock) {
    Call(0x04);
    Call(0x00, 0xE3);   // 9600 8N1
    uint8_t b[19];
    // Filled with EEh so that a field the driver leaves unwritten does not pass for a zero.
    std::memset(b, 0xEE, sizeof b);
    ASSERT_EQ(Block(0x1B, b, 19).ax, 19);
    // Words are stored low byte first: 00h 10h reads as 1000h, 4096. The lambda refers to b
    // itself, so it also sees the block that is fetched again further down.
    auto word = [&b](int at) { return b[at] | (b[at + 1] << 8); };
    EXPECT_EQ(word(0x00), 19);
    EXPECT_EQ(b[0x02], 5);
    EXPECT_EQ(word(0x08), 4096);
    EXPECT_EQ(word(0x0A), 4096);
    EXPECT_EQ(word(0x0C), 4096);
    EXPECT_EQ(word(0x0E), 4096);
    EXPECT_EQ(b[0x10], 80);
    EXPECT_EQ(b[0x11], 25);
    EXPECT_EQ(b[0x12], 0xE3);
    // The far pointer names a NUL-terminated driver name in PC memory.
    uint32_t name = pc::Linear(uint16_t(word(0x06)), uint16_t(word(0x04)));
    std::string text;
    // The limit of 80 characters ends the loop even if the name has no terminator.
    for (uint8_t c; (c = pc::PeekB(name)) != 0 && text.size() < 80; ++name) text += char(c);
    EXPECT_FALSE(text.empty());
    // A shorter buffer gets only what fits.
    uint8_t small[6];
    std::memset(small, 0xEE, sizeof small);
    EXPECT_EQ(Block(0x1B, small, 4).ax, 4);
    EXPECT_EQ(small[4], 0xEE);
    // Queued bytes show in the free counts.
    ASSERT_EQ(Block(0x19, const_cast<char*>("abc"), 3).ax, 3);
    // With no room on the line "def" stays in the output buffer, while "abc" has already left.
    // That gives 4096 - 3 = 4093 free for output and, with "xy" waiting, 4096 - 2 = 4094 for
    // input.
    line->writeRoom = 0;
    line->Push("xy", 2);
    Block(0x19, const_cast<char*>("def"), 3);
    Block(0x1B, b, 19);
    EXPECT_EQ(word(0x0E), 4093);
    EXPECT_EQ(word(0x0A), 4094);
}

TEST_F(Fossil, SendReceivePeekStatusAndPurges) {
    Call(0x04);
    Call(0x01, 'A');
    Block(0x19, const_cast<char*>("BC"), 2);
    EXPECT_EQ(line->Take(), "ABC");
    pc::Regs st = Call(0x03);
    EXPECT_EQ(st.al() & 0x88, 0x88);   // DCD, and bit 3 always
    EXPECT_EQ(st.ah() & 0x61, 0x60);   // output empty and room, no input
    line->Push("xyz", 3);
    EXPECT_EQ(Call(0x03).ah() & 0x01, 0x01);
    EXPECT_EQ(Call(0x0C).ax, 'x');     // peek leaves it
    EXPECT_EQ(Call(0x02).ax, 'x');
    uint8_t buf[8] = {};
    // Eight bytes are asked for and two are there: the block read returns what it has and does not
    // wait for more.
    EXPECT_EQ(Block(0x18, buf, 8).ax, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "yz");
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    line->Push("junk", 4);
    // The status call gives the driver a chance to take the bytes in from the line, so that the
    // purge has something to remove.
    Call(0x03);
    Call(0x0A);
    EXPECT_EQ(Call(0x0C).ax, 0xFFFF);
    line->writeRoom = 0;
    Block(0x19, const_cast<char*>("stuck"), 5);
    EXPECT_EQ(Call(0x03).ah() & 0x40, 0);
    Call(0x09);
    EXPECT_EQ(Call(0x03).ah() & 0x40, 0x40);
    Call(0x06, 0);
    EXPECT_FALSE(line->dtr);
}

TEST_F(Fossil, SpeedCodes) {
    struct Case { uint8_t bits; uint32_t bps; };
    // The speed code is the top three bits of AL, and the low bits 03h mean 8N1. Code 7 gives E0h
    // | 03h = E3h for 9600, while codes 0 and 1 stand for the two highest speeds and not the
    // lowest.
    const Case cases[] = {{2, 300}, {3, 600}, {4, 1200}, {5, 2400}, {6, 4800},
                          {7, 9600}, {0, 19200}, {1, 38400}};
    Call(0x04);
    for (const Case& c : cases) {
        Call(0x00, uint8_t(c.bits << 5 | 0x03));
        EXPECT_EQ(line->speed, c.bps) << int(c.bits);
    }
}

TEST_F(Fossil, WaitingCallsGiveUpWhenTheCarrierHasGone) {
    Call(0x04);
    line->carrier = false;
    EXPECT_EQ(Call(0x02).ah() & 0x80, 0x80);   // receive: time-out, no hang
    line->writeRoom = 0;
    // Function 0Bh does not wait, so 4100 calls are certain to fill the 4096-byte buffer without
    // blocking on it.
    for (int i = 0; i < 4100; ++i) Call(0x0B, 'q');
    pc::Regs sent = Call(0x01, 'z');            // full buffer, no carrier: returns
    EXPECT_EQ(sent.ah() & 0x60, 0);             // still full, not drained
    EXPECT_EQ(sent.al() & 0x80, 0);             // and says the carrier has gone
    Call(0x08);                                 // drain: returns
    EXPECT_EQ(Call(0x03).ah() & 0x40, 0);       // with the output still queued
}

TEST_F(Fossil, ReceiveWaitsForAByteThatArrivesLater) {
    Call(0x04);
    int polls = 0;
    // The byte appears only on the fifth poll, so function 02h must keep polling while it waits.
    int id = pc::AddPoller([&] {
        if (++polls == 5) line->Push("!", 1);
    });
    EXPECT_EQ(Call(0x02).al(), '!');
    pc::RemovePoller(id);
}

TEST_F(Fossil, CtrlCAndCtrlKAreReportedWhenChecked) {
    Call(0x04);
    Call(0x10, 0x01);
    line->Push("a\x0b", 2);
    // Lets the driver look at the new bytes; the flag reports a key that it has seen come in.
    Call(0x03);
    EXPECT_EQ(Call(0x10, 0x01).ax, 1);
    EXPECT_EQ(Call(0x10, 0x01).ax, 0);   // reading it clears it
}

// ---- The door's FOSSIL way ----

class CommFossil : public Fossil {
protected:
    // The base fixture sets up first, and the port text then selects the FOSSIL way for the next
    // CommOpen.
    void SetUp() override {
        Fossil::SetUp();
        std::strcpy(commSettings.portText, "PORT1");
    }
};

TEST_F(CommFossil, OpenSendReceive) {
    ASSERT_EQ(CommOpen(), 1);
    EXPECT_STREQ(UartKindText(), "");
    // The door keeps 128 bytes of the driver's buffer in reserve, so it counts on 3968.
    EXPECT_EQ(CommOutputCapacity(), 4096 - 128);
    EXPECT_TRUE(line->dtr);
    EXPECT_EQ(line->speed, 38400u);
    SendBlock("hello", 5);
    SendByte('!');
    WaitOutputDrain(20);
    EXPECT_EQ(line->Take(), "hello!");
    line->Push("ab\x18", 3);
    EXPECT_EQ(InputCount(), 3);
    EXPECT_EQ(PeekControlKey(), 0);      // only the next byte is looked at
    EXPECT_EQ(ReadByte(), 'a');
    EXPECT_EQ(ReadByte(), 'b');
    EXPECT_EQ(PeekControlKey(), 0x18);
    EXPECT_EQ(ReadByte(), 0x18);
    EXPECT_EQ(ReadByte(), -1);
}

TEST_F(CommFossil, FixedAnswers) {
    ASSERT_EQ(CommOpen(), 1);
    line->cts = false;
    // CTS has just been dropped, yet the answer stays 1: on this way CtsState does not follow the
    // line, and the error counts stay 0.
    EXPECT_EQ(CtsState(), 1);
    EXPECT_EQ(OverrunCount(), 0);
    EXPECT_EQ(ParityCount(), 0);
    EXPECT_EQ(FramingCount(), 0);
    EXPECT_EQ(commDriver.ringIndicator(), 0);
}

TEST_F(CommFossil, HighSpeedsProgram1200) {
    struct Case { int32_t speed; uint32_t bps; };
    // The FOSSIL speed codes end at 38400. Faster speeds, and 14400 which has no code, are
    // programmed as 1200.
    const Case cases[] = {{300, 300}, {2400, 2400}, {9600, 9600}, {19200, 19200},
                          {38400, 38400}, {57600, 1200}, {115200, 1200}, {14400, 1200}};
    for (const Case& c : cases) {
        commSettings.portSpeed = c.speed;
        ASSERT_EQ(CommOpen(), 1);
        EXPECT_EQ(line->speed, c.bps) << c.speed;
        CommClose(false);
    }
}

TEST_F(CommFossil, StickyCarrierStaysLost) {
    ASSERT_EQ(CommOpen(), 1);
    EXPECT_EQ(CarrierPresent(), 1);
    line->carrier = false;
    EXPECT_EQ(CarrierPresent(), 0);
    line->carrier = true;                 // back, but the call was lost
    // CarrierDetect follows the line, while CarrierPresent remembers the loss until CommStartCall
    // clears it. A new caller on the line is thus not taken for the old one.
    EXPECT_EQ(CarrierDetect(), 1);
    EXPECT_EQ(CarrierPresent(), 0);
    CommStartCall();                      // a new call (callback) starts
    EXPECT_EQ(CarrierPresent(), 1);
}

TEST_F(CommFossil, PauseStopsTheTransmitter) {
    ASSERT_EQ(CommOpen(), 1);
    PauseOutput();
    SendBlock("wait", 4);
    EXPECT_EQ(line->Take(), "");
    EXPECT_EQ(OutputCount(), 4);
    ResumeOutput();
    WaitOutputDrain(20);
    EXPECT_EQ(line->Take(), "wait");
}

TEST_F(CommFossil, NoDriverForThePortIsFatal) {
    // Port 9 is index 8 for the driver, which has no such port and returns no signature.
    commSettings.port = 9;
    EXPECT_EQ(CommOpen(), 0);
    ASSERT_EQ(CommFatals().size(), 1u);
    EXPECT_EQ(CommFatals()[0], "Invalid comm port - FOSSIL driver not found");
}

// Passes the signature check, then claims to have filled only 12 bytes of the 19-byte information
// block.
void ShortInfo(pc::Regs& r) {
    if (r.ah() == 0x04) r.ax = 0x1954;
    else if (r.ah() == 0x1B) r.ax = 12;
}
void SmallBuffer(pc::Regs& r) {
    // Saved first, because the real driver overwrites AX with its result. The patched byte is the
    // high half of the output buffer size: 1000h becomes 0400h, below the 2048 the door insists
    // on.
    uint8_t function = r.ah();
    pc::BiosVector(0x14)(r);
    if (function == 0x1B && r.ptr) static_cast<uint8_t*>(r.ptr)[0x0D] = 0x04;   // 1024 bytes
}

TEST_F(CommFossil, DriverAnswersThatCannotBeUsedAreFatal) {
    struct Case { pc::Vector driver; const char* message; };
    const Case cases[] = {{ShortInfo, "Error obtaining FOSSIL information"},
                          {SmallBuffer, "Output buffer must be configured for at least 2048 bytes"}};
    for (const Case& c : cases) {
        // Emptied for each case so that the count of one refers to this driver alone.
        CommFatals().clear();
        pc::SetVector(0x14, c.driver);
        EXPECT_EQ(CommOpen(), 0) << c.message;
        ASSERT_EQ(CommFatals().size(), 1u);
        EXPECT_EQ(CommFatals()[0], c.message);
    }
}

TEST_F(CommFossil, FlowTimeoutWhenTheDriverCannotSend) {
    ASSERT_EQ(CommOpen(), 1);
    line->writeRoom = 0;
    // One byte below the 3968 the door allows itself. Even a single further byte then has to wait,
    // and times out.
    std::string data(3967, 'w');
    SendBlock(data.data(), int(data.size()));
    SendBlock("x", 1);
    ASSERT_EQ(CommLog().size(), 1u);
    EXPECT_EQ(CommLog()[0], "FLOW TIMEOUT");
    EXPECT_EQ(OutputCount(), 0);
}

// A driver that answers the opening calls but whose block write (19h) takes
// nothing although its information block reports an empty output buffer.
void StuckDriver(pc::Regs& r) {
    switch (r.ah()) {
    case 0x04:
        r.ax = 0x1954;
        break;
    case 0x1B: {
        uint8_t block[19] = {19, 0, 5, 5};
        block[0x08] = 0x00; block[0x09] = 0x10;   // input 4096, all free
        block[0x0A] = 0x00; block[0x0B] = 0x10;
        block[0x0C] = 0x00; block[0x0D] = 0x10;   // output 4096, all free
        block[0x0E] = 0x00; block[0x0F] = 0x10;
        // Copies no more than the caller's CX allows, and AX reports that same number.
        std::memcpy(r.ptr, block, r.cx < 19 ? r.cx : 19);
        r.ax = uint16_t(r.cx < 19 ? r.cx : 19);
        break;
    }
    case 0x03:
        // Carrier stays on, so sending cannot end merely because the call looks lost.
        r.ax = 0x0080;   // carrier
        break;
    default:
        r.ax = 0;        // 19h: nothing taken
        break;
    }
}

TEST_F(CommFossil, ADriverThatTakesNothingDoesNotHangTheDoor) {
    pc::SetVector(0x14, StuckDriver);
    ASSERT_EQ(CommOpen(), 1);
    SendBlock("never sent", 10);   // returns: the block is dropped
    SendByte('x');
    EXPECT_FALSE(door.carrierLost);
    EXPECT_TRUE(CommFatals().empty());
}

}  // namespace
