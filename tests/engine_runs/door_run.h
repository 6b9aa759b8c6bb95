// Whole runs of tolvane: a board made by boardkit in a scratch directory, a
// remote caller on a socket (TV_COM1=fd:N) whose side the test reads, and
// the program's exit code, standard output and standard error.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct DoorRun {
    int exitCode;          // -1 when it did not end by itself in time
    std::string caller;    // every byte the caller received
    std::string out;       // standard output
    std::string err;       // standard error
    bool waitedForKey;     // still running when the key prompt had arrived
};

struct DoorRunOptions {
    std::vector<std::string> args;              // after the program name
    std::map<std::string, std::string> env;     // added to (or replacing) the board's
    std::string keys;                           // sent once the key prompt has arrived
    std::string stdinText;                      // standard input (then its end)
    bool withCaller = true;                     // false: no caller line (TV_COM1=none)
};

// A script that ends in a script error, and what the caller must be shown of
// it (see ShowsError).
struct ScriptErrorCase {
    std::string script;
    std::string message;
    std::string line;
};

class DoorRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Path of a file in the board directory (the program's working directory).
    static std::string Path(const std::string& name) { return board + "/" + name; }
    // Writes a script file; "\n" becomes CR LF.
    static void WriteScript(const std::string& name, const std::string& text);
    static std::string ReadFile(const std::string& name);
    static void RemoveFile(const std::string& name);

    // Runs tolvane in the board directory with the options.
    static DoorRun Run(const DoorRunOptions& options);
    // Writes text as main.scr and runs it with NOSTOP.
    static DoorRun RunScript(const std::string& text);
    // Runs each case's script: it must end with code 1, the caller shown its
    // error and line.
    static void ExpectScriptErrors(const std::vector<ScriptErrorCase>& cases);

    static std::string board;
};

// What the caller sees of a script error: "\bError: " and the message, a new
// line, "Script Line: " and the line (colour sequences between are allowed).
testing::AssertionResult ShowsError(const std::string& caller, const std::string& message, const std::string& line);
