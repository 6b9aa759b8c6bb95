// Door kit: the comm driver.
// One serial port, driven through a FOSSIL driver or directly through the
// UART, behind the 28-slot CommDriver table; the door-level operations below
// are what the rest of the door kit calls.
#pragma once
#include <cstdint>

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

// Called when the carrier is found lost while waiting (WaitForRoom) and
// keepOnCarrierLoss is clear; door start-up points it at the door's shutdown
// with hang-up. Null: nothing happens (tests).
extern void (*commCarrierLostHandler)();

// Door-level operations.
int CommOpen();
void CommClose(bool hangUp);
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

// Tests: a port whose far side is an in-memory loopback, without UART or
// FOSSIL (bytes sent are readable with LoopbackTake, bytes pushed with
// LoopbackPush arrive as received ones).
void CommOpenLoopback();
void LoopbackPush(const void* data, int n);
int LoopbackTake(uint8_t* buf, int max);
void LoopbackSetCarrier(bool on);
void ResetCommDriver();
