// Script engine: the one place where the engine calls the door kit.
#include "engine/door_link.h"

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_startup.h"
#include "door/video/local_video.h"
#include "engine/engine_settings.h"
#include "util/door_hooks.h"
#include "util/tracked_memory.h"

namespace {
constexpr int kDrainTicks = 91;              // at most 5 seconds for queued output
}  // namespace

void EngineNewLine() { NewLine(); }

void EngineWriteInColour(const char* text, uint8_t colour) {
    if (!text || !text[0]) return;
    if (engineSettings.colourSwitch) SetColour(colour);
    PrintMacros(text);
}

void EngineWriteCurrent(const char* text) { EngineWriteInColour(text, uint8_t(engineSettings.currentColour)); }

void EnginePrintLine(const char* text) { PrintLine(text); }

void EngineSetCallerColour(uint8_t attribute) { SetColour(attribute); }

void EngineWaitKey() {
    if (!KeysCanArrive()) return;   // a headless door never waits for ever
    for (;;) {
        int key = GetKey();
        if (key != kKeyNone) return;   // a key, or the carrier is gone
        GiveTimeSlice();
    }
}

void EngineSayAtEnd(const char* text) { SayAtProgramEnd(text); }

void EngineReleaseLine() {
    if (!CommIsOpen()) return;
    WaitOutputDrain(kDrainTicks);
    CommClose(false);
}

void EngineCallerLog(const char* text) {
    if (doorHooks.logEntry) doorHooks.logEntry(text);
}

uint16_t EngineFreeCore() {
    // The engine's working memory is modelled as the 64 KB data area less the
    // tracked blocks held in it.
    uint32_t used = 0;
    for (const TrackedNode* n = trackedMemory.nearHead.next; n; n = n->next) used += n->size;
    return used >= 0xFFFF ? 0 : uint16_t(0xFFFF - used);
}

void EngineCheckCallGone(bool carrierToo) { CheckCallGone(carrierToo); }
