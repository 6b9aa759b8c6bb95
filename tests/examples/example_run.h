// Whole runs of the example scripts: a board made by boardkit in a scratch
// directory with the examples copied in, tolvane started there with a
// remote caller on a socket, and the caller's keys typed step by step as
// the questions appear.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Waits until the caller has seen text (ANSI sequences left out), then types keys.
struct CallerStep {
    std::string waitFor;
    std::string keys;
};

struct ExampleRun {
    int exitCode;          // -1 when it did not end by itself in time
    std::string caller;    // every byte the caller received
    std::string plain;     // the same without ANSI sequences
    size_t stepsDone;      // steps whose text appeared
};

class ExampleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static std::string Path(const std::string& name) { return board + "/" + name; }
    static std::string ReadFile(const std::string& name);
    static void RemoveFile(const std::string& name);
    // Runs tolvane on the script with the steps; NOSTOP, so a script error
    // ends the run at once.
    // env is added to the board's environment (TV_CLOCK, for instance).
    static ExampleRun Run(const std::string& script, const std::vector<CallerStep>& steps,
                          const std::map<std::string, std::string>& env = {});

    static std::string board;
};

// The caller's bytes without ANSI sequences.
std::string PlainText(const std::string& bytes);
