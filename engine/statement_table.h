// Script engine: the statement table's shape and the keyword look-up.
// The 111 statement keywords in fixed order; a keyword's position is the
// number by which the interpreter picks its handler. The table itself (the
// keywords bound to their handlers) belongs to the program, which links the
// statement libraries and installs it (engine/statement_set.h).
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


// Well-known positions used by the block searches.
enum StatementNumber : int16_t {
    kStElse = 7, kStSwitch = 14, kStCase = 15, kStBreak = 16, kStGoto = 18, kStExit = 19,
    kStLogData = 4, kStOtherwise = 85, kStEndif = 90, kStImage = 92, kStLoop = 94,
    kStEndloop = 95, kStUntil = 96, kStWhile = 97, kStEndwhile = 98, kStEndswitch = 99,
    kStContinue = 100, kStCasehit = 101,
};

struct KeywordTable {
    Dictionary dict;                 // upper-case keyword -> position
    const StatementEntry* rows;      // the installed table (null before)
};
extern KeywordTable keywordTable;

// The program's table; kept across ResetEngine.
void InstallStatementTable(const StatementEntry (&rows)[kStatementCount]);
// The row of a keyword number 0..110 (a table is installed).
inline const StatementEntry& StatementRow(int16_t keyword) { return keywordTable.rows[keyword]; }
// Enters the 111 keywords; false when memory ran out.
bool InitKeywordTable();
// Position of an upper-case word, kKeywordIf for IF, kKeywordNone otherwise.
int16_t FindStatement(const char* upperWord);
void ResetKeywordTable();
