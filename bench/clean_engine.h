// The in-process interpreter benchmarks' start: every layer reset and the
// engine's dictionaries and stacks made, as a door's start leaves them.
#pragma once
#include "door/door_context.h"
#include "engine/startup.h"
#include "platform/cpu.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"

namespace bench {

inline void CleanEngine() {
    pc::ResetMachine();
    ResetDoorContext();
    ResetDoorHooks();
    ResetFileLayer();
    ResetEngine();
    BuildDictionaries();
    CreateStacks();
}

}  // namespace bench
