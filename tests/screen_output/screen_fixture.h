// Tests of the screen statements: the engine's fixture with a caller on the
// loopback line, a PCBTEXT file for the door kit's prompts, and the local
// screen to compare with.
#pragma once
#include <string>

#include "tests/engine/engine_fixture.h"

class ScreenTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A remote caller on the loopback line; the colour switch follows the
    // graphics indication, the current colour starts as the run starts it.
    void Caller(bool graphics, bool ansi);
    // Everything the caller has received since the last call.
    static std::string Taken();
    static void Push(const std::string& bytes);
    // A fresh engine (fields, settings, saved screens) for the next case.
    void Restart();
    // Runs a script and returns what the caller received.
    std::string RunTaken(const std::string& text);

    // The local screen.
    static std::string Row(int row);            // trailing blanks dropped
    static uint8_t Attr(int row, int col);
    static void PutCell(int row, int col, char ch, uint8_t attr);
};
