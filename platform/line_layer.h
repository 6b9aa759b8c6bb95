// Emulated PC: a layer over another line (telnet, UTF-8). Modem lines,
// speed and descriptors pass through to the line below; the layer turns the
// door's bytes into what the line below carries, and what that line has not
// taken yet waits here, ahead of anything written later.
#pragma once
#include <memory>
#include <string>

#include "platform/line.h"

namespace pc {

class LineLayer : public LineBackend {
public:
    explicit LineLayer(std::unique_ptr<LineBackend> inner) : inner_(std::move(inner)) {}

    // Takes all n bytes, or none while earlier bytes still wait.
    size_t Write(const uint8_t* data, size_t n) final {
        Drain();
        if (!pending_.empty()) return 0;
        Encode(data, n, pending_);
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
    bool QuietUntilWoken() override { return pending_.empty() && inner_->QuietUntilWoken(); }
    void Flush() override {
        Drain();
        inner_->Flush();
    }
    void EndBurst() override {
        Drain();
        inner_->EndBurst();
    }

protected:
    // The door's bytes as the line below carries them, appended to out.
    virtual void Encode(const uint8_t* data, size_t n, std::string& out) = 0;
    // Hands waiting bytes to the line below, as many as it takes.
    void Drain() {
        while (!pending_.empty()) {
            size_t put = inner_->Write(reinterpret_cast<const uint8_t*>(pending_.data()), pending_.size());
            if (put == 0) return;
            pending_.erase(0, put);
        }
    }

    std::unique_ptr<LineBackend> inner_;   // the line below
    std::string pending_;                  // bytes the line below has not taken yet
};

}  // namespace pc
