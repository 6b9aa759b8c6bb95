// Fuzz target: the script loader and the interpreter on a headless door with
// an in-memory caller. The input is the script, then (after a NUL byte, if
// there is one) what the caller types; the caller hangs up once that is read.
#include <sys/time.h>

#include <csignal>
#include <cstring>
#include <string>

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"
#include "engine/engine_settings.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/startup.h"
#include "fuzz/fuzz_support.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "tests/support/door_kit.h"

namespace {

// A run that neither waits nor ends (a loop of statements) is told to go as
// a host would tell it: SIGTERM after a second of real time.
void ArmWatchdog(bool on) {
    itimerval t{};
    t.it_value.tv_sec = on ? 1 : 0;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void OnAlarm(int) { raise(SIGTERM); }

std::string textFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    pc::InstallCarrierSignals();
    signal(SIGALRM, OnAlarm);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t scriptBytes = nul ? size_t(nul - data) : size;
    fuzz::ResetAll();
    pc::ClearCarrierSignalForTest();
    textFile = tvtest::WriteTextFile(fuzz::Scratch(), tvtest::StandardRecords());
    fuzz::WriteScratchFile("MAIN.SCR", data, scriptBytes);

    tvtest::StandardDoorScreen();
    door.outputEnabled = true;
    door.displayOn = true;
    OpenTextFileAt(textFile.c_str());
    tvtest::ScriptCaller(true, true);
    if (nul) tvtest::CallerSends(std::string(reinterpret_cast<const char*>(nul + 1), size - scriptBytes - 1));
    // The caller hangs up once everything typed has been read.
    int poller = pc::AddPoller([] {
        if (InputCount() == 0) LoopbackSetCarrier(false);
    });
    BuildDictionaries();
    CreateStacks();
    engineRun.noStop = true;
    ArmWatchdog(true);
    fuzz::RunGuarded([] {
        LoadScript("MAIN.SCR");
        RunInterpreterLoop();
    });
    ArmWatchdog(false);
    pc::RemovePoller(poller);
    CloseTextFile();
    return 0;
}
