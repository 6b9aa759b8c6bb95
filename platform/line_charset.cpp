// Emulated PC: the UTF-8 layer of a line (TV_CHARSET=utf8). The door's
// CP437 bytes go out as UTF-8; the caller's UTF-8 comes in as CP437, "?"
// for characters the code page lacks. Sequences may be split anywhere.
#include <cstring>
#include <deque>

#include "platform/cp437.h"
#include "platform/line.h"

namespace pc {
namespace {

class CharsetLine : public LineBackend {
public:
    explicit CharsetLine(std::unique_ptr<LineBackend> inner) : inner_(std::move(inner)) {}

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

    size_t Write(const uint8_t* data, size_t n) override {
        Drain();
        if (!pending_.empty()) return 0;
        for (size_t i = 0; i < n; ++i) {
            char u[4];
            size_t len = Utf8Encode(Cp437ToUnicode(data[i]), u);
            pending_.append(u, len);
        }
        Drain();
        return n;
    }

    bool Carrier() override { return inner_->Carrier(); }
    bool Cts() override { return inner_->Cts(); }
    void SetDtr(bool on) override { inner_->SetDtr(on); }
    void SetRts(bool on) override { inner_->SetRts(on); }
    void SetSpeed(uint32_t bps) override { inner_->SetSpeed(bps); }
    int PollFd() override { return inner_->PollFd(); }
    int ChildFd() override { return inner_->ChildFd(); }

    void Flush() override {
        Drain();
        inner_->Flush();
    }

private:
    void Drain() {
        while (!pending_.empty()) {
            size_t put = inner_->Write(reinterpret_cast<const uint8_t*>(pending_.data()),
                                       pending_.size());
            if (put == 0) return;
            pending_.erase(0, put);
        }
    }
    std::unique_ptr<LineBackend> inner_;   // the line below (telnet or raw)
    Utf8Decoder decoder_;                  // the caller's bytes, across reads
    std::deque<uint8_t> ready_;            // decoded CP437 bytes not yet returned
    std::string pending_;                  // UTF-8 the line has not taken yet
};

}  // namespace

std::unique_ptr<LineBackend> WrapCharset(std::unique_ptr<LineBackend> inner) {
    return std::make_unique<CharsetLine>(std::move(inner));
}

}  // namespace pc
