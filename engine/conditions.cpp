// Script engine: conditions of IF, WHILE and UNTIL.
#include "engine/conditions.h"

#include <cstring>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/script_store.h"
#include "engine/short_text.h"
#include "util/numbers.h"
#include "util/simple_file.h"
#include "util/strings.h"

namespace {

// The operators by number: 0 "==", 1 "!=", 2 "<", 3 "<=", 4 ">", 5 ">=",
// 6 "?", 7 "!?".

bool CompareNumbers(int op, int16_t a, int16_t b) {
    switch (op) {
    case 0: return a == b;
    case 1: return a != b;
    case 2: return a < b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a >= b;
    default: return false;   // "?" and "!?" never hold for numbers
    }
}

bool CompareTexts(int op, const char* a, const char* b) {
    int c = strcmp(a, b);
    switch (op) {
    case 0: return c == 0;
    case 1: return c != 0;
    case 2: return c < 0;
    case 3: return c <= 0;
    case 4: return c > 0;
    case 5: return c >= 0;
    case 6: return strstr(b, a) != nullptr;
    case 7: return strstr(b, a) == nullptr;
    default: return false;
    }
}

}  // namespace

int ComparisonOperator(const char* word) {
    const char c = word[0];
    if (!c) return -1;
    const char d = word[1];
    if (d && word[2]) return -1;
    switch (c) {
    case '=': return d == '=' ? 0 : -1;
    case '<': return d == 0 ? 2 : d == '=' ? 3 : -1;
    case '>': return d == 0 ? 4 : d == '=' ? 5 : -1;
    case '?': return d == 0 ? 6 : -1;
    case '!': return d == '=' ? 1 : d == '?' ? 7 : -1;
    default: return -1;
    }
}

bool WhollyInteger(const char* text, int16_t* value) {
    if (!text[0]) {
        *value = 0;
        return true;
    }
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == digits || *p) return false;
    *value = LeadingInt(text);
    return true;
}

namespace {

// "X op Y" with X a numeric field and op an operator that names no field,
// its words cached: the comparison the reading below makes, from the
// cached words, leaving the reader (and the value argument) as that reading
// leaves them. False when the condition has another shape (nothing read).
bool NumericComparison(bool* result) {
    CachedWord* w[3];
    if (!PeekWords(w, 3) || !w[0]->size || !w[1]->size || !w[2]->size) return false;
    if ((w[0]->Text()[0] | 0x20) == 'l' && StrIEqual(w[0]->Text(), "LEN")) return false;
    const Field* x = WordField(w[0]);
    if (!x || x->type != 'N') return false;
    const int op = ComparisonOperator(w[1]->Text());
    if (op < 0 || WordField(w[1])) return false;
    const char* y = w[2]->Text();
    if (const Field* f = WordField(w[2]))
        y = f->value;
    else if (y[0] == '@')
        return false;
    CopyShort(args.value, y, kValueMax);
    TakeWords(w[2]);
    *result = CompareNumbers(op, LeadingInt(x->value), LeadingInt(args.value));
    return true;
}

}  // namespace

bool EvaluateCondition() {
    bool result;
    if (NumericComparison(&result)) return result;
    ReadWord();
    bool len = false;
    if ((args.word[0] | 0x20) == 'l' && StrIEqual(args.word, "LEN")) {
        len = true;
        ReadWord();
    }
    if (!args.word[0]) ScriptError("At least one field must be specified with an IF.");

    char name[kWordMax + 1];
    CopyShort(name, args.word, kWordMax);
    // The first word's value: a field's, else what a value argument gives.
    char a[kValueMax + 1];
    const Field* field = FindField(name);
    if (field)
        CopyShort(a, field->value, kValueMax);
    else
        SubstituteValue(name, a);

    ReadValue();
    if (!args.word[0]) return a[0] != 0;
    const char* second = args.value;
    // The word tests begin with D, E, A or "!": an operator never does but "!".
    char first = char(second[0] & ~0x20);
    if (first == 'D' || first == 'E' || first == 'A' || second[0] == '!') {
        if (StrIEqual(second, "DEFINED")) return field != nullptr;
        if (StrIEqual(second, "!DEFINED")) return field == nullptr;
        if (StrIEqual(second, "EXIST")) return FileExists(a) != 0;
        if (StrIEqual(second, "!EXIST")) return FileExists(a) == 0;
        if (StrIEqual(second, "ALLCAPS")) return AllCapitals(name);
    }

    int op = ComparisonOperator(second);
    const char* b = ReadValue();   // args.value: nothing below reads another
    if (op < 0) return false;

    if (len) return CompareNumbers(op, int16_t(strlen(a)), LeadingInt(b));
    if (field && field->type == 'N') return CompareNumbers(op, LeadingInt(a), LeadingInt(b));
    if (field) {
        int badA = 0, badB = 0;
        int16_t x = ParseInt(a, &badA);
        int16_t y = ParseInt(b, &badB);
        if (!badA && !badB) return CompareNumbers(op, x, y);
        return CompareTexts(op, a, b);
    }
    int16_t x, y;
    if (WhollyInteger(a, &x) && WhollyInteger(b, &y)) return CompareNumbers(op, x, y);
    return CompareTexts(op, a, b);
}
