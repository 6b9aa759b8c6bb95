// Script engine: INC, DEC, MUL, DIV, ADD and SUB.
#include "engine/arithmetic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/script_store.h"
#include "engine/statements.h"
#include "engine/system_fields.h"

namespace {

// "%d" of n into text (8 bytes).
void WriteInt16(char* text, int16_t n) {
    char digits[6];
    int count = 0;
    uint32_t u = n < 0 ? uint32_t(-int32_t(n)) : uint32_t(n);
    do {
        digits[count++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0) *text++ = '-';
    while (count) *text++ = digits[--count];
    *text = 0;
}

constexpr int kIncValueMax = 80;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlanks(const char* p) {
    for (; *p; ++p)
        if (!IsBlank(*p)) return false;
    return true;
}

}  // namespace

bool ReadIntegerOperand(const char* text, int16_t* value) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* digits = p;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*p - '0');
    if (p == digits) {
        *value = 0;
        return AllBlanks(text);
    }
    if (*p && !IsBlank(*p)) return false;
    int64_t v = negative ? -magnitude : magnitude;
    // A 32-bit reading (saturating as the library's does), then its low 16 bits.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = int16_t(uint16_t(uint32_t(int32_t(v)) & 0xFFFF));
    return true;
}

bool ReadDecimalOperand(const char* text, double* value) {
    const char* end = nullptr;
    double v = ReadDecimal(text, &end);
    if (end == text) {
        *value = 0;
        return AllBlanks(text);
    }
    if (*end && !IsBlank(*end)) return false;
    *value = v;
    return true;
}

int16_t IncDecStatement(int16_t selector) {
    // A script field whose word is cached and whose value (its first 80
    // characters) reads as a number: the same as below, without the look-up
    // by name and the number's text.
    CachedWord* w;
    if (PeekWords(&w, 1) && w->size) {
        if (Field* f = WordField(w)) {
            size_t length = 0;
            while (length <= size_t(kIncValueMax) && f->value[length]) ++length;
            int16_t n;
            if (length <= size_t(kIncValueMax) && ReadIntegerOperand(f->value, &n)) {
                TakeWords(w);
                StoreWholeInField(f, int16_t(uint16_t(n) + (selector == 0 ? 1u : 0xFFFFu)));
                return 1;
            }
        }
    }
    // The whole name is used (not only its first 35 characters), so long
    // field names work here as everywhere else.
    ReadWord();
    char name[kWordMax + 1];
    strcpy(name, args.word);
    char value[kIncValueMax + 1];
    ReadFieldValue(name, value, kIncValueMax);
    int16_t n;
    if (!ReadIntegerOperand(value, &n)) ScriptError("Invalid number: %s", name);
    n = int16_t(uint16_t(n) + (selector == 0 ? 1u : 0xFFFFu));
    char text[8];
    WriteInt16(text, n);
    StoreValueOrSystem(name, text);
    return 1;
}

int16_t ArithmeticStatement(int16_t selector) {
    ReadWord();
    char target[kWordMax + 1];
    strcpy(target, args.word);
    Field* field = FindField(target);
    int system = field ? -1 : SystemFieldIndex(target);
    if (!field && system < 0) FieldNotDefined(target);

    double a, b;
    if (!ReadDecimalOperand(ReadValue(), &a)) ScriptError("Invalid number: %s", args.value);
    if (!ReadDecimalOperand(ReadValue(), &b)) ScriptError("Invalid number: %s", args.value);
    double r = 0;
    switch (selector) {
    case 0: r = a * b; break;
    case 1:
        if (b == 0) ScriptError("Division by zero.");
        r = a / b;
        break;
    case 2: r = a + b; break;
    default: r = a - b; break;
    }
    if (!std::isfinite(r)) ScriptError("Number out of range.");

    if (field) {
        char text[400];
        FormatFixed(text, int(sizeof text), r, field->length, field->precision);
        StoreInField(field, text);
        return 1;
    }
    // System fields take whole numbers: the integer part, its low 16 bits.
    double low = std::fmod(std::trunc(r), 65536.0);
    if (low < 0) low += 65536.0;
    int16_t n = int16_t(uint16_t(low));
    char text[8];
    snprintf(text, sizeof text, "%d", n);
    SetSystemField(system, text);
    return 1;
}
