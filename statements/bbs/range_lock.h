// BBS statements: byte-range locks on files that other nodes share.
// A range another node holds is tried again, sleeping on the emulated clock
// between attempts, until it is free or the wait is over.
#pragma once
#include <cstdint>

// How long a lock is waited for when PCBOARD.DAT gives no busy-file wait.
constexpr int32_t kDefaultLockWaitMs = 5000;

// Locks length bytes at offset of handle: 0, or -1 when the range stayed
// locked for waitMs emulated milliseconds (or cannot be locked at all).
int LockRangeWaiting(int16_t handle, int32_t offset, uint32_t length, int32_t waitMs);
void UnlockRange(int16_t handle, int32_t offset, uint32_t length);
// The lock wait of this board: its busy-file seconds, kDefaultLockWaitMs for 0.
int32_t BoardLockWaitMs();
