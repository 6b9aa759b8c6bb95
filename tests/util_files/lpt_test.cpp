// Printer port output through INT 17h, against a scripted printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu.h"
#include "util/lpt.h"

namespace {

// A printer on INT 17h whose status comes from a script (last entry repeats).
struct FakePrinter {
    std::vector<uint8_t> statuses;
    size_t next = 0;
    int statusCalls = 0;
    std::string printed;
    std::vector<int> ports;
    int failAt = -1;                   // the output of this byte (0-based) fails once
} printer;

void FakeInt17(pc::Regs& r) {
    printer.ports.push_back(r.dx);
    if (r.ah() == 0x02) {
        printer.statusCalls++;
        uint8_t s = printer.statuses.empty() ? kLptReady
                    : printer.statuses[printer.next < printer.statuses.size() ? printer.next++ : printer.statuses.size() - 1];
        r.setAh(s);
    } else if (r.ah() == 0x00) {
        if (printer.failAt >= 0 && int(printer.printed.size()) == printer.failAt) {
            printer.failAt = -1;       // this byte does not go: time-out
            r.setAh(0x88 | 0x01);
            return;
        }
        printer.printed += char(r.al());
        r.setAh(kLptReady);
    }
}

class LptTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        printer = FakePrinter{};
        pc::SetVector(0x17, FakeInt17);
    }
    void TearDown() override { pc::ResetMachine(); }
};

}  // namespace

TEST_F(LptTest, StatusAndReadiness) {
    struct Case { uint8_t status; int notReady; } cases[] = {
        {0x90, 0}, {0x10, 1}, {0xD0, 1}, {0x88, 1}, {0x30, 1}, {0x00, 1},
    };
    for (const auto& c : cases) {
        printer.statuses = {c.status};
        printer.next = 0;
        EXPECT_EQ(LptStatus(1), c.status);
        EXPECT_EQ(LptNotReady(1), c.notReady) << int(c.status);
    }
    printer.ports.clear();
    LptStatusByNumber(3);
    EXPECT_EQ(printer.ports, std::vector<int>{2});   // printer 3 is port 2
}

TEST_F(LptTest, LineToAReadyPrinter) {
    EXPECT_EQ(LptLine(0, "AB"), 1);
    EXPECT_EQ(printer.printed, "AB\r\n");
}

TEST_F(LptTest, WaitsForReadyWithinThePollLimit) {
    printer.statuses = std::vector<uint8_t>(kLptPolls - 1, 0x10);
    printer.statuses.push_back(kLptReady);
    EXPECT_EQ(LptChar(0, 'x'), 1);
    EXPECT_EQ(printer.statusCalls, kLptPolls);
    EXPECT_EQ(printer.printed, "x");
}

TEST_F(LptTest, SwitchedOffPrinterFailsAfterOneCharactersPolls) {
    printer.statuses = {0x88};
    EXPECT_EQ(LptString(0, "hello"), 0);
    // 500 polls for the first character, then one status read to decide.
    EXPECT_EQ(printer.statusCalls, kLptPolls + 1);
    EXPECT_EQ(printer.printed, "");
}

TEST_F(LptTest, BusyPrinterIsWaitedForOnTheSameCharacter) {
    // 'a' goes at once; 'b' sees busy through 500 polls and the status check,
    // then the printer becomes ready.
    printer.statuses = {kLptReady};
    printer.statuses.insert(printer.statuses.end(), kLptPolls + 1, kLptBusy);
    printer.statuses.push_back(kLptReady);
    EXPECT_EQ(LptString(0, "ab"), 1);
    EXPECT_EQ(printer.printed, "ab");
}

TEST_F(LptTest, SendStopsAtTheByteThatDidNotGo) {
    printer.failAt = 3;
    printer.statuses = {kLptReady, kLptReady, kLptReady, kLptReady, 0x88};   // then switched off
    EXPECT_EQ(LptSend(0, "abcdef", 6), 3);
    EXPECT_EQ(printer.printed, "abc");
    printer.statuses = {kLptReady};
    printer.next = 0;
    EXPECT_EQ(LptSend(0, "def", 3), 3);                  // the caller goes on from there
    EXPECT_EQ(printer.printed, "abcdef");
    printer.failAt = 6;
    EXPECT_EQ(LptChar(0, 'g'), 0);                       // a failed output is not a sent byte
}
