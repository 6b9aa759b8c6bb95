// Whole runs of the string, date and text-file statements: each case runs
// its statements and then shows one field to the caller between brackets,
// so the caller's own bytes tell what the statements did.
#pragma once
#include <string>
#include <vector>

#include "tests/engine_runs/door_run.h"

struct ShownCase {
    std::string lines;     // statements to run (each line ends in "\n"), may be empty
    std::string shown;     // what TEXT then shows between "[" and "]" (a field, a value)
    std::string expected;  // what the caller must see between the brackets
};

class DataRunTest : public DoorRunTest {
protected:
    // Runs setup and then every case in one script (options' args and keys
    // are set here) and checks what the caller saw of each.
    static void ExpectShown(const std::string& setup, const std::vector<ShownCase>& cases,
                            DoorRunOptions options = {});
    // Runs the script and gives every caller line that TEXT "[" ... "]"
    // showed, without its brackets.
    static std::vector<std::string> Shown(const std::string& script, DoorRunOptions options = {});
    // The caller's plain text, split at CR LF.
    static std::vector<std::string> CallerLines(const DoorRun& run);
};
