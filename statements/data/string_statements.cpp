// Data and file statements: strings.
#include "statements/data/string_statements.h"

#include <cstring>

#include "door/caller_input.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "util/dates.h"
#include "util/strings.h"
#include "util/tokens.h"

StringStatements stringStatements;

void ResetStringStatements() { stringStatements = {}; }

namespace {

constexpr int kValueRoom = 260;         // a field's value: at most 257 characters
constexpr int kSourceMax = 255;         // SUBSTR's source text
constexpr int kCardDigitsMax = 23;      // longer "card numbers" are no card numbers
// The delay timer counts from inside the current tick, so 20 ticks pause at
// least 19 whole ones: 1.04 s, always over the second the seed needs.
constexpr int kPauseTicks = 20;
constexpr char kEndOfLine[] = "*EOL*";

// The field a word names; a word that names none ends the run.
Field* NamedField(const char* name) {
    Field* f = FindField(name);
    if (!f) FieldNotDefined(name);
    return f;
}

// Reads field names until the line has no more and changes each value in place.
void ForEachNamedField(void (*change)(char* value)) {
    while (ReadWord(), args.wordKind != kTokenNone) change(NamedField(args.word)->value);
}

void Upper(char* v) { UpperCase(v); }
void Lower(char* v) { LowerCase(v); }
// Blanks are code 32 only (a tab stays).
void TrimBoth(char* v) { StripTrailing(StripLeading(v, ' '), ' '); }
void TrimLeading(char* v) { StripLeading(v, ' '); }
void TrimTrailing(char* v) { StripTrailing(v, ' '); }

bool IsAsciiLetterOrDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A pseudo-random generator of numbers 0..32767.
struct Random15 {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

}  // namespace

// The parse text is the whole line text (up to its 512 characters), so a long
// line loses no words.
int16_t ParseStatement(int16_t) {
    CopyBounded(stringStatements.parseText, ReadLineText(), int(sizeof stringStatements.parseText));
    stringStatements.parsePos = 0;
    return 1;
}

// The next word of the parse text under the script's own word rules; "*EOL*"
// when none is left (an empty quoted word is a word, and stores as empty).
int16_t GetwordStatement(int16_t) {
    ReadWord();
    char name[kWordMax + 1];
    CopyBounded(name, args.word, int(sizeof name));
    StringStatements& s = stringStatements;
    char word[kWordMax + 1];
    SetTokenSource(s.parseText + s.parsePos, &kScriptDelims);
    NextToken(word, kWordMax);
    bool none = TokenKind() == kTokenNone;
    s.parsePos = int16_t(tokenSource.pos - s.parseText);
    TranslateEscapes(word);
    StoreFieldValue(name, none ? kEndOfLine : word);
    return 1;
}

int16_t CaseConvertStatement(int16_t selector) {
    ForEachNamedField(selector == 0 ? Upper : Lower);
    return 1;
}

int16_t TrimStatement(int16_t selector) {
    static void (*const kTrims[])(char*) = {TrimBoth, TrimLeading, TrimTrailing};
    ForEachNamedField(kTrims[selector >= 0 && selector <= 2 ? selector : 0]);
    return 1;
}

int16_t SubstrStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("Invalid SUBSTR command.");
    Field* target = NamedField(args.word);
    char source[kSourceMax + 1];
    CopyBounded(source, ReadValue(), int(sizeof source));
    int16_t start = ReadNumber();
    int16_t length = ReadNumber();
    if (start < 1 || start > 254 || length < 1 || length > 253) return 1;
    int take = length < target->length ? length : target->length;
    SubCopy(target->value, source, start - 1, take);
    return 1;
}

// The code may be as long as the field (up to 257 characters).
int16_t RandomStrStatement(int16_t) {
    int16_t length = ReadNumber();
    ReadWord();
    Field* f = NamedField(args.word);
    if (length <= 0 || length > f->length) length = f->length;
    // The generator is seeded from the clock in whole seconds, so a second
    // code made at once would repeat the first: pause a second (emulated
    // clock, sleeping) between them.
    if (stringStatements.randomCodeMade) Delay(kPauseTicks);
    stringStatements.randomCodeMade = true;
    Random15 random{uint32_t(TodayDays()) * 86400u + uint32_t(NowSeconds())};
    char code[kValueRoom];
    int n = 0;
    while (n < length) {
        int c = int(int32_t(random.Next()) * 122 / 32768);
        if (IsAsciiLetterOrDigit(c)) code[n++] = char(c);
    }
    code[n] = 0;
    StoreInField(f, code);
    return 1;
}

// The digits of the whole value count, however long it is (only the first
// eleven can matter).
int16_t ParsephoneStatement(int16_t) {
    char digits[kValueMax + 1];
    KeepDigits(digits, ReadValue());
    char names[3][kWordMax + 1];
    Field* parts[3];
    for (int i = 0; i < 3; ++i) {
        ReadWord();
        CopyBounded(names[i], args.word, kWordMax + 1);
    }
    for (int i = 0; i < 3; ++i) parts[i] = NamedField(names[i]);
    const char* d = digits;
    if (strlen(d) > 10) ++d;   // a country prefix
    int n = int(strlen(d));
    StoreInField(parts[0], "   ");
    StoreInField(parts[1], "   ");
    StoreInField(parts[2], "    ");
    char piece[5];
    int at = 0;
    if (n >= 10) {
        StoreInField(parts[0], SubCopy(piece, d, 0, 3));
        at = 3;
    }
    if (n >= 7) {
        StoreInField(parts[1], SubCopy(piece, d, at, 3));
        at += 3;
    }
    if (n >= 4) StoreInField(parts[2], SubCopy(piece, d, at, 4));
    return 1;
}

// The Luhn check. A number of more than 23 digits is no card number and fails.
int16_t ValidcreditcardStatement(int16_t) {
    char digits[kValueMax + 1];
    KeepDigits(digits, ReadValue());
    ReadWord();
    Field* result = NamedField(args.word);
    int n = int(strlen(digits));
    char first[2] = {0, 0};
    if (n > 0 && n <= kCardDigitsMax) {
        int sum = 0;
        bool doubled = true;
        for (int i = n - 2; i >= 0; --i, doubled = !doubled) {
            int v = digits[i] - '0';
            if (doubled) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
            sum += v;
        }
        int expected = (10 - sum % 10) % 10;
        if (digits[n - 1] - '0' == expected) first[0] = digits[0];
    }
    StoreInField(result, first);
    return 1;
}
