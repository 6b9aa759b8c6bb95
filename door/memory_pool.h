// Door kit: the door's memory pool.
// A table of the door kit's own heap blocks (near and far) so that they can
// be released together when the call ends.
#pragma once
#include <cstdint>

constexpr int kPoolNearEntries = 200;
constexpr int kPoolFarEntries = 10;

// The two tables; an entry holds a block or null (free).
struct MemoryPool {
    void* nearBlocks[kPoolNearEntries];   // near blocks handed out by PoolAlloc
    uint16_t nearSizes[kPoolNearEntries]; // their sizes (for the free-memory figures)
    uint16_t nearMark;                    // high-water mark: entry after the last one used so far
    void* farBlocks[kPoolFarEntries];     // far blocks handed out by PoolFarAlloc
    uint32_t farSizes[kPoolFarEntries];   // their sizes
    uint16_t farMark;                     // high-water mark of the far table
    int failAfter;                        // tests: allocations that still succeed (-1: never fail)
};
extern MemoryPool memoryPool;

// Clears both tables (InitDoor); blocks still recorded are not freed.
void InitMemoryPool();
// A zero-filled near block, recorded in the table; null when there is no
// memory or the table is full (then "INCREASE BMALLOC" goes to the caller log).
void* PoolAlloc(uint16_t size);
// Frees a block of the table; a block that is not in it is left alone.
void PoolFree(void* block);
// The same for far blocks; a full far table fails without a log entry.
void* PoolFarAlloc(uint32_t size);
void PoolFarFree(void* block);
// Frees every near block of the pool (shutdown); far blocks are not touched.
void PoolFreeAll();

// Free far memory as the door sees it: the conventional memory left to a DOS
// program of the door's size, less the far blocks it holds (tracked memory
// and the pool). Used by the shell's memory check and the status line.
uint32_t FarMemoryFree();

// Tests: frees both tables' blocks and clears them.
void ResetMemoryPool();
