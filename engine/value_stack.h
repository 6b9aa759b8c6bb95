// Script engine: fixed-capacity stacks of equal-sized entries.
// Used for the GOSUB stack (4-byte positions) and the CALL stack (2-byte script numbers).
#pragma once
#include <cstdint>

// A stack created with n slots accepts n + 1 pushes: a push is refused only
// when the top already lies beyond the limit.
struct ValueStack {
    uint16_t totalSize;   // slots x entry size, in bytes
    uint16_t entrySize;   // bytes per entry
    uint8_t* base;        // first entry (null: not created)
    uint8_t* limit;       // base + totalSize
    uint8_t* top;         // next free entry
};

// Allocates slots x entrySize plus room for two more entries, zero-filled.
// False when the memory cannot be had (the stack stays uncreated).
bool CreateValueStack(ValueStack* s, uint16_t slots, uint16_t entrySize);
// Copies entrySize bytes from entry onto the top; false when refused.
bool PushValue(ValueStack* s, const void* entry);
// Copies the top entry out and zero-fills its slot; false when empty.
bool PopValue(ValueStack* s, void* entry);
// Entries currently held.
int ValueCount(const ValueStack* s);
// Frees the memory and leaves the stack uncreated.
void FreeValueStack(ValueStack* s);
