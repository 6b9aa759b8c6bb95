// A clean emulated PC with a loopback line on port 1 and a remote call set
// up in DoorContext, for the comm driver's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/machine.h"
#include "tests/support/door_kit.h"
#include "util/door_hooks.h"

inline std::vector<std::string>& CommLog() {
    static std::vector<std::string> log;
    return log;
}
inline std::vector<std::string>& CommFatals() {
    static std::vector<std::string> fatals;
    return fatals;
}
inline int& CarrierLostCalls() {
    static int calls = 0;
    return calls;
}

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::ResetDoorBasics();   // also forgets a hang-up signal an earlier case raised
        // A fast clock: timeouts of seconds pass in milliseconds.
        pc::SetClockForTest(200, 2024, 3, 5, 12, 0, 0);
        CommLog().clear();
        CommFatals().clear();
        CarrierLostCalls() = 0;
        doorHooks.logEntry = [](const char* t) { CommLog().push_back(t); };
        commHooks.fatal = [](const char* m) { CommFatals().push_back(m); };
        // As the door kit does: the loss is recorded, and the call ended
        // (counted here) unless it is kept.
        commHooks.carrierLost = [] {
            door.carrierLost = true;
            if (!door.keepOnCarrierLoss) ++CarrierLostCalls();
        };
        commHooks.carrierKnownLost = [] { return door.carrierLost; };
        auto l = std::make_unique<pc::LoopbackLine>();
        line = l.get();
        line->hangUpOnDtr = true;
        pc::SetLineForPort(1, std::move(l));
        door.callMode = kCallRemote;
        door.commPort = 1;
        door.portSpeed = 38400;
        door.connectSpeed = 38400;
        commSettings.remoteCall = true;
        commSettings.port = 1;
        commSettings.portSpeed = 38400;
        commSettings.connectSpeed = 38400;
    }
    void TearDown() override {
        ResetCommDriver();
        ResetDoorHooks();
        pc::ResetMachine();
        pc::SetClockForTest(1, 0, 0, 0, 0, 0, 0);
    }
    // Lets the platform move bytes and deliver interrupts.
    static void Settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) pc::EnterPlatform();
    }
    std::string ReadAll() {
        std::string s;
        for (int b; (b = ReadByte()) >= 0;) s += char(b);
        return s;
    }
    pc::LoopbackLine* line = nullptr;
};
