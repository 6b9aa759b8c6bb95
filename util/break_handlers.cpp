// Shared utility library: the Ctrl-Break, Ctrl-C and critical-error interrupts.
#include "util/break_handlers.h"

#include "platform/cpu.h"

CriticalError criticalError{};

namespace {

constexpr uint8_t kBreakVectors[3] = {0x1B, 0x23, 0x24};

pc::Vector savedVectors[3];
bool vectorsSaved = false;

// INT 1Bh / 23h: return at once, so neither key interrupts the program.
void IgnoreBreak(pc::Regs&) {}

// INT 24h runs inside DOS and must not call it: note the code and whether a
// retry was allowed, and answer Fail so the call returns with error 83.
void CriticalErrorHandler(pc::Regs& r) {
    criticalError.code = uint8_t(r.di & 0xFF);
    criticalError.action = (r.ah() & 0x10) ? 2 : 4;
    r.setAl(3);
}

void TakeVectors() {
    pc::SetVector(0x1B, IgnoreBreak);
    pc::SetVector(0x23, IgnoreBreak);
    pc::SetVector(0x24, CriticalErrorHandler);
}

}  // namespace

void InstallBreakHandlers() {
    // Saved once: a second install must not save our own handlers as the system's.
    if (!vectorsSaved) {
        for (int i = 0; i < 3; i++) savedVectors[i] = pc::GetVector(kBreakVectors[i]);
        vectorsSaved = true;
        pc::AtExit(RestoreBreakHandlers);
    }
    TakeVectors();
}

void RestoreBreakHandlers() {
    if (!vectorsSaved) return;
    for (int i = 0; i < 3; i++) pc::SetVector(kBreakVectors[i], savedVectors[i]);
}

void ReinstallBreakHandlers() { TakeVectors(); }

// Forgets without restoring: the machine's own reset has set fresh vectors.
void ResetBreakHandlers() {
    vectorsSaved = false;
    for (auto& v : savedVectors) v = nullptr;
    criticalError = CriticalError{};
}
