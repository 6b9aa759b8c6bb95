/*
 * Puts a recording double in place of the door kit, so that tests can read back what the file
 * layer asked for and decide what it is told. The installed lambdas capture nothing: they reach
 * the test's HookRecorder through the global recorder, adding a string to its calls or answering
 * from its fields. SetUp resets machine, file layer and hooks before installing them and making
 * the scratch directory; TearDown takes it all down again.
 */
#include "tests/util_files/file_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "platform/cpu.h"
#include "util/break_handlers.h"
#include "util/buf_file.h"
#include "util/dos_file.h"
#include "util/file_retry.h"

HookRecorder* recorder = nullptr;

namespace {

long NowMs() {
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Add(const std::string& s) { recorder->calls.push_back(s); }

}  // namespace

std::vector<std::string> HookRecorder::Only(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of the string.
    for (const auto& c : calls)
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

void InstallRecorderHooks(HookRecorder& r) {
    recorder = &r;
    doorHooks.showTextRecord = [](int n, bool logIt) {
        Add("show:" + std::to_string(n) + (logIt ? ":log" : ""));
    };
    doorHooks.setOptionText = [](const char* t) { Add(std::string("opt:") + t); };
    doorHooks.printText = [](const char* t) { Add(std::string("print:") + t); };
    doorHooks.newLine = [] { Add("newline"); };
    doorHooks.logEntry = [](const char* t) { Add(std::string("log:") + t); };
    doorHooks.delayTicks = [](int ticks) {
        Add("delay:" + std::to_string(ticks));
        recorder->delayedTicks += ticks;
        if (recorder->realSleep) std::this_thread::sleep_for(std::chrono::milliseconds(ticks * kTestTickMs));
    };
    doorHooks.startTimer = [](int n, int32_t ticks) {
        Add("start:" + std::to_string(n) + ":" + std::to_string(ticks));
        // At 10 ms a tick, 182 ticks become a deadline 1820 ms ahead.
        recorder->timerDeadlineMs = NowMs() + long(ticks) * kTestTickMs;
    };
    doorHooks.timerExpired = [](int) {
        // With a count of 3 the first two queries answer false and the third true; a negative
        // count leaves it to the clock.
        if (recorder->expireAfterQueries >= 0) return ++recorder->timerQueries >= recorder->expireAfterQueries;
        return NowMs() >= recorder->timerDeadlineMs;
    };
    doorHooks.expireTimer = [](int n) {
        Add("expire:" + std::to_string(n));
        recorder->timerDeadlineMs = 0;
        // A count of 0 makes every later query answer true, whatever the clock says.
        recorder->expireAfterQueries = 0;
    };
    doorHooks.pollCarrier = [] { return recorder->carrier; };
    doorHooks.callerIsSysop = [] { return recorder->sysop; };
    doorHooks.busyFileSeconds = [] { return recorder->busySeconds; };
    doorHooks.endCall = [] { Add("endcall"); };
}

void FileLayerTest::SetUp() {
    pc::ResetMachine();
    ResetFileLayer();
    ResetDoorHooks();
    InstallRecorderHooks(hooks);
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/tv_ufile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
}

void FileLayerTest::TearDown() {
    ResetBufFiles();
    ResetDoorHooks();
    // Cleared only after the hooks are reset, because the lambdas use the pointer unchecked.
    recorder = nullptr;
    pc::ResetMachine();
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

void FileLayerTest::WriteHostFile(const std::string& name, const std::string& bytes) const {
    std::ofstream f(Path(name), std::ios::binary);
    f << bytes;
}

// A missing file reads as an empty string, just like an empty one.
std::string FileLayerTest::ReadHostFile(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
