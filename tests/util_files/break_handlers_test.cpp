// The break and critical-error vectors.
#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "util/break_handlers.h"

namespace {

int systemCalls = 0;
void SystemHandler(pc::Regs&) { systemCalls++; }

class BreakHandlersTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        ResetBreakHandlers();
        systemCalls = 0;
        for (uint8_t v : {0x1B, 0x23, 0x24}) pc::SetVector(v, SystemHandler);
    }
    void TearDown() override {
        ResetBreakHandlers();
        pc::ResetMachine();
    }
};

}  // namespace

TEST_F(BreakHandlersTest, BreakKeysAreIgnoredAndVectorsComeBack) {
    InstallBreakHandlers();
    for (uint8_t v : {0x1B, 0x23, 0x24}) {
        EXPECT_NE(pc::GetVector(v), SystemHandler) << int(v);
        EXPECT_NE(pc::GetVector(v), nullptr) << int(v);
    }
    pc::Regs r;
    pc::Int86(0x1B, r);
    pc::Int86(0x23, r);
    EXPECT_EQ(systemCalls, 0);

    // Around a child program: the system's handlers, then ours again.
    RestoreBreakHandlers();
    for (uint8_t v : {0x1B, 0x23, 0x24}) EXPECT_EQ(pc::GetVector(v), SystemHandler);
    ReinstallBreakHandlers();
    EXPECT_NE(pc::GetVector(0x24), SystemHandler);
    // A second install must not save our own handlers as the system's.
    InstallBreakHandlers();
    RestoreBreakHandlers();
    EXPECT_EQ(pc::GetVector(0x24), SystemHandler);
}

TEST_F(BreakHandlersTest, ExitGivesTheVectorsBack) {
    InstallBreakHandlers();
    pc::RunExitActions();
    for (uint8_t v : {0x1B, 0x23, 0x24}) EXPECT_EQ(pc::GetVector(v), SystemHandler);
}

TEST_F(BreakHandlersTest, RestoreWithoutInstallChangesNothing) {
    RestoreBreakHandlers();
    EXPECT_EQ(pc::GetVector(0x24), SystemHandler);
}

TEST_F(BreakHandlersTest, CriticalErrorRecordsCodeAndActionAndFails) {
    InstallBreakHandlers();
    struct Case { uint16_t di; uint8_t ah; uint8_t code, action; } cases[] = {
        {0x0000, 0x10, 0, 2},    // write protect, retry allowed
        {0x0002, 0x18, 2, 2},    // drive not ready, retry and fail allowed
        {0xAB0C, 0x08, 12, 4},   // general failure, no retry; DI high byte ignored
    };
    for (const auto& c : cases) {
        pc::Regs r;
        r.di = c.di;
        r.setAh(c.ah);
        r.setAl(0);
        pc::Int86(0x24, r);
        EXPECT_EQ(criticalError.code, c.code);
        EXPECT_EQ(criticalError.action, c.action);
        EXPECT_EQ(r.al(), 3);   // Fail
    }
}
