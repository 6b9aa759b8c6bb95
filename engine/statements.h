// Script engine: the statement handlers.
// Every handler reads its own arguments from the line under the cursor
// (engine/argument_reader.h) and returns 0 or -1 to stop the run, any other
// value (1 by convention) to go on. Errors go to ScriptError and never come
// back. Keywords that share a handler get their selector as the argument.
//
// To build a statement: define its handler declared below in its own
// module and put the handler in the statement's row of kStatementTable
// (engine/statement_table.cpp) in place of NotBuiltStatement.
#pragma once
#include <cstdint>

using StatementHandler = int16_t (*)(int16_t selector);

// Rows whose statement is not built yet: a script error naming the keyword.
int16_t NotBuiltStatement(int16_t selector);
// ENDIF, LOOP, ENDSWITCH, CASEHIT: nothing to do when reached.
int16_t NoActionStatement(int16_t selector);

// --- engine (engine/) ---
int16_t VarStatement(int16_t);          // fields.cpp
int16_t SetStatement(int16_t);
int16_t EsetStatement(int16_t);
int16_t ReleaseStatement(int16_t);
int16_t ElseStatement(int16_t);         // interpreter.cpp
int16_t RunStatement(int16_t);          // script_loader.cpp
int16_t CallStatement(int16_t);
int16_t ExitStatement(int16_t);
int16_t SwitchStatement(int16_t);       // control_flow.cpp
int16_t CaseStatement(int16_t);         // 0 CASE, 1 OTHERWISE
int16_t BreakStatement(int16_t);
int16_t EndloopStatement(int16_t);
int16_t UntilStatement(int16_t);
int16_t WhileStatement(int16_t);
int16_t EndwhileStatement(int16_t);
int16_t ContinueStatement(int16_t);
int16_t GotoStatement(int16_t);
int16_t GosubStatement(int16_t);
int16_t ReturnStatement(int16_t);
int16_t LogDataStatement(int16_t);      // logs.cpp
int16_t LogMsgStatement(int16_t);
int16_t FreecoreStatement(int16_t);
int16_t IncDecStatement(int16_t);       // arithmetic.cpp: 0 INC, 1 DEC
int16_t ArithmeticStatement(int16_t);   // 0 MUL, 1 DIV, 2 ADD, 3 SUB

// --- screen: text output (statements/screen/) ---
int16_t DisplayFileStatement(int16_t);
int16_t IndentStatement(int16_t);
int16_t TextStatement(int16_t);
int16_t BeepsStatement(int16_t);
int16_t NewlineStatement(int16_t);
int16_t ClearcrtStatement(int16_t);
int16_t ColorStatement(int16_t);
int16_t DelayStatement(int16_t);
int16_t GotorcStatement(int16_t);
int16_t ClearlinesStatement(int16_t);
int16_t DisplayStatement(int16_t);      // 0 DISPLAY, 1 DISPLAYC
int16_t ImageStatement(int16_t);
int16_t PrintStatement(int16_t);
int16_t SavecrtStatement(int16_t);
int16_t RestcrtStatement(int16_t);
int16_t RepeatStatement(int16_t);

// --- screen: entry settings and masks ---
int16_t ForceEnterStatement(int16_t);
int16_t NullEntryStatement(int16_t);
int16_t FlushKbStatement(int16_t);
int16_t EntryMinCharStatement(int16_t);
int16_t EntryMaxCharStatement(int16_t);
int16_t EntryMinAttrStatement(int16_t);
int16_t EntryMaxAttrStatement(int16_t);
int16_t EntryAnsAttrStatement(int16_t);
int16_t EscChkStatement(int16_t);
int16_t AutoenterStatement(int16_t);
int16_t SetmaskStatement(int16_t);
int16_t EscToStatement(int16_t);

// --- screen: field entry and text window editors ---
int16_t PromptStatement(int16_t);
int16_t AcceptStatement(int16_t);
int16_t GetmsgStatement(int16_t);

// --- data: strings (statements/data/) ---
int16_t ParseStatement(int16_t);
int16_t GetwordStatement(int16_t);
int16_t CaseConvertStatement(int16_t);  // 0 UCASE, 1 LCASE
int16_t RandomStrStatement(int16_t);
int16_t ParsephoneStatement(int16_t);
int16_t TrimStatement(int16_t);         // 0 TRIM, 1 TRIML, 2 TRIMR
int16_t ValidcreditcardStatement(int16_t);
int16_t SubstrStatement(int16_t);

// --- data: dates and times ---
int16_t CurdateStatement(int16_t);
int16_t DateaddStatement(int16_t);
int16_t DatesubStatement(int16_t);
int16_t DatedifStatement(int16_t);
int16_t AdjtimeStatement(int16_t);
int16_t CurtimeStatement(int16_t);
int16_t DateaddmStatement(int16_t);
int16_t DatesubmStatement(int16_t);

// --- data: formats and LUN files ---
int16_t FormatStatement(int16_t);
int16_t OpenStatement(int16_t);
int16_t CloseStatement(int16_t);
int16_t ReadStatement(int16_t);
int16_t WriteStatement(int16_t);
int16_t CreateStatement(int16_t);       // its own step, then OpenStatement
int16_t ReadpStatement(int16_t);
int16_t ReadnStatement(int16_t);
int16_t ReadfStatement(int16_t);
int16_t ReadlStatement(int16_t);
int16_t DeleteStatement(int16_t);

// --- data: text files ---
int16_t SrchtxtfileStatement(int16_t);
int16_t EraseStatement(int16_t);
int16_t OpentxtStatement(int16_t);
int16_t ClosetxtStatement(int16_t);
int16_t ReadtxtStatement(int16_t);
int16_t WritetxtStatement(int16_t);

// --- bbs: message base, user and conference records, modem and processes (statements/bbs/) ---
int16_t MsgStatement(int16_t);
int16_t UpdateUserRecordStatement(int16_t);
int16_t GetcinfoStatement(int16_t);
int16_t SetcinfoStatement(int16_t);
int16_t ShellStatement(int16_t);
int16_t CallbackStatement(int16_t);
int16_t SendmodemStatement(int16_t);
int16_t HangupStatement(int16_t);
int16_t DosStatement(int16_t);
int16_t GoodbyeStatement(int16_t);
