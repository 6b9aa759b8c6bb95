// The program's statement table: the keywords bound to their handlers, and
// the statement modules' resets. Linked into the program above the engine
// core and the statement libraries; InstallStatements hands both down.
#include "engine/statement_set.h"

#include <iterator>

// ORDER: positions are fixed (see statement_table.h).
// Sized by its rows: a row too many or too few does not compile (the
// declaration in statement_set.h fixes 111).
constexpr StatementEntry kStatementTable[] = {
    {"DISPLAY_FILE", DisplayFileStatement, 0}, // 0
    {"VAR", VarStatement, 0},               // 1
    {"FORCE_ENTER", ForceEnterStatement, 0},  // 2
    {"INDENT", IndentStatement, 0},       // 3
    {"LOG_DATA", LogDataStatement, 0},      // 4
    {"PARSE", ParseStatement, 0},        // 5
    {"GETWORD", GetwordStatement, 0},      // 6
    {"ELSE", ElseStatement, 0},             // 7
    {"TEXT", TextStatement, 0},         // 8
    {"PROMPT", PromptStatement, 0},         // 9
    {"BEEPS", BeepsStatement, 0},        // 10
    {"UPDATE_USER_RECORD", UpdateUserRecordStatement, 0}, // 11
    {"NEWLINE", NewlineStatement, 0},      // 12
    {"NULL_ENTRY", NullEntryStatement, 0},   // 13
    {"SWITCH", SwitchStatement, 0},         // 14
    {"CASE", CaseStatement, 0},             // 15
    {"BREAK", BreakStatement, 0},           // 16
    {"SET", SetStatement, 0},               // 17
    {"GOTO", GotoStatement, 0},             // 18
    {"EXIT", ExitStatement, 0},             // 19
    {"SHELL", ShellStatement, 0},           // 20
    {"ESET", EsetStatement, 0},             // 21
    {"UCASE", CaseConvertStatement, 0},        // 22
    {"LCASE", CaseConvertStatement, 1},        // 23
    {"CLEARCRT", ClearcrtStatement, 0},     // 24
    {"COLOR", ColorStatement, 0},        // 25
    {"DELAY", DelayStatement, 0},        // 26
    {"GOTORC", GotorcStatement, 0},       // 27
    {"OPEN", OpenStatement, 0},         // 28
    {"CLOSE", CloseStatement, 0},        // 29
    {"READ", ReadStatement, 0},         // 30
    {"WRITE", WriteStatement, 0},        // 31
    {"LOG_MSG", LogMsgStatement, 0},        // 32
    {"MSG", MsgStatement, 0},          // 33
    {"FLUSH_KB", FlushKbStatement, 0},     // 34
    {"ENTRY_MIN_CHAR", EntryMinCharStatement, 0}, // 35
    {"ENTRY_MAX_CHAR", EntryMaxCharStatement, 0}, // 36
    {"ENTRY_MIN_ATTR", EntryMinAttrStatement, 0}, // 37
    {"ENTRY_MAX_ATTR", EntryMaxAttrStatement, 0}, // 38
    {"ENTRY_ANS_ATTR", EntryAnsAttrStatement, 0}, // 39
    {"FORMAT", FormatStatement, 0},         // 40
    {"ACCEPT", AcceptStatement, 0},         // 41
    {"CLEARLINES", ClearlinesStatement, 0},   // 42
    {"DISPLAY", DisplayStatement, 0},      // 43
    {"DISPLAYC", DisplayStatement, 1},     // 44
    {"REPEAT", RepeatStatement, 0},       // 45
    {"INC", IncDecStatement, 0},            // 46
    {"DEC", IncDecStatement, 1},            // 47
    {"MUL", ArithmeticStatement, 0},        // 48
    {"DIV", ArithmeticStatement, 1},        // 49
    {"ADD", ArithmeticStatement, 2},        // 50
    {"SUB", ArithmeticStatement, 3},        // 51
    {"RANDOM_STR", RandomStrStatement, 0},   // 52
    {"RELEASE", ReleaseStatement, 0},       // 53
    {"ESC_CHK", EscChkStatement, 0},      // 54
    {"CREATE", CreateStatement, 0},       // 55
    {"GETCINFO", GetcinfoStatement, 0},     // 56
    {"SETCINFO", SetcinfoStatement, 0},     // 57
    {"CURDATE", CurdateStatement, 0},      // 58
    {"CALLBACK", CallbackStatement, 0},     // 59
    {"SENDMODEM", SendmodemStatement, 0},   // 60
    {"RUN", RunStatement, 0},               // 61
    {"DATEADD", DateaddStatement, 0},      // 62
    {"DATESUB", DatesubStatement, 0},      // 63
    {"DATEDIF", DatedifStatement, 0},      // 64
    {"PARSEPHONE", ParsephoneStatement, 0}, // 65
    {"HANGUP", HangupStatement, 0},         // 66
    {"DOS", DosStatement, 0},               // 67
    {"GOODBYE", GoodbyeStatement, 0},       // 68
    {"FREECORE", FreecoreStatement, 0},     // 69
    {"CALL", CallStatement, 0},             // 70
    {"GOSUB", GosubStatement, 0},           // 71
    {"RETURN", ReturnStatement, 0},         // 72
    {"READP", ReadpStatement, 0},        // 73
    {"READN", ReadnStatement, 0},        // 74
    {"AUTOENTER", AutoenterStatement, 0},    // 75
    {"READF", ReadfStatement, 0},        // 76
    {"READL", ReadlStatement, 0},        // 77
    {"SETMASK", SetmaskStatement, 0},      // 78
    {"ESC_TO", EscToStatement, 0},       // 79
    {"TRIM", TrimStatement, 0},         // 80
    {"TRIML", TrimStatement, 1},        // 81
    {"TRIMR", TrimStatement, 2},        // 82
    {"ADJTIME", AdjtimeStatement, 0},      // 83
    {"SRCHTXTFILE", SrchtxtfileStatement, 0},  // 84
    {"OTHERWISE", CaseStatement, 1},        // 85
    {"CURTIME", CurtimeStatement, 0},      // 86
    {"VALIDCREDITCARD", ValidcreditcardStatement, 0}, // 87
    {"DATEADDM", DateaddmStatement, 0},     // 88
    {"DATESUBM", DatesubmStatement, 0},     // 89
    {"ENDIF", NoActionStatement, 0},        // 90
    {"GETMSG", GetmsgStatement, 0},         // 91
    {"IMAGE", ImageStatement, 0},        // 92
    {"PRINT", PrintStatement, 0},        // 93
    {"LOOP", NoActionStatement, 0},         // 94
    {"ENDLOOP", EndloopStatement, 0},       // 95
    {"UNTIL", UntilStatement, 0},           // 96
    {"WHILE", WhileStatement, 0},           // 97
    {"ENDWHILE", EndwhileStatement, 0},     // 98
    {"ENDSWITCH", NoActionStatement, 0},    // 99
    {"CONTINUE", ContinueStatement, 0},     // 100
    {"CASEHIT", NoActionStatement, 0},      // 101
    {"SUBSTR", SubstrStatement, 0},       // 102
    {"SAVECRT", SavecrtStatement, 0},      // 103
    {"RESTCRT", RestcrtStatement, 0},      // 104
    {"ERASE", EraseStatement, 0},        // 105
    {"OPENTXT", OpentxtStatement, 0},      // 106
    {"CLOSETXT", ClosetxtStatement, 0},     // 107
    {"READTXT", ReadtxtStatement, 0},      // 108
    {"WRITETXT", WritetxtStatement, 0},     // 109
    {"DELETE", DeleteStatement, 0},       // 110
};

// The rows fill numbers 0 to 110, and kKeywordIf takes 111, the first number after them. One more
// keyword would therefore collide with IF unless that constant moved too. This check sees only the
// number of rows: exchanging UCASE at 22 with LCASE at 23 would still compile, here and in the
// name check below, which covers just the positions listed in StatementNumber. The order of the
// other rows has to be kept by hand.
static_assert(std::size(kStatementTable) == kStatementCount, "one row for each of the 111 keywords");

namespace {
// Compares characters, since == on two char pointers would compare addresses. It is constexpr
// because a static_assert can only call functions the compiler is able to evaluate, which rules
// out a plain strcmp. The loop tests only a for its end: if b ends first, its NUL differs from the
// character in a and the second condition stops the walk, so neither text is read past its
// terminator.
constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    // The loop leaves at the end of a or at the first difference, so the two characters can be
    // equal here only when both are the NUL. "CASE" against "CASEHIT" stops after four characters
    // with NUL against 'H' and gives false, which keeps a keyword from passing for a longer one
    // that begins with it. "ELSE" against "EXIT" stops at 'L' against 'X'.
    return *a == *b;
}
}  // namespace

// The positions the block searches and the interpreter rely on.
static_assert(SameText(kStatementTable[kStElse].keyword, "ELSE") && SameText(kStatementTable[kStSwitch].keyword, "SWITCH") &&
              SameText(kStatementTable[kStCase].keyword, "CASE") && SameText(kStatementTable[kStBreak].keyword, "BREAK") &&
              SameText(kStatementTable[kStGoto].keyword, "GOTO") && SameText(kStatementTable[kStExit].keyword, "EXIT") &&
              SameText(kStatementTable[kStLogData].keyword, "LOG_DATA") &&
              SameText(kStatementTable[kStOtherwise].keyword, "OTHERWISE") &&
              SameText(kStatementTable[kStEndif].keyword, "ENDIF") && SameText(kStatementTable[kStImage].keyword, "IMAGE") &&
              SameText(kStatementTable[kStLoop].keyword, "LOOP") && SameText(kStatementTable[kStEndloop].keyword, "ENDLOOP") &&
              SameText(kStatementTable[kStUntil].keyword, "UNTIL") && SameText(kStatementTable[kStWhile].keyword, "WHILE") &&
              SameText(kStatementTable[kStEndwhile].keyword, "ENDWHILE") &&
              SameText(kStatementTable[kStEndswitch].keyword, "ENDSWITCH") &&
              SameText(kStatementTable[kStContinue].keyword, "CONTINUE") &&
              SameText(kStatementTable[kStCasehit].keyword, "CASEHIT"),
              "the well-known statement numbers name their keywords");

// The statement modules' own state, back to its start with the engine's.
void (*const kStatementResets[])() = {
    ResetMasks, ResetEntrySettings, ResetTextWindow, ResetFormats, ResetStringStatements,
    ResetLuns, ResetTextFileStatements, ResetModemStatements,
};

// Must run before BuildDictionaries, because the keyword dictionary is filled from the installed
// rows. From then on a word becomes a position through FindStatement, and StatementRow turns the
// position into a handler and its selector: DISPLAYC gives 44, and row 44 calls DisplayStatement
// with 1. Calling this again does no harm, as the same table is set and AddEngineReset passes over
// functions it already has.
void InstallStatements() {
    // The parameter is a reference to an array of exactly kStatementCount rows, so a table of
    // another size is refused at compile time. The engine keeps a pointer to the rows, not a copy;
    // that works because the table has static storage and lives as long as the program.
    InstallStatementTable(kStatementTable);
    // ResetEngine calls these in array order, after the engine's own fields, keywords and
    // interpreter have been reset but before engineRun is cleared. A module's reset must therefore
    // not count on script fields or dictionary entries still being there. A statement module that
    // gains state of its own needs its reset in kStatementResets, or that state is carried over
    // from one test to the next. The eight entries fit well within the 32 places of
    // kMaxStatementResets.
    for (auto reset : kStatementResets) AddEngineReset(reset);
}
