// A small door for the end-to-end tests: opens port 1 the way argv[1] says
// ("COM1" for the UART way, "PORT1" for FOSSIL), greets the caller in
// colour, reads a line with echo and prints it as "NAME:<line>".
#include <cstdio>
#include <cstring>
#include <string>

#include "door/comm/comm_driver.h"
#include "door/door_startup.h"
#include "door/door_context.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/machine.h"
#include "platform/settings.h"

static void Send(const std::string& s) { SendBlock(s.data(), int(s.size())); }

int main(int argc, char** argv) {
    pc::LoadSettings();
    pc::ResetMachine();
    ResetCommDriver();
    ResetDoorContext();
    std::snprintf(commSettings.portText, sizeof commSettings.portText, "%s",
                  argc > 1 ? argv[1] : "COM1");
    door.callMode = kCallRemote;
    door.commPort = 1;
    door.portSpeed = 38400;
    door.connectSpeed = 38400;
    if (OpenCallerLine() != 1) {
        std::printf("NO PORT\n");
        return 3;
    }
    Send("\x1b[1;33mHello from the door\x1b[0m\r\nYour name? ");
    std::string name;
    for (;;) {
        int b = ReadByte();
        if (b < 0) {
            if (!CarrierPresent()) {
                std::printf("CARRIER LOST\n");
                CommClose(true);
                return 2;
            }
            pc::IdleWait();
            continue;
        }
        if (b == '\r') break;
        if ((b == 8 || b == 127) && !name.empty()) {
            name.pop_back();
            Send("\b \b");
        } else if (b >= 32 && b < 127 && name.size() < 40) {
            name += char(b);
            SendByte(uint8_t(b));
        }
    }
    std::printf("NAME:%s\n", name.c_str());
    std::fflush(stdout);
    Send("\r\nThanks, " + name + "!\r\n");
    CommClose(true);
    return 0;
}
