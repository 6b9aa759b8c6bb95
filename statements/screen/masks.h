// Screen and input statements: entry masks and entry cells.
// A field's mask fixes, position by position, which keys an entry admits, how
// they are stored and which characters are fixed; SETMASK replaces it.
#pragma once
#include <cstdint>

struct Field;

constexpr uint8_t kCellSet = 128;        // kind of a set cell
constexpr uint8_t kCellFixed = 127;      // kind of a fixed cell
constexpr int kCellSetMax = 64;          // characters a set admits at most
constexpr int kCellMax = 257;            // cells of one entry (the longest field)
extern const char kMaskCharacters[];     // "%9*!aAhHYP": the entry cell kinds

// One position of an entry.
struct EntryCell {
    uint8_t kind;                        // a mask character, kCellSet or kCellFixed
    uint8_t ch;                          // character now in the position (fixed: the fixed character)
    char set[kCellSetMax + 1];           // set cell: the characters it admits (case counts)
};

// The cells of the entry being edited; rebuilt at the start of every entry.
struct EntryCells {
    EntryCell cells[kCellMax];           // cells in position order
    int16_t count;                       // cells made (the entry's cell count)
};

extern EntryCells entryCells;

// Makes the field's value exactly its length (blanks on the right, or cut),
// throws away the previous cells and reads the mask into cells, at most the
// field's length of them. Fixed characters are written into the value at
// their position. Returns the cell count.
int16_t BuildEntryCells(Field* f, EntryCells* out = &entryCells);
// Throws away the cells and their set texts (after an entry).
void FreeEntryCells(EntryCells* cells = &entryCells);

bool IsMaskCharacter(uint8_t c);
// True for an entry or a set cell (one the caller types into).
inline bool IsEntryCell(const EntryCell& c) { return c.kind != kCellFixed; }
// Offers a key (its low 8 bits) to a cell: false when the cell refuses it;
// otherwise the cell takes the character converted as its kind stores it.
bool OfferKey(EntryCell* cell, uint8_t key);
// Whether the cell admits the key and, through stored, what it would store.
bool CellAdmits(const EntryCell& cell, uint8_t key, uint8_t* stored);
// The character that shows for a typed cell ("." for a P cell).
uint8_t CellShown(const EntryCell& cell);

// The mask text of a field of length chars: mask lengthened to length
// characters by repeating its last character (counting characters of the
// text, not cells); "*" repeated for an empty mask. out holds length + 1
// bytes, or strlen(mask) + 1 when that is more.
void LengthenMask(const char* mask, int16_t length, char* out);

void ResetMasks();
