// INT 16h and the BIOS key ring.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { pc::ResetMachine(); }

    static pc::Regs Call(uint16_t ax, uint16_t cx = 0) {
        pc::Regs r;
        r.ax = ax;
        r.cx = cx;
        pc::Int86(0x16, r);
        return r;
    }
};

TEST_F(KeyboardTest, KeysComeOutInTheOrderTheyWentIn) {
    // Enough rounds that head and tail wrap around the ring several times.
    uint16_t next = 0x1E61;
    uint16_t expect = next;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(pc::PushKey(next++));
        for (int i = 0; i < 7; ++i) ASSERT_EQ(Call(0x1000).ax, expect++) << round << "/" << i;
    }
    EXPECT_FALSE(pc::KeyWaiting());
}

TEST_F(KeyboardTest, FullRingDropsNewKeys) {
    for (int i = 0; i < pc::kKeyRingCapacity; ++i) ASSERT_TRUE(pc::PushKey(uint16_t(0x0200 + i)));
    EXPECT_FALSE(pc::PushKey(0x1C0D));
    EXPECT_FALSE(pc::PushKey(0x011B));
    EXPECT_EQ(pc::Keyboard().dropped, 2);
    pc::Regs r = Call(0x0500, 0x3920);   // 05h reports the full ring
    EXPECT_EQ(r.al(), 1);
    for (int i = 0; i < pc::kKeyRingCapacity; ++i) ASSERT_EQ(Call(0x0000).ax, 0x0200 + i);
    EXPECT_FALSE(pc::KeyWaiting());
    EXPECT_EQ(Call(0x0500, 0x3920).al(), 0);
    EXPECT_EQ(Call(0x0000).ax, 0x3920);
}

TEST_F(KeyboardTest, PeekLeavesTheKeyReadTakesIt) {
    pc::Regs r = Call(0x0100);
    EXPECT_TRUE(r.cf);                   // ZF set: nothing waiting
    EXPECT_EQ(r.ax, 0);
    pc::PushKey(0x2D78);
    pc::PushKey(0x1C0D);
    for (int i = 0; i < 3; ++i) {
        r = Call(0x0100);
        EXPECT_FALSE(r.cf);
        EXPECT_EQ(r.ax, 0x2D78);
    }
    EXPECT_EQ(Call(0x0000).ax, 0x2D78);
    r = Call(0x1100);
    EXPECT_FALSE(r.cf);
    EXPECT_EQ(r.ax, 0x1C0D);
    EXPECT_EQ(Call(0x1000).ax, 0x1C0D);
    EXPECT_TRUE(Call(0x1100).cf);
}

TEST_F(KeyboardTest, GreyKeysLoseE0ForTheClassicFunctions) {
    const struct { uint16_t ring, classic, extended; } cases[] = {
        {0x48E0, 0x4800, 0x48E0},   // grey Up
        {0x8DE0, 0x8D00, 0x8DE0},   // Ctrl-grey Up
        {0x00E0, 0x00E0, 0x00E0},   // character E0h typed (scan 0) stays
        {0x4800, 0x4800, 0x4800},   // keypad Up
        {0x3B00, 0x3B00, 0x3B00},
    };
    for (const auto& c : cases) {
        pc::PushKey(c.ring);
        EXPECT_EQ(Call(0x0100).ax, c.classic);
        EXPECT_EQ(Call(0x1100).ax, c.extended);
        EXPECT_EQ(Call(0x0000).ax, c.classic);
        pc::PushKey(c.ring);
        EXPECT_EQ(Call(0x1000).ax, c.extended);
    }
}

TEST_F(KeyboardTest, ShiftFlags) {
    pc::SetShiftFlags(0x0A);   // left shift + alt
    EXPECT_EQ(Call(0x0200).al(), 0x0A);
    EXPECT_EQ(pc::PeekB(0x417), 0x0A);
    EXPECT_EQ(Call(0x1200).al(), 0x0A);
}

TEST_F(KeyboardTest, DamagedRingPointersEmptyTheRing) {
    pc::PushKey(0x1E61);
    pc::PokeW(pc::kBdaKbdHead, 0x1234);
    EXPECT_TRUE(Call(0x0100).cf);
    EXPECT_TRUE(pc::PushKey(0x3062));
    EXPECT_EQ(Call(0x0000).ax, 0x3062);
    pc::PokeW(pc::kBdaKbdTail, 0x1F);   // odd: not a slot
    EXPECT_FALSE(pc::KeyWaiting());
}

TEST_F(KeyboardTest, ZeroWordIsRefused) {
    EXPECT_FALSE(pc::PushKey(0));
    EXPECT_FALSE(pc::KeyWaiting());
}

TEST_F(KeyboardTest, WaitingForAKeySleeps) {
    // A poller stands in for the console: the key arrives on its third call.
    // Each empty round must sleep a tick in IdleWait rather than spin.
    int calls = 0;
    int id = pc::AddPoller([&calls] {
        if (++calls == 3) pc::PushKey(0x2E63);
    });
    auto start = std::chrono::steady_clock::now();
    pc::Regs r = Call(0x0000);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    pc::RemovePoller(id);
    EXPECT_EQ(r.ax, 0x2E63);
    EXPECT_EQ(calls, 3);
    EXPECT_GE(ms, 80);
}

}  // namespace
