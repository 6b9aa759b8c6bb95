// Script engine: the hashed dictionaries.
#include "engine/dictionary.h"

#include "util/strings.h"
#include "util/tracked_memory.h"

// Keeps entries in chains picked by the name's hash, each chain with a head and a tail pointer.
// Insert, find and remove all hash the name anew, so its text must stay unchanged while the entry
// exists. InitDictionary comes before any use.
uint16_t DictHash(const char* name) {
    uint16_t h = 0;
    for (const char* p = name; *p; ++p) {
        h = uint16_t(h * 4 + int8_t(*p));
        // Folds the top two bits into bits 2 and 3, keeping h below 0x4000: 0x4001 becomes 0x0005.
        if (h & 0xC000) h = uint16_t((h ^ ((h & 0xC000) >> 12)) & 0x3FFF);
    }
    return h;
}

// Drops the chains without freeing them, so a filled dictionary goes through ClearDictionary
// first.
void InitDictionary(Dictionary* d, bool ignoreCase, uint16_t level) {
    for (auto& c : d->chains) c = nullptr;
    for (auto& t : d->tails) t = nullptr;
    d->ignoreCase = ignoreCase;
    d->level = level;
    d->count = 0;
}

namespace {
bool SameName(const Dictionary* d, const char* a, const char* b) {
    return d->ignoreCase ? StrIEqual(a, b) : StrEqual(a, b);
}
}  // namespace

// Duplicates are not refused: the newer entry lands behind the older, which DictFind keeps
// returning.
bool DictInsert(Dictionary* d, const char* name, void* item, int16_t index) {
    auto* e = static_cast<DictEntry*>(TrackedAlloc(sizeof(DictEntry), d->level));
    if (!e) return false;
    e->name = name;
    e->item = item;
    e->index = index;
    e->hash = DictHash(name);
    e->next = nullptr;
    const int chain = e->hash % kDictChains;
    if (d->tails[chain])
        d->tails[chain]->next = e;
    else
        d->chains[chain] = e;
    d->tails[chain] = e;
    ++d->count;
    return true;
}

DictEntry* DictFind(const Dictionary* d, const char* name) {
    // A long chain (thousands of fields) is walked by its hashes; names that
    // differ only in letter case hash apart, so a dictionary that ignores case
    // compares every name.
    const uint16_t hash = DictHash(name);
    for (DictEntry* e = d->chains[hash % kDictChains]; e; e = e->next)
        if ((d->ignoreCase || e->hash == hash) && SameName(d, e->name, name)) return e;
    return nullptr;
}

bool DictRemove(Dictionary* d, const char* name) {
    const int chain = DictHash(name) % kDictChains;
    DictEntry* before = nullptr;
    for (DictEntry** link = &d->chains[chain]; *link; before = *link, link = &(*link)->next) {
        if (SameName(d, (*link)->name, name)) {
            DictEntry* e = *link;
            *link = e->next;
            // Removing the last entry moves the tail back, to null if the chain is now empty, so
            // the next insert sets the head again.
            if (d->tails[chain] == e) d->tails[chain] = before;
            TrackedFree(e);
            --d->count;
            return true;
        }
    }
    return false;
}

// Reads no names or items, so ResetFields can free the fields beforehand.
void ClearDictionary(Dictionary* d) {
    for (auto& c : d->chains) {
        while (c) {
            DictEntry* e = c;
            c = e->next;
            TrackedFree(e);
        }
    }
    for (auto& t : d->tails) t = nullptr;
    d->count = 0;
}
