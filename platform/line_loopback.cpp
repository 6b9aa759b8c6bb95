// Emulated PC: an in-memory line for tests; the test plays the far side.
#include <algorithm>

#include "platform/line.h"

namespace pc {

size_t LoopbackLine::Read(uint8_t* buf, size_t max) {
    size_t n = std::min(max, incoming.size());
    for (size_t i = 0; i < n; ++i) {
        buf[i] = incoming.front();
        incoming.pop_front();
    }
    return n;
}

size_t LoopbackLine::Write(const uint8_t* data, size_t n) {
    size_t take = std::min(n, writeRoom);
    written.append(reinterpret_cast<const char*>(data), take);
    // SIZE_MAX means unlimited room and is not counted down. Otherwise a room of 10 takes 10 of 16
    // bytes, and the next write takes 0 until the room is raised.
    if (writeRoom != SIZE_MAX) writeRoom -= take;
    return take;
}

void LoopbackLine::SetDtr(bool on) {
    // Carrier falls only as DTR goes from on to off; raising DTR again does not bring it back.
    if (dtr && !on && hangUpOnDtr) carrier = false;
    dtr = on;
}

void LoopbackLine::Push(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    incoming.insert(incoming.end(), p, p + n);
}

std::string LoopbackLine::Take() {
    std::string out;
    out.swap(written);
    return out;
}

}  // namespace pc
