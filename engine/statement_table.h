// Script engine: the statement table.
// The 111 statement keywords in fixed order; a keyword's position is the
// number by which the interpreter picks its handler.
#pragma once
#include <cstdint>
#include "engine/dictionary.h"
#include "engine/statements.h"

constexpr int kStatementCount = 111;
constexpr int16_t kKeywordNone = -1;    // the first word is no keyword
constexpr int16_t kKeywordIf = 111;     // IF, which the loop handles itself

struct StatementEntry {
    const char* keyword;        // upper case
    StatementHandler handler;   // what runs the statement
    int16_t selector;           // passed to a handler that several keywords share
};

// ORDER: positions 0..110 are fixed; scripts, tests and the keyword
// dictionary rely on them. Change a row's handler, never its place.
extern const StatementEntry kStatementTable[kStatementCount];

// Well-known positions used by the block searches.
enum StatementNumber : int16_t {
    kStElse = 7, kStSwitch = 14, kStCase = 15, kStBreak = 16, kStGoto = 18, kStExit = 19,
    kStLogData = 4, kStOtherwise = 85, kStEndif = 90, kStImage = 92, kStLoop = 94,
    kStEndloop = 95, kStUntil = 96, kStWhile = 97, kStEndwhile = 98, kStEndswitch = 99,
    kStContinue = 100, kStCasehit = 101,
};

struct KeywordTable {
    Dictionary dict;            // upper-case keyword -> position
};
extern KeywordTable keywordTable;

// Enters the 111 keywords; false when memory ran out.
bool InitKeywordTable();
// Position of an upper-case word, kKeywordIf for IF, kKeywordNone otherwise.
int16_t FindStatement(const char* upperWord);
void ResetKeywordTable();
