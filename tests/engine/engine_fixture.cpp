/*
 * Puts the script engine into a known state around each test and runs script text through it, in
 * this process or in a child. SetUp clears the door kit, the file layer and the engine, rebuilds
 * the dictionaries and stacks, then makes the scratch directory that the file helpers and main.scr
 * depend on. Run loads and interprets in place, leaving the fields to be read afterwards.
 * RunInChild does the same behind a process boundary, so a script error that ends the program can
 * be seen as an exit code and error text.
 */
#include "tests/engine/engine_fixture.h"

#include <cstdio>

#include "engine/fields.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/script_store.h"
#include "engine/startup.h"
#include "platform/cpu.h"
#include "tests/support/child_process.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"

namespace {

void ResetAll() {
    tvtest::ResetDoorBasics();
    ResetFileLayer();
    ResetEngine();
}

}  // namespace

std::string ConsoleError(const std::string& message, const std::string& line) {
    return "Error: " + message + "\nScript Line: " + line + "\n";
}

void EngineTest::SetUp() {
    ResetAll();
    BuildDictionaries();
    ASSERT_TRUE(CreateStacks());
    dir = tvtest::MakeScratchDir("tv_engine_");
    ASSERT_FALSE(dir.empty());
}

void EngineTest::TearDown() {
    ResetAll();
    if (!tvtest::RemoveTree(dir)) ADD_FAILURE() << "could not remove " << dir;
}

// Keeps dir and its files and leaves the door kit and file layer alone, so a helper script written
// before a table's loop is still there for each case.
void EngineTest::RestartEngine() {
    ResetEngine();
    BuildDictionaries();
    ASSERT_TRUE(CreateStacks());
}

void EngineTest::WriteFile(const std::string& name, const std::string& bytes) const {
    tvtest::WriteBytes(Path(name), bytes);
}

void EngineTest::WriteScript(const std::string& name, const std::string& text) const {
    WriteFile(name, tvtest::DosLines(text));
}

std::string EngineTest::ReadFile(const std::string& name) const { return tvtest::ReadBytes(Path(name)); }

bool EngineTest::FileThere(const std::string& name) const { return tvtest::FileExists(Path(name)); }

void EngineTest::Load(const std::string& text) {
    WriteScript("main.scr", text);
    LoadScript(Path("main.scr").c_str());
}

void EngineTest::Run(const std::string& text) {
    Load(text);
    RunInterpreterLoop();
}

std::string EngineTest::Value(const char* name) const {
    const char* v = FieldValue(name);
    return v ? v : "<none>";
}

std::string EngineTest::CursorLine() const { return scriptStore.lineText; }

EngineTest::Child EngineTest::RunInChild(const std::string& text, bool noStop, const std::string& errorLog,
                                         const std::function<void()>& beforeRun) {
    WriteScript("main.scr", text);
    tvtest::ChildEnd end = tvtest::RunInChild(
        [&] {
            engineRun.noStop = noStop;
            snprintf(engineRun.errorLogPath, sizeof engineRun.errorLogPath, "%s", errorLog.c_str());
            pc::AtExit([] { ResetScripts(); });
            LoadScript(Path("main.scr").c_str());
            // Called after loading, so a hook that limits memory does not count what loading the
            // script takes.
            if (beforeRun) beforeRun();
            RunInterpreterLoop();
            pc::Exit(0);   // the end of the script, as ReturnToBoard ends it
        },
        true);
    return {end.exitCode, end.err};
}
