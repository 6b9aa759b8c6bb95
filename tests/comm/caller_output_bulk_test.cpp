// The caller's output in bulk, through the comm driver and the emulated port
// (the UART way, COM1, and the FOSSIL way, PORT1) to a telnet line over a
// socket, while output is gathered as the interpreter gathers it: a long
// burst arrives byte for byte as the telnet layer encodes it, in about one
// write per 16 KB and without reading a descriptor that has nothing; a
// caller's XOFF and a hang-up in the middle of the burst are still seen
// within one character time. A SOCK_SEQPACKET pair shows each write the
// line makes as one packet.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/telnet.h"
#include "util/door_hooks.h"

namespace {

int carrierLostCalls = 0;

class CallerOutputBulk : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        pc::ResetMachine();
        ResetCommDriver();
        ResetDoorContext();
        ResetDoorHooks();
        pc::ClearCarrierSignalForTest();
        pc::SetClockForTest(200, 2024, 3, 5, 12, 0, 0);   // the port's settling wait passes quickly
        carrierLostCalls = 0;
        commHooks.carrierLost = [] {
            door.carrierLost = true;
            ++carrierLostCalls;
        };
        commHooks.carrierKnownLost = [] { return door.carrierLost; };
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        int size = 4 << 20;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        pc::SetLineForPort(1, pc::WrapTelnet(std::make_unique<pc::FdLine>(fds[0], fds[0], true)));
        std::snprintf(commSettings.portText, sizeof commSettings.portText, "%s", GetParam());
        commSettings.port = 1;
        commSettings.portSpeed = commSettings.connectSpeed = 115200;
        commSettings.remoteCall = true;
        door.callMode = kCallRemote;
        door.commPort = 1;
        ASSERT_EQ(CommOpen(), 1);
        pc::FlushLinesNow();
        offer = Received();   // the telnet offer, written at once outside the interpreter
        writes = 0;
        pc::GatherLineOutput(true);   // as while the interpreter runs a statement
    }
    void TearDown() override {
        pc::FreezeHostClockForTest(false);
        pc::GatherLineOutput(false);
        ResetCommDriver();
        pc::ResetLines();
        if (fds[1] >= 0) close(fds[1]);
        ResetDoorContext();
        pc::ResetMachine();
    }
    // What has reached the caller since the last call; counts the writes.
    std::string Received() {
        std::string got;
        static char buf[1 << 18];
        for (;;) {
            ssize_t n = recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return got;
            got.append(buf, size_t(n));
            ++writes;
        }
    }
    static void PauseMicros(long us) {
        timespec ts{0, us * 1000};
        nanosleep(&ts, nullptr);
    }
    // One screen line as TEXT sends it.
    static void SendLine(int row) {
        std::string text = "Row " + std::to_string(row) + ": the quick brown fox jumps over the lazy dog\r\n";
        SendBlock(text.data(), int(text.size()));
    }

    int fds[2] = {-1, -1};
    std::string offer;
    size_t writes = 0;
};

TEST_P(CallerOutputBulk, ALongBurstArrivesIntactInAboutOneWritePerSixteenKilobytes) {
    // Lines of every byte value, FFh (doubled on the line) and a bare CR (a
    // NUL follows it) among them, handed over as TEXT hands them.
    std::string data;
    for (int row = 0; data.size() < 400000; ++row) {
        std::string line;
        for (int i = 0; i < 77; ++i) line += char((row * 77 + i) & 0xFF);
        if (row % 7 == 0) line += "\r";
        data += line + "\r\n";
    }
    pc::LineIoCounts before = pc::LineIoCountsSoFar();
    // The host's pauses (another process gets the processor) would count
    // as a character time of silence and write what is held early; with
    // the line's clock standing still the writes are those of the burst.
    pc::FreezeHostClockForTest(true);
    for (size_t at = 0; at < data.size(); at += 80) {
        size_t n = data.size() - at < 80 ? data.size() - at : 80;
        SendBlock(data.data() + at, int(n));
    }
    pc::FlushLinesNow();   // the statement is over
    pc::FreezeHostClockForTest(false);
    WaitOutputDrain(18);
    pc::FlushLinesNow();
    pc::LineIoCounts after = pc::LineIoCountsSoFar();
    std::string got = Received();

    pc::TelnetCodec codec;
    std::string expected = codec.Offer();
    ASSERT_EQ(offer, expected);
    expected.clear();
    codec.Encode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), expected);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the bytes differ";
    // A write per 16 KB, the last one shorter.
    size_t full = (expected.size() + 16383) / 16384;
    EXPECT_LE(writes, full + 1) << "of at least " << full;
    // Nothing came from the caller: no descriptor was read.
    EXPECT_EQ(after.reads - before.reads, 0u);
    EXPECT_EQ(after.emptyReads - before.emptyReads, 0u);
}

TEST_P(CallerOutputBulk, XoffInTheMiddleOfABurstIsSeenWithinACharacterTime) {
    for (int row = 0; row < 200; ++row) SendLine(row);
    EXPECT_EQ(PeekControlKey(), 0);
    ASSERT_EQ(send(fds[1], "\x13", 1, 0), 1);   // Ctrl-S
    PauseMicros(300);   // more than a character time at 115200 bit/s
    SendLine(200);      // the next line enters the platform ...
    EXPECT_EQ(PeekControlKey(), 0x13);   // ... and the door's check sees the XOFF
    (void)Received();
}

TEST_P(CallerOutputBulk, AHangUpInTheMiddleOfABurstIsSeenWithinACharacterTime) {
    for (int row = 0; row < 200; ++row) SendLine(row);
    EXPECT_EQ(carrierLostCalls, 0);
    close(fds[1]);
    fds[1] = -1;
    PauseMicros(300);
    SendLine(200);   // the send that follows finds the carrier gone
    EXPECT_EQ(carrierLostCalls, 1);
    EXPECT_EQ(CarrierDetect(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, CallerOutputBulk, ::testing::Values("COM1", "PORT1"));

}  // namespace
