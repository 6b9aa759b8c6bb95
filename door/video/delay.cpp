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

// Loops per 10 ms: count loops over 4 ticks (about 219.7 ms), times 455 / 10000.
void CalibrateDelay() {
    for (;;) {
        uint32_t first = pc::Ticks();
        while (pc::Ticks() == first) pc::SpinStep();
        uint32_t start = pc::Ticks();
        if ((start >> 16) >= 0x18) continue;   // too close to midnight: the count restarts soon
        uint32_t target = start + 4;
        uint32_t count = 0;
        while (pc::Ticks() < target && pc::Ticks() >= start) {
            BusyLoop();
            ++count;
        }
        uint32_t factor = count * 455 / 10000;
        video.delayFactor = uint16_t(factor == 0 ? 1 : (factor > 0xFFFF ? 0xFFFF : factor));
        return;
    }
}

void Delay10ms(uint16_t n) {
    if (video.delayFactor == 0) CalibrateDelay();
    uint32_t loops = uint32_t(n) * video.delayFactor;
    for (uint32_t i = 0; i < loops; ++i) BusyLoop();
}

void Tone(uint16_t frequencyHz, uint16_t duration10ms) {
    if (frequencyHz > 0) pc::SpeakerOn(frequencyHz);
    Delay10ms(duration10ms);
    pc::SpeakerOff();
}
