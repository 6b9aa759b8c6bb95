// Emulated PC: the printers LPT1-LPT3 (BIOS INT 17h and the DOS devices).
// TV_LPTn names a file or device to append to, or "|COMMAND" for a spool pipe.
// A FIFO stands for a printer that can be slow or switched off: nobody
// reading it is "not selected", a full one is busy, and a reader that goes
// away mid-job switches the printer off until a reader is back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/cpu.h"

namespace pc {

// INT 17h status bits.
constexpr uint8_t kLptNotBusy = 0x80;
constexpr uint8_t kLptAck = 0x40;
constexpr uint8_t kLptPaperOut = 0x20;
constexpr uint8_t kLptSelected = 0x10;
constexpr uint8_t kLptIoError = 0x08;
constexpr uint8_t kLptTimeout = 0x01;
constexpr uint8_t kLptReady = 0x90;        // not busy, selected
constexpr uint8_t kLptNoPrinter = 0x88;    // TV_LPTn unset: not selected (and not busy, so nobody waits)
constexpr uint8_t kLptBusy = 0x10;         // selected, busy: a FIFO whose reader is not keeping up
constexpr uint8_t kLptOffLine = 0x88;      // not selected: a FIFO nobody reads
constexpr uint8_t kLptFailed = 0x98;       // the output cannot be opened or written: selected with error

// One printer's state.
struct Printer {
    std::string target;    // TV_LPTn: a path, or "|COMMAND"; "" = no printer
    int fd = -1;           // the open file or device, or the pipe to the spool command
    int spoolPid = -1;     // the spool command of the current job
    bool failed = false;   // opening or writing failed in this job
};

// Printer n = 1..3 (LPT1..LPT3). Any other n has no printer.
uint8_t PrinterStatus(int n);
// Sends bytes to printer n; false when there is no printer or the output failed.
bool PrinterOutput(int n, const uint8_t* data, size_t len);
// Ends the current job of printer n (DOS device closed, INT 17h init, program
// end): a spool pipe is closed so its command prints the job.
void PrinterEndJob(int n);

// INT 17h: AH=0 print AL, AH=1 initialise, AH=2 status; DX = 0..2; AH = status.
void PrinterService(Regs& r);

void ResetPrinters();    // ends every job, forgets the open outputs

}  // namespace pc
