// Emulated PC: the UTF-8 layer of a line (TV_CHARSET=utf8). The door's
// CP437 bytes go out as UTF-8; the caller's UTF-8 comes in as CP437, "?"
// for characters the code page lacks. Sequences may be split anywhere.
#include <cstring>
#include <deque>

#include "platform/cp437.h"
#include "platform/line_layer.h"

namespace pc {
namespace {

class CharsetLine : public LineLayer {
public:
    explicit CharsetLine(std::unique_ptr<LineBackend> inner) : LineLayer(std::move(inner)) {}

    size_t Read(uint8_t* buf, size_t max) override {
        Drain();
        if (max == 0) return 0;
        if (ready_.empty()) {
            uint8_t raw[1024];
            size_t got = inner_->Read(raw, max < sizeof raw ? max : sizeof raw);
            for (size_t i = 0; i < got; ++i) {
                uint32_t cps[2];
                int k = decoder_.Feed(raw[i], cps);
                for (int j = 0; j < k; ++j) {
                    int b = UnicodeToCp437(cps[j]);
                    ready_.push_back(b < 0 ? uint8_t('?') : uint8_t(b));
                }
            }
        }
        size_t n = 0;
        while (n < max && !ready_.empty()) {
            buf[n++] = ready_.front();
            ready_.pop_front();
        }
        return n;
    }

private:
    void Encode(const uint8_t* data, size_t n, std::string& out) override {
        for (size_t i = 0; i < n; ++i) {
            char u[4];
            size_t len = Utf8Encode(Cp437ToUnicode(data[i]), u);
            out.append(u, len);
        }
    }

    Utf8Decoder decoder_;                  // the caller's bytes, across reads
    std::deque<uint8_t> ready_;            // decoded CP437 bytes not yet returned
};

}  // namespace

std::unique_ptr<LineBackend> WrapCharset(std::unique_ptr<LineBackend> inner) {
    return std::make_unique<CharsetLine>(std::move(inner));
}

}  // namespace pc
