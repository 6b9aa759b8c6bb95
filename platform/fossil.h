// Emulated PC: a FOSSIL driver (INT 14h, revision 5) for ports "PORTn".
// DX = port (0 = the line of COM1); each port has its own input and output
// buffers between the door and the line; waiting functions sleep in the
// idle wait and keep the line moving.
#pragma once
#include <cstdint>

#include "platform/cpu.h"

namespace pc {

constexpr int kFossilPorts = 8;
constexpr uint16_t kFossilBufferSize = 4096;     // input and output buffers
constexpr uint32_t kFossilNameAddress = 0xFFE00; // F000:FE00, the driver's name
constexpr uint8_t kFossilRevision = 1;           // our driver's own revision

struct FossilPort {
    uint8_t in[kFossilBufferSize];    // received, not yet read
    uint8_t out[kFossilBufferSize];   // queued for the line
    uint16_t inHead, inCount;         // ring of `in`
    uint16_t outHead, outCount;       // ring of `out`
    bool initialised;                 // 04h called (05h clears)
    bool ctsRts;                      // 0Fh: CTS/RTS flow control
    bool checkCtlCK;                  // 10h bit 0: watch for Ctrl-C / Ctrl-K
    bool transmitterOff;              // 10h bit 1
    bool ctlCKSeen;                   // a Ctrl-C or Ctrl-K arrived since the last 10h
    bool overrun;                     // input was lost (status bit 1)
    uint8_t lineCode;                 // last AL of 00h (speed bits 7-5)
    int waitFd;                       // descriptor registered with the idle wait
};

void FossilService(Regs& r);          // the INT 14h vector
void PollFossil();                    // moves bytes for every initialised port
FossilPort* FossilPortState(int dx);  // tests; null outside 0..7
void ResetFossil();                   // all ports uninitialised, buffers empty, INT 14h installed

}  // namespace pc
