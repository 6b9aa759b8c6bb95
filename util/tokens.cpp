// Shared utility library: the word splitter.
#include "util/tokens.h"

#include <cstring>

const TokenDelims kScriptDelims = {" \"'", " \t", ';'};

TokenSource tokenSource = {nullptr, nullptr, kTokenNone};

namespace {

bool InSet(const char* set, char c) { return c != 0 && set && strchr(set, c) != nullptr; }

int Split(const TokenDelims& d, char* buf, int max) {
    TokenSource& src = tokenSource;
    src.kind = kTokenNone;
    if (max < 0) max = 0;
    buf[0] = 0;
    const char* p = src.pos;
    if (!p) return 0;
    while (InSet(d.skipSet, *p)) ++p;
    src.pos = p;
    if (*p == 0 || *p == d.endChar) return 0;
    int n = 0;
    if (*p == '"' || *p == '\'') {
        src.kind = kTokenQuoted;
        char quote = *p++;
        while (*p && *p != quote && n < max) buf[n++] = *p++;
        // A token that fills max exactly still consumes its closing quote, so
        // the quote is not taken for the opening of another token.
        if (*p == quote) ++p;
    } else {
        src.kind = kTokenPlain;
        while (*p && !InSet(d.stopSet, *p) && n < max) buf[n++] = *p++;
        if (InSet(d.stopSet, *p)) ++p;   // the stop character goes with the word
    }
    buf[n] = 0;
    src.pos = p;
    return n;
}

}  // namespace

void SetTokenSource(const char* line, const TokenDelims* delims) {
    if (line) tokenSource.pos = line;
    if (delims) tokenSource.delims = delims;
}

int NextToken(char* buf, int max) {
    return Split(tokenSource.delims ? *tokenSource.delims : kScriptDelims, buf, max);
}

int NextWord(const char* line, char* buf, const char* delims, int max) {
    if (line) tokenSource.pos = line;
    TokenDelims d = {"", " \t", 0};
    if (delims && *delims) {
        d.endChar = delims[0];
        d.stopSet = delims + 1;
    }
    return Split(d, buf, max);
}

int16_t TokenKind() { return tokenSource.kind; }

void ResetTokens() { tokenSource = {nullptr, nullptr, kTokenNone}; }
