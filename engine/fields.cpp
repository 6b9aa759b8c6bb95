// Script engine: fields, the script's variables.
#include "engine/fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/script_store.h"
#include "engine/short_text.h"
#include "engine/statements.h"
#include "engine/system_fields.h"
#include "platform/environment.h"
#include "util/strings.h"
#include "util/tokens.h"
#include "util/tracked_memory.h"

FieldTable fieldTable;

namespace {

constexpr int kFormatMax = 400;   // room for "%f" of any double at width and precision up to 257

// Upper-cased copy of the first 80 characters of name: the lookup key.
void LookupKey(const char* name, char* key) { UpperCase(CopyBounded(key, name, kFieldNameLookup + 1)); }

char* TrackedCopy(const char* text, size_t room, uint16_t level) {
    auto* p = static_cast<char*>(TrackedAlloc(uint16_t(room), level));
    if (p) strcpy(p, text);
    return p;
}

[[noreturn]] void OutOfMemory() { ScriptError("Out of memory."); }

// A new generation of the table: words of script lines that were resolved
// against an older one are looked up again. Never 0 and never repeated, also
// across resets, so a field made at the address of a released one is not
// taken for it.
void NewGeneration() {
    static uint32_t last = 0;
    if (++last == 0) ++last;
    fieldTable.generation = last;
}

Field* LookUp(const char* name) {
    char key[kFieldNameLookup + 1];
    LookupKey(name, key);
    const DictEntry* e = DictFind(&fieldTable.dict, key);
    return e ? static_cast<Field*>(e->item) : nullptr;
}

void FreeField(Field* f) {
    TrackedFree(f->value);
    TrackedFree(f->mask);
    TrackedFree(f->name);
    TrackedFree(f);
}

}  // namespace

void FieldNotDefined(const char* name) { ScriptError("'%s' Field not defined..", name); }

void InitFieldTable() {
    InitDictionary(&fieldTable.dict, false, kFieldRecordLevel);
    NewGeneration();
}

Field* WordField(CachedWord* w) {
    // Resolved once per generation of the table; the value is still read at
    // every use.
    if (w->refGen != fieldTable.generation) {
        w->ref = LookUp(w->Text());
        w->refGen = fieldTable.generation;
    }
    return static_cast<Field*>(w->ref);
}

Field* FindField(const char* name) {
    // A name that is a word of the line being run is resolved through it.
    if (CachedWord* w = CachedWordWithText(name)) return WordField(w);
    return LookUp(name);
}

const char* FieldValue(const char* name) {
    const Field* f = FindField(name);
    return f ? f->value : nullptr;
}

bool FieldExists(const char* name) { return FindField(name) != nullptr; }

void ReadFieldValue(const char* name, char* buf, int max) {
    buf[0] = 0;
    if (const Field* f = FindField(name)) {
        strncat(buf, f->value, size_t(max));
        return;
    }
    int n = SystemFieldIndex(name);
    if (n < 0) FieldNotDefined(name);
    char value[kValueMax + 1] = "";
    SystemFieldValue(n, value, int(sizeof value));
    strncat(buf, value, size_t(max));
}

double ReadDecimal(const char* text, const char** end) {
    // Only the plain decimal form: no "inf", "nan" or hexadecimal numbers.
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    bool any = p > digits;
    if (*p == '.') {
        const char* frac = ++p;
        while (*p >= '0' && *p <= '9') ++p;
        any = any || p > frac;
    }
    if (!any) {
        if (end) *end = text;
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    if (p - digits <= 15 && (*p < '0' || *p > '9')) {
        // A plain integer of up to 15 digits (no point, no exponent) is
        // exact in a double: read without the library, the same value.
        bool plain = true;
        uint64_t u = 0;
        for (const char* q = digits; q < p; ++q) {
            if (*q < '0' || *q > '9') { plain = false; break; }
            u = u * 10 + uint64_t(*q - '0');
        }
        if (plain) {
            if (end) *end = p;
            double v = double(u);
            return *start == '-' ? -v : v;
        }
    }
    char number[128];
    size_t n = size_t(p - start);
    if (n >= sizeof number) {
        // Absurdly long digit runs: let the library read them in place.
        double v = strtod(start, nullptr);
        if (end) *end = p;
        return v;
    }
    memcpy(number, start, n);
    number[n] = 0;
    if (end) *end = p;
    return strtod(number, nullptr);
}

namespace {

// A whole number written as "%*.*f" writes it: the digits, then the point and
// zeros for the precision, padded on the left. False when it does not fit
// (or the precision is beyond what this writes), out untouched.
bool FormatWhole(char* out, int outSize, int64_t v, int width, int precision) {
    if (width < 0 || precision < 0 || precision > 64) return false;
    // Written from the end backwards into a scratch buffer, then moved. The
    // buffer has room for a 16-byte move from any start after the text.
    char text[20 + 1 + 64 + 16];
    char* end = text + (20 + 1 + 64);
    memset(end, 0, 16);
    char* p = end;
    if (precision > 0) {
        p -= precision;
        memset(p, '0', size_t(precision));
        *--p = '.';
    }
    uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    while (u > UINT32_MAX) {
        *--p = char('0' + u % 10);
        u /= 10;
    }
    uint32_t small = uint32_t(u);   // the common case: 32-bit steps are cheaper
    do {
        *--p = char('0' + small % 10);
        small /= 10;
    } while (small);
    if (v < 0) *--p = '-';
    const int len = int(end - p);
    const int pad = width > len ? width - len : 0;
    if (pad + len >= outSize) return false;
    char* o = out;
    if (pad + 16 < outSize && pad <= 16 && len <= 16) {
        // The usual field: blanks and digits in two fixed moves each of
        // which may write past the text; the end mark comes last.
        memcpy(o, "                ", 16);
        memcpy(o + pad, p, 16);
    } else {
        memset(o, ' ', size_t(pad));
        memcpy(o + pad, p, size_t(len));
    }
    o[pad + len] = 0;
    return true;
}

// The value's text kept within the field's length.
void PutValue(Field* f, const char* text) {
    // A caller may pass the field's own value, or a part of it: copied
    // forward, which leaves the bytes still to be read untouched.
    CopyShort(f->value, text, size_t(f->length));
}

}  // namespace

void FormatFixed(char* out, int outSize, double v, int width, int precision) {
    if (v == 0) v = 0;   // no "-0.00"
    // A whole number below 10^15 is written without the library.
    if (std::fabs(v) < 1e15 && v == std::trunc(v) && FormatWhole(out, outSize, int64_t(v), width, precision))
        return;
    snprintf(out, size_t(outSize), "%*.*f", width, precision, v);
}

void StoreInField(Field* f, const char* text) {
    char formatted[kFormatMax];
    if (f->type == 'N') {
        FormatFixed(formatted, int(sizeof formatted), ReadDecimal(text, nullptr), f->length, f->precision);
        text = formatted;
    }
    PutValue(f, text);
}

void StoreWholeInField(Field* f, int16_t n) {
    // What StoreInField makes of n's decimal text, without the text: read
    // back, n's digits are n exactly.
    if (f->type == 'N' && f->precision == 0 && f->length <= 16) {
        // The usual counter: its digits right-aligned in blanks, written in
        // place when they fit the field (what the general form gives then).
        char text[16 + 1];
        memcpy(text, "                ", 16);
        char* p = text + f->length;
        *p = 0;
        uint32_t u = n < 0 ? uint32_t(-int32_t(n)) : uint32_t(n);
        do {
            *--p = char('0' + u % 10);
            u /= 10;
        } while (u && p > text);
        if (!u && (n >= 0 || p > text)) {
            if (n < 0) *--p = '-';
            CopyShort(f->value, text, size_t(f->length));
            return;
        }
    }
    char formatted[kFormatMax];
    if (f->type == 'N') {
        if (!FormatWhole(formatted, int(sizeof formatted), n, f->length, f->precision))
            snprintf(formatted, sizeof formatted, "%*.*f", f->length, f->precision, double(n));
    } else {
        FormatWhole(formatted, int(sizeof formatted), n, 0, 0);
    }
    PutValue(f, formatted);
}

void StoreFieldValue(const char* name, const char* text) {
    Field* f = FindField(name);
    if (!f) FieldNotDefined(name);
    StoreInField(f, text);
}

void StoreValueOrSystem(const char* name, const char* text) {
    if (Field* f = FindField(name)) {
        StoreInField(f, text);
        return;
    }
    int n = SystemFieldIndex(name);
    if (n < 0) FieldNotDefined(name);
    SetSystemField(n, text);
}

bool AllCapitals(const char* name) {
    const Field* f = FindField(name);
    if (!f) FieldNotDefined(name);
    for (const char* p = f->value; *p; ++p)
        if (*p >= 'a' && *p <= 'z') return false;
    return true;
}

int16_t VarStatement(int16_t) {
    ReadWord();
    char name[kFieldNameLookup + 1];
    // Lookups use the first 80 characters, so that is what is kept.
    LookupKey(args.word, name);
    if (FindField(name)) return 1;

    auto* f = static_cast<Field*>(TrackedAlloc(sizeof(Field), kFieldRecordLevel));
    if (!f) OutOfMemory();
    f->name = TrackedCopy(name, strlen(name) + 1, kFieldRecordLevel);
    if (!f->name) OutOfMemory();

    ReadWord();
    if (args.word[0] != 'C' && args.word[0] != 'N') ScriptError("Invalid FIELD TYPE.");
    f->type = args.word[0];

    int16_t length = ReadNumber();
    if (length < 1 || length > 255) ScriptError("Invalid LENGTH in VAR'S");
    if (f->type == 'N') length = int16_t(length + 2);
    f->length = length;
    f->value = static_cast<char*>(TrackedAlloc(uint16_t(length + 2), kFieldValueLevel));
    if (!f->value) OutOfMemory();

    int16_t precision = ReadNumber();
    if (f->type == 'N') {
        // A negative precision has no sensible format: refused like one too big.
        if (precision > length || precision < 0) ScriptError("Invalid PREC in FIELDS");
        f->precision = precision;
    } else {
        f->precision = 0;
    }

    int16_t minEntry = ReadNumber();
    if (minEntry < 0) ScriptError("Invalid LENGTH in VAR'S");
    f->minEntry = minEntry;

    ReadWord();
    size_t maskLength = strlen(args.word);
    size_t room = (maskLength > size_t(length) ? maskLength : size_t(length)) + 1;
    f->mask = static_cast<char*>(TrackedAlloc(uint16_t(room), kFieldValueLevel));
    if (!f->mask) OutOfMemory();
    strcpy(f->mask, args.word);
    char fill = maskLength ? args.word[maskLength - 1] : '*';
    for (size_t i = maskLength; i < size_t(length); ++i) f->mask[i] = fill;

    // Entered only now that it is whole: its length or precision may name a
    // field, and until here that is not this one.
    if (!DictInsert(&fieldTable.dict, f->name, f, 0)) OutOfMemory();
    NewGeneration();
    StoreInField(f, ReadLineText());
    return 1;
}

int16_t SetStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("A field must be specified with SET");
    char name[kWordMax + 1];
    strcpy(name, args.word);
    if (name[0] == '@') {
        int n = SystemFieldIndex(name);
        if (n < 0) FieldNotDefined(name);
        SetSystemField(n, ReadLineText());
        return 1;
    }
    ReadLineText();
    StoreFieldValue(name, args.lineText);
    return 1;
}

int16_t EsetStatement(int16_t) {
    const char* text = ReadLineText();
    if (text[0]) pc::EnvPut(text);
    return 1;
}

int16_t ReleaseStatement(int16_t) {
    while (ReadWord() > 0 || args.wordKind != kTokenNone) {
        Field* f = FindField(args.word);
        if (!f) continue;
        DictRemove(&fieldTable.dict, f->name);
        FreeField(f);
        NewGeneration();
    }
    return 1;
}

void ResetFields() {
    for (auto& chain : fieldTable.dict.chains) {
        for (DictEntry* e = chain; e; e = e->next) FreeField(static_cast<Field*>(e->item));
    }
    ClearDictionary(&fieldTable.dict);
    InitFieldTable();
}
