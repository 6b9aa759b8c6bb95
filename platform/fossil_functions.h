// Emulated PC: the FOSSIL interface (INT 14h, revision 5) as the door uses it.
// Function numbers (AH), the answers' bits and the information block's
// layout, shared by the FOSSIL driver model and the door's FOSSIL way.
#pragma once
#include <cstdint>

namespace pc::fossil {

constexpr uint8_t kInterrupt = 0x14;

// AH of each call; DX is the port (0 = COM1).
enum Function : uint8_t {
    kSetLine = 0x00,        // AL: speed and word format; answers the status
    kSendWait = 0x01,       // AL: the byte, sent once there is room
    kReceiveWait = 0x02,    // AL back: the next byte, waiting for it
    kStatus = 0x03,
    kInitialise = 0x04,     // AX back: kInitialised; raises DTR
    kDeinitialise = 0x05,
    kSetDtr = 0x06,         // AL: 0 drop, 1 raise
    kWaitOutput = 0x08,     // returns once the output has gone
    kPurgeOutput = 0x09,
    kPurgeInput = 0x0A,
    kSendNoWait = 0x0B,     // AX back: 1 taken, 0 no room
    kPeek = 0x0C,           // AX back: the next byte, left in the buffer, or kPeekNone
    kFlowControl = 0x0F,    // AL: kFlowCtsRts
    kCtlCKTransmit = 0x10,  // AL: kCheckCtlCK, kTransmitterOff; AX back: 1 Ctrl-C/K seen
    kReadBlock = 0x18,      // CX bytes into the buffer, no wait; AX back: bytes read
    kWriteBlock = 0x19,     // CX bytes from the buffer, no wait; AX back: bytes taken
    kDriverInfo = 0x1B,     // CX bytes of the information block; AX back: bytes copied
};

constexpr uint16_t kInitialised = 0x1954;   // AX after kInitialise: a driver is there
constexpr uint8_t kRevision = 5;            // BH after kInitialise, the block's revision byte
constexpr uint8_t kHighestFunction = kDriverInfo;   // BL after kInitialise

// kSetLine's AL: bits 7-5 the speed code, bits 4-0 the word format.
constexpr uint8_t kSpeedShift = 5;
constexpr uint8_t kFormat8N2 = 0x17;        // 8 data bits (11b), 2 stop bits (bit 2), no parity (10b)

// kStatus's answer: AH in the high byte, AL in the low one.
constexpr uint16_t kStatusInput = 0x0100, kStatusOverrun = 0x0200, kStatusOutputRoom = 0x2000,
                   kStatusOutputEmpty = 0x4000;
constexpr uint16_t kStatusAlways = 0x0008, kStatusDcd = 0x0080;
constexpr uint16_t kReceiveTimeout = 0x8000;   // kReceiveWait with no byte: AH bit 7
constexpr uint16_t kPeekNone = 0xFFFF;

// kFlowControl's and kCtlCKTransmit's AL bits.
constexpr uint8_t kFlowCtsRts = 0x02;
constexpr uint8_t kCheckCtlCK = 0x01, kTransmitterOff = 0x02;

// Offsets in the information block of kDriverInfo (19 bytes, words little-endian).
enum InfoField : uint8_t {
    kInfoSize = 0x00,          // word: the block's size
    kInfoRevision = 0x02,      // byte: kRevision
    kInfoDriverRevision = 0x03,
    kInfoNameOffset = 0x04,    // far pointer to the driver's name: offset, then segment
    kInfoNameSegment = 0x06,
    kInfoInputSize = 0x08,     // word: the input buffer's size
    kInfoInputFree = 0x0A,     // word: bytes free in it
    kInfoOutputSize = 0x0C,    // word: the output buffer's size
    kInfoOutputFree = 0x0E,    // word: bytes free in it
    kInfoScreenWidth = 0x10,   // byte
    kInfoScreenHeight = 0x11,  // byte
    kInfoLineCode = 0x12,      // byte: the speed as kSetLine's AL
};
constexpr uint8_t kInfoBytes = 19;

}  // namespace pc::fossil
