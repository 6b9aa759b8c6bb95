// Door kit: its calls up into the program that runs it (the script engine).
// The program fills them when it starts; every one may be null (tests, a
// door kit used alone), and then it does nothing.
#pragma once
#include <cstdint>

struct DoorKitHooks {
    // The colour a screen saved by the chat or the shell goes back to (the
    // script's current colour). Null: the local writer's attribute.
    uint8_t (*scriptColour)();
    // Shutdown: the program lets go of what it holds (the conference names
    // file) before the door kit writes the call back.
    void (*releaseProgram)();
};
extern DoorKitHooks doorKitHooks;
