// Shared utility library: printer output through BIOS INT 17h.
// Port 0 is LPT1; a ready printer reports exactly 90h (selected, not busy).
#pragma once
#include <cstdint>

constexpr uint8_t kLptReady = 0x90;
constexpr uint8_t kLptBusy = 0x10;       // selected but busy
constexpr uint8_t kLptPaperOutBit = 0x20;
constexpr uint8_t kLptSelectedBit = 0x10;
constexpr uint8_t kLptErrorBit = 0x08;
constexpr uint8_t kLptTimeOutBit = 0x01;
constexpr int kLptPolls = 500;           // status polls before a character is given up

uint8_t LptStatus(int port);
uint8_t LptStatusByNumber(int number);   // printer 1..3
int LptNotReady(int port);               // 0 when ready, else 1
int LptChar(int port, uint8_t ch);       // 1 sent, 0 never became ready or the output failed
int LptString(int port, const char* text);   // 1 when every character went
// LptString's way over len bytes: how many went before one failed (len when
// all did), so a caller can go on from the byte that did not go.
int LptSend(int port, const char* data, int len);
int LptLine(int port, const char* text);     // text then CR LF
