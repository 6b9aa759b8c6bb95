// SWITCH, the loops, GOTO, GOSUB and RETURN.
#include <string>

#include "engine/block_search.h"
#include "engine/startup.h"
#include "tests/engine/engine_fixture.h"

namespace {

class ControlFlowTest : public EngineTest {
protected:
    std::string Trace(const std::string& script) {
        RestartEngine();
        // Counters of declared length 1 are 3 characters wide.
        Run("VAR T C 200\nVAR I N 1 0\nVAR J N 1 0\n" + script);
        return Value("T");
    }
};

struct FlowCase {
    const char* script;
    const char* trace;
};

const FlowCase kFlowCases[] = {
    // SWITCH: the first matching CASE or OTHERWISE at depth 1, letter case ignored
    {"VAR A C 5 0 0 X yes\nSWITCH A\nCASE NO\nSET T T n\nBREAK\nCASE YES\nSET T T y\nBREAK\n"
     "OTHERWISE\nSET T T o\nENDSWITCH\nSET T T .\n", "y."},
    {"VAR A C 5 0 0 X maybe\nSWITCH A\nCASE NO\nSET T T n\nBREAK\nOTHERWISE\nSET T T o\nENDSWITCH\n", "o"},
    {"VAR A C 5 0 0 X maybe\nSWITCH A\nCASE NO\nSET T T n\nENDSWITCH\nSET T T .\n", "."},
    // an OTHERWISE before the matching CASE wins
    {"VAR A C 5 0 0 X yes\nSWITCH A\nOTHERWISE\nSET T T o\nBREAK\nCASE yes\nSET T T y\nENDSWITCH\n", "o"},
    // without BREAK a branch falls through the following CASE lines
    {"VAR A C 5 0 0 X a\nSWITCH A\nCASE a\nSET T T 1\nCASE b\nSET T T 2\nENDSWITCH\nSET T T .\n", "12."},
    // a nested SWITCH's CASE lines are passed over
    {"VAR SA C 5 0 0 X b\nVAR SB C 5 0 0 X b\nSWITCH SA\nCASE a\nSWITCH SB\nCASE b\nSET T T inner\nENDSWITCH\n"
     "BREAK\nCASE b\nSET T T outer\nENDSWITCH\n", "outer"},
    // the CASE value is line text: fields in it are substituted, also a
    // field whose name is the CASE word itself
    {"VAR SA C 5 0 0 X ab\nVAR SP C 5 0 0 X a\nSWITCH SA\nCASE SP \"b\"\nSET T T hit\nENDSWITCH\n", "hit"},
    {"VAR SA C 5 0 0 X ab\nVAR SB C 5 0 0 X ab\nSWITCH SA\nCASE sb\nSET T T hit\nENDSWITCH\n", "hit"},
    // a word that is no script field is taken as a value
    {"SWITCH @TV_VERSION@\nCASE 3.3\nSET T T v\nENDSWITCH\n", "v"},
    // LOOP ... UNTIL and LOOP ... ENDLOOP with BREAK
    {"LOOP\nINC I\nSET T T I\nUNTIL I == 3\n", "  1  2  3"},
    {"LOOP\nINC I\nIF I > 2\nBREAK\nENDIF\nSET T T I\nENDLOOP\nSET T T .\n", "  1  2."},
    // WHILE ... ENDWHILE, nested, each closed by its own ENDWHILE
    {"WHILE I < 2\nINC I\nSET J 0\nWHILE J < 2\nINC J\nSET T T J\nENDWHILE\nSET T T \"|\"\nENDWHILE\n",
     "  1  2|  1  2|"},
    {"WHILE I > 5\nSET T T x\nENDWHILE\nSET T T .\n", "."},
    // CONTINUE goes to the body's first line without testing the WHILE
    {"WHILE I < 3\nINC I\nIF I == 2\nCONTINUE\nENDIF\nSET T T I\nENDWHILE\n", "  1  3"},
    {"LOOP\nINC I\nIF I < 3\nCONTINUE\nENDIF\nSET T T I\nUNTIL I > 3\n", "  3  4"},
    // BREAK inside a LOOP inside a SWITCH branch leaves only the loop
    {"VAR A C 5 0 0 X a\nSWITCH A\nCASE a\nLOOP\nINC I\nBREAK\nENDLOOP\nSET T T after\nBREAK\n"
     "CASE b\nSET T T b\nENDSWITCH\nSET T T .\n", "after."},
    // BREAK out of an UNTIL loop continues after the UNTIL without testing it
    {"LOOP\nSET T T x\nBREAK\nUNTIL 1 == 2\nSET T T .\n", "x."},
    // a WHILE on the very first line still loops
    {"WHILE I < 2\nINC I\nSET T T I\nENDWHILE\n", "  1  2"},
    // GOSUB and RETURN, nested
    {"GOSUB A\nSET T T .\nEXIT\n:A\nSET T T a\nGOSUB B\nSET T T a\nRETURN\n:B\nSET T T b\nRETURN\n", "aba."},
    // GOTO out of a loop
    {"LOOP\nINC I\nIF I == 2\nGOTO OUT\nENDIF\nENDLOOP\n:OUT\nSET T T I\n", "  2"},
};

TEST_F(ControlFlowTest, Blocks) {
    for (const FlowCase& c : kFlowCases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Trace(c.script), c.trace);
    }
}

TEST_F(ControlFlowTest, SearchesThatRunOffTheScriptEndTheRun) {
    const FlowCase cases[] = {
        {"SET T T a\nWHILE 1 == 2\nSET T T b\n", "a"},
        {"SET T T a\nENDLOOP\nSET T T b\n", "a"},
        {"SET T T a\nENDWHILE\nSET T T b\n", "a"},
        {"SET T T a\nCONTINUE\nSET T T b\n", "a"},
        {"SET T T a\nBREAK\nSET T T b\n", "a"},
        {"SET T T a\nUNTIL 1 == 2\nSET T T b\n", "a"},
        {"VAR SW C 1\nSET T T a\nSWITCH SW\nCASE x\nSET T T b\n", "a"},
        {"SET T T a\nELSE\nSET T T b\n", "a"},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Trace(c.script), c.trace);
    }
}

TEST_F(ControlFlowTest, GosubDepth) {
    // 17 nested GOSUBs: each level calls the next label down.
    std::string script = "GOSUB L1\nSET T T .\nEXIT\n";
    for (int i = 1; i <= 17; ++i) {
        // "<x>" names no field, so the trace shows the letters themselves.
        script += ":L" + std::to_string(i) + "\nSET T T \"<" + char('a' + i - 1) + ">\"\n";
        if (i < 17) script += "GOSUB L" + std::to_string(i + 1) + "\n";
        script += "RETURN\n";
    }
    std::string letters;
    for (int i = 0; i < 17; ++i) letters += std::string("<") + char('a' + i) + ">";
    EXPECT_EQ(Trace(script), letters + ".");

    std::string deeper = "GOSUB L1\nEXIT\n";
    for (int i = 1; i <= 18; ++i) deeper += ":L" + std::to_string(i) + "\nGOSUB L" + std::to_string(i + 1) + "\n";
    deeper += ":L19\nRETURN\n";
    Child r = RunInChild(deeper);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ConsoleError("GOSUB underflow", "GOSUB L18"));
}

TEST_F(ControlFlowTest, Errors) {
    struct ErrorCase {
        std::string script;
        std::string message;
        std::string line;
    };
    WriteScript("sub.scr", "RETURN\n");
    const ErrorCase cases[] = {
        {"RETURN\n", "GOSUB underflow", "RETURN"},
        {"SWITCH\n", "A field must be specified with SWITCH", "SWITCH"},
        {"GOSUB NOWHERE\n", "'NOWHERE' Label not found.", "GOSUB NOWHERE"},
        // a RETURN in a called script to a GOSUB of its caller is refused
        {"GOSUB S\nEXIT\n:S\nCALL " + Path("sub.scr") + "\n", "RETURN without GOSUB in this script", "RETURN"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(ControlFlowTest, GosubReturnsAcrossACallThatCameBack) {
    WriteScript("sub.scr", "SET T T c\nEXIT\n");
    EXPECT_EQ(Trace("GOSUB S\nSET T T .\nEXIT\n:S\nCALL " + Path("sub.scr") + "\nSET T T s\nRETURN\n"), "cs.");
}

TEST_F(ControlFlowTest, EachLinesSearchIsMadeOnce) {
    // A loop over a long body: the searches of its ENDWHILE, WHILE, IF and
    // BREAK are made the first time only, so running it 300 times scans as
    // many lines as running it 3 times.
    auto steps = [this](int rounds) {
        std::string body;
        for (int i = 0; i < 200; ++i) body += "CASEHIT\n:L" + std::to_string(i) + "\n";
        std::string script = "VAR N N 3 0 0 9 " + std::to_string(rounds) + "\n"
                             "WHILE I < N\nINC I\nIF I == 0\n" + body + "ENDIF\n" + body + "ENDWHILE\n"
                             "LOOP\n" + body + "BREAK\nENDLOOP\nSET T T done\n";
        blockScanSteps = 0;
        EXPECT_EQ(Trace(script), "done");
        return blockScanSteps;
    };
    uint64_t few = steps(3);
    EXPECT_GT(few, 0u);
    EXPECT_EQ(steps(300), few);
}

}  // namespace
