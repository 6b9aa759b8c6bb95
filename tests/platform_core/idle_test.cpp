// Waiting: sleeps for the emulated time, wakes for input, survives dead descriptors.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/pic.h"

namespace {

double MsOf(void (*f)()) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

class Idle : public ::testing::Test {
protected:
    void SetUp() override { pc::ResetMachine(); }
    void TearDown() override { pc::ResetMachine(); }
};

// On the host's clock: a wait never ends early; the upper bounds leave a
// loaded host room and still tell the faults that matter (the rate not
// applied: 200 ms instead of 20; a spin step of a tick: over a second).
TEST_F(Idle, SleepsForTheEmulatedTime) {
    double hundred = MsOf([] { pc::IdleWait(100); });
    EXPECT_GE(hundred, 99.0);
    EXPECT_LT(hundred, 1000.0);
    EXPECT_GE(MsOf([] { pc::IdleWait(); }), 50.0);
    pc::SetClockForTest(10, 0, 0, 0, 0, 0, 0);
    double fast = MsOf([] { pc::IdleWait(200); });
    EXPECT_GE(fast, 19.0);
    EXPECT_LT(fast, 150.0);
    double spin = MsOf([] {
        for (int i = 0; i < 20; ++i) pc::SpinStep();
    });
    EXPECT_GE(spin, 20.0);
    EXPECT_LT(spin, 1000.0);
}

int fds[2];

TEST_F(Idle, WakesWhenInputArrivesAndDeliversInterrupts) {
    ASSERT_EQ(pipe(fds), 0);
    pc::AddWaitFd(fds[0]);
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    static int polled;
    polled = 0;
    int id = pc::AddPoller([] { ++polled; });
    EXPECT_LT(MsOf([] { pc::IdleWait(5000); }), 2500.0);   // woke at once, not after 5 s
    EXPECT_EQ(polled, 1);
    pc::RemovePoller(id);
    pc::RemoveWaitFd(fds[0]);
    EXPECT_GE(MsOf([] { pc::IdleWait(60); }), 50.0);   // no longer watched
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Idle, HungUpOrClosedDescriptorDoesNotTurnWaitsIntoSpins) {
    ASSERT_EQ(pipe(fds), 0);
    pc::AddWaitFd(fds[0]);
    close(fds[1]);                                      // hang-up: readable at once, then quiet
    pc::IdleWait(1000);
    EXPECT_GE(MsOf([] { pc::IdleWait(60); }), 50.0);
    pc::RemoveWaitFd(fds[0]);
    close(fds[0]);
    int dead = dup(0);
    close(dead);
    pc::AddWaitFd(dead);                                // not open at all
    pc::IdleWait(1000);
    EXPECT_GE(MsOf([] { pc::IdleWait(60); }), 50.0);
    pc::RemoveWaitFd(dead);
}

}  // namespace
