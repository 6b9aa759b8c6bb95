// Script engine: SWITCH, the loops, GOTO, GOSUB and RETURN.
#include "engine/control_flow.h"

#include <cstring>

#include "engine/argument_reader.h"
#include "engine/block_search.h"
#include "engine/conditions.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/script_store.h"
#include "engine/startup.h"
#include "engine/statement_table.h"
#include "util/strings.h"

ControlFlow controlFlow;

namespace {
int16_t GoOn(bool found) { return found ? 1 : 0; }
}  // namespace

void GotoLabel(const char* name) {
    ScriptLine* line = name[0] ? FindLabelLine(name) : nullptr;
    if (!line) ScriptError("'%s' Label not found.", name);
    SetCursor(line);
}

int16_t SwitchStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("A field must be specified with SWITCH");
    // A word that is no script field is taken as a value argument, so that
    // SWITCH @TV_STAT@ switches on the status word.
    char value[kValueMax + 1];
    SubstituteValue(args.word, value);
    Script* s = CurrentScript();
    const std::vector<int32_t>& stops = SwitchStops();
    for (int32_t at : stops) {
        if (at == kPartnerRanOff) {
            SetCursor(s->last);
            return 0;
        }
        SetCursor(LineAt(at));
        BeginLine(scriptStore.lineText);
        ReadWord();
        if (LineKeyword(s->cursor) != kStCase) return 1;   // OTHERWISE or ENDSWITCH
        if (StrIEqual(ReadLineText(), value)) return 1;
    }
    return 1;
}

int16_t CaseStatement(int16_t) { return 1; }

int16_t BreakStatement(int16_t) { return GoOn(RunBlockSearch(BlockSearch::Break)); }

int16_t EndloopStatement(int16_t) { return GoOn(RunBlockSearch(BlockSearch::LoopBack)); }

int16_t UntilStatement(int16_t) {
    if (EvaluateCondition()) return 1;
    return GoOn(RunBlockSearch(BlockSearch::LoopBack));
}

int16_t WhileStatement(int16_t) {
    if (EvaluateCondition()) return 1;
    return GoOn(RunBlockSearch(BlockSearch::While));
}

int16_t EndwhileStatement(int16_t) { return GoOn(RunBlockSearch(BlockSearch::Endwhile)); }

int16_t ContinueStatement(int16_t) { return GoOn(RunBlockSearch(BlockSearch::Continue)); }

int16_t GotoStatement(int16_t) {
    GotoLabel(ReadValue());
    return 1;
}

int16_t GosubStatement(int16_t) {
    uint32_t position = SavePosition();
    int depth = ValueCount(&engineRun.gosubStack);
    if (!PushValue(&engineRun.gosubStack, &position)) ScriptError("GOSUB underflow");
    controlFlow.gosubOwner[depth] = CurrentScript()->serial;
    GotoLabel(ReadValue());
    return 1;
}

int16_t ReturnStatement(int16_t) {
    uint32_t position = 0;
    if (!PopValue(&engineRun.gosubStack, &position)) ScriptError("GOSUB underflow");
    // A GOSUB made in a script that RUN or EXIT has since released points
    // into lines that are gone: refused rather than jumping somewhere else.
    int depth = ValueCount(&engineRun.gosubStack);
    if (controlFlow.gosubOwner[depth] != CurrentScript()->serial)
        ScriptError("RETURN without GOSUB in this script");
    RestorePosition(position);
    return 1;
}

void ResetControlFlow() { controlFlow = {}; }
