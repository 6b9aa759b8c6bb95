// Script engine: the interpreter loop.
#include "engine/interpreter.h"

#include "engine/argument_reader.h"
#include "engine/block_search.h"
#include "engine/conditions.h"
#include "engine/door_link.h"
#include "engine/errors.h"
#include "engine/script_store.h"
#include "engine/statement_table.h"
#include "platform/line.h"
#include "util/strings.h"

Interpreter interpreter = {-1, 0};

namespace {

constexpr uint64_t kCarrierCheckLines = 256;

}  // namespace

bool NextStatementLine() {
    for (;;) {
        if (!NextLine()) return false;
        if (!IsLabelLine(CurrentScript()->cursor)) break;
    }
    ReadFirstWord();
    return true;
}

bool PreviousStatementLine() {
    for (;;) {
        if (!PreviousLine()) return false;
        if (!IsLabelLine(CurrentScript()->cursor)) break;
    }
    ReadFirstWord();
    return true;
}

namespace {

// What the statements send to the caller is gathered and written after each
// statement (and at every wait) instead of piece by piece.
struct OutputGathering {
    OutputGathering() { pc::GatherLineOutput(true); }
    ~OutputGathering() {
        pc::GatherLineOutput(false);
        pc::FlushLinesNow();
    }
};

}  // namespace

void RunInterpreterLoop() {
    OutputGathering gathering;
    if (!NextStatementLine()) return;
    for (;;) {
        ++interpreter.linesRun;
        // A loop that never waits still ends when the host signals (looked
        // at every line, a flag) or the caller hangs up (every 256 lines).
        EngineCheckCallGone(interpreter.linesRun % kCarrierCheckLines == 0);
        // The first word in capitals; a line's first word is always the same,
        // so one without small letters is known after its first run.
        ScriptLine* line = CurrentScript()->cursor;
        if (line->firstUpper != 1) {
            bool changed = false;
            for (char* p = args.word; *p; ++p) {
                if (*p >= 'a' && *p <= 'z') {
                    *p = char(*p - 'a' + 'A');
                    changed = true;
                }
            }
            line->firstUpper = changed ? 0 : 1;
        }
        int16_t keyword = LineKeyword(line);
        if (keyword == kKeywordIf) {
            if (EvaluateCondition()) {
                if (!NextStatementLine()) return;
                continue;
            }
            // Skip the block: the cursor ends on its ELSE (which then does not
            // run: the line after it does) or its ENDIF.
            if (!RunBlockSearch(BlockSearch::IfSkip)) return;
            if (!NextStatementLine()) return;
            continue;
        }
        if (keyword == kKeywordNone) ScriptError("Invalid command: %s", args.word);
        interpreter.statement = keyword;
        const StatementEntry& e = StatementRow(keyword);
        int16_t result = e.handler(e.selector);
        pc::FlushLinesNow();
        interpreter.statement = -1;
        if (result == 0 || result == -1) return;
        if (!NextStatementLine()) return;
    }
}

int16_t ElseStatement(int16_t) {
    // Reached when the IF branch ran to its end: go on after the ENDIF. When
    // the script ends first, the loop finds no next line and stops.
    RunBlockSearch(BlockSearch::Else);
    return 1;
}

int16_t NoActionStatement(int16_t) { return 1; }

int16_t NotBuiltStatement(int16_t) {
    const char* name = interpreter.statement >= 0 ? StatementRow(interpreter.statement).keyword : "?";
    ScriptError("Statement not available in this build: %s", name);
}

void ResetInterpreter() { interpreter = {-1, 0}; }
