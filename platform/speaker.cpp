// Emulated PC: the speaker.
#include "platform/speaker.h"
#include "platform/cpu.h"
#include "platform/machine.h"

namespace pc {
namespace {

// Port writes to 42h, 43h and 61h become the tone state in spk, which the query functions read
// back. SpeakerOn and SpeakerOff use those same ports, so Update alone decides when a tone starts
// or ends.
Speaker spk;
SpeakerBell bell = nullptr;
constexpr uint32_t kPitHz = 1193180;

void Update() {
    bool on = (spk.port61 & 0x03) == 0x03;
    uint32_t div = spk.divisor ? spk.divisor : 65536;
    uint32_t hz = kPitHz / div;
    // Only the step from silent to sounding counts and rings; a new divisor during a tone just
    // changes the frequency.
    if (on && !spk.sounding) {
        ++spk.tonesStarted;
        if (bell) bell(hz);
    }
    spk.sounding = on;
    spk.frequency = on ? hz : 0;
}

class SpeakerPorts : public PortDevice {
public:
    uint8_t In(uint16_t port) override {
        if (port == 0x61) return spk.port61;
        return 0xFF;
    }
    void Out(uint16_t port, uint8_t value) override {
        if (port == 0x43) {
            if ((value >> 6) == 2) spk.lowByteNext = true;   // channel 2 command
        } else if (port == 0x42) {
            if (spk.lowByteNext) spk.divisor = uint16_t((spk.divisor & 0xFF00) | value);
            else spk.divisor = uint16_t((spk.divisor & 0x00FF) | (value << 8));
            spk.lowByteNext = !spk.lowByteNext;
            // True here means the high byte has just landed, so port 42h does not retune on half a
            // divisor.
            if (spk.lowByteNext) Update();
        } else if (port == 0x61) {
            spk.port61 = value;
            Update();
        }
    }
};
SpeakerPorts ports;

}  // namespace

void SpeakerOn(uint32_t hz) {
    // At 18 the count would be 66287, too big for 16 bits; 19 gives 62798.
    if (hz < 19) hz = 19;                     // the slowest the PIT can count
    uint32_t div = kPitHz / hz;
    OutPort(0x43, 0xB6);                      // channel 2, lobyte/hibyte, square wave
    OutPort(0x42, uint8_t(div));
    OutPort(0x42, uint8_t(div >> 8));
    // Comes last so that a starting tone rings with the new divisor; the OR keeps the other bits.
    OutPort(0x61, uint8_t(InPort(0x61) | 0x03));
}

void SpeakerOff() { OutPort(0x61, uint8_t(InPort(0x61) & ~0x03)); }
bool SpeakerSounding() { return spk.sounding; }
uint32_t SpeakerFrequency() { return spk.frequency; }
const Speaker& SpeakerState() { return spk; }
void SetSpeakerBell(SpeakerBell b) { bell = b; }

void ResetSpeaker() {
    spk = Speaker{};
    MapPorts(0x42, 2, &ports);
    MapPorts(0x61, 1, &ports);
}

}  // namespace pc
