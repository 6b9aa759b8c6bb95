// Script engine: the hashed dictionaries (keywords, fields, system @-fields).
// 23 chains; a new entry goes to the end of its chain.
#pragma once
#include <cstdint>

constexpr int kDictChains = 23;

struct DictEntry {
    const char* name;     // the key (owned by the caller: a static text or the item's own name)
    void* item;           // what the name stands for (a Field for the field table)
    int16_t index;        // its number (keyword position, system field number)
    uint16_t hash;        // DictHash(name): a look-up compares names only when it matches
    DictEntry* next;      // next entry of the same chain
};

struct Dictionary {
    DictEntry* chains[kDictChains];   // chain heads
    DictEntry* tails[kDictChains];    // last entry of each chain (appending takes constant time)
    bool ignoreCase;                  // compare names without regard to letter case
    uint16_t level;                   // tracked-memory level of the entries
    int32_t count;                    // entries held
};

// The name hash over signed 8-bit characters, kept to 16 bits and folded
// whenever bit 14 or 15 is set.
uint16_t DictHash(const char* name);
void InitDictionary(Dictionary* d, bool ignoreCase, uint16_t level);
// Appends an entry; false when no memory could be had.
bool DictInsert(Dictionary* d, const char* name, void* item, int16_t index);
// The entry whose name equals name (as the dictionary compares), or null.
DictEntry* DictFind(const Dictionary* d, const char* name);
// Unlinks and frees the entry of that name; false when there is none.
bool DictRemove(Dictionary* d, const char* name);
// Frees every entry (the items are the caller's).
void ClearDictionary(Dictionary* d);
