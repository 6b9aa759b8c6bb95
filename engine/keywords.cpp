// Script engine: the keyword look-up over the installed statement table.
#include "engine/statement_table.h"

KeywordTable keywordTable;

void InstallStatementTable(const StatementEntry (&rows)[kStatementCount]) { keywordTable.rows = rows; }


bool InitKeywordTable() {
    InitDictionary(&keywordTable.dict, true, 0);
    if (keywordTable.rows == nullptr) return true;   // no table: every word is no keyword
    for (int16_t i = 0; i < kStatementCount; ++i)
        if (!DictInsert(&keywordTable.dict, keywordTable.rows[i].keyword, nullptr, i)) return false;
    return true;
}

int16_t FindStatement(const char* upperWord) {
    if (upperWord[0] == 'I' && upperWord[1] == 'F' && upperWord[2] == 0) return kKeywordIf;
    const DictEntry* e = DictFind(&keywordTable.dict, upperWord);
    return e ? e->index : kKeywordNone;
}

// The installed rows stay: they belong to the program, not to one run.
void ResetKeywordTable() { ClearDictionary(&keywordTable.dict); }
