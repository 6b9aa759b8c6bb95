// Emulated PC: the 8250/16450/16550A UART of a serial port.
// Registers at base+0..7, the IRQ through the PIC (gated by OUT2), the far
// side a line backend; bytes that arrive become receive interrupts.
#pragma once
#include <cstdint>

#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/uart_registers.h"

namespace pc {

enum class UartChip : uint8_t { i8250, i16450, i16550, i16550A };

class Uart : public PortDevice {
public:
    Uart(int port, uint16_t base, int irq, UartChip chip = UartChip::i16550A);
    ~Uart() override;
    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;
    // Bytes to THR in one string output go to the line together.
    void OutString(uint16_t port, const uint8_t* data, size_t n) override;
    // Moves bytes between the FIFOs and the line and follows its modem
    // lines; run by the platform before interrupts are delivered.
    void Poll();
    void PowerOn();                     // registers as after reset; the line is kept
    // The door has used the registers (a model nobody uses need not be
    // polled: its line may be the FOSSIL driver's).
    bool Used() const { return used_; }
    // Tests: line errors as the receiver would see them (LSR bits 1-4:
    // overrun, parity, framing, break).
    void InjectLineStatus(uint8_t bits);
    uint16_t divisor() const { return uint16_t(dll_ | (dlm_ << 8)); }

private:
    LineBackend* Line(bool open);       // the port's line (open: open it on first use)
    uint8_t Iir() const;                // current cause with FIFO bits
    void Update();                      // IRQ line and wait registration after a change
    void Transmit(uint8_t b);
    void FlushTx();                     // transmit FIFO to the line
    void PullRx();                      // line to receive FIFO while there is room
    void SetModemInputs(bool cts, bool dsr, bool ri, bool dcd);
    void ApplyMcr(uint8_t old);         // DTR/RTS to the line, loopback inputs
    void ClearRx();
    void PushRx(uint8_t b);             // into the receive FIFO, or an overrun
    void Attach();                      // opens the line on the first register access
    int FifoCapacity() const { return fifoOn_ ? uart::kFifoDepth : 1; }   // bytes each FIFO holds
    int Trigger() const;

    int port_;              // 1..8: COMn, and the line it uses
    uint16_t base_;         // first I/O address
    int irq_;               // IRQ number
    UartChip chip_;         // what detection finds
    uint8_t rx_[uart::kFifoDepth];   // receive FIFO (one byte without FIFO)
    int rxHead_ = 0;        // index of the oldest byte
    int rxCount_ = 0;       // bytes in the receive FIFO
    uint8_t tx_[uart::kFifoDepth];   // transmit FIFO: bytes the line has not taken yet
    int txCount_ = 0;
    uint8_t ier_ = 0;       // interrupt enable (low 4 bits)
    uint8_t lcr_ = 0;       // line control; bit 7 selects the divisor latch
    uint8_t mcr_ = 0;       // modem control (low 5 bits)
    uint8_t lsrErr_ = 0;    // LSR bits 1-4, cleared when LSR is read
    uint8_t msr_ = 0;       // modem status: inputs in bits 4-7, deltas in 0-3
    uint8_t scr_ = 0xFF;    // scratch
    uint8_t dll_ = 12, dlm_ = 0;   // divisor latch (9600 bit/s)
    uint8_t fcrTrigger_ = 0;       // FCR bits 6-7
    bool fifoOn_ = false;   // FCR bit 0
    bool threPending_ = false;     // THR-empty interrupt waiting (cleared by IIR read or THR write)
    bool irqLine_ = false;  // the IRQ output as the PIC sees it
    int waitFd_ = -1;       // descriptor registered with the idle wait
    bool used_ = false;     // a register has been read or written
    uint32_t speed_ = 0;    // speed last given to the line
    bool lineDtr_ = false;  // DTR as last given to the line
    bool lineRts_ = false;  // RTS as last given to the line
};

// The UART models of COM1..COM8 (serial_ports.cpp); null for other numbers.
Uart* UartForPort(int n);
// Tests: rebuild COMn's model as another chip (8250, 16450, ...).
void SetUartChip(int n, UartChip chip);

}  // namespace pc
