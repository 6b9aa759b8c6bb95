// Script engine: fields, the script's variables.
// The field table maps upper-case names to Field records; VAR, SET, ESET and
// RELEASE manage them, and the operations below read and store values for
// every other statement (names are upper-cased and used up to 80 characters).
#pragma once
#include <cstdint>
#include "engine/dictionary.h"

constexpr int kFieldNameLookup = 80;   // characters of a name that lookups use
constexpr uint16_t kFieldRecordLevel = 5;   // tracked memory: names and records
constexpr uint16_t kFieldValueLevel = 6;    // tracked memory: values and masks

struct Field {
    char* name;           // upper-case name as declared
    char type;            // 'C' character or 'N' numeric
    int16_t minEntry;     // fewest characters an entry must have
    int16_t length;       // characters of the value (declared + 2 for 'N')
    int16_t precision;    // decimals of an 'N' value; 0 for 'C'
    char* value;          // the value, length + 2 bytes of storage
    char* mask;           // entry mask, at least length characters
};

struct FieldTable {
    Dictionary dict;      // upper-case name -> Field
    uint32_t generation;  // changes whenever a field is added or removed (never 0)
};

extern FieldTable fieldTable;

void InitFieldTable();
Field* FindField(const char* name);
// The field a cached word of a script line names now: FindField of its text.
struct CachedWord;
Field* WordField(CachedWord* w);
const char* FieldValue(const char* name);     // null when not a field
bool FieldExists(const char* name);
// Copies at most max characters of the value of a script field, else of a
// system @-field, into buf (max + 1 bytes); neither is a script error.
void ReadFieldValue(const char* name, char* buf, int max);
// Stores text by the store rule; not a script field is a script error.
void StoreFieldValue(const char* name, const char* text);
// As StoreFieldValue, but a name that is no script field may be a system
// @-field, which is then set (when settable).
void StoreValueOrSystem(const char* name, const char* text);
// True when the field's value holds no letter a to z; not a field is an error.
bool AllCapitals(const char* name);
// The store rule: 'C' keeps the first length characters; 'N' reads a decimal
// number and formats it to the field's width and precision.
void StoreInField(Field* f, const char* text);
// The same for the decimal text of n, byte for byte.
void StoreWholeInField(Field* f, int16_t n);

// Decimal floating-point reading (blanks, sign, digits, one point, exponent);
// *end (may be null) is set past what was read, or to text when nothing was.
double ReadDecimal(const char* text, const char** end);
// "%*.*f" of v into out (outSize bytes, always terminated).
void FormatFixed(char* out, int outSize, double v, int width, int precision);

// The error text of a missing field: "'%s' Field not defined..".
[[noreturn]] void FieldNotDefined(const char* name);

void ResetFields();
