// Shared utility library: tracked heap blocks with levels.
#include "util/tracked_memory.h"

#include <cstdlib>
#include <cstring>

TrackedMemory trackedMemory = {{}, {}, 0, false, 0, -1};

namespace {

// One heap request; honours the failure count tests set.
void* HeapAlloc(size_t size) {
    TrackedMemory& m = trackedMemory;
    if (m.failAfter == 0) return nullptr;
    if (m.failAfter > 0) --m.failAfter;
    // A zero-sized block still gets its own address, so it can be freed.
    return calloc(1, size ? size : 1);
}

void AtProgramExit() { FreeLevelsFrom(0); }

void NoteLevel(uint16_t level) {
    if (level > trackedMemory.highestLevel) trackedMemory.highestLevel = level;
}

// The list code is the same for both node kinds.
template <typename Node, typename Size>
void* Alloc(Node& head, Size size, uint16_t level) {
    RegisterTrackedCleanup();
    void* block = HeapAlloc(size);
    if (!block) return nullptr;
    Node* node = static_cast<Node*>(HeapAlloc(sizeof(Node)));
    if (!node) {
        free(block);
        return nullptr;
    }
    node->block = block;
    node->size = size;
    node->level = level;
    Node* tail = &head;
    while (tail->next) tail = tail->next;
    node->prev = tail;
    tail->next = node;
    NoteLevel(level);
    return block;
}

template <typename Node>
auto Release(Node* node) {
    auto size = node->size;
    free(node->block);
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    free(node);
    return size;
}

template <typename Node>
Node* Find(Node& head, void* block) {
    if (!block) return nullptr;
    for (Node* n = head.next; n; n = n->next)
        if (n->block == block) return n;
    return nullptr;
}

template <typename Node>
uint32_t ReleaseLevel(Node& head, uint16_t level) {
    uint32_t sum = 0;
    for (Node* n = head.next; n;) {
        Node* next = n->next;
        if (n->level == level) sum += Release(n);
        n = next;
    }
    return sum;
}

}  // namespace

void* TrackedAlloc(uint16_t size, uint16_t level) {
    return Alloc(trackedMemory.nearHead, size, level);
}

void* TrackedFarAlloc(uint32_t size, uint16_t level) {
    return Alloc(trackedMemory.farHead, size, level);
}

uint16_t TrackedFree(void* block) {
    TrackedNode* n = Find(trackedMemory.nearHead, block);
    return n ? Release(n) : uint16_t(0);
}

uint32_t TrackedFarFree(void* block) {
    TrackedFarNode* n = Find(trackedMemory.farHead, block);
    return n ? Release(n) : 0u;
}

uint32_t FreeLevel(uint16_t level) {
    return ReleaseLevel(trackedMemory.nearHead, level) + ReleaseLevel(trackedMemory.farHead, level);
}

uint32_t FreeLevelsFrom(uint16_t level) {
    uint32_t sum = 0;
    for (uint32_t l = trackedMemory.highestLevel + 1u; l-- > level;) sum += FreeLevel(uint16_t(l));
    return sum;
}

void RegisterTrackedCleanup() {
    TrackedMemory& m = trackedMemory;
    if (m.exitRegistered) return;
    m.exitRegistered = true;
    ++m.exitRegistrations;
    atexit(AtProgramExit);
}

void ResetTrackedMemory() {
    FreeLevelsFrom(0);
    trackedMemory.highestLevel = 0;
    trackedMemory.failAfter = -1;
}
