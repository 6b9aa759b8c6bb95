// Conditions of IF, WHILE and UNTIL, and the IF blocks of the loop.
#include <string>

#include "engine/conditions.h"
#include "engine/startup.h"
#include "tests/engine/engine_fixture.h"

namespace {

class ConditionsTest : public EngineTest {};

// The fields every case can use.
const char kFields[] =
    "VAR C12 C 10 0 0 X 0012\n"
    "VAR C12A C 10 0 0 X 12a\n"
    "VAR CEMPTY C 10\n"
    "VAR N N 5 2 0 9 12.75\n"
    "VAR X C 10 0 0 X 40000\n"
    "VAR NAME C 30 0 0 X \"abcdefghijklmnopqrstuvwxy\"\n"
    "VAR UP C 10 0 0 X \"ABC 12!\"\n"
    "VAR LOW C 10 0 0 X \"ABc\"\n"
    "VAR ANS C 5 0 0 X yes\n";

struct CondCase {
    const char* condition;
    bool holds;
};

const CondCase kCondCases[] = {
    {"C12 == 12", true},            // a "C" field and a number: both read as integers
    {"0012 == 12", true},           // literals that are wholly integers
    {"C12A == 12a", true},          // not integers: texts
    {"C12A < 12b", true},
    {"C12A == 12A", false},         // text comparison counts letter case
    {"N == 12", true},              // "N" fields: the integer parts
    {"N > 12", false},
    {"X == 40000", true},           // both 40000 in 16 bits
    {"X < 0", true},                // 40000 reads as -25536
    {"X == -25536", true},
    {"Y ? YN", true},
    {"YN ? Y", false},
    {"CEMPTY ? anything", true},    // an empty left text occurs in anything
    {"YN !? Y", true},
    {"12 ? 123", false},            // numbers never "contain"
    {"LEN NAME > 20", true},
    {"LEN NAME == 25", true},
    {"LEN CEMPTY == 0", true},
    {"LEN NAME ? 25", false},
    {"CEMPTY", false},              // X alone: not empty
    {"C12", true},
    {"C12 DEFINED", true},
    {"c12 defined", true},
    {"NOPE DEFINED", false},
    {"@TV_VERSION@ DEFINED", false},   // a system field is no script field
    {"NOPE !DEFINED", true},
    {"@TV_VERSION@ !DEFINED", true},
    {"UP ALLCAPS", true},
    {"LOW ALLCAPS", false},
    {"CEMPTY ALLCAPS", true},
    {"ANS == yes", true},
    {"ANS <> yes", false},          // not an operator: false
    {"3 < 10", true},               // numbers, not texts
    {"abc < abd", true},
    {"\" 5\" == 5", true},          // leading blanks allowed
    {"5x == 5x", true},
    {"-3 <= -3", true},
    {"CEMPTY == 0", true},          // an empty text counts as 0
    {"@TOTALTIME@ == 0", true},
    {"@TV_VERSION@ == 3.3", true},
    {"C12 == 12 trailing words are ignored", true},
};

TEST_F(ConditionsTest, Comparisons) {
    WriteFile("exists.txt", "x");
    for (const CondCase& c : kCondCases) {
        SCOPED_TRACE(c.condition);
        RestartEngine();
        Run(std::string(kFields) + "VAR R C 3 0 0 X no\nIF " + c.condition + "\nSET R yes\nENDIF\n");
        EXPECT_EQ(Value("R"), c.holds ? "yes" : "no");
    }
}

TEST_F(ConditionsTest, ExistenceOfFiles) {
    WriteFile("there.txt", "x");
    const std::string there = Path("there.txt"), missing = Path("missing.txt");
    Run("VAR F C 200 0 0 X \"" + there + "\"\nVAR R C 20\n"
        "IF F EXIST\nSET R R a\nENDIF\n"
        "IF \"" + missing + "\" !EXIST\nSET R R b\nENDIF\n"
        "IF \"" + missing + "\" EXIST\nSET R R c\nENDIF\n"
        "IF \"" + dir + "\" EXIST\nSET R R d\nENDIF\n");
    EXPECT_EQ(Value("R"), "abd");
}

TEST_F(ConditionsTest, Errors) {
    struct ErrorCase {
        const char* line;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"IF", "At least one field must be specified with an IF."},
        {"IF LEN", "At least one field must be specified with an IF."},
        {"WHILE ; nothing", "At least one field must be specified with an IF."},
        {"IF NOPE ALLCAPS", "'NOPE' Field not defined.."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        Child r = RunInChild(std::string(c.line) + "\nENDIF\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(ConditionsTest, IfBlocks) {
    struct BlockCase {
        const char* script;
        const char* trace;
    };
    const BlockCase cases[] = {
        {"IF 1 == 1\nSET T T a\nELSE\nSET T T b\nENDIF\nSET T T c\n", "ac"},
        {"IF 1 == 2\nSET T T a\nELSE\nSET T T b\nENDIF\nSET T T c\n", "bc"},
        {"IF 1 == 2\nSET T T a\nENDIF\nSET T T c\n", "c"},
        // nested blocks inside the false branch: the outer skip stops at the outer ELSE
        {"IF 1 == 2\n"
         " IF 1 == 1\n  IF 1 == 1\n   SET T T x\n  ELSE\n   SET T T y\n  ENDIF\n ELSE\n  SET T T z\n ENDIF\n"
         "ELSE\nSET T T b\nENDIF\nSET T T c\n",
         "bc"},
        // nested blocks in the true branch: its ELSE skips over them to the outer ENDIF
        {"IF 1 == 1\nSET T T a\nELSE\n IF 1 == 1\n SET T T x\n ELSE\n SET T T y\n ENDIF\nENDIF\nSET T T c\n", "ac"},
        // a false IF whose block ends at an IF line that is checked in turn
        {"IF 1 == 2\nSET T T a\nENDIF\nIF 2 == 2\nSET T T b\nENDIF\n", "b"},
        // keywords in any case; labels inside are passed over
        {"if 1 == 2\n:INSIDE\nset t t a\nElse\nset t t b\nendif\n", "b"},
        // without ENDIF the false branch runs to the end of the script
        {"SET T T s\nIF 1 == 2\nSET T T a\nSET T T b\n", "s"},
        // lines that close nothing do nothing
        {"ENDIF\nLOOP\nENDSWITCH\nCASEHIT\nSET T T z\n", "z"},
        // a keyword after the first word or in a comment plays no part
        {"IF 1 == 2\nSET T T ENDIF\nSET T T a ; ELSE\nELSE\nSET T T b\nENDIF\n", "b"},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.script);
        RestartEngine();
        Run(std::string("VAR T C 20\n") + c.script);
        EXPECT_EQ(Value("T"), c.trace);
    }
}

TEST_F(ConditionsTest, WhollyIntegerRule) {
    struct IntCase {
        const char* text;
        bool integer;
        int16_t value;
    };
    const IntCase cases[] = {
        {"", true, 0}, {"12", true, 12}, {"  -12", true, -12}, {"+7", true, 7}, {"12 ", false, 0},
        {"1.5", false, 0}, {"-", false, 0}, {"   ", false, 0}, {"65536", true, 0}, {"32768", true, -32768},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.text);
        int16_t v = 99;
        EXPECT_EQ(WhollyInteger(c.text, &v), c.integer);
        if (c.integer) {
            EXPECT_EQ(v, c.value);
        }
    }
}

}  // namespace
