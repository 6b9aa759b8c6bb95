// Script engine: the argument reader.
// Every statement reads its arguments from the line under the cursor in one
// of five ways: word, value argument, line text, line text from the current
// word, number. Words follow the script's lexical rules (quotes, ";"
// comments, \xhh escapes); a value argument turns a field name into its value.
#pragma once
#include <cstdint>

constexpr int kWordMax = 255;       // characters of one word
constexpr int kLineTextMax = 512;   // characters of the line text buffer
constexpr int kValueMax = 512;      // characters of a value argument
constexpr int kStatusMax = 30;      // characters of the status word

struct ArgumentReader {
    const char* pos;                // where the next word starts (in the line buffer)
    char word[kWordMax + 1];        // the current word, as written after escapes
    int16_t wordKind;               // kind of the current word (util/tokens.h; kTokenNone: none)
    char value[kValueMax + 1];      // result of the last value argument
    char lineText[kLineTextMax + 1];// result of the last line text reading
    char statusWord[kStatusMax + 1];// result word of the last statement that reports one (@TV_STAT@)
};

extern ArgumentReader args;

// Result words of the statements.
extern const char kStatOk[];        // "*OK*"
extern const char kStatErr[];       // "*ERR*"
extern const char kStatEof[];       // "*EOF*"
extern const char kStatKnf[];       // "*KNF*"
extern const char kStatBadMonth[];  // "*BAD_MONTH*"
extern const char kStatBadYear[];   // "*BAD_YEAR*"

// Start reading a line from its beginning.
void BeginLine(const char* line);
// Start reading the line of scriptStore.lineText and read its first word.
int ReadFirstWord();
// word: the next word into args.word, escapes translated; its length (0: none left).
int ReadWord();
// The words the next readings would give, when the line under the reader
// has them cached: words[0] is the next word, words[n - 1] the n-th. False
// (words untouched) when one of them is not cached yet. Reads nothing.
struct CachedWord;
bool PeekWords(CachedWord** words, int n);
// Reads the words PeekWords gave, leaving the reader as n ReadWord calls
// would; last is words[n - 1].
void TakeWords(const CachedWord* last);
// value argument: the next word turned into a value (field, system @-field,
// "@%" environment reference, else the word); the result is args.value.
const char* ReadValue();
// line text: every remaining word turned into a value, joined with nothing
// between them, into args.lineText.
const char* ReadLineText();
// The same, starting with the current word.
const char* ReadLineTextFromCurrent();
// number: a value argument read as a signed decimal integer (blanks and a
// sign allowed, stops at the first non-digit, no digits give 0), 16 bits.
int16_t ReadNumber();
// The text a value argument would give for word (out holds kValueMax + 1).
void SubstituteValue(const char* word, char* out);
// Replaces every backslash-x pair and the two characters after it by the
// character they name, until none is left (code 0 removes the four).
void TranslateEscapes(char* word);
// Leading decimal integer of text as a number reading does (atoi rules, 16 bits).
int16_t LeadingInt(const char* text);
void SetStatusWord(const char* word);

void ResetArgumentReader();
