// Test fixture for the script engine: a clean machine and engine, scripts
// written to a scratch directory, run in-process or in a child process (for
// the paths that end the program).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // Writes a host file; in script text "\n" becomes CR LF.
    void WriteScript(const std::string& name, const std::string& text) const;
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool FileThere(const std::string& name) const;

    // The engine as SetUp leaves it, for the next case of a table: fields,
    // scripts and settings cleared, dictionaries and stacks built again.
    void RestartEngine();

    // Loads text as the start script (main.scr) and runs it to its end.
    void Load(const std::string& text);
    void Run(const std::string& text);
    // A field's value, or "<none>" when no such field exists.
    std::string Value(const char* name) const;
    // The text of the line under the cursor.
    std::string CursorLine() const;

    // Runs text in a child process; what it wrote on standard error (the
    // error reporter's console form) and its exit code. The child starts
    // with the no-stop switch as given and standard input at its end.
    struct Child {
        int exitCode;
        std::string err;
    };
    // beforeRun runs in the child after loading, just before the loop.
    Child RunInChild(const std::string& text, bool noStop = true, const std::string& errorLog = "",
                     const std::function<void()>& beforeRun = {});

    std::string dir;
};

// The console form of a script error: what the reporter writes when the door
// kit has not started.
std::string ConsoleError(const std::string& message, const std::string& line);
