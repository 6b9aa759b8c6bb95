// Shared utility library: routines on NUL-terminated CP437 byte strings.
#include "util/strings.h"

#include <cstring>


namespace {

int NonNegative(int n) { return n < 0 ? 0 : n; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Replaces `len` bytes at p by `to`, moving the tail. Returns the position
// just past the inserted text.
char* Splice(char* p, size_t len, const char* to, size_t toLen) {
    size_t tail = strlen(p + len) + 1;   // with its NUL
    memmove(p + toLen, p + len, tail);
    memcpy(p, to, toLen);
    return p + toLen;
}

// Splice inside a buffer of `size` bytes that starts at buf: what would not
// fit is cut at the buffer's end (the tail first, then `to`), and the text
// stays terminated. Returns the position just past what went in.
char* SpliceBounded(char* buf, int size, char* p, size_t len, const char* to, size_t toLen) {
    size_t cap = size_t(size) - 1;   // longest text the buffer holds
    size_t at = size_t(p - buf);
    size_t tail = strlen(p + len);
    if (at + toLen >= cap) {   // also a text already longer than the buffer says
        if (at < cap) memcpy(p, to, cap - at);
        buf[cap] = 0;
        return buf + cap;
    }
    size_t keep = tail < cap - at - toLen ? tail : cap - at - toLen;
    memmove(p + toLen, p + len, keep);
    p[toLen + keep] = 0;
    memcpy(p, to, toLen);
    return p + toLen;
}

}  // namespace

// --- copying and comparison ---

char* CopyPadded(char* dst, const char* src, int n) {
    n = NonNegative(n);
    size_t len = strnlen(src, size_t(n));
    memmove(dst, src, len);
    memset(dst + len, 0, size_t(n) - len + 1);
    return dst;
}

char* CopyBounded(char* dst, const char* src, int size) {
    if (size <= 0) return dst;
    size_t len = strnlen(src, size_t(size - 1));
    memmove(dst, src, len);
    dst[len] = 0;
    return dst;
}

char* AppendBounded(char* dst, const char* src, int size) {
    if (size <= 0) return dst;
    size_t have = strnlen(dst, size_t(size));
    if (have + 1 >= size_t(size)) return dst;
    CopyBounded(dst + have, src, size - int(have));
    return dst;
}

char* SubCopy(char* dst, const char* src, int start, int n) {
    start = NonNegative(start);
    return CopyPadded(dst, src + strnlen(src, size_t(start)), n);
}

int StrEqual(const char* a, const char* b) { return strcmp(a, b) == 0 ? 1 : 0; }

int StrIEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b)) return 0;
        if (*a == 0) return 1;
    }
}

char* AppendChar(char* s, char ch) {
    size_t len = strlen(s);
    s[len] = ch;
    s[len + 1] = 0;
    return s;
}

char* FillChar(char* buf, char ch, int n) {
    n = NonNegative(n);
    memset(buf, ch, size_t(n));
    buf[n] = 0;
    return buf;
}

char* FindChar(char* buf, char ch, int n) {
    return static_cast<char*>(memchr(buf, ch, size_t(NonNegative(n))));
}

const char* FindChar(const char* buf, char ch, int n) {
    return static_cast<const char*>(memchr(buf, ch, size_t(NonNegative(n))));
}

// --- trimming, filling and removing ---

namespace {

char* TrimLeading(char* s, bool anyControl) {
    size_t i = 0;
    for (;; ++i) {
        uint8_t c = uint8_t(s[i]);
        if (c == ' ') continue;
        if (anyControl && c >= 0x01 && c <= 0x20) continue;
        break;
    }
    if (i > 0) memmove(s, s + i, strlen(s + i) + 1);
    return s;
}

}  // namespace

char* TrimLeft(char* s) { return TrimLeading(s, false); }

char* TrimLeftControls(char* s) { return TrimLeading(s, true); }

char* TrimRight(char* s) {
    size_t len = strlen(s);
    while (len > 0 && s[len - 1] == ' ') --len;
    s[len] = 0;
    return s;
}

char* Trim(char* s) { return TrimRight(TrimLeft(s)); }

char* PadTo(char* s, int n) {
    n = NonNegative(n);
    size_t len = strnlen(s, size_t(n));
    memset(s + len, ' ', size_t(n) - len);
    s[n] = 0;
    return s;
}

char* PadWith(char* s, char ch, int width) {
    width = NonNegative(width);
    size_t len = strlen(s);
    if (len <= size_t(width)) {
        memset(s + len, ch, size_t(width) - len);
        s[width] = 0;
    }
    return s;
}

int SignificantLength(const char* s, char ch) {
    size_t len = strlen(s);
    while (len > 0 && s[len - 1] == ch) --len;
    return int(len);
}

char* StripTrailing(char* s, char ch) {
    s[SignificantLength(s, ch)] = 0;
    return s;
}

char* StripLeading(char* s, char ch) {
    if (ch == 0 || s[0] != ch) return s;
    size_t i = 0;
    while (s[i] == ch) ++i;
    memmove(s, s + i, strlen(s + i) + 1);
    return s;
}

char* RemoveChar(char* dst, const char* src, char ch) {
    char* out = dst;
    for (; *src; ++src)
        if (*src != ch) *out++ = *src;
    *out = 0;
    return dst;
}

char* KeepDigits(char* dst, const char* src) {
    char* out = dst;
    for (; *src; ++src)
        if (*src >= '0' && *src <= '9') *out++ = *src;
    *out = 0;
    return dst;
}

// --- searching and replacing ---

const char* CopyUntilAny(char* dst, const char* src, const char* delims) {
    while (*src && !strchr(delims, *src)) *dst++ = *src++;
    *dst = 0;
    return *src ? src + 1 : src;
}

// An empty pattern finds nothing: callers search for a word, and "found at
// the start" would make the replacers insert text where nothing matched.
const char* FindSub(const char* text, const char* pattern) {
    if (*pattern == 0 || *text == 0) return nullptr;
    return strstr(text, pattern);
}

char* FindSub(char* text, const char* pattern) {
    return const_cast<char*>(FindSub(static_cast<const char*>(text), pattern));
}

char* DeleteSub(char* text, const char* pattern) {
    char* at = FindSub(text, pattern);
    if (!at) return nullptr;
    Splice(at, strlen(pattern), "", 0);
    return text;
}

char* InsertAt(char* text, int pos, const char* ins, int size) {
    if (size <= 0) return text;
    size_t at = strnlen(text, size_t(NonNegative(pos)));
    SpliceBounded(text, size, text + at, 0, ins, strlen(ins));
    return text;
}

char* ReplaceFirst(char* text, const char* from, const char* to, int size) {
    char* at = size > 0 ? FindSub(text, from) : nullptr;
    if (!at) return nullptr;
    SpliceBounded(text, size, at, strlen(from), to, strlen(to));
    return text;
}

char* ReplaceAll(char* text, const char* from, const char* to, int size) {
    if (size <= 0) return nullptr;
    size_t fromLen = strlen(from), toLen = strlen(to);
    bool found = false;
    char* from_here = text;
    while (char* at = FindSub(from_here, from)) {
        found = true;
        from_here = SpliceBounded(text, size, at, fromLen, to, toLen);
    }
    return found ? text : nullptr;
}

int ListIndex(const char* list, const char* key) {
    if (*key == 0) return -1;
    for (int i = 0; *list; ++i, list += strlen(list) + 1)
        if (strcmp(list, key) == 0) return i;
    return -1;
}

char* UpperCase(char* s) {
    for (char* p = s; *p; ++p) *p = Upper(*p);
    return s;
}

char* LowerCase(char* s) {
    for (char* p = s; *p; ++p) *p = Lower(*p);
    return s;
}

// --- names ---

namespace {

// True when the word at w is `word` followed by a space (or, when endOk, by
// the end of the string).
bool WordIs(const char* w, const char* word, bool endOk) {
    size_t n = strlen(word);
    if (strncmp(w, word, n) != 0) return false;
    return w[n] == ' ' || (endOk && w[n] == 0);
}

}  // namespace

char* CapitalizeName(char* s) {
    for (char* p = s; *p; ++p) *p = Lower(*p);
    if (*s == 0) return s;
    s[0] = Upper(s[0]);
    size_t i = 1;
    while (s[i]) {
        char c = s[i];
        if (c == ' ') {
            char* w = s + i + 1;
            if (WordIs(w, "de", false) || WordIs(w, "von", false)) {
                // particle stays lower-case; go on at the space after it
                i += 1 + strcspn(w, " ");
                continue;
            }
            if (WordIs(w, "ii", true) || WordIs(w, "iii", true)) {
                size_t n = strcspn(w, " ");
                for (size_t k = 0; k < n; ++k) w[k] = Upper(w[k]);
                i += 1 + n;
                continue;
            }
            if (w[0] == 'm' && w[1] == 'c' && w[2]) w[2] = Upper(w[2]);
            w[0] = Upper(w[0]);
        } else if (c == '\'' || c == '-' || c == '.') {
            s[i + 1] = Upper(s[i + 1]);
        }
        ++i;
    }
    return s;
}
