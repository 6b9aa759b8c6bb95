// Script engine: start-up: file names, dictionaries, stacks, and reset.
#include "engine/startup.h"

#include <cstdio>
#include <cstring>

#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/block_search.h"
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
#include "door/saved_screens.h"
#include "util/simple_file.h"
#include "util/strings.h"
#include "util/tracked_memory.h"

// Static storage starts this all zero: flags false, texts empty. ResetEngine returns it to that
// state at its end.
EngineRun engineRun;

namespace {
// The statement modules' resets, added by the program when it installs the
// statement table; they outlive ResetEngine.
struct StatementResets {
    void (*resets[kMaxStatementResets])();
    int count;
} statementResets;
}  // namespace

// The linear search makes a second registration of the same function a no-op, so each reset runs
// once per ResetEngine, in the order added.
void AddEngineReset(void (*reset)()) {
    for (int i = 0; i < statementResets.count; ++i)
        if (statementResets.resets[i] == reset) return;
    if (statementResets.count < kMaxStatementResets) statementResets.resets[statementResets.count++] = reset;
}

namespace {
constexpr int kStackSlots = 16;
}  // namespace

// Old stacks go first, so a repeated call starts from empty ones. If the first creation fails, &&
// skips the second.
bool CreateStacks() {
    FreeValueStack(&engineRun.gosubStack);
    FreeValueStack(&engineRun.callStack);
    return CreateValueStack(&engineRun.gosubStack, kStackSlots, 4) &&
           CreateValueStack(&engineRun.callStack, kStackSlots, 2);
}

void SetProgramPath(const char* path) {
    ChangeExtension(path, engineRun.configFile, ".CFG");
    // Drive and directory: everything up to the last separator, which stays.
    size_t end = 0;
    // "C:\TV\A.EXE" ends with end = 6 and gives "C:\TV\"; "C:A.EXE" gives "C:", as a colon counts
    // only at index 1. Without a separator the directory stays empty.
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || (path[i] == ':' && i == 1)) end = i + 1;
    // Leaves index 255, the last of the array, for the NUL.
    if (end > size_t(kPathMax)) end = size_t(kPathMax);
    memcpy(engineRun.programDir, path, end);
    engineRun.programDir[end] = 0;
}

void BuildDictionaries() {
    InitFieldTable();
    if (!InitKeywordTable() || !InitSystemFields()) ScriptError("Out of memory.");
}

void ResetEngine() {
    ResetScripts();
    ResetFields();
    ResetKeywordTable();
    ResetSystemFields();
    ResetArgumentReader();
    ResetInterpreter();
    ResetControlFlow();
    ResetErrorReporter();
    blockScanSteps = 0;
    ResetScreenStack();
    for (int i = 0; i < statementResets.count; ++i) statementResets.resets[i]();
    SetEngineDefaults();
    // The stacks must be freed before engineRun is cleared, since clearing wipes the only record
    // of their storage.
    FreeValueStack(&engineRun.gosubStack);
    FreeValueStack(&engineRun.callStack);
    engineRun = {};
}
