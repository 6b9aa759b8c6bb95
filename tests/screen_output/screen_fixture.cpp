/*
 * Adds a screen, a PCBTEXT file and a caller to the engine's fixture, and passes the remaining
 * helpers on to tvtest. A test calls Caller before it runs a script that needs a line, and again
 * after Restart.
 */
#include "tests/screen_output/screen_fixture.h"

#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "engine/engine_settings.h"
#include "engine/startup.h"
#include "platform/memory.h"
#include "statements/screen/entry_settings.h"
#include "statements/screen/masks.h"
#include "door/saved_screens.h"
#include "tests/support/door_kit.h"
#include "tests/support/local_screen.h"

void ScreenTest::SetUp() {
    EngineTest::SetUp();   // the machine, the door kit and the engine reset
    tvtest::StandardDoorScreen();
    // The return value 0 means that the file was opened; otherwise the test stops here.
    ASSERT_EQ(OpenTextFileAt(tvtest::WriteTextFile(dir, tvtest::StandardRecords()).c_str()), 0);
}

void ScreenTest::TearDown() {
    // Undoes SetUp in reverse order, before the base class takes down its part.
    CloseTextFile();
    EngineTest::TearDown();
}

void ScreenTest::Restart() {
    ResetEngine();   // the statements' state too (masks, entry settings, saved screens)
    BuildDictionaries();
}

void ScreenTest::Caller(bool graphics, bool ansi) { tvtest::ScriptCaller(graphics, ansi); }

std::string ScreenTest::Taken() { return tvtest::CallerReceived(); }

void ScreenTest::Push(const std::string& bytes) { tvtest::CallerSends(bytes); }

std::string ScreenTest::RunTaken(const std::string& text) {
    // Output sent earlier and not yet taken is returned too, so call Taken first to see this
    // script's bytes alone.
    Run(text);
    return Taken();
}

std::string ScreenTest::Row(int row) { return tvtest::ScreenRow(row); }

uint8_t ScreenTest::Attr(int row, int col) { return tvtest::ScreenAttr(row, col); }

void ScreenTest::PutCell(int row, int col, char ch, uint8_t attr) { tvtest::PutScreenCell(row, col, ch, attr); }
