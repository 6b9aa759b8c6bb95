// SAVECRT and RESTCRT: the stack of three screens and the repaint.
#include <cstring>
#include <string>

#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/door_kit_hooks.h"
#include "door/shell.h"
#include "engine/door_link.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "door/saved_screens.h"
#include "tests/screen_output/screen_fixture.h"
#include "util/tracked_memory.h"

namespace {

// Saves local screens on the global screenStack and checks byte for byte what the caller receives
// when one is painted again. PaintSample draws a screen whose rows each test another rule of the
// repaint, and Sgr builds the colour changes expected between them. The repaint tests call Taken
// just before RESTCRT, so that earlier output does not end up in the comparison. Most cases go
// through the script statements; the chat and shell case calls PushScreen and PopScreen directly.
class SavedScreensTest : public ScreenTest {
protected:
    // A screen with runs of colours, a full row, a row of coloured blanks
    // and the cursor on row 3, column 7.
    void PaintSample() {
        // Every cell not painted below is then a blank in 0x07, which the repaint may drop at the
        // end of a row.
        ClearLocalScreen(0x07);
        const char* a = "AB";
        const char* c = "CD";
        for (int i = 0; i < 2; ++i) {
            PutCell(0, i, a[i], 0x0E);
            PutCell(0, 2 + i, c[i], 0x1F);
        }
        for (int i = 0; i < 80; ++i) PutCell(1, i, 'x', 0x07);
        for (int i = 0; i < 5; ++i) PutCell(2, i, ' ', 0x17);
        PutCell(2, 6, ' ', 0x0F);   // a plain blank: dropped from the end of the row
        for (int i = 0; i < 5; ++i) PutCell(3, i, "hello"[i], 0x07);
        // The column comes first and both count from 0, so this position goes out as row 4, column
        // 8.
        LocalGotoXY(7, 3);
    }
    // What SetColour sends from one attribute to another.
    static std::string Sgr(uint8_t from, uint8_t to) {
        // The bytes depend on the attribute in force before, so in the expected strings each call
        // starts from the attribute where the last one ended.
        char out[24];
        ColourSequence(out, from, to);
        return out;
    }
};

TEST_F(SavedScreensTest, ThreeScreensAtMost) {
    // S collects the status word after each SAVECRT, so one value shows three successes and the
    // refused fourth.
    Run("VAR S C 40 0 0 *\nSAVECRT\nSET S S @TV_STAT@\nSAVECRT\nSET S S @TV_STAT@\nSAVECRT\nSET S S @TV_STAT@\n"
        "SAVECRT\nSET S S @TV_STAT@\n");
    EXPECT_EQ(Value("S"), "*OK**OK**OK**ERR*");
    EXPECT_EQ(screenStack.count, 3);
    // The fourth RESTCRT finds the stack empty and must not count below 0; otherwise the last
    // SAVECRT would not bring the count to 1.
    Run("RESTCRT\nRESTCRT\nRESTCRT\nRESTCRT\nSAVECRT\n");
    EXPECT_EQ(screenStack.count, 1);
    EXPECT_STREQ(args.statusWord, "*OK*");
}

TEST_F(SavedScreensTest, RestcrtWithNothingSavedDoesNothing) {
    Caller(true, true);
    EXPECT_EQ(RunTaken("RESTCRT\n"), "");
}

TEST_F(SavedScreensTest, NoMemoryForTheCopyReportsAnError) {
    // Makes the next tracked allocation fail; -1 switches the failure off again.
    trackedMemory.failAfter = 0;
    Run("SAVECRT\n");
    trackedMemory.failAfter = -1;
    EXPECT_STREQ(args.statusWord, "*ERR*");
    EXPECT_EQ(screenStack.count, 0);
}

TEST_F(SavedScreensTest, RepaintWithAnsi) {
    Caller(true, true);
    PaintSample();
    SetAttribute(0x0B);
    // The second COLOR differs from the saved one, so 0x0A at the end can only come from the saved
    // screen.
    Run("COLOR BRIGHT GREEN BLACK\nSAVECRT\nCOLOR WHITE BLACK\n");
    // Wiping the local screen makes sure that the cells checked below were painted by RESTCRT.
    ClearLocalScreen(0x07);
    Taken();
    std::string got = RunTaken("RESTCRT\n");
    std::string expected = "\x1b[2J\x1b[H" + Sgr(0x07, 0x0E) + "AB" + Sgr(0x0E, 0x1F) + "CD" + "\r\n" +
                           Sgr(0x1F, 0x07) + std::string(80, 'x') +           // full: no new line
                           Sgr(0x07, 0x17) + "     " + "\r\n" +               // coloured blanks stay
                           Sgr(0x17, 0x07) + "hello" +                        // trailing blanks dropped
                           "\x1b[4;8H" + Sgr(0x07, 0x0A);                     // cursor, saved colour
    EXPECT_EQ(got, expected);
    // The local screen is painted again the same way.
    EXPECT_EQ(Row(0), "ABCD");
    EXPECT_EQ(Attr(0, 2), 0x1F);
    EXPECT_EQ(Row(1), std::string(80, 'x'));
    EXPECT_EQ(Attr(2, 4), 0x17);
    EXPECT_EQ(Row(3), "hello");
    EXPECT_EQ(LocalCursor().row, 3);
    EXPECT_EQ(LocalCursor().col, 7);
    EXPECT_EQ(GetAttribute(), 0x0A);
    EXPECT_EQ(screenStack.count, 0);
}

TEST_F(SavedScreensTest, RepaintWithoutAnsiStartsAPageAboveAndKeepsThePagePause) {
    Caller(true, false);
    PaintSample();
    SetAttribute(0x07);
    Run("SAVECRT\n");
    // The cursor is on row 3, so two rows above it are sent and row 0 with ABCD is left out.
    door.pageLength = 2;   // rows 1 to 3
    door.pagingOn = true;
    door.lineCount = 2;    // one more counted line would ask for more
    Taken();
    std::string got = RunTaken("RESTCRT\n");
    // Without ANSI the cursor cannot be placed by a sequence: "hello" and two blanks bring it to
    // column 7. The last colour is 0x0B, the script's colour at the start, since no COLOR ran.
    std::string expected = std::string(80, 'x') + Sgr(0x07, 0x17) + "     " + "\r\n" + Sgr(0x17, 0x07) +
                           "hello  " +   // the cursor row up to the cursor column
                           Sgr(0x07, 0x0B);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(door.pagingOn);
    EXPECT_EQ(door.lineCount, 2);
}

TEST_F(SavedScreensTest, NeverWrittenCellsGoOutAsBlanks) {
    Caller(true, true);
    // Cells holding character 0 stand for a row never written. The three before q go out as
    // blanks, those after it are dropped.
    for (int i = 0; i < 80; ++i) PutCell(0, i, 0, 0x00);
    PutCell(0, 3, 'q', 0x07);
    LocalGotoXY(0, 0);
    SetAttribute(0x07);
    Run("SAVECRT\n");
    Taken();
    std::string got = RunTaken("RESTCRT\n");
    EXPECT_EQ(got, "\x1b[2J\x1b[H" + Sgr(0x07, 0x00) + "   " + Sgr(0x00, 0x07) + "q" + "\x1b[1;1H" + Sgr(0x07, 0x0B));
}

TEST_F(SavedScreensTest, AHiddenLocalScreenIsSavedAsTheCallerSeesIt) {
    Caller(true, true);
    LocalWrite("seen by the caller");
    static uint8_t hidden[kScreenSaveBytes];
    HideLocalScreen(hidden);
    // SAVECRT has to run between hiding and showing, so that it must take the caller's screen from
    // the hidden copy.
    Run("SAVECRT\n");
    ShowLocalScreen(hidden);
    ASSERT_EQ(screenStack.count, 1);
    // The cells are pairs of character and attribute, so the second character is at index 2. The
    // text has 18 characters, which leaves the cursor in column 18.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(screenStack.slots[0]->cells), 1), "s");
    EXPECT_EQ(screenStack.slots[0]->cells[2], 'e');
    EXPECT_EQ(screenStack.slots[0]->col, 18);
}

}  // namespace

namespace {

TEST_F(SavedScreensTest, TheChatAndTheShellSaveInTheScriptsColour) {
    InstallEngineDoorKitHooks();
    Caller(true, true);
    ClearLocalScreen(0x07);
    LocalWrite("x");
    // Sets the writer's attribute apart from the script's colour 11, so that the saved colour
    // tells which of them was used.
    SetAttribute(0x07);
    ASSERT_TRUE(PushScreen(ScriptColour()));
    EXPECT_EQ(screenStack.count, 1);
    EXPECT_EQ(screenStack.slots[0]->colour, 11) << "the script's colour, not the writer's";
    Taken();
    PopScreen();
    EXPECT_EQ(screenStack.count, 0);
    EXPECT_NE(Taken().find("\x1b[2J\x1b[H"), std::string::npos);
    // The hooks are global: emptying them sets up the last check and also keeps them from later
    // tests.
    doorKitHooks = DoorKitHooks{};
    SetAttribute(0x07);
    EXPECT_EQ(ScriptColour(), 0x07) << "without the engine: the writer's attribute";
}

}  // namespace
