// Emulated PC: the speaker (PIT channel 2 at 42h/43h, gate and enable at 61h).
// A tone that starts rings the console's bell when the console asks for it.
#pragma once
#include <cstdint>

namespace pc {

// The speaker's state.
struct Speaker {
    uint16_t divisor = 0;       // PIT channel 2 count (0 = 65536)
    bool lowByteNext = true;    // lobyte/hibyte access: which byte 42h takes next
    uint8_t port61 = 0;         // bit 0 gate of channel 2, bit 1 speaker data enable
    bool sounding = false;      // a tone is on
    uint32_t frequency = 0;     // Hz of the tone that is on
    uint32_t tonesStarted = 0;  // tones started since reset
};

void SpeakerOn(uint32_t hz);    // programs the PIT and port 61h as a DOS program does
void SpeakerOff();
bool SpeakerSounding();
uint32_t SpeakerFrequency();
const Speaker& SpeakerState();

// Called when a tone starts (the console rings the terminal bell); null = silent.
using SpeakerBell = void (*)(uint32_t hz);
void SetSpeakerBell(SpeakerBell bell);

void ResetSpeaker();            // silent; the bell hook stays (the console owns it)

}  // namespace pc
