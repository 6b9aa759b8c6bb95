// Shared utility library: the Ctrl-Break, Ctrl-C and critical-error interrupts.
// Break keys are ignored; a critical error makes DOS fail the call (extended error 83).
#pragma once
#include <cstdint>

// Left by the INT 24h handler for the main line to read after the failed call.
struct CriticalError {
    uint8_t code;     // DOS critical-error code 0..12 (low byte of DI)
    uint8_t action;   // 2 when DOS allowed a retry, 4 when not
};
extern CriticalError criticalError;

void InstallBreakHandlers();     // save 1Bh/23h/24h, take them over, restore at exit
void RestoreBreakHandlers();     // give the saved vectors back (nothing if never saved)
void ReinstallBreakHandlers();   // take the three vectors again without saving
void ResetBreakHandlers();       // forget the saved vectors and the critical-error record
