// Script engine: the program entry and the run routine.
#include "engine/startup.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/control_flow.h"
#include "engine/door_link.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/script_store.h"
#include "engine/statement_table.h"
#include "engine/system_fields.h"
#include "platform/cpu.h"
#include "platform/environment.h"
#include "util/simple_file.h"
#include "util/strings.h"
#include "util/tracked_memory.h"
#include "tv_version.h"

namespace {

constexpr uint8_t kStartColour = 14;         // the caller's colour before the first COLOR
constexpr uint8_t kBrightCyanBlack = 11;     // COLOR BRIGHT CYAN BLACK
constexpr int kBannerTicks = 18;             // one second

const char kUsage[] =
    "Usage: tolvane [--] SCRIPT [NOSTOP]\n"
    "\n"
    "Runs SCRIPT as a PCBoard door for the caller that the board's drop files\n"
    "describe. NOSTOP: a script error ends the door at once instead of waiting\n"
    "for a key. TVERRLOG names a file that receives one line per script error.\n"
    "\n"
    "  tolvane --help, -h  this text\n"
    "  tolvane --version   the version\n"
    "\n"
    "Options come before the script; a script whose name begins with - is\n"
    "named after --. Exit codes: 0 the call ended, 1 a script error or a bad\n"
    "command line, 2 the conference names file cannot be opened, 99 the\n"
    "board's files are missing or wrong, or a bad TV_ setting.\n";

// The program's own path: the real executable where the host can tell it
// (argv[0] may be a bare name found on PATH), else argv[0].
void ProgramPath(const char* argv0, char* out, size_t size) {
    if (pc::ProgramFile(out, size)) return;
    CopyBounded(out, argv0 ? argv0 : "", int(size));
}

}  // namespace

void RunScript() {
    engineRun.runStarted = true;
    SetEngineDefaults();
    engineSettings.colourSwitch = door.graphics;
    engineRun.nodeText[0] = 0;
    if (door.nodeNumber > 0) snprintf(engineRun.nodeText, sizeof engineRun.nodeText, "%u", unsigned(door.nodeNumber));

    EngineSetCallerColour(kStartColour);
    // As COLOR BRIGHT CYAN BLACK: nothing while the colour switch is off.
    if (engineSettings.colourSwitch) {
        engineSettings.currentColour = kBrightCyanBlack;
        EngineSetCallerColour(kBrightCyanBlack);
    }
    EnginePaintBanner();
    if (!CreateStacks()) return;
    LoadScript(engineRun.startScript);
    EngineDelayTicks(kBannerTicks);
    EngineClearBanner();
    RunInterpreterLoop();
}

void ReleaseEngine() {
    if (!engineRun.runStarted || !engineRun.confNamesOpen) return;
    engineRun.confNamesOpen = false;
    EngineCloseConferenceNames();
}

int TolvaneMain(int argc, char** argv) {
    static const option kOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // A start with no words at all, not even the program's name (an exec with
    // an empty argument list), has nothing to take the name from below.
    if (argc < 1) {
        fputs(kUsage, stderr);
        return 1;
    }
    // Options only before the script ("+"): what follows it is the script's.
    optind = 0;
    opterr = 0;
    for (int code; (code = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1;) {
        if (code == 'h' || code == 'V') {
            fputs(code == 'V' ? TV_VERSION "\n" : kUsage, stdout);
            return 0;
        }
        fprintf(stderr, "tolvane: unknown option %s\nTry tolvane --help.\n", argv[optind - 1]);
        return 1;
    }
    // The script and NOSTOP as if they were the first arguments.
    std::vector<char*> words(argv + optind - 1, argv + argc);
    words[0] = argv[0];
    words.push_back(nullptr);
    argc -= optind - 1;
    argv = words.data();
    // Script lines are not tracked memory: give them back at every exit. Not
    // once a process: ResetMachine forgets the exit actions.
    pc::AtExit([] { ResetScripts(); });
    if (argc < 2) ScriptError("Invalid number of command line parameters");

    char path[kPathMax + 1];
    ProgramPath(argv[0], path, sizeof path);
    SetProgramPath(path);

    engineRun.noStop = false;
    engineRun.errorLogPath[0] = 0;
    if (const char* log = pc::EnvGet("TVERRLOG")) CopyBounded(engineRun.errorLogPath, log, kPathMax + 1);

    RegisterTrackedCleanup();
    BuildDictionaries();

    CopyBounded(engineRun.startScript, argv[1], kPathMax + 1);
    if (argc == 3 && StrIEqual(argv[2], "NOSTOP")) engineRun.noStop = true;

    if (EngineInitDoor() == -1) {
        fputs("\nError starting InitDoor() routine.\n", stdout);
        // Standard output may be the terminal the local screen is drawn on.
        EngineSayAtEnd("Error starting InitDoor() routine.");
        pc::Exit(1);
    }
    engineRun.doorStarted = true;

    if (EngineOpenConferenceNames() == -1) {
        EnginePrintLine("Can't open CNAMES.@@@ file.");
        EngineSayAtEnd("Can't open CNAMES.@@@ file.");
        EngineReleaseLine();
        pc::Exit(2);
    }
    engineRun.confNamesOpen = true;

    RunScript();
    EngineLeave(engineRun.logoff, engineRun.userRecordChanged);
}

