// Emulated PC: the printers LPT1-LPT3.
#include "platform/printer.h"
#include "platform/machine.h"

namespace pc {
uint8_t PrinterStatus(int) { return kLptNoPrinter; }
bool PrinterOutput(int, const uint8_t*, size_t) { return false; }
void PrinterEndJob(int) {}
void PrinterService(Regs& r) { r.setAh(kLptNoPrinter); }
void ResetPrinters() {}
}  // namespace pc
