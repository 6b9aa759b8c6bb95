// Emulated PC: socket lines. tcp:HOST:PORT connects to a host that hands
// over a caller, listen:HOST:PORT waits for one caller, unix:PATH connects
// to a Unix socket. A closed socket is loss of carrier; dropping DTR hangs up.
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/line.h"

namespace pc {
namespace {

// "HOST:PORT" or "[V6HOST]:PORT".
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    // The last colon splits, so the colons inside a V6 host stay with the host: "[::1]:23" gives
    // "[::1]" and "23", and the brackets are then taken off.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return !host.empty();
}

// Returns a list the caller must release with freeaddrinfo, or null with err set. A name may give
// several addresses, V4 and V6 mixed, so callers walk the list.
addrinfo* Resolve(const std::string& hostPort, bool passive, std::string& err) {
    std::string host, port;
    if (!SplitHostPort(hostPort, host, port)) {
        err = "expected HOST:PORT, got \"" + hostPort + "\"";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (passive) hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    if (rc != 0) {
        err = hostPort + ": " + gai_strerror(rc);
        return nullptr;
    }
    return res;
}

void TuneSocket(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);   // key echo without delay
}

}  // namespace

std::unique_ptr<LineBackend> OpenTcpLine(const std::string& hostPort, std::string& err) {
    addrinfo* res = Resolve(hostPort, false, err);
    if (!res) return nullptr;
    int fd = -1;
    int lastErr = 0;
    // The first address that connects wins. A failed attempt puts fd back to -1, so a negative fd
    // after the loop means that no address worked, and lastErr holds the reason of the last one
    // tried.
    for (addrinfo* a = res; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) { lastErr = errno; continue; }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        // Saved before close, which may change errno.
        lastErr = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        err = hostPort + ": " + std::strerror(lastErr);
        return nullptr;
    }
    TuneSocket(fd);
    // The line owns the descriptor and closes it. It becomes non-blocking only here, so the
    // connect above waits for its result.
    return std::make_unique<FdLine>(fd, fd, true);
}

std::unique_ptr<LineBackend> OpenListenLine(const std::string& hostPort, std::string& err) {
    addrinfo* res = Resolve(hostPort, true, err);
    if (!res) return nullptr;
    int lfd = -1;
    int lastErr = 0;
    for (addrinfo* a = res; a; a = a->ai_next) {
        lfd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (lfd < 0) { lastErr = errno; continue; }
        int one = 1;
        // Lets bind succeed while connections of an earlier run on this port still linger in
        // TIME_WAIT.
        setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(lfd, a->ai_addr, a->ai_addrlen) == 0 && listen(lfd, 1) == 0) break;
        lastErr = errno;
        close(lfd);
        lfd = -1;
    }
    freeaddrinfo(res);
    if (lfd < 0) {
        err = hostPort + ": " + std::strerror(lastErr);
        return nullptr;
    }
    // One caller, then the listening socket is closed. A hang-up signal
    // while waiting gives up.
    InstallCarrierSignals();
    int fd = -1;
    while (fd < 0) {
        fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) break;
        // A signal that is no hang-up only interrupts the wait, so it starts again. After a
        // hang-up the null return reaches LineForPort, which asks CarrierSignalled too and puts a
        // dead line in place instead of exiting with 99.
        if (errno == EINTR && !CarrierSignalled()) continue;
        err = hostPort + ": " + (CarrierSignalled() ? std::string("hang-up while waiting for a caller")
                                                    : std::string(std::strerror(errno)));
        close(lfd);
        return nullptr;
    }
    close(lfd);
    TuneSocket(fd);
    return std::make_unique<FdLine>(fd, fd, true);
}

std::unique_ptr<LineBackend> OpenUnixLine(const std::string& path, std::string& err) {
    sockaddr_un addr{};
    // The path must leave room for its closing zero, which the copy below includes: with a
    // 108-byte sun_path, 107 characters is the longest that fits.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        err = "bad socket path \"" + path + "\"";
        return nullptr;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // The message is built before close, while errno still tells why socket or connect failed.
        err = path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return nullptr;
    }
    // No TuneSocket here, since TCP_NODELAY is an option of TCP sockets only.
    return std::make_unique<FdLine>(fd, fd, true);
}

}  // namespace pc
