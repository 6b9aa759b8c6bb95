// Shared utility library: tracked heap blocks with levels.
// Every block is recorded in a node under a level; a level is released as a
// group, and whatever is still held is freed when the program exits.
#pragma once
#include <cstddef>
#include <cstdint>

// A near block's node. The lists start at static head nodes (block null,
// prev the last node or null); new nodes go to the tail.
struct TrackedNode {
    void* block;          // the zero-filled block (null in the head)
    uint16_t size;        // its size in bytes
    uint16_t level;       // level it was allocated under
    TrackedNode* prev;
    TrackedNode* next;
};

// A far block's node: the same with a 32-bit size.
struct TrackedFarNode {
    void* block;
    uint32_t size;
    uint16_t level;
    TrackedFarNode* prev;
    TrackedFarNode* next;
};

struct TrackedMemory {
    TrackedNode nearHead;      // head of the near list
    TrackedFarNode farHead;    // head of the far list
    uint16_t highestLevel;     // highest level ever used (starts at 0)
    bool exitRegistered;       // exit clean-up registered (once per process)
    int exitRegistrations;     // how often it was registered (stays 1)
    int failAfter;             // tests: heap requests that still succeed
                               // before one fails (-1: never fail)
};

extern TrackedMemory trackedMemory;

// Zero-filled block recorded under level; null when the block or its node
// cannot be had (nothing stays allocated then). The first call registers
// the exit clean-up.
void* TrackedAlloc(uint16_t size, uint16_t level);
void* TrackedFarAlloc(uint32_t size, uint16_t level);
// Frees one block and its node; returns the block's size, 0 when block is
// null or not recorded.
uint16_t TrackedFree(void* block);
uint32_t TrackedFarFree(void* block);
// Frees every block (near and far) under level; returns the sum of sizes.
uint32_t FreeLevel(uint16_t level);
// FreeLevel for each level from the highest ever used down to level.
uint32_t FreeLevelsFrom(uint16_t level);
// Registers FreeLevelsFrom(0) as an exit action, once per process.
void RegisterTrackedCleanup();
// Frees everything and forgets the levels (the exit registration stays,
// since the C library cannot undo it).
void ResetTrackedMemory();
