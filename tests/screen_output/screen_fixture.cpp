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
#include "statements/screen/screen_stack.h"
#include "tests/door_io/door_io_fixture.h"

namespace {

void ResetScreenState() {
    ResetLocalVideo();
    ResetCommDriver();
    ResetMasks();
    ResetEntrySettings();
    ResetScreenStack();
}

uint8_t* CellAt(int row, int col) { return pc::Memory() + pc::kTextMemory + row * 160 + col * 2; }

}  // namespace

void ScreenTest::SetUp() {
    EngineTest::SetUp();
    ResetScreenState();
    door.outputEnabled = true;
    door.stopAllowed = true;
    door.pageLength = 23;
    door.screenRows = 25;
    door.defaultColour = 0x07;
    ASSERT_EQ(OpenTextFileAt(WriteTextFile(dir, StandardRecords()).c_str()), 0);
}

void ScreenTest::TearDown() {
    CloseTextFile();
    ResetScreenState();
    EngineTest::TearDown();
}

void ScreenTest::Restart() {
    ResetEngine();
    BuildDictionaries();
    ResetMasks();
    ResetEntrySettings();
    ResetScreenStack();
}

void ScreenTest::Caller(bool graphics, bool ansi) {
    door.callMode = 2;
    door.graphics = graphics;
    door.ansiPositioning = ansi;
    CommOpenLoopback();
    engineSettings.colourSwitch = graphics;
    engineSettings.currentColour = graphics ? 11 : 0;
    SetAttribute(graphics ? 11 : 0x07);
}

std::string ScreenTest::Taken() {
    std::string out;
    uint8_t buf[4096];
    for (int n; (n = LoopbackTake(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
    return out;
}

void ScreenTest::Push(const std::string& bytes) { LoopbackPush(bytes.data(), int(bytes.size())); }

std::string ScreenTest::RunTaken(const std::string& text) {
    Run(text);
    return Taken();
}

std::string ScreenTest::Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(*CellAt(row, c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

uint8_t ScreenTest::Attr(int row, int col) { return CellAt(row, col)[1]; }

void ScreenTest::PutCell(int row, int col, char ch, uint8_t attr) {
    CellAt(row, col)[0] = uint8_t(ch);
    CellAt(row, col)[1] = attr;
}
