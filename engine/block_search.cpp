// Script engine: finding the partners of blocks.
#include "engine/block_search.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/argument_reader.h"
#include "engine/statement_table.h"
#include "util/strings.h"
#include "util/tokens.h"

uint64_t blockScanSteps = 0;

namespace {

constexpr int32_t kHeadOrdinal = -1;

// First word of a stored line as the argument reader would split it.
void FirstWord(const ScriptLine* line, char* word) {
    SetTokenSource(line->text, &kScriptDelims);
    NextToken(word, kWordMax);
    TranslateEscapes(word);
}

}  // namespace

void ClassifyLine(ScriptLine* line) {
    char word[kWordMax + 1];
    FirstWord(line, word);
    size_t n = strlen(word);
    line->label = (n >= 2 && (word[0] == ':' || word[n - 1] == ':')) ? 1 : 0;
    UpperCase(word);
    line->keyword = FindStatement(word);
}

namespace {

ScriptLine* NextStatement(ScriptLine* line) {
    for (line = line->next; line && IsLabelLine(line); line = line->next) ++blockScanSteps;
    ++blockScanSteps;
    return line;
}

ScriptLine* PreviousStatement(Script* s, ScriptLine* line) {
    if (line == &s->head) return nullptr;
    for (line = line->prev; line != &s->head && IsLabelLine(line); line = line->prev) ++blockScanSteps;
    ++blockScanSteps;
    return line == &s->head ? nullptr : line;
}

// The scans themselves, from line; the ordinal of the line they end on,
// kHeadOrdinal for the head node, or kPartnerRanOff.
int32_t Scan(Script* s, ScriptLine* from, BlockSearch kind) {
    int depth = 1;
    switch (kind) {
    case BlockSearch::IfSkip:
        for (ScriptLine* x = NextStatement(from); x; x = NextStatement(x)) {
            int16_t k = LineKeyword(x);
            if (k == kKeywordIf) ++depth;
            else if (k == kStElse && depth == 1) return x->ordinal;
            else if (k == kStEndif && --depth == 0) return x->ordinal;
        }
        return kPartnerRanOff;
    case BlockSearch::Else:
        for (ScriptLine* x = NextStatement(from); x; x = NextStatement(x)) {
            int16_t k = LineKeyword(x);
            if (k == kKeywordIf) ++depth;
            else if (k == kStEndif && --depth == 0) return x->ordinal;
        }
        return kPartnerRanOff;
    case BlockSearch::While:
        for (ScriptLine* x = NextStatement(from); x; x = NextStatement(x)) {
            int16_t k = LineKeyword(x);
            if (k == kStWhile) ++depth;
            else if (k == kStEndwhile && depth-- == 1) return x->ordinal;
        }
        return kPartnerRanOff;
    case BlockSearch::Endwhile:
        for (ScriptLine* x = PreviousStatement(s, from); x; x = PreviousStatement(s, x)) {
            int16_t k = LineKeyword(x);
            if (k == kStEndwhile) {
                ++depth;
            } else if (k == kStWhile && depth-- == 1) {
                // One statement line further back, so that the WHILE runs next.
                // A WHILE at the top leaves the cursor on the head node, which
                // gives the same next line.
                ScriptLine* before = PreviousStatement(s, x);
                return before ? before->ordinal : kHeadOrdinal;
            }
        }
        return kPartnerRanOff;
    case BlockSearch::LoopBack:
        for (ScriptLine* x = PreviousStatement(s, from); x; x = PreviousStatement(s, x)) {
            int16_t k = LineKeyword(x);
            if (k == kStEndloop || k == kStUntil) ++depth;
            else if (k == kStLoop && depth-- == 1) return x->ordinal;
        }
        return kPartnerRanOff;
    case BlockSearch::Continue:
        for (ScriptLine* x = PreviousStatement(s, from); x; x = PreviousStatement(s, x)) {
            int16_t k = LineKeyword(x);
            if (k == kStEndloop || k == kStEndwhile || k == kStUntil) ++depth;
            else if ((k == kStLoop || k == kStWhile) && depth-- == 1) return x->ordinal;
        }
        return kPartnerRanOff;
    case BlockSearch::Break:
        for (ScriptLine* x = NextStatement(from); x; x = NextStatement(x)) {
            int16_t k = LineKeyword(x);
            if (k == kStEndswitch || k == kStEndloop || k == kStEndwhile || k == kStUntil) return x->ordinal;
        }
        return kPartnerRanOff;
    }
    return kPartnerRanOff;
}

bool Forward(BlockSearch kind) {
    return kind == BlockSearch::IfSkip || kind == BlockSearch::Else || kind == BlockSearch::While ||
           kind == BlockSearch::Break;
}

// Puts the cursor on a line, the reader at its start. Every search is the
// last thing its statement does: the interpreter goes on to the next line,
// which it reads afresh, so the line landed on is not read here.
void LandOn(Script* s, ScriptLine* line) {
    SetCursor(line);
    BeginLine(line == &s->head ? nullptr : scriptStore.lineText);
}

void BuildLabels(Script* s) {
    s->labels.clear();
    char word[kWordMax + 1];
    for (ScriptLine* l = s->head.next; l; l = l->next) {
        if (!IsLabelLine(l)) continue;
        FirstWord(l, word);
        char label[kWordMax + 1];
        UpperCase(RemoveChar(label, word, ':'));
        if (label[0]) s->labels[label].push_back(l->ordinal);
    }
    s->labelsBuilt = true;
}

}  // namespace

bool RunBlockSearch(BlockSearch kind) {
    Script* s = CurrentScript();
    ScriptLine* from = s->cursor;
    if (from->partner == kPartnerUnknown) from->partner = Scan(s, from, kind);
    int32_t to = from->partner;
    if (to == kPartnerRanOff) {
        LandOn(s, Forward(kind) ? s->last : &s->head);
        return false;
    }
    LandOn(s, to == kHeadOrdinal ? &s->head : LineAt(to));
    return true;
}

const std::vector<int32_t>& SwitchStops() {
    Script* s = CurrentScript();
    ScriptLine* from = s->cursor;
    auto found = s->switchStops.find(from->ordinal);
    if (found != s->switchStops.end()) return found->second;
    std::vector<int32_t>& stops = s->switchStops[from->ordinal];
    int depth = 1;
    for (ScriptLine* x = NextStatement(from); x; x = NextStatement(x)) {
        int16_t k = LineKeyword(x);
        if (k == kStSwitch) {
            ++depth;
        } else if (k == kStEndswitch) {
            if (depth == 1) {
                stops.push_back(x->ordinal);
                return stops;
            }
            --depth;
        } else if (depth == 1 && k == kStOtherwise) {
            stops.push_back(x->ordinal);
            return stops;
        } else if (depth == 1 && k == kStCase) {
            stops.push_back(x->ordinal);
        }
    }
    stops.push_back(kPartnerRanOff);
    return stops;
}

namespace {

// The label search itself: the first label line after the cursor's line,
// wrapping to the top once.
ScriptLine* FindLabelFrom(Script* s, const char* name) {
    if (!s->labelsBuilt) BuildLabels(s);
    char key[kWordMax + 1];
    UpperCase(CopyBounded(key, name, int(sizeof key)));
    auto it = s->labels.find(key);
    if (it == s->labels.end()) return nullptr;
    const std::vector<int32_t>& at = it->second;
    int32_t start = s->cursor->ordinal;
    auto after = std::upper_bound(at.begin(), at.end(), start);
    if (after != at.end()) return LineAt(*after);
    if (at.front() < start) return LineAt(at.front());   // wrapped to the top
    return nullptr;
}

}  // namespace

ScriptLine* FindLabelLine(const char* name) {
    Script* s = CurrentScript();
    if (!s) return nullptr;
    // A jump made from this line before with the same text lands where it
    // did; the label is still named by the value of the moment.
    ScriptLine* from = s->cursor;
    if (from->jump && from->jump->name == name) return LineAt(from->jump->to);
    ScriptLine* found = FindLabelFrom(s, name);
    if (found && from != &s->head) {
        if (!from->jump) from->jump = new (std::nothrow) LabelJump{std::string(), 0};
        if (from->jump) {
            from->jump->name = name;
            from->jump->to = found->ordinal;
        }
    }
    return found;
}
