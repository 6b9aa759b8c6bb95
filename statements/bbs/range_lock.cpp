// BBS statements: byte-range locks on files that other nodes share.
#include "statements/bbs/range_lock.h"

#include "door/door_context.h"
#include "platform/clock.h"
#include "platform/idle.h"
#include "util/dos_file.h"

namespace {
// Emulated milliseconds between attempts: short, because a node holds the
// range only while it writes a few blocks.
constexpr int kRetryMs = 3;
}  // namespace

int LockRangeWaiting(int16_t handle, int32_t offset, uint32_t length, int32_t waitMs) {
    int64_t deadline = pc::EmulatedMillis() + (waitMs > 0 ? waitMs : 0);
    for (;;) {
        if (DosLock(handle, offset, length, false) == 0) return 0;
        if (pc::EmulatedMillis() >= deadline) return -1;
        pc::IdleWait(kRetryMs);
    }
}

void UnlockRange(int16_t handle, int32_t offset, uint32_t length) { DosLock(handle, offset, length, true); }

int32_t BoardLockWaitMs() {
    return door.board.busyFileSeconds ? int32_t(door.board.busyFileSeconds) * 1000 : kDefaultLockWaitMs;
}
