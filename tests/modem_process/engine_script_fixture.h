// In-process runs of scripts on the door kit and the engine: everything back
// to power-on around each test, the engine's dictionaries and stacks built,
// the emulated clock at a test rate and a scratch folder for the files.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/script_loader.h"
#include "engine/startup.h"
#include "platform/clock.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"

class EngineScriptTest : public ::testing::Test {
protected:
    // The start of SetUp: reset, the engine ready, a scratch folder named
    // from prefix, the clock at rate on 5 March 2024, noon. Call it under
    // ASSERT_NO_FATAL_FAILURE.
    void StartEngine(const char* prefix, int clockRate) {
        ResetAll();
        BuildDictionaries();
        ASSERT_TRUE(CreateStacks());
        dir = tvtest::MakeScratchDir(prefix);
        ASSERT_FALSE(dir.empty());
        pc::SetClockForTest(clockRate, 2024, 3, 5, 12, 0, 0);
    }
    // The end of TearDown: the clock back at its own rate, the folder gone.
    void EndEngine() {
        pc::SetClockForTest(1, 0, 0, 0, 0, 0, 0);
        tvtest::RemoveTree(dir);
    }
    static void ResetAll() {
        tvtest::ResetDoorBasics();
        ResetFileLayer();
        ResetEngine();
    }
    // Writes the text as main.scr (lines ending in CR LF) and loads it.
    void LoadMain(const std::string& text) {
        std::string path = dir + "/main.scr";
        tvtest::WriteBytes(path, tvtest::DosLines(text));
        LoadScript(path.c_str());
    }

    std::string dir;
};
