// Script engine: the argument reader.
#include "engine/argument_reader.h"

#include <cstring>

#include "engine/fields.h"
#include "engine/script_store.h"
#include "engine/short_text.h"
#include "engine/system_fields.h"
#include "platform/environment.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/tokens.h"

ArgumentReader args;

const char kStatOk[] = "*OK*";
const char kStatErr[] = "*ERR*";
const char kStatEof[] = "*EOF*";
const char kStatKnf[] = "*KNF*";
const char kStatBadMonth[] = "*BAD_MONTH*";
const char kStatBadYear[] = "*BAD_YEAR*";

namespace {

constexpr int kEnvNameMax = 63;

void EnvironmentValue(const char* name, char* out) {
    char upper[kEnvNameMax + 1];
    UpperCase(CopyBounded(upper, name, int(sizeof upper)));
    const char* v = upper[0] ? pc::EnvGet(upper) : nullptr;
    out[0] = 0;
    if (v) AppendBounded(out, v, kValueMax + 1);
}

// A word that begins with "@": the system field or environment value it
// names into out; false when it names neither.
bool AtValue(const char* word, char* out) {
    int n = SystemFieldIndex(word);
    if (n >= 0) {
        out[0] = 0;
        SystemFieldValue(n, out, kValueMax + 1);
        return true;
    }
    if (word[1] == '%') {
        EnvironmentValue(word + 2, out);
        return true;
    }
    return false;
}

// One word of a line text reading turned into its value, appended.
void AppendLineWord(const char* word) {
    static char value[kValueMax + 1];
    if (!word[0]) return;
    if (word[0] == '@' && AtValue(word, value)) {
        AppendBounded(args.lineText, value, kLineTextMax + 1);
        return;
    }
    if (const Field* f = FindField(word)) {
        AppendBounded(args.lineText, f->value, kLineTextMax + 1);
        return;
    }
    AppendBounded(args.lineText, word, kLineTextMax + 1);
}

}  // namespace

void BeginLine(const char* line) {
    args.pos = line;
    args.word[0] = 0;
    args.wordKind = kTokenNone;
}

void TranslateEscapes(char* word) {
    // Each translation shortens the word, so the rescans end; a rescan from
    // the start also finds a pair that a replacement has just formed.
    // A pair whose two characters do not begin with a hexadecimal digit, or
    // that has fewer than two characters after it, is left as it is.
    for (;;) {
        size_t n = strlen(word);
        bool changed = false;
        for (size_t i = 0; i + 4 <= n; ++i) {
            if (word[i] != '\\' || word[i + 1] != 'x') continue;
            int hi = HexDigitValue(word[i + 2]);
            if (hi < 0) continue;
            int lo = HexDigitValue(word[i + 3]);
            int code = lo < 0 ? hi : hi * 16 + lo;
            if (code == 0) {
                memmove(word + i, word + i + 4, n - i - 4 + 1);
            } else {
                word[i] = char(code);
                memmove(word + i + 1, word + i + 4, n - i - 4 + 1);
            }
            changed = true;
            break;
        }
        if (!changed) return;
    }
}

namespace {

// Index of the cached word of line that starts at offset from (the hint
// first), or the word count when there is none.
size_t WordAt(const std::vector<CachedWord>& words, size_t hint, uint16_t from) {
    const size_t n = words.size();
    if (hint < n && words[hint].from == from) return hint;
    size_t k = 0;
    while (k < n && words[k].from != from) ++k;
    return k;
}

// Leaves the reader as reading the cached word w (at index k) leaves it.
void TakeWord(const CachedWord& w, size_t k) {
    const size_t size = w.size;
    if (size < kShortWord)
        memcpy(args.word, w.shortText, kShortWord);   // the word and zeros: one move
    else
        memcpy(args.word, w.longText.c_str(), size + 1);
    args.wordKind = w.kind;
    args.pos = scriptStore.lineText + w.to;
    tokenSource.pos = args.pos;
    tokenSource.delims = &kScriptDelims;
    tokenSource.kind = w.kind;
    scriptStore.lastWord = uint16_t(k);
    scriptStore.nextWord = uint16_t(k + 1);
}

}  // namespace

bool PeekWords(CachedWord** out, int count) {
    ScriptLine* line = scriptStore.bufferLine;
    const char* base = scriptStore.lineText;
    if (!line || !line->words || !args.pos || args.pos < base || args.pos > base + line->length) return false;
    std::vector<CachedWord>& words = *line->words;
    size_t k = scriptStore.nextWord;
    uint16_t from = uint16_t(args.pos - base);
    for (int i = 0; i < count; ++i) {
        k = WordAt(words, k, from);
        if (k == words.size()) return false;
        out[i] = &words[k];
        from = words[k].to;
        ++k;
    }
    return true;
}

void TakeWords(const CachedWord* last) {
    const std::vector<CachedWord>& words = *scriptStore.bufferLine->words;
    TakeWord(*last, size_t(last - words.data()));
}

int ReadFirstWord() {
    BeginLine(scriptStore.lineText);
    const ScriptLine* line = scriptStore.bufferLine;
    if (line && line->words && !line->words->empty() && line->words->front().from == 0) {
        TakeWord(line->words->front(), 0);
        return int(line->words->front().size);
    }
    return ReadWord();
}

int ReadWord() {
    if (!args.pos) {
        args.word[0] = 0;
        args.wordKind = kTokenNone;
        return 0;
    }
    // The splitter's source is set again for every word, so that a handler
    // that uses the splitter for something else in between does not lose
    // its place on the script line.
    ScriptLine* line = scriptStore.bufferLine;
    const char* base = scriptStore.lineText;
    if (line && args.pos >= base && args.pos <= base + line->length) {
        // A word of the script line: split once, then taken from the line's
        // cache, leaving the splitter as splitting it would.
        if (line->words) {
            const std::vector<CachedWord>& words = *line->words;
            size_t k = WordAt(words, scriptStore.nextWord, uint16_t(args.pos - base));
            if (k < words.size()) {
                TakeWord(words[k], k);
                return int(words[k].size);
            }
        }
    }
    SetTokenSource(args.pos, &kScriptDelims);
    NextToken(args.word, kWordMax);
    args.wordKind = TokenKind();
    const char* start = args.pos;
    args.pos = tokenSource.pos;
    TranslateEscapes(args.word);
    if (line && start >= base && start <= base + line->length &&
        KeepWord(line, uint16_t(start - base), uint16_t(args.pos - base), args.wordKind, args.word)) {
        scriptStore.lastWord = uint16_t(line->words->size() - 1);
        scriptStore.nextWord = uint16_t(line->words->size());
    }
    return int(strlen(args.word));
}

void SubstituteValue(const char* word, char* out) {
    if (!word[0]) {
        out[0] = 0;
        return;
    }
    if (const Field* f = FindField(word)) {
        CopyShort(out, f->value, kValueMax);
        return;
    }
    if (word[0] == '@' && AtValue(word, out)) return;
    if (out != word) CopyShort(out, word, kValueMax);
}

const char* ReadValue() {
    ReadWord();
    SubstituteValue(args.word, args.value);
    return args.value;
}

const char* ReadLineTextFromCurrent() {
    args.lineText[0] = 0;
    if (args.wordKind == kTokenNone) return args.lineText;
    do {
        AppendLineWord(args.word);
        ReadWord();
    } while (args.wordKind != kTokenNone);
    return args.lineText;
}

const char* ReadLineText() {
    ReadWord();
    return ReadLineTextFromCurrent();
}

int16_t LeadingInt(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;   // blank, \t \n \v \f \r
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + uint32_t(*p - '0');
    if (negative) v = 0u - v;
    return int16_t(uint16_t(v & 0xFFFF));
}

int16_t ReadNumber() { return LeadingInt(ReadValue()); }

void SetStatusWord(const char* word) { CopyBounded(args.statusWord, word, kStatusMax + 1); }

void ResetArgumentReader() {
    args = {};
    args.wordKind = kTokenNone;
}
