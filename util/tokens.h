// Shared utility library: the word splitter.
// One current token source per program: a position in a caller-owned line,
// the delimiter descriptor in use and the kind of the last token.
#pragma once
#include <cstdint>

// What ends and separates words.
struct TokenDelims {
    const char* stopSet;   // characters that end a plain word (consumed with it)
    const char* skipSet;   // characters skipped before a token
    char endChar;          // begins a comment: no token starts at it
};

// The script engine's descriptor: stop at space and both quotes, skip spaces
// and tabs, ";" begins a comment.
extern const TokenDelims kScriptDelims;

// Kinds of the last token.
constexpr int16_t kTokenPlain = 0;    // a plain word
constexpr int16_t kTokenQuoted = 1;   // text between double or single quotes
constexpr int16_t kTokenNone = 9;     // no token (end of line or comment)

struct TokenSource {
    const char* pos;            // where the next token starts (null: no line yet)
    const TokenDelims* delims;  // descriptor in use (null: kScriptDelims)
    int16_t kind;               // kind of the last token
};

extern TokenSource tokenSource;

// Either argument may be null, which keeps the current one.
void SetTokenSource(const char* line, const TokenDelims* delims);
// Takes the next token into buf (at most max characters; buf needs max+1),
// sets tokenSource.kind and returns the token's length. At the end of the
// line or at the end character the result is empty, kind none, and the
// position stays there. A token cut at max leaves the rest for the next call.
int NextToken(char* buf, int max);
// pagemill's form: a non-null line restarts the source; delims[0] is the end
// character and delims+1 the stop set; spaces and tabs are skipped.
int NextWord(const char* line, char* buf, const char* delims, int max);
// The kind of the last token (kTokenPlain, kTokenQuoted or kTokenNone).
int16_t TokenKind();
void ResetTokens();
