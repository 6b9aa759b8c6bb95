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
#include "tests/door_io/door_io_fixture.h"

namespace {

void ResetInputState() {
    ResetLocalVideo();
    ResetCommDriver();
    ResetMasks();
    ResetEntrySettings();
    ResetFormats();
    ResetTextWindow();
}

uint8_t* CellAt(int row, int col) { return pc::Memory() + pc::kTextMemory + row * 160 + col * 2; }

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
    EngineTest::SetUp();
    ResetInputState();
    // The lone Escape key costs the door kit's wait for a sequence byte:
    // a fast clock keeps that wait short.
    pc::SetClockForTest(50, 2024, 3, 15, 10, 0, 0);
    door.outputEnabled = true;
    door.stopAllowed = true;
    door.pageLength = 23;
    door.screenRows = 25;
    door.defaultColour = 0x07;
    ASSERT_EQ(OpenTextFileAt(WriteTextFile(dir, StandardRecords()).c_str()), 0);
}

void InputTest::TearDown() {
    CloseTextFile();
    ResetInputState();
    EngineTest::TearDown();
}

void InputTest::Again() {
    ResetEngine();
    ResetInputState();
    BuildDictionaries();
    ASSERT_TRUE(CreateStacks());
}

void InputTest::Caller(bool graphics, bool ansi) {
    door.callMode = 2;
    door.graphics = graphics;
    door.ansiPositioning = ansi;
    CommOpenLoopback();
    engineSettings.colourSwitch = graphics;
    engineSettings.currentColour = graphics ? 11 : 0;
    SetAttribute(graphics ? 11 : 0x07);
}

std::string InputTest::Taken() {
    std::string out;
    uint8_t buf[4096];
    for (int n; (n = LoopbackTake(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
    return out;
}

std::string InputTest::Keys(const std::string& keys, const std::string& script) {
    LoopbackPush(keys.data(), int(keys.size()));
    signal(SIGALRM, OutOfKeys);
    alarm(30);
    Run(script);
    alarm(0);
    return Taken();
}

std::string InputTest::Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(*CellAt(row, c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

uint8_t InputTest::Attr(int row, int col) { return CellAt(row, col)[1]; }
