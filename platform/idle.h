// Emulated PC: waiting without spinning.
// Every wait of the door kit ends here: poll() on the line, the console and
// the clock for at most one tick (about 55 ms emulated) or until input arrives.
#pragma once
#include <cstdint>

namespace pc {

// Descriptors to wake up for (POLLIN on line and console backends). One that
// reports hang-up, error or is not open is left out of later waits until it
// is added again (its owner finds the hang-up when it reads), so a dead line
// cannot make every wait return at once. Adding twice is harmless.
void AddWaitFd(int fd);
void RemoveWaitFd(int fd);

// Sleep until a wait descriptor is readable or maxEmulatedMs have passed
// (default one tick), then enter the platform (deliver interrupts). On a
// virtual clock it does not sleep but moves the clock on.
void IdleWait(int maxEmulatedMs = 55);

// One step of a calibrated busy-wait loop: sleeps a short fixed slice of host
// time (kSpinStepHostUs), so a calibrated delay sleeps instead of spinning.
constexpr int kSpinStepHostUs = 1000;
void SpinStep();

}  // namespace pc
