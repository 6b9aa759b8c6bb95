// Door kit: the comm driver.
// One serial port, driven through a FOSSIL driver or directly through the
// UART, behind the 28-slot CommDriver table; the door-level operations below
// are what the rest of the door kit calls.
#pragma once
#include <cstdint>

// The caller's output keys: Ctrl-K and Ctrl-X stop output, Ctrl-S pauses it.
// peekControlKey finds the first of them waiting in the input.
constexpr uint8_t kCtrlK = 0x0B, kCtrlS = 0x13, kCtrlX = 0x18;

// ORDER: slot numbers are fixed; the FOSSIL and UART sets fill them in this order.
struct CommDriver {
    int (*ringIndicator)();                 // 0
    int (*ctsState)();                      // 1
    int (*carrierDetect)();                 // 2
    int (*carrierPresent)();                // 3
    uint16_t (*speedCode)(int32_t speed);   // 4
    void (*setLine)(uint16_t code);         // 5
    int (*inputCount)();                    // 6
    int (*outputCount)();                   // 7
    int (*framingCount)();                  // 8
    int (*overrunCount)();                  // 9
    int (*parityCount)();                   // 10
    void (*dropDtr)();                      // 11
    void (*raiseDtr)();                     // 12
    void (*dropRts)();                      // 13
    void (*raiseRts)();                     // 14
    void (*kickOutput)();                   // 15
    void (*purgeOutput)();                  // 16
    void (*purgeInput)();                   // 17
    void (*resumeOutput)();                 // 18
    void (*pauseOutput)();                  // 19
    void (*holdOutput)();                   // 20
    int (*peekControlKey)();                // 21
    int (*readByte)();                      // 22
    int (*readString)(char* buf, int n);    // 23
    int (*readBlock)(uint8_t* buf, int n);  // 24
    void (*sendByte)(uint8_t ch);           // 25
    void (*close)();                        // 26
    int (*sendBlock)(const uint8_t* data, int n);  // 27: bytes taken
};

extern CommDriver commDriver;

// What the driver needs to know of the call, filled by the door kit before
// CommOpen (the port choice from PCBOARD.DAT, the port and speeds from the
// call). ResetCommDriver sets the defaults shown.
struct CommSettings {
    char portText[9];       // PCBOARD.DAT comm port text: "COM1".."COM8" = UART way,
                            // anything else ("PORT1") = FOSSIL way; "" = "COMn"
    uint8_t irq;            // IRQ for a UART port above COM2 (0 = not given)
    uint16_t base;          // base I/O address for a UART port above COM2 (0 = not given)
    bool flowControl;       // CTS/RTS flow control (true)
    bool chainUnclaimed;    // pass interrupts the UART did not raise to the previous handler (false)
    int16_t modemDelay;     // d: open waits d*9+4 ticks, hang-up d*27 and d*9+18 (0)
    uint8_t port;           // serial port number; 0 = none: CommOpen opens nothing (0)
    int32_t portSpeed;      // the speed the port is set to (0)
    int32_t connectSpeed;   // the caller's modem speed: output timing estimates (0)
    bool remoteCall;        // a caller is on the line: carrier checks and output drains (false)
};
extern CommSettings commSettings;

// The driver's calls up into the door kit; door start-up fills them. Every
// one may be null (tests): then nothing happens.
struct CommHooks {
    // The carrier was found lost while waiting for output room; called once
    // per loss. The door kit records it and ends the call unless the call
    // is kept (a callback).
    void (*carrierLost)();
    // True once the door kit knows the carrier is gone: waits give up at once.
    bool (*carrierKnownLost)();
    // A fatal opening error. Null: the message goes to standard error and
    // the program ends with code 99.
    void (*fatal)(const char* message);
    // Once per round while waiting for output room: polls the local keyboard
    // and handles a sysop key.
    void (*waitKey)();
};
extern CommHooks commHooks;

// Door-level operations.
int CommOpen();                 // 1 when a port was opened, 0 when there is none
void CommClose(bool hangUp);
void CommStartCall();           // sets the sticky carrier flag (80h): a remote call (re)starts
void SendBlock(const void* data, int n);
void SendByte(uint8_t ch);
void WaitForRoom(int n);
void WaitOutputDrain(int ticks);
void AbortOutput();
int CarrierPresent();
int CarrierDetect();
int InputCount();
int OutputCount();
int ReadByte();
int PeekControlKey();
void PauseOutput();
void ResumeOutput();
void HoldOutput();
void KickOutput();
void PurgeInput();
void PurgeOutput();
void RaiseDtr();
void DropDtr();
int CtsState();
int OverrunCount();
int ParityCount();
int FramingCount();
bool CommIsOpen();
const char* UartKindText();     // "16550A FIFO", ...; "" in the FOSSIL way
int CommOutputCapacity();       // UART 2048, FOSSIL output buffer - 128, 0 when closed

// Tests: a port whose far side is an in-memory loopback, without UART or
// FOSSIL (bytes sent are readable with LoopbackTake, bytes pushed with
// LoopbackPush arrive as received ones).
void CommOpenLoopback();
void LoopbackPush(const void* data, int n);
int LoopbackTake(uint8_t* buf, int max);
void LoopbackSetCarrier(bool on);
// While stalled the far side reads nothing: sent bytes stay queued in the
// port (OutputCount counts them, WaitForRoom runs out of room at 2048).
void LoopbackStallOutput(bool stalled);
bool LoopbackDtrRaised();       // DTR as the door last set it (dropping it hangs up)
void ResetCommDriver();

// ---- Inside the driver (comm_driver.cpp and the three ways) ----

enum class CommWay : uint8_t { none, fossil, uart, loopback };

// Door-level state of the driver.
struct CommState {
    bool open;              // a way is open and commDriver is filled
    CommWay way;            // which set fills commDriver
    int outputCapacity;     // bytes the output may hold (UART 2048, FOSSIL size - 128)
    uint8_t carrierFlag;    // sticky carrier: 80h at call start, ANDed with DCD
    bool callStarted;       // the sticky flag has been set once in this process
    const char* uartKind;   // "16550A FIFO" ...; "" in the other ways
    bool inWaitKeyHook;     // commWaitKeyHook runs (a wait inside it reads no keys)
};
extern CommState commState;

// Ways: fill commDriver and open; 0 when nothing was opened (UART port above
// COM2 without IRQ and base). Opening errors go to CommFatal.
int FossilOpen(int port, int32_t speed, bool flowControl);
int UartOpen(int port, uint16_t base, uint8_t irq, int32_t speed, bool flowControl,
             bool chainUnclaimed);
void FillLoopbackSet();
void ResetFossilWay();
void ResetUartWay();
void ResetLoopbackWay();

void CommFatal(const char* message);
// Sleeps in the platform for this many BIOS ticks; with untilNoCarrier it
// ends early once CarrierDetect reports no carrier.
void CommWaitTicks(int32_t ticks, bool untilNoCarrier);
uint32_t CommTicksSince(uint32_t start);   // BIOS ticks, across midnight
