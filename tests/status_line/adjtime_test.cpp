// ADJTIME and the status line: the minutes it shows change at once.
#include "status_fixture.h"

#include "engine/argument_reader.h"
#include "engine/fields.h"
#include "engine/statements.h"

namespace {

class AdjtimeStatusTest : public StatusTest {
protected:
    // Fields and argument reader are reset here because the base TearDown does not do it.
    void TearDown() override {
        ResetFields();
        ResetArgumentReader();
        StatusTest::TearDown();
    }
};

TEST_F(AdjtimeStatusTest, TheStatusLineShowsTheNewMinutesAtOnce) {
    InitFieldTable();
    pc::SetClockForTest(1, 2024, 3, 1, 10, 0, 0);
    // 1092 ticks make a minute; the extra 500 keep the count well inside minute 30.
    StartTimer(kTimerLimit, 30 * 1092 + 500);
    StartTimer(kTimerLogon, -(12 * 1092 + 500));
    ResetStatusLine();
    ASSERT_EQ(At(24, 69, 4), "  30");
    // The cases build on each other: 30 + 10 = 40, 40 - 25 = 15, 15 + 600 = 615. Keywords match in
    // either case.
    struct Case { const char* line; const char* shown; } cases[] = {
        {"ADD 10", "  40"}, {"sub 25", "  15"}, {"Add 600", " 615"},
    };
    for (const Case& c : cases) {
        BeginLine(c.line);
        EXPECT_EQ(AdjtimeStatement(0), 1);
        EXPECT_EQ(At(24, 69, 4), c.shown) << c.line;
    }
}

}  // namespace
