// Script engine: LOG_DATA, LOG_MSG and FREECORE.
#include <cstdio>
#include <cstring>

#include "engine/argument_reader.h"
#include "engine/block_search.h"
#include "engine/door_link.h"
#include "engine/errors.h"
#include "engine/interpreter.h"
#include "engine/script_store.h"
#include "engine/statement_table.h"
#include "engine/statements.h"
#include "util/buf_file.h"
#include "util/strings.h"

namespace {
constexpr int kLogNameMax = 65;
// Other nodes may append to the same file: while a block is written they may
// read it but not write, so two blocks never land on the same bytes (a node
// that finds it busy waits through the file layer's retries).
constexpr uint16_t kAppendShared = kBufAppend | kBufCreate | kBufReadWrite | kBufDenyWrite;   // 2Eh
}  // namespace

int16_t LogDataStatement(int16_t) {
    const char* text = ReadLineText();
    if (!text[0]) ScriptError("A log file name must be specified");
    char name[kLogNameMax + 1];
    CopyBounded(name, text, kLogNameMax + 1);
    BufFile f = {};
    if (BufOpen(name, kAppendShared, &f) != 0) ScriptError("Cannot open/create '%s'.", name);
    for (;;) {
        if (!NextStatementLine()) {
            // The block ran to the end of the script: what was written still
            // reaches the file, then the run ends.
            BufClose(&f);
            return 0;
        }
        if (LineKeyword(CurrentScript()->cursor) == kStLogData) {
            BufClose(&f);
            return 1;
        }
        BufWriteString(ReadLineTextFromCurrent(), &f);
        BufWriteString("\r\n", &f);
    }
}

int16_t LogMsgStatement(int16_t) {
    EngineCallerLog(ReadLineText());
    return 1;
}

int16_t FreecoreStatement(int16_t) {
    char text[32];
    snprintf(text, sizeof text, "Coreleft: %lu", static_cast<unsigned long>(EngineFreeCore()));
    EngineWriteCurrent(text);
    return 1;
}
