// Emulated PC: telnet negotiation and the telnet layer of a socket line.
#include "platform/telnet.h"

#include <cstring>

#include "platform/line_layer.h"

namespace pc {

using namespace telnet;

TelnetCodec::TelnetCodec() {
    std::memset(us_, kNo, sizeof us_);
    std::memset(him_, kNo, sizeof him_);
}

bool TelnetCodec::Supported(uint8_t opt) const {
    return opt == kEcho || opt == kSga || opt == kBinary;
}

std::string TelnetCodec::Offer() {
    us_[kEcho] = us_[kSga] = us_[kBinary] = kWantYes;
    him_[kBinary] = kWantYes;
    const uint8_t offer[] = {kIac, kWill, kEcho, kIac, kWill, kSga,
                             kIac, kWill, kBinary, kIac, kDo, kBinary};
    return std::string(reinterpret_cast<const char*>(offer), sizeof offer);
}

void TelnetCodec::Decode(const uint8_t* in, size_t n, std::string& data, std::string& reply) {
    auto answer = [&reply](uint8_t verb, uint8_t opt) {
        reply.push_back(char(kIac));
        reply.push_back(char(verb));
        reply.push_back(char(opt));
    };
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = in[i];
        switch (parse_) {
        case kData:
            if (b == kIac) { parse_ = kCommand; break; }
            // Enter arrives as CR NUL or CR LF; the door wants a lone CR.
            // Taken in binary mode too: no client means CR LF as two keys.
            if (afterCr_ && (b == 0 || b == '\n')) { afterCr_ = false; break; }
            afterCr_ = b == '\r';
            data.push_back(char(b));
            break;
        case kCommand:
            if (b == kIac) {                       // IAC IAC: a data byte FFh
                data.push_back(char(b));
                afterCr_ = false;
                parse_ = kData;
            } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                verb_ = b;
                parse_ = kOption;
            } else if (b == kSb) {
                parse_ = kSub;
            } else {
                parse_ = kData;                    // GA, NOP, DM, AYT ...: skipped
            }
            break;
        case kOption:
            parse_ = kData;
            if (verb_ == kDo) {
                if (us_[b] == kYes) break;
                if (Supported(b)) {
                    if (us_[b] == kNo) answer(kWill, b);
                    us_[b] = kYes;
                } else {
                    answer(kWont, b);
                }
            } else if (verb_ == kDont) {
                if (us_[b] == kYes) answer(kWont, b);
                us_[b] = kNo;                      // a refusal of our offer needs no answer
            } else if (verb_ == kWill) {
                if (him_[b] == kYes) break;
                if (b == kBinary) {
                    if (him_[b] == kNo) answer(kDo, b);
                    him_[b] = kYes;
                } else {
                    answer(kDont, b);
                }
            } else {                               // WONT
                if (him_[b] == kYes) answer(kDont, b);
                him_[b] = kNo;
            }
            break;
        case kSub:
            if (b == kIac) parse_ = kSubIac;
            break;
        case kSubIac:
            parse_ = b == kSe ? kData : kSub;
            break;
        }
    }
}

void TelnetCodec::Encode(const uint8_t* in, size_t n, std::string& out) {
    bool binary = LocalBinary();
    size_t i = 0;
    while (i < n) {
        // Bytes that need nothing (no IAC, no CR, no CR before them) go as
        // one run.
        if (!crOpen_ || binary) {
            size_t end = i;
            while (end < n && in[end] != kIac && in[end] != '\r') ++end;
            if (end > i) {
                out.append(reinterpret_cast<const char*>(in + i), end - i);
                crOpen_ = false;
                i = end;
                continue;
            }
        }
        uint8_t b = in[i++];
        // A CR is bare only when the byte after it is not LF; that byte may
        // come in a later write (the UART hands the line a byte at a time).
        if (crOpen_ && b != '\n' && !binary) out.push_back('\0');
        crOpen_ = b == '\r';
        out.push_back(char(b));
        if (b == kIac) out.push_back(char(kIac));
    }
}

namespace {

class TelnetLine : public LineLayer {
public:
    explicit TelnetLine(std::unique_ptr<LineBackend> inner) : LineLayer(std::move(inner)) {
        pending_ = codec_.Offer();
        Drain();
    }
    size_t Read(uint8_t* buf, size_t max) override {
        Drain();
        if (max == 0) return 0;
        uint8_t raw[4096];
        size_t got = inner_->Read(raw, max < sizeof raw ? max : sizeof raw);
        if (got == 0) return 0;
        std::string data, reply;
        codec_.Decode(raw, got, data, reply);
        pending_ += reply;
        Drain();
        std::memcpy(buf, data.data(), data.size());   // never longer than what was read
        return data.size();
    }
private:
    void Encode(const uint8_t* data, size_t n, std::string& out) override { codec_.Encode(data, n, out); }

    TelnetCodec codec_;                    // negotiation state
};

}  // namespace

std::unique_ptr<LineBackend> WrapTelnet(std::unique_ptr<LineBackend> inner) {
    return std::make_unique<TelnetLine>(std::move(inner));
}

}  // namespace pc
