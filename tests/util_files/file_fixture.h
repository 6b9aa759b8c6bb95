// Test fixture for the file layer: a clean machine, recorded door hooks and a
// scratch directory of host files.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/door_hooks.h"

// What the file layer asked of the door kit, one string per call:
// "show:326:log", "opt:PATH", "print:TEXT", "newline", "log:TEXT",
// "delay:4", "start:4:36", "expire:4", "endcall".
struct HookRecorder {
    std::vector<std::string> calls;
    bool sysop = false;
    bool carrier = true;
    int busySeconds = 0;
    bool realSleep = false;        // delayTicks really sleeps (one tick = kTestTickMs)
    int expireAfterQueries = -1;   // timerExpired: true from the n-th query on (-1: real time)
    int timerQueries = 0;
    long timerDeadlineMs = 0;      // real-time timer 4 deadline (steady clock)
    int delayedTicks = 0;

    std::vector<std::string> Only(const std::string& prefix) const;
    int Count(const std::string& prefix) const { return int(Only(prefix).size()); }
};

constexpr int kTestTickMs = 10;    // real sleeps in tests run 5.5 times faster than a PC tick

extern HookRecorder* recorder;
void InstallRecorderHooks(HookRecorder& r);

class FileLayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Host path of a file in the scratch directory.
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void WriteHostFile(const std::string& name, const std::string& bytes) const;
    std::string ReadHostFile(const std::string& name) const;

    std::string dir;
    HookRecorder hooks;
};
