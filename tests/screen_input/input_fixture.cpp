#include "tests/screen_input/input_fixture.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "engine/engine_settings.h"
#include "engine/startup.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "statements/data/formats.h"
#include "statements/screen/entry_settings.h"
#include "statements/screen/masks.h"
#include "statements/screen/text_window.h"
#include "tests/support/door_kit.h"
#include "tests/support/local_screen.h"

namespace {

// A script that waits for more keys than a test queued would wait for ever:
// the alarm ends the test program with a message instead.
void OutOfKeys(int) {
    static const char msg[] = "a script waited 30 s for keys the test did not give\n";
    [[maybe_unused]] ssize_t n = write(2, msg, sizeof msg - 1);
    _exit(3);
}

}  // namespace

std::string At(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

std::string Sgr(uint8_t from, uint8_t to) {
    char seq[32];
    ColourSequence(seq, from, to);
    return seq;
}

void InputTest::SetUp() {
    EngineTest::SetUp();   // the machine, the door kit and the engine reset
    // The lone Escape key costs the door kit's wait for a sequence byte:
    // a fast clock keeps that wait short.
    pc::SetClockForTest(50, 2024, 3, 15, 10, 0, 0);
    tvtest::StandardDoorScreen();
    ASSERT_EQ(OpenTextFileAt(tvtest::WriteTextFile(dir, tvtest::StandardRecords()).c_str()), 0);
}

void InputTest::TearDown() {
    CloseTextFile();
    EngineTest::TearDown();
}

void InputTest::Again() {
    // The engine and its statements afresh, and the caller's line and the
    // local screen; the call's settings and the text file stay.
    ResetEngine();
    ResetLocalVideo();
    ResetCommDriver();
    BuildDictionaries();
    ASSERT_TRUE(CreateStacks());
}

void InputTest::Caller(bool graphics, bool ansi) { tvtest::ScriptCaller(graphics, ansi); }

std::string InputTest::Taken() { return tvtest::CallerReceived(); }

std::string InputTest::Keys(const std::string& keys, const std::string& script) {
    tvtest::CallerSends(keys);
    signal(SIGALRM, OutOfKeys);
    alarm(30);
    Run(script);
    alarm(0);
    return Taken();
}

std::string InputTest::Row(int row) { return tvtest::ScreenRow(row); }

uint8_t InputTest::Attr(int row, int col) { return tvtest::ScreenAttr(row, col); }
