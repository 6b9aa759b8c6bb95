// Emulated PC: a line backend, the far side of a serial port.
// The UART and FOSSIL models talk to one of these; nothing in a model knows
// whether it is a socket, standard I/O, a PTY or a real serial port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class LineBackend {
public:
    virtual ~LineBackend() = default;
    // Bytes that have arrived, without blocking; 0 when none. After the far
    // side has gone, returns 0 and Carrier() is false.
    virtual size_t Read(uint8_t* buf, size_t max) = 0;
    // Queue bytes to the far side; returns how many were taken (may be
    // fewer than n when the host side is full; never blocks).
    virtual size_t Write(const uint8_t* data, size_t n) = 0;
    virtual bool Carrier() = 0;         // DCD
    virtual bool Cts() = 0;
    virtual void SetDtr(bool on) = 0;   // dropping DTR on a socket hangs up
    virtual void SetRts(bool on) = 0;
    virtual void SetSpeed(uint32_t bps) = 0;
    virtual int PollFd() = 0;           // descriptor to wait on, -1 if none
};

// Builds the backend for a TV_COMn value ("stdio", "fd:N", "tcp:H:P",
// "listen:H:P", "unix:PATH", "serial:DEV", "none"); null with a message in
// err when it cannot be opened.
std::unique_ptr<LineBackend> OpenLine(const std::string& spec, std::string& err);

// The backend behind COMn / PORTn (1..8), opened on first use from the
// settings; tests may install their own (e.g. a loopback).
LineBackend* LineForPort(int n);
void SetLineForPort(int n, std::unique_ptr<LineBackend> line);

}  // namespace pc
