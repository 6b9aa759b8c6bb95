// Screen and input statements: entry masks and entry cells.
#include "statements/screen/masks.h"

#include <cstring>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "util/strings.h"
#include "util/tracked_memory.h"

// Turns a field's mask text into a row of cells, one per screen position, and decides which keys
// each cell takes. SETMASK stores a lengthened mask on the field; BuildEntryCells later parses it
// against the field's value into the shared entryCells. The entry editors then pass keys through
// OfferKey or CellAdmits and draw with CellShown, and FreeEntryCells empties the row when the
// entry ends.
const char kMaskCharacters[] = "%9*!aAhHYP";

EntryCells entryCells;

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHex(uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsWhite(uint8_t c) { return (c >= 9 && c <= 13) || c == ' '; }
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

}  // namespace

// Zero is ruled out first because strchr would match the string's own terminator.
bool IsMaskCharacter(uint8_t c) { return c != 0 && strchr(kMaskCharacters, c) != nullptr; }

// Writes through stored only when the key is admitted. stored may be null, which lets the line
// editor test a key before it erases anything on the screen.
bool CellAdmits(const EntryCell& cell, uint8_t key, uint8_t* stored) {
    bool ok = false;
    uint8_t out = key;
    switch (cell.kind) {
    case '9': ok = IsDigit(key); break;
    case '%': ok = IsDigit(key) || key == ' ' || key == '-' || key == '.'; break;
    case '!': ok = key >= 32 && key <= 126; break;
    case '*':
    case 'P': ok = true; break;
    case 'A': ok = IsLetter(key) || IsDigit(key) || IsWhite(key); out = Upper(key); break;
    case 'a': ok = IsLetter(key) || IsDigit(key) || IsWhite(key); out = Lower(key); break;
    case 'H': ok = IsHex(key); out = Upper(key); break;
    case 'h': ok = IsHex(key); out = Lower(key); break;
    case 'Y': ok = key == 'Y' || key == 'y' || key == 'N' || key == 'n'; out = Upper(key); break;
    // The key is kept as typed, so a set "<AB>" refuses "a".
    case kCellSet: ok = key != 0 && strchr(cell.set, key) != nullptr; break;
    default: ok = false; break;   // fixed cells take no key
    }
    if (ok && stored) *stored = out;
    return ok;
}

bool OfferKey(EntryCell* cell, uint8_t key) {
    uint8_t stored = 0;
    if (!CellAdmits(*cell, key, &stored)) return false;
    cell->ch = stored;
    return true;
}

uint8_t CellShown(const EntryCell& cell) { return cell.kind == 'P' ? uint8_t('.') : cell.ch; }

// With length 3, value "12" and mask "9-9", the value is padded to "12 ", the fixed "-" replaces
// the "2", and the cells hold "1", "-" and a blank.
int16_t BuildEntryCells(Field* f, EntryCells* out) {
    FreeEntryCells(out);
    int16_t length = f->length;
    if (length < 0) length = 0;
    if (length > kCellMax) length = kCellMax;
    // The value exactly as long as the field: blanks on the right, or cut.
    PadTo(f->value, length);

    // A field without a mask reads as an empty one and gets no cells.
    const uint8_t* m = reinterpret_cast<const uint8_t*>(f->mask ? f->mask : "");
    int16_t n = 0;
    while (*m && n < length) {
        EntryCell& c = out->cells[n];
        c.set[0] = 0;
        if (IsMaskCharacter(*m)) {
            c.kind = *m++;
        } else if (*m == '\\' && m[1]) {
            c.kind = kCellFixed;
            c.ch = m[1];
            m += 2;
        } else if (*m == '<') {
            // A set holds at most 64 characters; any more up to its closing
            // ">" are dropped, so the set is still one position of the entry.
            c.kind = kCellSet;
            ++m;
            int k = 0;
            // A set with no closing ">" takes in the rest of the mask.
            while (*m && *m != '>') {
                if (k < kCellSetMax) c.set[k++] = char(*m);
                ++m;
            }
            c.set[k] = 0;
            if (*m == '>') ++m;
        } else {
            c.kind = kCellFixed;   // a lone "\" at the end shows itself
            c.ch = *m++;
        }
        if (c.kind == kCellFixed)
            f->value[n] = char(c.ch);
        else
            c.ch = uint8_t(f->value[n]);
        ++n;
    }
    out->count = n;
    return n;
}

void FreeEntryCells(EntryCells* cells) {
    for (int16_t i = 0; i < cells->count && i < kCellMax; ++i) cells->cells[i].set[0] = 0;
    cells->count = 0;
}

// Mask "A9" with length 4 becomes "A999". The fill overwrites the copied terminator, so a new one
// is written at the end; a mask already long enough stays whole.
void LengthenMask(const char* mask, int16_t length, char* out) {
    size_t n = strlen(mask);
    memcpy(out, mask, n + 1);
    char fill = n ? mask[n - 1] : '*';
    for (size_t i = n; int32_t(i) < int32_t(length); ++i) out[i] = fill;
    if (int32_t(n) < int32_t(length)) out[length] = 0;
}

int16_t SetmaskStatement(int16_t) {
    ReadWord();
    Field* f = FindField(args.word);
    if (!f) FieldNotDefined(args.word);
    TrackedFree(f->mask);
    // Cleared at once, so the field holds no freed pointer if the empty-mask error follows.
    f->mask = nullptr;
    const char* mask = ReadValue();
    if (!mask[0]) ScriptError("A FIELD MASK must be included.");
    size_t n = strlen(mask);
    // Room for the longer of mask and field, plus the terminator: a 2-character mask on a field of
    // 5 takes 6 bytes.
    size_t room = (n > size_t(f->length > 0 ? f->length : 0) ? n : size_t(f->length)) + 1;
    f->mask = static_cast<char*>(TrackedAlloc(uint16_t(room), kFieldValueLevel));
    if (!f->mask) ScriptError("Out of memory.");
    LengthenMask(mask, f->length, f->mask);
    return 1;
}

void ResetMasks() { entryCells = {}; }
