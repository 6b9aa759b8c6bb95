// Shared utility library: printer output through BIOS INT 17h.
#include "util/lpt.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/idle.h"

uint8_t LptStatus(int port) {
    pc::Regs r;
    r.setAh(0x02);
    r.dx = uint16_t(port);
    pc::Int86(0x17, r);
    return r.ah();
}

uint8_t LptStatusByNumber(int number) { return LptStatus(number - 1); }

int LptNotReady(int port) { return LptStatus(port) == kLptReady ? 0 : 1; }

int LptChar(int port, uint8_t ch) {
    bool ready = false;
    for (int i = 0; i < kLptPolls; i++) {
        if (LptStatus(port) == kLptReady) {
            ready = true;
            break;
        }
        pc::SpinStep();   // a short sleep between polls, never a spin
    }
    if (!ready) return 0;
    pc::Regs r;
    r.setAh(0x00);
    r.setAl(ch);
    r.dx = uint16_t(port);
    pc::Int86(0x17, r);
    // The byte did not go when the printer answers with a time-out; the
    // other bits tell how the printer is after it.
    return (r.ah() & kLptTimeOutBit) ? 0 : 1;
}

int LptSend(int port, const char* data, int len) {
    int sent = 0;
    while (sent < len) {
        if (LptChar(port, uint8_t(data[sent]))) {
            sent++;
            continue;
        }
        // A printer that is merely busy is waited for; anything else ends the job.
        if (LptStatus(port) != kLptBusy) break;
    }
    return sent;
}

int LptString(int port, const char* text) {
    int len = int(std::strlen(text));
    return LptSend(port, text, len) == len ? 1 : 0;
}

int LptLine(int port, const char* text) {
    if (!LptString(port, text)) return 0;
    return LptString(port, "\r\n");
}
