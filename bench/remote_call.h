// The comm benchmarks' remote call: a caller's socket listening on the
// loopback interface, and the door connected to it on port 1 through the
// UART way ("COM1") or the FOSSIL way ("PORT1").
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "platform/line.h"

namespace bench {

// A socket listening on 127.0.0.1 at a port the system picks, stored in
// port; -1 when none could be set up.
inline int ListenOnLoopback(int& port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

// The door in a remote call at this speed, its port 1 a tcp: line to
// 127.0.0.1:port, opened the way portText names. False when the line or the
// port does not open (the line's message on standard error).
inline bool StartRemoteCall(const char* portText, int port, int32_t speed) {
    std::string err;
    auto line = pc::OpenLine("tcp:127.0.0.1:" + std::to_string(port), err);
    if (!line) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return false;
    }
    pc::SetLineForPort(1, std::move(line));
    std::snprintf(commSettings.portText, sizeof commSettings.portText, "%s", portText);
    door.callMode = kCallRemote;
    door.commPort = 1;
    door.portSpeed = speed;
    door.connectSpeed = speed;
    commSettings.remoteCall = true;
    commSettings.port = 1;
    commSettings.portSpeed = speed;
    commSettings.connectSpeed = speed;
    return CommOpen() == 1;   // opening starts the call (the sticky carrier flag)
}

}  // namespace bench
