// Emulated PC: the serial ports COM1..COM8 (UART models at their base
// addresses) and the FOSSIL driver over the same lines. COM1-COM4 sit at
// the standard addresses; COM5-COM8 at addresses and IRQs a multi-port
// card would use (a board names them in PCBOARD.DAT).
#include <memory>

#include "platform/fossil.h"
#include "platform/line.h"
#include "platform/machine.h"
#include "platform/uart.h"

namespace pc {
namespace {

struct PortPlace { uint16_t base; int irq; };
// ORDER: index = COM number.
constexpr PortPlace kPlaces[9] = {
    {0, 0},
    {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
    {0x2F0, 5}, {0x3E0, 10}, {0x2E0, 11}, {0x260, 12},
};

struct SerialPorts {
    std::unique_ptr<Uart> uart[9];   // COM1..COM8
    int pollerId = 0;                // the platform poller moving bytes (0 = none)
};
SerialPorts& Ports() {
    static SerialPorts* p = new SerialPorts;
    return *p;
}

void PollAll() {
    SerialPorts& s = Ports();
    for (int n = 1; n <= 8; ++n)
        if (s.uart[n] && s.uart[n]->Used()) s.uart[n]->Poll();
    PollFossil();
}

}  // namespace

Uart* UartForPort(int n) { return n >= 1 && n <= 8 ? Ports().uart[n].get() : nullptr; }

void SetUartChip(int n, UartChip chip) {
    if (n < 1 || n > 8) return;
    SerialPorts& s = Ports();
    s.uart[n] = std::make_unique<Uart>(n, kPlaces[n].base, kPlaces[n].irq, chip);
    MapPorts(kPlaces[n].base, 8, s.uart[n].get());
}

void ResetSerialPorts() {
    SerialPorts& s = Ports();
    if (s.pollerId) RemovePoller(s.pollerId);
    s.pollerId = 0;
    ResetFossil();
    for (int n = 1; n <= 8; ++n) {
        MapPorts(kPlaces[n].base, 8, nullptr);
        s.uart[n].reset();
    }
    ResetLines();
    for (int n = 1; n <= 8; ++n) SetUartChip(n, UartChip::i16550A);
    s.pollerId = AddPoller(PollAll, true);   // lines that cannot wake a wait say so themselves
}

}  // namespace pc
