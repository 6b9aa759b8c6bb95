// The man pages are the programs' --help texts: every line of the help
// shows in the rendered page, as the program lays it out.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/host_shell.h"

namespace {

// Only spaces are cut, not tabs. An empty or all-space string has no first non-space and gives "";
// "  a b " gives a = 2, b = 4 and so "a b".
std::string Trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

TEST(ManPages, EveryLineOfTheHelpIsInThePage) {
    if (!tvtest::Have("man")) GTEST_SKIP() << "man is not installed";
    for (const char* program : {"tolvane", "pagemill", "boardkit"}) {
        SCOPED_TRACE(program);
        std::string bin = std::string(TV_BIN_DIR) + "/" + program;
        std::string page = std::string(TV_BIN_DIR) + "/man/" + program + ".1";
        std::string help = tvtest::Shell("TV_CONSOLE=none '" + bin + "' --help");
        // A width of 200 keeps man from folding help lines, and col -bx drops overstrikes and
        // turns tabs into spaces, so plain text searches work.
        std::string shown = tvtest::ShellWithErrors("MANWIDTH=200 man -l '" + page + "' | col -bx");
        ASSERT_NE(shown.find(std::string(program) + " - "), std::string::npos) << shown;
        std::istringstream lines(help);
        int checked = 0;
        for (std::string line; std::getline(lines, line);) {
            std::string want = Trimmed(line);
            // The synopsis is looked up without its "Usage: " label.
            if (want.rfind("Usage: ", 0) == 0) want = want.substr(7);
            if (want.empty()) continue;
            EXPECT_NE(shown.find(want), std::string::npos) << "\"" << want << "\" is not in the page";
            ++checked;
        }
        // An empty or cut-off help text would otherwise pass with hardly a line compared.
        EXPECT_GE(checked, 10);
    }
}

}  // namespace
