// Emulated PC: telnet on a socket line.
// The door's side of the protocol: it offers to echo, to suppress go-ahead
// and binary both ways, refuses every other option, and strips all
// negotiation from the caller's bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251;
constexpr uint8_t kSb = 250, kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3;
}  // namespace telnet

class TelnetCodec {
public:
    TelnetCodec();
    // What the door sends at connect: WILL ECHO, WILL SGA, WILL BINARY, DO BINARY.
    std::string Offer();
    // Received bytes: the caller's data is appended to data, answers to reply.
    void Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply);
    // Bytes to send: FFh doubled; a bare CR gets a NUL while we are not
    // binary, sent with the next byte that is not LF (so CR LF written in
    // two pieces stays CR LF).
    void Encode(const uint8_t* in, size_t n, std::string& out);
    bool LocalBinary() const { return us_[telnet::kBinary] == kYes; }
    bool RemoteBinary() const { return him_[telnet::kBinary] == kYes; }

private:
    enum OptState : uint8_t { kNo, kYes, kWantYes };
    enum Parse : uint8_t { kData, kCommand, kOption, kSub, kSubIac };
    bool Supported(uint8_t opt) const;   // we agree to do it
    OptState us_[256];      // options on our side (WILL/WONT)
    OptState him_[256];     // options on the caller's side (DO/DONT)
    Parse parse_ = kData;   // where the decoder is in an IAC sequence
    uint8_t verb_ = 0;      // DO/DONT/WILL/WONT awaiting its option byte
    bool afterCr_ = false;  // last data byte was CR (a NUL or LF after it is dropped)
    bool crOpen_ = false;   // the last byte sent was CR: the next decides whether a NUL follows
};

}  // namespace pc
