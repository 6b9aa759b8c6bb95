// Emulated PC: the headless console. Draws nothing and reads no keys; tests
// put keys in with pc::PushKey and read the text memory themselves.
#include "platform/console.h"

namespace pc {
namespace {

class NoneConsole : public ConsoleBackend {
public:
    void Draw(bool) override {}
    void ReadKeys() override {}
    int PollFd() override { return -1; }
    void Bell() override {}
    void Suspend() override {}
    void Resume() override {}
    void Restore() override {}
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeNoneConsole() { return std::make_unique<NoneConsole>(); }

}  // namespace pc
