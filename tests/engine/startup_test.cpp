// Start-up: the value stacks and the run routine's defaults.
#include <cstring>
#include <string>

#include "door/door_context.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/startup.h"
#include "engine/value_stack.h"
#include "tests/engine/engine_fixture.h"

namespace {

class StartupTest : public EngineTest {};

TEST_F(StartupTest, SixteenSlotsAcceptSeventeenPushes) {
    ValueStack s{};
    ASSERT_TRUE(CreateValueStack(&s, 16, 4));
    // The stack copies entries as raw bytes, so the variable's size must match the entry size
    // given at creation, here 4.
    for (uint32_t i = 1; i <= 17; ++i) ASSERT_TRUE(PushValue(&s, &i)) << i;
    uint32_t refused = 99;
    EXPECT_FALSE(PushValue(&s, &refused));
    EXPECT_EQ(ValueCount(&s), 17);
    // The counter is unsigned. The loop stops when it reaches 0 and does not go below it.
    for (uint32_t i = 17; i >= 1; --i) {
        uint32_t got = 0;
        ASSERT_TRUE(PopValue(&s, &got));
        EXPECT_EQ(got, i);
        // the freed slot is zero-filled
        uint32_t slot;
        // After a pop, top is at the slot just given up.
        std::memcpy(&slot, s.top, sizeof slot);
        EXPECT_EQ(slot, 0u);
    }
    uint32_t none = 5;
    // A pop from an empty stack reports failure and leaves the caller's variable as it was, hence
    // the 5 below.
    EXPECT_FALSE(PopValue(&s, &none));
    EXPECT_EQ(none, 5u);
    FreeValueStack(&s);
    // Freeing clears base, and the same struct can then be created again with another entry size.
    EXPECT_EQ(s.base, nullptr);

    // Two-byte entries, as on the CALL stack.
    ASSERT_TRUE(CreateValueStack(&s, 16, 2));
    uint16_t a = 0xBEEF, b = 0;
    ASSERT_TRUE(PushValue(&s, &a));
    ASSERT_TRUE(PopValue(&s, &b));
    EXPECT_EQ(b, 0xBEEF);
    FreeValueStack(&s);
}

TEST_F(StartupTest, AnEmptyArgumentListIsRefusedWithTheUsage) {
    // With a count of 0 even the program name is missing, so start-up has to refuse before it
    // relies on argv[0].
    char* argv[] = {nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(TolvaneMain(0, argv), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Usage: tolvane"), std::string::npos);
}

TEST_F(StartupTest, RunRoutineDefaultsFollowTheCallersGraphics) {
    struct Case {
        bool graphics;
        uint16_t node;
        uint16_t colour;     // current colour after start-up
        const char* nodeText;
    };
    // Node 0 gives an empty text instead of "0", and 65535 is the largest value the 16-bit field
    // can hold. Colour 11 is bright (8) plus cyan (3) on black (0).
    const Case cases[] = {
        {false, 0, 0, ""},    // COLOR does nothing while the colour switch is off
        {true, 3, 11, "3"},   // BRIGHT CYAN BLACK
        {true, 65535, 11, "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        // The resets come first, because the door values set below would otherwise be overwritten
        // by them.
        ResetEngine();
        BuildDictionaries();
        ResetDoorContext();
        InitVideo();   // the banner is painted on the local screen
        door.graphics = c.graphics;
        door.nodeNumber = c.node;
        args.statusWord[0] = 0;
        WriteScript("start.scr", "VAR X C 5 0 0 X ran\n");
        snprintf(engineRun.startScript, sizeof engineRun.startScript, "%s", Path("start.scr").c_str());
        RunScript();
        EXPECT_EQ(engineSettings.currentColour, c.colour);
        EXPECT_EQ(engineSettings.colourSwitch, c.graphics);
        EXPECT_STREQ(engineRun.nodeText, c.nodeText);
        EXPECT_EQ(Value("X"), "ran");
        EXPECT_EQ(engineSettings.entryMinChar, '_');
        EXPECT_EQ(engineSettings.entryMaxChar, '.');
        EXPECT_EQ(engineSettings.entryMinAttr, 12);
        EXPECT_EQ(engineSettings.entryMaxAttr, 9);
        EXPECT_EQ(engineSettings.entryAnsAttr, 14);
        EXPECT_TRUE(engineSettings.bellSwitch);
        // Both stacks must be empty once the script has run off its end.
        EXPECT_EQ(ValueCount(&engineRun.gosubStack), 0);
        EXPECT_EQ(ValueCount(&engineRun.callStack), 0);
    }
}

}  // namespace
