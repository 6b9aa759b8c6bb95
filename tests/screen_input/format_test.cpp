// FORMAT: the record layouts whose fields the text window edits.
#include <string>

#include "statements/data/formats.h"
#include "tests/screen_input/input_fixture.h"

namespace {

class FormatTest : public InputTest {};

const char kFields[] = "VAR A C 5 0 0 *\nVAR B C 5 0 0 *\nVAR C N 3 0 0 *\n";

TEST_F(FormatTest, DefinesFieldsInOrderAndKeyFields) {
    Run(std::string(kFields) + "FORMAT Rec a c\n:lbl\nb\nA extra words\nc\nformat\nSET B \"after\"\n");
    const Format* f = FindFormat("Rec");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fields, (std::vector<std::string>{"B", "A", "C"}));   // the label line is passed over
    EXPECT_EQ(f->keyFields, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(FindFormat("REC"), nullptr);   // letter case counts
    EXPECT_EQ(Value("B"), "after");          // the run goes on after the closing line
}

TEST_F(FormatTest, ASecondDefinitionIsPassedOverWithItsBlock) {
    Run(std::string(kFields) + "FORMAT R\nA\nFORMAT\nFORMAT R\nNOFIELD\nB\nFORMAT\nSET B \"after\"\n");
    const Format* f = FindFormat("R");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fields, (std::vector<std::string>{"A"}));
    EXPECT_EQ(formatTable.count, 1);
    EXPECT_EQ(Value("B"), "after");
}

TEST_F(FormatTest, AScriptEndingInsideTheBlockEndsTheRun) {
    Child c = RunInChild(std::string(kFields) + "FORMAT R\nA\nB\n");
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_EQ(c.err, "");
}

TEST_F(FormatTest, Errors) {
    struct Case {
        std::string script, message, line;
    };
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "FORMAT F" + std::to_string(i) + "\nA\nFORMAT\n";
    const Case cases[] = {
        {"FORMAT R A NOKEY\nFORMAT\n", "'NOKEY' Field not defined..", "FORMAT R A NOKEY"},
        {"FORMAT R\nA\nNOPE\nFORMAT\n", "'NOPE' Field not defined..", "NOPE"},
        {"FORMAT R\n\"\"\nFORMAT\n", "A FIELD NAME must be included.", "\"\""},
        // Ten formats are too many, even when the tenth repeats a name.
        {nine + "FORMAT F0\nA\nFORMAT\n", "Too many FORMATS defined.", "FORMAT F0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Child child = RunInChild(std::string(kFields) + c.script);
        EXPECT_EQ(child.exitCode, 1);
        EXPECT_EQ(child.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(FormatTest, ARemovedFieldIsPassedOverByTheTextWindow) {
    Caller(false, true);
    Keys("x\x1b", std::string(kFields) + "SET A \"aa\"\nSET B \"bb\"\nFORMAT R\nA\nB\nFORMAT\nRELEASE A\nGETMSG R 2 5 2 5\n");
    EXPECT_EQ(Value("A"), "<none>");
    EXPECT_EQ(Value("B"), "bb   ");
    EXPECT_EQ(Row(1), "  1:x");   // the line of A is still there, blank, and not stored
}

}  // namespace
