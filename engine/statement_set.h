// The program's statement table and its installation.
// The table binds the 111 keywords, in their fixed order, to the handlers of
// the statement libraries; it is linked into the program (and the tests)
// above the engine core, which only knows the table's shape.
#pragma once
#include "engine/startup.h"
#include "engine/statement_table.h"
#include "statements/data/formats.h"
#include "statements/data/lun_files.h"
#include "statements/data/string_statements.h"
#include "statements/data/text_file_statements.h"
#include "statements/bbs/modem_statements.h"
#include "statements/screen/entry_settings.h"
#include "statements/screen/masks.h"
#include "statements/screen/text_window.h"

// ORDER: positions 0..110 are fixed; scripts, tests and the keyword
// dictionary rely on them. Change a row's handler, never its place.
extern const StatementEntry kStatementTable[kStatementCount];

// Hands the table and the statement modules' resets to the engine; the
// program calls it once before TolvaneMain, the tests before their cases.
void InstallStatements();
