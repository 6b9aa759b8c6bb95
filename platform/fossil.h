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

void FossilService(Regs& r);          // the INT 14h vector
void PollFossil();                    // moves bytes for every initialised port
void ResetFossil();                   // all ports uninitialised, buffers empty, INT 14h installed

}  // namespace pc
