// The entry settings statements and what they leave for the entry editors.
#include <string>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "engine/engine_settings.h"
#include "statements/screen/entry_settings.h"
#include "tests/screen_output/screen_fixture.h"
#include "util/strings.h"

namespace {

// Runs short scripts through the engine and checks what the entry statements leave in the two
// global records, engineSettings and entrySettings. The table tests restart the engine for each
// case, so a setting from one script cannot pass for the result of the next. Where a statement
// acts on the outcome of an entry, the tests write that outcome (the last length, the escape flag)
// themselves and look at where the script goes on. The keyboard tests queue the caller's keys
// first and then check what the statement consumed.
class EntrySettingsTest : public ScreenTest {};

// Each case gives the full set of expected settings, so it also proves that a statement leaves the
// others at their start values. An attribute is foreground + 16 x background, plus 128 for blink:
// WHITE BLINK BLUE is 7 + 16 + 128 = 0x97.
struct SettingsCase {
    bool colour;
    std::string script;
    char minChar, maxChar;
    uint8_t minAttr, maxAttr, ansAttr;
    bool autoEnter, escCheck;
    const char* escLabel;
};

TEST_F(EntrySettingsTest, StatementsSetTheirSettings) {
    const SettingsCase cases[] = {
        {true, "", '_', '.', 12, 9, 14, false, false, ""},   // the start values
        {true, "ENTRY_MIN_CHAR #\nENTRY_MAX_CHAR xyz", '#', 'x', 12, 9, 14, false, false, ""},
        {true, "ENTRY_MIN_CHAR \"\"", 0, '.', 12, 9, 14, false, false, ""},
        {true, "VAR F C 3 0 0 * *\nENTRY_MAX_CHAR F", '_', '*', 12, 9, 14, false, false, ""},
        {true, "ENTRY_MIN_ATTR BRIGHT GREEN BLACK\nENTRY_MAX_ATTR WHITE BLINK BLUE\nENTRY_ANS_ATTR black white",
         '_', '.', 10, 0x97, 0x70, false, false, ""},
        {false, "ENTRY_ANS_ATTR PINK PINK\nENTRY_MIN_ATTR RED BLACK", '_', '.', 12, 9, 14, false, false, ""},
        {true, "AUTOENTER on", '_', '.', 12, 9, 14, true, false, ""},
        {true, "AUTOENTER ON\nAUTOENTER YES", '_', '.', 12, 9, 14, false, false, ""},
        {true, "AUTOENTER ON\nAUTOENTER", '_', '.', 12, 9, 14, false, false, ""},
        {true, "ESC_CHK On", '_', '.', 12, 9, 14, false, true, ""},
        {true, "VAR S C 3 0 0 * ON\nESC_CHK S", '_', '.', 12, 9, 14, false, true, ""},
        {true, "ESC_CHK ON\nESC_CHK OFF", '_', '.', 12, 9, 14, false, false, ""},
        {true, "ESC_TO QUIT", '_', '.', 12, 9, 14, false, false, "QUIT"},
        {true, "ESC_TO QUIT\nESC_TO", '_', '.', 12, 9, 14, false, false, ""},
        {true, "VAR L C 20 0 0 * AWAY\nESC_TO L", '_', '.', 12, 9, 14, false, false, "AWAY"},
        {true, "ESC_TO " + std::string(40, 'L'), '_', '.', 12, 9, 14, false, false, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Restart has to come before Caller, which sets the colour switch among the settings that
        // Restart resets.
        Restart();
        Caller(c.colour, true);
        EXPECT_EQ(RunTaken(c.script + "\n"), "") << "nothing is sent";
        // Only the first character of an argument counts: xyz gives x, and an empty argument gives
        // 0.
        EXPECT_EQ(engineSettings.entryMinChar, c.minChar);
        EXPECT_EQ(engineSettings.entryMaxChar, c.maxChar);
        EXPECT_EQ(engineSettings.entryMinAttr, c.minAttr);
        EXPECT_EQ(engineSettings.entryMaxAttr, c.maxAttr);
        EXPECT_EQ(engineSettings.entryAnsAttr, c.ansAttr);
        EXPECT_EQ(entrySettings.autoEnter, c.autoEnter);
        EXPECT_EQ(entrySettings.escCheck, c.escCheck);
        EXPECT_STREQ(entrySettings.escLabel, c.escLabel);
    }
}

// Without the jump, GOTO END passes over the second SET, so X ends as "full"; with it, only the
// second SET runs. The two outcomes cannot mix.
const char kNullEntry[] =
    "VAR X C 5 0 0 *\n"
    "NULL_ENTRY EMPTY\n"
    "SET X full\n"
    "GOTO END\n"
    ":EMPTY\n"
    "SET X empty\n"
    ":END\n";

TEST_F(EntrySettingsTest, NullEntryJumpsAfterAnEmptyEntry) {
    const struct { int16_t lastLength; const char* x; } cases[] = {{0, "empty"}, {3, "full"}, {1, "full"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLength);
        Restart();
        // Stands in for a finished entry, and must follow Restart, which resets the engine's
        // settings. Length 1 is the shortest entry that must not jump.
        engineSettings.lastEntryLength = c.lastLength;
        Run(kNullEntry);
        EXPECT_EQ(Value("X"), c.x);
    }
}

TEST_F(EntrySettingsTest, ScriptErrors) {
    struct ErrorCase { const char* script; const char* message; const char* line; };
    const ErrorCase cases[] = {
        {"NULL_ENTRY\n", "A label must be specified", "NULL_ENTRY"},
        {"NULL_ENTRY NOWHERE\n", "'NOWHERE' Label not found.", "NULL_ENTRY NOWHERE"},
        {"ENTRY_MIN_ATTR PINK BLACK\n", "Invalid foreground COLOR.", "ENTRY_MIN_ATTR PINK BLACK"},
        {"ENTRY_ANS_ATTR RED\n", "Invalid background COLOR.", "ENTRY_ANS_ATTR RED"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        // With the colour switch off the colour words are not read, and the two colour cases would
        // raise no error.
        Child r = RunInChild(c.script, true, "", [] { engineSettings.colourSwitch = true; });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(EntrySettingsTest, EscapeLabelIsFollowedOnlyAfterEscape) {
    Load("TEXT a\n:BACK\nTEXT b\n");
    // The lower case label must still find :BACK. The size passed includes the closing zero.
    CopyBounded(entrySettings.escLabel, "back", kEscLabelMax + 1);
    engineSettings.escPressed = false;
    FollowEscapeLabel();
    EXPECT_EQ(CursorLine(), "");
    engineSettings.escPressed = true;
    FollowEscapeLabel();
    EXPECT_EQ(CursorLine(), ":BACK");
    // escPressed is still true here, so the empty label alone has to prevent the jump.
    entrySettings.escLabel[0] = 0;
    Load("TEXT a\n:BACK\n");
    FollowEscapeLabel();
    EXPECT_EQ(CursorLine(), "") << "no label: no jump";
}

TEST_F(EntrySettingsTest, FlushKbThrowsAwayWaitingKeys) {
    Caller(true, true);
    // Three plain keys and an arrow key that arrives as three bytes; all six bytes must be gone
    // after the flush.
    Push("abc\x1b[A");
    Run("FLUSH_KB\n");
    EXPECT_EQ(GetKey(), kKeyNone);
}

TEST_F(EntrySettingsTest, FlushKbEndsWhenTheCarrierIsGone) {
    Caller(true, true);
    door.keepOnCarrierLoss = true;   // the key reader reports the loss instead of ending the call
    Push("abc");
    LoopbackSetCarrier(false);
    // X gets its value only if FLUSH_KB returns, so this shows that the loss of the carrier ends
    // its loop.
    Run("FLUSH_KB\nVAR X C 3 0 0 * on\n");
    EXPECT_EQ(Value("X"), "on");
}

TEST_F(EntrySettingsTest, ForceEnterWaitsForEnter) {
    Caller(true, true);
    // The keys are queued before the run because the script waits for them. The x is not Enter and
    // must not end the wait.
    Push("x\r");
    std::string got = RunTaken("FORCE_ENTER\nTEXT after\n");
    EXPECT_NE(got.find("Press Enter"), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.size() - 7), "after\r\n");
}

}  // namespace
