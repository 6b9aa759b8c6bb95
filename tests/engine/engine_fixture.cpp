#include "tests/engine/engine_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "door/door_context.h"
#include "engine/fields.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/script_store.h"
#include "engine/startup.h"
#include "platform/cpu.h"
#include "util/buf_file.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"
#include "util/file_retry.h"

namespace {

void ResetAll() {
    pc::ResetMachine();
    ResetDoorContext();
    ResetDoorHooks();
    ResetDosFile();
    ResetFileRetry();
    ResetBufFiles();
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
    char tmpl[] = "/tmp/tv_engine_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
}

void EngineTest::TearDown() {
    ResetAll();
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

void EngineTest::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream f(Path(name), std::ios::binary);
    f << bytes;
}

void EngineTest::WriteScript(const std::string& name, const std::string& text) const {
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    WriteFile(name, dos);
}

std::string EngineTest::ReadFile(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool EngineTest::FileThere(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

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

std::string EngineTest::CursorLine() const { return scriptStore.lineBuffer; }

EngineTest::Child EngineTest::RunInChild(const std::string& text, bool noStop, const std::string& errorLog,
                                         const std::function<void()>& beforeRun) {
    WriteScript("main.scr", text);
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        startup.noStop = noStop;
        snprintf(startup.errorLogPath, sizeof startup.errorLogPath, "%s", errorLog.c_str());
        pc::AtExit([] { ResetScripts(); });
        LoadScript(Path("main.scr").c_str());
        if (beforeRun) beforeRun();
        RunInterpreterLoop();
        pc::Exit(0);   // the end of the script, as ReturnToBoard ends it
    }
    close(fds[1]);
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}
