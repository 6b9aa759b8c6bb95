// Shared utility library: tracked heap blocks with levels.
#include "util/tracked_memory.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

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

// Block to node, for each list: freeing one block finds its node at once
// instead of walking every block held.
template <typename Node>
std::unordered_map<const void*, Node*>& NodeIndex() {
    // Never destroyed: the exit clean-up, which runs after static
    // destructors registered later, still needs it.
    static auto* index = new std::unordered_map<const void*, Node*>;
    return *index;
}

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
    // The head's prev is the last node: appending takes constant time however
    // many blocks are held.
    Node* tail = head.prev ? head.prev : &head;
    node->prev = tail;
    node->next = nullptr;
    tail->next = node;
    head.prev = node;
    NodeIndex<Node>()[block] = node;
    NoteLevel(level);
    return block;
}

TrackedNode& HeadOf(TrackedNode*) { return trackedMemory.nearHead; }
TrackedFarNode& HeadOf(TrackedFarNode*) { return trackedMemory.farHead; }

template <typename Node>
auto Release(Node* node) {
    auto size = node->size;
    NodeIndex<Node>().erase(node->block);
    free(node->block);
    node->prev->next = node->next;
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        Node& head = HeadOf(node);
        head.prev = node->prev == &head ? nullptr : node->prev;
    }
    free(node);
    return size;
}

template <typename Node>
Node* Find(Node&, void* block) {
    if (!block) return nullptr;
    auto& index = NodeIndex<Node>();
    auto it = index.find(block);
    return it == index.end() ? nullptr : it->second;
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
