// Waiting: sleeps for the emulated time, wakes for input, survives dead descriptors.
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <pthread.h>
#include <csignal>
#include <memory>
#include <thread>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/line.h"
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
    void TearDown() override {
        pc::SetIdleDeadlineHook(nullptr);
        pc::ClearCarrierSignalForTest();
        pc::ResetMachine();
    }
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

int64_t deadlineMs;   // what the test's deadline hook gives
int64_t Deadline() { return deadlineMs; }

// A slice sleeps to the program's next deadline in one step, and on virtual
// time moves the clock on by exactly that; it stays one tick long without a
// hook, while a poller acts on time alone, or while a line cannot wake it.
TEST_F(Idle, SliceSleepsToTheDeadlineInOneStep) {
    pc::SetVirtualClockForTest(2024, 3, 1, 10, 0, 0);
    auto slice = [] {
        int64_t before = pc::EmulatedMillis();
        pc::IdleSlice();
        return pc::EmulatedMillis() - before;
    };
    EXPECT_EQ(slice(), pc::kOneTickMs) << "no hook";
    pc::SetIdleDeadlineHook(Deadline);
    deadlineMs = 12345;
    EXPECT_EQ(slice(), 12345);
    deadlineMs = 1;
    EXPECT_EQ(slice(), 1);
    deadlineMs = -1;
    EXPECT_EQ(slice(), pc::kLongestSliceMs) << "nothing to wait for";
    deadlineMs = 10 * pc::kLongestSliceMs;
    EXPECT_EQ(slice(), pc::kLongestSliceMs);
    deadlineMs = 12345;
    int timed = pc::AddPoller([] {});
    EXPECT_EQ(slice(), pc::kOneTickMs) << "a poller that feeds keys by time";
    pc::RemovePoller(timed);
    int described = pc::AddPoller([] {}, true);
    EXPECT_EQ(slice(), 12345);
    pc::RemovePoller(described);
    pc::SetLineForPort(2, std::make_unique<pc::LoopbackLine>());
    ASSERT_NE(pc::OpenedLineForPort(2), nullptr);
    EXPECT_EQ(slice(), pc::kOneTickMs) << "a line whose carrier changes without an event";
}

// On the host's clock a long slice still ends at once for input and for the
// host's hang-up signal, also one that came just before it went to sleep.
TEST_F(Idle, LongSliceWakesForInputAndHangUp) {
    pc::InstallCarrierSignals();
    pc::SetIdleDeadlineHook(Deadline);
    deadlineMs = 30000;
    ASSERT_EQ(pipe(fds), 0);
    pc::AddWaitFd(fds[0]);
    std::thread writer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(fds[1], "k", 1), 1);
    });
    EXPECT_LT(MsOf([] { pc::IdleSlice(); }), 10000.0);
    writer.join();
    pc::RemoveWaitFd(fds[0]);
    close(fds[0]);
    close(fds[1]);
    pthread_t sleeper = pthread_self();
    std::thread hangUp([sleeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(sleeper, SIGHUP);
    });
    EXPECT_LT(MsOf([] { pc::IdleSlice(); }), 10000.0);
    hangUp.join();
    EXPECT_TRUE(pc::CarrierSignalled());
    EXPECT_LT(MsOf([] { pc::IdleSlice(); }), 1000.0) << "after the signal: one tick";
}

}  // namespace
