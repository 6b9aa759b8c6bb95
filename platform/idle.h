// Emulated PC: waiting without spinning.
// Every wait of the door kit ends here: poll() on the line and the console
// until input arrives, for at most one tick (about 55 ms emulated) or, when
// the program gives its time slice away, until its next deadline.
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
constexpr int kOneTickMs = 55;
void IdleWait(int maxEmulatedMs = kOneTickMs);

// Gives the time slice away (the door kit's wait for a key, INT 2Fh 1680h):
// sleeps until a wait descriptor is readable or the next deadline of the
// program's deadline hook, then enters the platform. It sleeps only one tick
// while a line holds output or cannot wake a wait for every change (see
// LineBackend::QuietUntilWoken), while a poller acts on time alone (see
// AddPoller), or when no hook is set. On a virtual clock the clock moves on
// to exactly the deadline.
void IdleSlice();
// The program's next deadline: emulated milliseconds from now (> 0) until
// something it watches can happen without input, or -1 when nothing can.
// kOneTickMs when something is to be done soon without a deadline of its
// own. Null: no hook (slices are one tick).
using IdleDeadlineHook = int64_t (*)();
void SetIdleDeadlineHook(IdleDeadlineHook hook);
// The longest single sleep of a slice (emulated ms), with deadlines or without.
constexpr int kLongestSliceMs = 60000;

// One step of a calibrated busy-wait loop: sleeps a short fixed slice of host
// time (kSpinStepHostUs), so a calibrated delay sleeps instead of spinning.
constexpr int kSpinStepHostUs = 1000;
void SpinStep();

}  // namespace pc
