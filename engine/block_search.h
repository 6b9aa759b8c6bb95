// Script engine: finding the partners of blocks.
// The language finds ELSE, ENDIF, ENDWHILE, LOOP and the rest by scanning
// statement lines from the cursor and counting nesting by first words. A
// line's scan gives the same answer every time, so each answer is kept on
// the line where the scan started: a loop or a jump costs the same in a
// script of 20 lines and of 20,000.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/script_store.h"

enum class BlockSearch : uint8_t {
    IfSkip,      // false IF: forward to ELSE at depth 1 or the ENDIF that closes it
    Else,        // ELSE: forward to the ENDIF that closes it
    While,       // false WHILE: forward to its ENDWHILE
    Endwhile,    // ENDWHILE: back to its WHILE, then one statement line further back
    LoopBack,    // ENDLOOP, false UNTIL: back to their LOOP
    Continue,    // CONTINUE: back to the LOOP or WHILE of the innermost loop
    Break,       // BREAK: forward to the first ENDSWITCH, ENDLOOP, ENDWHILE or UNTIL
};

// Statement number of a line's first word (kKeywordIf for IF, kKeywordNone
// for no keyword) and whether it is a label line; worked out once per line.
// Classifies a line not looked at before.
void ClassifyLine(ScriptLine* line);
inline int16_t LineKeyword(ScriptLine* line) {
    if (line->keyword == kKeywordUnknown) ClassifyLine(line);
    return line->keyword;
}
inline bool IsLabelLine(ScriptLine* line) {
    if (line->label < 0) ClassifyLine(line);
    return line->label == 1;
}

// Runs the search from the cursor's line. True: the cursor is on the line
// the search ends on. False: it ran off the script (the run ends).
bool RunBlockSearch(BlockSearch kind);

// The lines a SWITCH on the cursor's line may stop at, in order: its CASE and
// OTHERWISE lines at depth 1 up to the first OTHERWISE, then the closing
// ENDSWITCH, or kPartnerRanOff last when the script ends first.
const std::vector<int32_t>& SwitchStops();

// The first label line after the cursor (wrapping to the top once, never the
// cursor's own line) whose label equals name in any letter case; null when none.
ScriptLine* FindLabelLine(const char* name);

// Scans that count every search step (tests and the benchmark).
extern uint64_t blockScanSteps;
