// Emulated PC: a port with nothing attached (TV_COMn=none): no carrier,
// nothing arrives, output vanishes.
#include "platform/line.h"

namespace pc {
namespace {

class NoneLine : public LineBackend {
public:
    size_t Read(uint8_t*, size_t) override { return 0; }
    size_t Write(const uint8_t*, size_t n) override { return n; }
    bool Carrier() override { return false; }
    bool Cts() override { return false; }
    void SetDtr(bool) override {}
    void SetRts(bool) override {}
    void SetSpeed(uint32_t) override {}
    int PollFd() override { return -1; }
};

}  // namespace

std::unique_ptr<LineBackend> OpenNoneLine() { return std::make_unique<NoneLine>(); }

}  // namespace pc
