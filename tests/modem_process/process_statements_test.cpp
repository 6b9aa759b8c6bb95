// SHELL and DOS in-process, with no caller: the status word for every way
// a child ends, and the memory check that runs nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "door/door_context.h"
#include "door/memory_pool.h"
#include "door/shell.h"
#include "engine/argument_reader.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/startup.h"
#include "platform/clock.h"
#include "tests/modem_process/engine_script_fixture.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "util/dos_file.h"
#include "util/strings.h"
#include "util/tracked_memory.h"

namespace {

class ProcessStatementTest : public EngineScriptTest {
protected:
    void SetUp() override {
        // The memory shortage's tone and pause pass quickly at this rate.
        ASSERT_NO_FATAL_FAILURE(StartEngine("tv_process_", 20));
        tvtest::StandardDoorScreen();
        CopyBounded(door.commandProcessor, "/bin/sh", sizeof door.commandProcessor);
        tvtest::WriteBytes(dir + "/code.sh", "#!/bin/sh\nexit $1\n");
        chmod((dir + "/code.sh").c_str(), 0755);
    }
    void TearDown() override {
        FreeLevel(1);
        ResetAll();
        EndEngine();
    }
    // Runs the lines with the status word set to "*ERR*" first.
    std::string StatusAfter(const std::string& text) {
        RestartEngine();
        LoadMain(text);
        SetStatusWord(kStatErr);
        RunInterpreterLoop();
        return args.statusWord;
    }
    static void RestartEngine() {
        ResetEngine();
        BuildDictionaries();
        ASSERT_TRUE(CreateStacks());
    }
};

TEST_F(ProcessStatementTest, ShellStatusWords) {
    std::string code = dir + "/code.sh";
    struct Case {
        std::string line;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"SHELL " + code + " \"0\"", ""},
        {"SHELL " + code + " \"1\"", "\x01"},
        {"SHELL " + code + " \"65\"", "A"},
        {"SHELL " + code + " \"256\"", ""},             // the low 8 bits
        {"SHELL " + dir + "/NO_SUCH_PROGRAM", "\xFF"},   // could not be started
        {"SHELL " + dir + "/RUN.BAT \"" + dir + "/ran\"", "*ERR*"},   // a batch file: unchanged
    };
    tvtest::WriteBytes(dir + "/run.bat", "touch \"$1\"\n");
    for (const Case& c : cases) EXPECT_EQ(StatusAfter(c.line + "\n"), c.status) << c.line;
    EXPECT_TRUE(tvtest::FileExists(dir + "/ran"));   // the name was upper-cased on the way
}

TEST_F(ProcessStatementTest, TooLittleMemoryRunsNothing) {
    std::vector<void*> held;
    while (FarMemoryFree() >= kShellMemoryNeeded) held.push_back(TrackedFarAlloc(60000, 1));
    std::string ran = dir + "/ran";
    EXPECT_EQ(StatusAfter("SHELL /usr/bin/touch " + ran + "\n"), "\x08");
    EXPECT_EQ(StatusAfter("SHELL TOOL.BAT\n"), "*ERR*");
    EXPECT_EQ(StatusAfter("DOS \"touch " + ran + "\"\n"), "*ERR*");
    EXPECT_FALSE(tvtest::FileExists(ran));
    EXPECT_NE(tvtest::ScreenText().find("Insufficient memory for SHELL operation!"), std::string::npos)
        << tvtest::ScreenText();
}

}  // namespace
