// INC, DEC, MUL, DIV, ADD and SUB.
#include <string>

#include "door/door_context.h"
#include "engine/arithmetic.h"
#include "engine/startup.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Scripts are run through the engine and the resulting field text is compared, so the tests cover
// the arithmetic and the way a result is formatted into its target field. Successful statements
// run in the test process, while failing ones run in a child because a script error ends the
// process. The last test calls the two operand readers directly, to pin down which texts count as
// numbers.
class ArithmeticTest : public EngineTest {
protected:
    // The restart comes first so that each script can declare X or R anew with another type or
    // length. The text returned includes the field's padding.
    std::string After(const std::string& script, const char* field) {
        RestartEngine();
        Run(script);
        return Value(field);
    }
};

TEST_F(ArithmeticTest, Statements) {
    struct Case {
        const char* script;
        const char* field;
        const char* value;
    };
    // INC and DEC leave a bare integer in a "C" field, while the other statements right-align the
    // result to its length: 3 * 2 in a length of 6 gives five blanks and "6". "N" results come out
    // two characters wider than the declared length: 5 gives the 7 characters of "  13.75". An
    // empty field counts as 0, so INC makes it 1.
    const Case cases[] = {
        {"VAR X C 5 0 0 X 007\nINC X\n", "X", "8"},
        {"VAR X C 5\nINC X\n", "X", "1"},
        {"VAR X C 8 0 0 X 32767\nINC X\n", "X", "-32768"},       // 16-bit wrap
        {"VAR X C 8 0 0 X -32768\nDEC X\n", "X", "32767"},
        {"VAR X C 8 0 0 X \" 41 rest\"\nDEC X\n", "X", "40"},
        {"VAR X N 4 0 0 9 5\nINC X\n", "X", "     6"},           // an "N" field keeps its format
        {"VAR X C 1 0 0 X 9\nINC X\n", "X", "1"},               // "10" kept to the field's length
        {"VAR TOTAL N 5 2 0 9 1.25\nADD TOTAL TOTAL 12.5\n", "TOTAL", "  13.75"},
        {"VAR R C 5\nDIV R 10 4\n", "R", "    2"},              // no decimals in a "C" field
        {"VAR R C 5\nDIV R 9 2\n", "R", "    4"},
        {"VAR X C 6\nMUL X \"3 apples\" 2\n", "X", "     6"},
        {"VAR X N 6 3\nSUB X 1 3.5\n", "X", "  -2.500"},
        {"VAR X N 6 1\nMUL X 1e3 \" 2\"\n", "X", "  2000.0"},
        {"VAR X N 6 1\nADD X \"\" \"  \"\n", "X", "     0.0"},     // no number but blanks: 0
        {"VAR A N 5 2 0 9 2\nVAR X N 6 2\nMUL X A A\n", "X", "    4.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(After(c.script, c.field), c.value);
    }
}

TEST_F(ArithmeticTest, SystemFieldTargets) {
    door.userRecord.securityLevel = 20;
    door.userRecord.bytesDownloaded = 100000;
    // Targets are narrowed to 16 bits even where the starting value is larger: 100001 - 2 * 65536
    // = -31071. The 2.9 shows that the fraction is dropped, as rounding would give -3.
    Run("ADD @SECURITY@ @SECURITY@ 10\nADD @DLBYTES@ @DLBYTES@ 1\nINC @DLFILES@\nSUB @UPFILES@ 0 2.9\n"
        "ADD @USER@ 1 1\n");
    EXPECT_EQ(door.userRecord.securityLevel, 30);
    EXPECT_EQ(door.userRecord.bytesDownloaded, -31071);   // the low 16 bits of 100001, signed
    EXPECT_EQ(door.userRecord.filesDownloaded, 1);
    EXPECT_EQ(door.userRecord.filesUploaded, -2);         // truncated toward zero
}

TEST_F(ArithmeticTest, Errors) {
    struct ErrorCase {
        const char* script;
        const char* message;
        const char* line;
    };
    // The message names the field when the target of INC or DEC is unreadable, but quotes the
    // value when an operand of ADD is: A holds x1, so x1 is shown. 1e300 * 1e300 would be 1e600,
    // beyond the largest double of about 1.8e308.
    const ErrorCase cases[] = {
        {"INC NOPE\n", "'NOPE' Field not defined..", "INC NOPE"},
        {"VAR X N 3 2 0 9 5\nINC X\n", "Invalid number: X", "INC X"},          // "  5.00"
        {"VAR X C 5 0 0 X abc\nDEC X\n", "Invalid number: X", "DEC X"},
        {"ADD NOPE 1 2\n", "'NOPE' Field not defined..", "ADD NOPE 1 2"},
        {"VAR X C 5\nMUL X 3apples 2\n", "Invalid number: 3apples", "MUL X 3apples 2"},
        {"VAR X C 5\nVAR A C 5 0 0 X x1\nADD X 1 A\n", "Invalid number: x1", "ADD X 1 A"},
        {"VAR X C 5\nADD X inf 1\n", "Invalid number: inf", "ADD X inf 1"},
        {"VAR X C 5\nDIV X 1 0\n", "Division by zero.", "DIV X 1 0"},
        {"VAR X C 5\nMUL X 1e300 1e300\n", "Number out of range.", "MUL X 1e300 1e300"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        // The error ends the process with code 1, so a direct Run would take the test program down
        // with it.
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(ArithmeticTest, OperandSyntax) {
    struct IntCase {
        const char* text;
        bool valid;
        int16_t value;
    };
    // A number may be followed by other text only after a blank or tab, so " -3 x" gives -3 but
    // "12x" is refused. Blanks alone count as 0, yet " x" does not. Values wrap to 16 bits: 65537
    // - 65536 = 1.
    const IntCase ints[] = {
        {"", true, 0}, {"   ", true, 0}, {"12", true, 12}, {" -3 x", true, -3}, {"+4\tz", true, 4},
        {"12x", false, 0}, {"x", false, 0}, {" x", false, 0}, {"-", false, 0}, {"1.0", false, 0},
        {"65537", true, 1},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so a reader that accepts the text without storing a value is caught.
        // For refused texts the value is left unchecked.
        int16_t v = 99;
        EXPECT_EQ(ReadIntegerOperand(c.text, &v), c.valid);
        if (c.valid) {
            EXPECT_EQ(v, c.value);
        }
    }
    struct DecCase {
        const char* text;
        bool valid;
        double value;
    };
    // Stricter than the C library's strtod, which accepts "0x10" and "nan" and reads "1e" as 1 by
    // stopping early. A digit is needed on at least one side of the point: "3." and "-.5" pass,
    // "." does not.
    const DecCase decs[] = {
        {"2.5", true, 2.5}, {" -.5", true, -0.5}, {"1e2 x", true, 100}, {"3.", true, 3}, {"", true, 0},
        {"1e", false, 0}, {"0x10", false, 0}, {"nan", false, 0}, {".", false, 0}, {"1,5", false, 0},
    };
    for (const DecCase& c : decs) {
        SCOPED_TRACE(c.text);
        double v = 99;
        EXPECT_EQ(ReadDecimalOperand(c.text, &v), c.valid);
        if (c.valid) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

}  // namespace
