// Fuzz target: the caller's byte stream through the line layers (telnet,
// CP437/UTF-8) and either comm way (FOSSIL or the UART) into the door's key
// reader, with the door's answers going back out the same way. The first
// byte chooses the layers and the way; the rest is what the caller sends.
#include <cstring>
#include <memory>
#include <string>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "fuzz/fuzz_support.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    fuzz::ResetAll();
    pc::ClearCarrierSignalForTest();
    auto loop = std::make_unique<pc::LoopbackLine>();
    pc::LoopbackLine* line = loop.get();
    line->hangUpOnDtr = true;
    std::unique_ptr<pc::LineBackend> backend = std::move(loop);
    if (mode & 1) backend = pc::WrapCharset(std::move(backend));
    if (mode & 2) backend = pc::WrapTelnet(std::move(backend));
    pc::SetLineForPort(1, std::move(backend));
    line->Push(data + 1, size - 1);
    door.callMode = kCallRemote;
    door.commPort = 1;
    door.portSpeed = 38400;
    door.connectSpeed = 38400;
    door.outputEnabled = true;
    door.graphics = true;
    std::strcpy(commSettings.portText, (mode & 4) ? "PORT1" : "COM1");
    fuzz::RunGuarded([&] {
        // As the door opens it: the port and speeds of the call go to the driver.
        if (OpenCallerLine() != 1) return;
        // Keys until the caller's bytes are used up; each key is echoed,
        // bytes the layers must escape (FFh, CR, NUL) among them.
        for (int rounds = 0; rounds < 100000; rounds++) {
            int key = GetKey();
            if (key == kKeyLost) break;
            if (key > 0 && key < 256) {
                uint8_t echo[3] = {uint8_t(key), 0xFF, '\r'};
                SendBlock(echo, 3);
            }
            if (key == 0 && InputCount() == 0 && line->incoming.empty()) break;
        }
        line->carrier = false;
        WaitOutputDrain(2);
        CommClose(true);
    });
    return 0;
}
