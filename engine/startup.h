// Script engine: program entry, start-up and the run routine.
// TolvaneMain checks the command line, builds the dictionaries, starts the
// door kit, runs the start script and leaves through the door kit.
#pragma once
#include <cstdint>
#include "engine/value_stack.h"

constexpr int kPathMax = 255;   // host paths are longer than DOS ones

// The run's state: what the command line and start-up set, and what the
// statements leave for the end of the run.
struct EngineRun {
    char startScript[kPathMax + 1];   // the script loaded first, as written
    bool noStop;                      // NOSTOP given: errors do not wait for a key
    char errorLogPath[kPathMax + 1];  // TVERRLOG, empty: no error log
    char configFile[kPathMax + 1];    // program path with ".CFG" (@TV_CFIG@)
    char programDir[kPathMax + 1];    // program directory with its separator (@TV_PATH@)
    bool userRecordChanged;           // UPDATE_USER_RECORD ran: write the user record back
    bool logoff;                      // GOODBYE ran: log the caller off at the end
    char nodeText[6];                 // node number in decimal, empty for 0 (@NODE@)
    bool doorStarted;                 // InitDoor returned 0: output goes through the door kit
    bool runStarted;                  // the run routine has begun
    bool confNamesOpen;               // the conference names file is open
    ValueStack gosubStack;            // GOSUB positions, 16 slots of 4 bytes
    ValueStack callStack;             // waiting callers of CALL, 16 slots of 2 bytes
};

extern EngineRun engineRun;

// The program: returns only for --help and --version; every other way ends
// the process (0 normal, 1 error, 2 no conference names file).
int TolvaneMain(int argc, char** argv);
// The run routine: defaults, banner, stacks, load the start script, loop.
void RunScript();
// Works out @TV_CFIG@ and @TV_PATH@ from the program's own path.
void SetProgramPath(const char* path);
// Builds the field table and the keyword and system field dictionaries;
// "Out of memory." when an entry cannot be made.
void BuildDictionaries();
// The GOSUB and CALL stacks (16 slots each); false when memory ran out.
bool CreateStacks();
// Called by the door kit's shutdown: closes the conference names file (once,
// and only after the run routine has started).
void ReleaseEngine();
// Everything the engine holds back to the state before start-up (tests),
// the statement modules' state through the resets they added.
void ResetEngine();
// A statement module's reset, run by every ResetEngine (added once).
constexpr int kMaxStatementResets = 32;
void AddEngineReset(void (*reset)());
