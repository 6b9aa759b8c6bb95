// Emulated PC: the register map of the 8250/16450/16550A UART.
// Offsets from a port's base address and the bits of each register, shared by
// the UART model and the door's UART driver (a hardware fact both sides read).
#pragma once
#include <cstdint>

namespace pc::uart {

// ORDER: offsets from the base address (the chip decodes base + 0..7).
enum Register : uint8_t {
    kRbrThr = 0,   // read: receive buffer; write: transmit holding (divisor low with DLAB)
    kIer = 1,      // interrupt enable (divisor high with DLAB)
    kIirFcr = 2,   // read: interrupt identification; write: FIFO control
    kLcr = 3,      // line control
    kMcr = 4,      // modem control
    kLsr = 5,      // line status (read only)
    kMsr = 6,      // modem status (read only)
    kScr = 7,      // scratch
};
constexpr uint8_t kRegisterCount = 8;
constexpr Register kDll = kRbrThr;   // divisor latch low, while LCR's DLAB is set
constexpr Register kDlm = kIer;      // divisor latch high, while LCR's DLAB is set

// Each FIFO of the 16550A holds 16 bytes (earlier chips: one byte each way).
constexpr int kFifoDepth = 16;

// The divisor is the crystal's 1.8432 MHz over 16: 115200 bit/s at divisor 1.
constexpr uint32_t kDivisorClock = 115200;

// IER: which causes may raise the interrupt line.
constexpr uint8_t kIerRxData = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04,
                  kIerModemStatus = 0x08;
constexpr uint8_t kIerAll = 0x0F;

// IIR: bit 0 set means nothing pending; bits 1-3 the cause; bits 6-7 the FIFO.
constexpr uint8_t kIirNonePending = 0x01;
constexpr uint8_t kIirCauseMask = 0x0F;   // with the none-pending bit
constexpr uint8_t kIirModemStatus = 0x00, kIirThre = 0x02, kIirRxData = 0x04,
                  kIirLineStatus = 0x06, kIirRxTimeout = 0x0C;
constexpr uint8_t kIirFifoMask = 0xC0;      // 11b: 16550A, 10b: 16550 (FIFO broken), 00b: none
constexpr uint8_t kIirFifoWorks = 0x40;     // set only on the 16550A
constexpr uint8_t kIirFifo16550A = 0xC0, kIirFifo16550 = 0x80;
constexpr uint8_t kIirUnusedBits = 0x30;    // read 0 on every chip

// FCR: bit 0 FIFO on, 1 and 2 clear the receive and transmit FIFOs, 6-7 the receive trigger.
constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
constexpr uint8_t kFcrTriggerShift = 6;
constexpr uint8_t kFcrTrigger1 = 0x00, kFcrTrigger4 = 0x40, kFcrTrigger8 = 0x80,
                  kFcrTrigger14 = 0xC0;

// LCR: bits 0-1 data bits - 5, 2 stop bits, 3-5 parity, 6 break, 7 divisor latch access.
constexpr uint8_t kLcr8Bits = 0x03;   // 8 data bits, 1 stop bit, no parity
constexpr uint8_t kLcrBreak = 0x40, kLcrDlab = 0x80;

// MCR: the modem outputs; OUT2 gates the IRQ line on a PC.
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                  kMcrLoop = 0x10;
constexpr uint8_t kMcrMask = 0x1F;    // the bits the register keeps

// LSR: bits 1-4 are line errors, cleared when LSR is read.
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrPe = 0x04, kLsrFe = 0x08, kLsrBi = 0x10,
                  kLsrThre = 0x20, kLsrTemt = 0x40, kLsrFifoErr = 0x80;
constexpr uint8_t kLsrErrors = kLsrOe | kLsrPe | kLsrFe | kLsrBi;

// MSR: the modem inputs in bits 4-7, their changes in bits 0-3 (kept until MSR is read).
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04,
                  kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltas = 0x0F, kMsrInputs = 0xF0;

}  // namespace pc::uart
