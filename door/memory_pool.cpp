// Door kit: the door's memory pool.
#include "door/memory_pool.h"

#include <cstdlib>

#include "door/caller_log.h"
#include "util/tracked_memory.h"

MemoryPool memoryPool{{}, {}, 0, {}, {}, 0, -1};

namespace {

// The machine the door was written for: 640 KB of conventional memory, of
// which DOS, the resident drivers and the door's own image take this much.
constexpr uint32_t kConventionalBytes = 655360;
constexpr uint32_t kResidentBytes = 196608;

void* Allocate(uint32_t size) {
    if (memoryPool.failAfter == 0) return nullptr;
    if (memoryPool.failAfter > 0) --memoryPool.failAfter;
    return std::calloc(1, size ? size : 1);
}

// Records block in a table: at the mark while the mark is inside the table,
// else in the first free entry. False when no entry is free.
template <typename Size>
bool Record(void** blocks, Size* sizes, uint16_t& mark, int entries, void* block, Size size) {
    int at = -1;
    if (mark < entries) {
        at = mark++;
    } else {
        for (int i = 0; i < entries && at < 0; ++i)
            if (blocks[i] == nullptr) at = i;
    }
    if (at < 0) return false;
    blocks[at] = block;
    sizes[at] = size;
    return true;
}

// Searches from the mark downwards; frees and clears the entry, lowering the
// mark past free entries when it was the last one in use.
template <typename Size>
void Release(void** blocks, Size* sizes, uint16_t& mark, void* block) {
    if (block == nullptr) return;
    for (int i = int(mark) - 1; i >= 0; --i) {
        if (blocks[i] != block) continue;
        std::free(block);
        blocks[i] = nullptr;
        sizes[i] = 0;
        if (i == mark - 1)
            while (mark > 0 && blocks[mark - 1] == nullptr) --mark;
        return;
    }
}

}  // namespace

void InitMemoryPool() {
    int failAfter = memoryPool.failAfter;
    memoryPool = MemoryPool{};
    memoryPool.failAfter = failAfter;
}

void* PoolAlloc(uint16_t size) {
    void* block = Allocate(size);
    if (block == nullptr) return nullptr;
    if (!Record(memoryPool.nearBlocks, memoryPool.nearSizes, memoryPool.nearMark, kPoolNearEntries, block,
                size)) {
        std::free(block);
        LogEntry("INCREASE BMALLOC", LogForm::Indented);
        return nullptr;
    }
    return block;
}

void PoolFree(void* block) { Release(memoryPool.nearBlocks, memoryPool.nearSizes, memoryPool.nearMark, block); }

void* PoolFarAlloc(uint32_t size) {
    void* block = Allocate(size);
    if (block == nullptr) return nullptr;
    if (!Record(memoryPool.farBlocks, memoryPool.farSizes, memoryPool.farMark, kPoolFarEntries, block, size)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void PoolFarFree(void* block) { Release(memoryPool.farBlocks, memoryPool.farSizes, memoryPool.farMark, block); }

void PoolFreeAll() {
    for (int i = 0; i < kPoolNearEntries; ++i) {
        std::free(memoryPool.nearBlocks[i]);
        memoryPool.nearBlocks[i] = nullptr;
        memoryPool.nearSizes[i] = 0;
    }
    memoryPool.nearMark = 0;
}

uint32_t FarMemoryFree() {
    uint64_t held = 0;
    for (const TrackedFarNode* n = trackedMemory.farHead.next; n; n = n->next) held += n->size;
    for (int i = 0; i < kPoolFarEntries; ++i) held += memoryPool.farSizes[i];
    uint64_t room = kConventionalBytes - kResidentBytes;
    return held >= room ? 0 : uint32_t(room - held);
}

void ResetMemoryPool() {
    PoolFreeAll();
    for (int i = 0; i < kPoolFarEntries; ++i) std::free(memoryPool.farBlocks[i]);
    memoryPool = MemoryPool{};
    memoryPool.failAfter = -1;
}
