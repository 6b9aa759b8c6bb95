// Script engine: fixed-capacity stacks of equal-sized entries.
#include "engine/value_stack.h"

#include <cstdlib>
#include <cstring>

// Keeps entries as raw bytes in one zeroed block, with top at the next free slot: a push copies in
// and advances, a pop steps back, copies out and clears. A null base marks a stack that was not
// created.
bool CreateValueStack(ValueStack* s, uint16_t slots, uint16_t entrySize) {
    *s = {};
    uint32_t total = uint32_t(slots) * entrySize;
    if (total > 0xFFFF || entrySize == 0) return false;
    // Two spare entries: the extra push that the limit test lets through
    // and one for safety.
    auto* mem = static_cast<uint8_t*>(calloc(total + 2u * entrySize, 1));
    if (!mem) return false;
    s->totalSize = uint16_t(total);
    s->entrySize = entrySize;
    s->base = mem;
    s->limit = mem + total;
    s->top = mem;
    return true;
}

bool PushValue(ValueStack* s, const void* entry) {
    // With 10 slots of 4 bytes, the eleventh push fills bytes 40 to 43; the twelfth finds top at
    // 44 and is refused.
    if (!s->base || s->top > s->limit) return false;
    memcpy(s->top, entry, s->entrySize);
    s->top += s->entrySize;
    return true;
}

bool PopValue(ValueStack* s, void* entry) {
    if (!s->base || s->top == s->base) return false;
    s->top -= s->entrySize;
    memcpy(entry, s->top, s->entrySize);
    memset(s->top, 0, s->entrySize);
    return true;
}

int ValueCount(const ValueStack* s) {
    if (!s->base || s->entrySize == 0) return 0;
    return int((s->top - s->base) / s->entrySize);
}

void FreeValueStack(ValueStack* s) {
    free(s->base);
    *s = {};
}
