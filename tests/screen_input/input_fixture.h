// Tests of the entry editors: the engine's fixture with a caller on the
// loopback line whose keys are queued before the script runs.
#pragma once
#include <string>

#include "tests/engine/engine_fixture.h"

class InputTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A remote caller on the loopback line; the colour switch follows the
    // graphics indication, the current colour starts as a run starts it.
    void Caller(bool graphics, bool ansi);
    // Queues the caller's keys, then runs the script; what the caller received.
    std::string Keys(const std::string& keys, const std::string& script);
    static std::string Taken();
    // A fresh engine and entry state for the next case of a table (the
    // caller is set up again by Caller).
    void Again();

    // The local screen: a row without trailing blanks, a cell's attribute.
    static std::string Row(int row);
    static uint8_t Attr(int row, int col);
};

// ESC [ row ; col H
std::string At(int row, int col);
// The colour change the door kit sends from one attribute to another.
std::string Sgr(uint8_t from, uint8_t to);
