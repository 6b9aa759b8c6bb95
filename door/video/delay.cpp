// Door kit: the calibrated 10 ms delay and the tone.
// The busy loop's step sleeps a short slice in the platform, so a delay
// costs no CPU while calibration still measures it against the BIOS ticks.
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/speaker.h"

namespace {

// One 200-iteration loop of the calibrated delay: a platform spin step.
void BusyLoop() { pc::SpinStep(); }

}  // namespace

// Loops per 10 ms. The emulated machine knows its own speed: a loop is one
// spin step, a fixed slice of host time, so the factor follows from the
// clock rate without measuring (and without sleeping at start-up).
void CalibrateDelay() {
    int64_t stepEmulatedUs = int64_t(pc::kSpinStepHostUs) * pc::ClockRate();
    int64_t factor = 10000 / stepEmulatedUs;
    video.delayFactor = uint16_t(factor < 1 ? 1 : (factor > 0xFFFF ? 0xFFFF : factor));
}

// Runs the loop until the emulated clock has passed n x 10 ms, so a step that
// sleeps longer than its slice does not stretch the delay; the count of loops
// the factor gives bounds it (twice over) whatever the clock does.
void Delay10ms(uint16_t n) {
    if (video.delayFactor == 0) CalibrateDelay();
    int64_t end = pc::EmulatedMillis() + 10 * int64_t(n);
    uint64_t loops = 2 * uint64_t(n) * video.delayFactor;
    for (uint64_t i = 0; i < loops && pc::EmulatedMillis() < end; ++i) BusyLoop();
}

void Tone(uint16_t frequencyHz, uint16_t duration10ms) {
    if (frequencyHz > 0) pc::SpeakerOn(frequencyHz);
    Delay10ms(duration10ms);
    pc::SpeakerOff();
}
