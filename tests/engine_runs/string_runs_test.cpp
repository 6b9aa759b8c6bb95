// Whole runs of the string statements: PARSE and GETWORD, UCASE and LCASE,
// TRIM, TRIML and TRIMR, SUBSTR, RANDOM_STR, PARSEPHONE, VALIDCREDITCARD.
#include <regex>
#include <string>

#include "tests/engine_runs/data_runs.h"
#include "tests/support/door_process.h"

namespace {

class StringRunTest : public DataRunTest {};

TEST_F(StringRunTest, ParseAndGetword) {
    const std::string x255(255, 'x');
    const std::string setup =
        "VAR W C 255\n"
        "VAR N N 5 2\n"
        "VAR NAME C 20 0 0 X\n"
        "SET NAME \"Joe Smith\"\n"
        "VAR LONG C 255\n"
        "SET LONG " + x255 + "\n";
    ExpectShown(setup, {
        {"GETWORD W\n", "W", "*EOL*"},                       // before any PARSE
        // A quoted string and a field: the quoted text is one word, then the
        // field's value splits at its blanks.
        {"PARSE '\"b c\" ' NAME\nGETWORD W\n", "W", "b c"},
        {"GETWORD W\n", "W", "Joe"},
        {"GETWORD W\n", "W", "Smith"},
        {"GETWORD W\n", "W", "*EOL*"},
        {"GETWORD W\n", "W", "*EOL*"},                       // and stays at the end
        {"PARSE \"one ; two\"\nGETWORD W\n", "W", "one"},    // ";" ends the text
        {"GETWORD W\n", "W", "*EOL*"},
        {"PARSE \"  a\tb 'it''s'\"\nGETWORD W\n", "W", "a\tb"},   // a tab is part of a word
        {"GETWORD W\n", "W", "it"},
        {"GETWORD W\n", "W", "s"},
        {"PARSE \"'' z\"\nGETWORD W\n", "W", ""},           // an empty quoted word is a word
        {"GETWORD W\n", "W", "z"},
        {"PARSE \" 12.5 \"\nGETWORD N\n", "N", "  12.50"},  // stored by the field's rule
        // A parse text past 256 characters keeps its last words.
        {"PARSE LONG \" tail\"\nGETWORD W\n", "W", x255},
        {"GETWORD W\n", "W", "tail"},
    });
}

TEST_F(StringRunTest, CaseAndTrim) {
    const std::string setup =
        "VAR A C 20\n"
        "VAR B C 20\n"
        "VAR N N 5 2 0 9 3\n";
    ExpectShown(setup, {
        {"SET A \"MiXeD 1z\\x84\"\nUCASE A\n", "A", "MIXED 1Z\x84"},   // CP437 letters stay
        {"LCASE A\n", "A", "mixed 1z\x84"},
        {"SET A aB\nSET B Cd\nUCASE A B\n", "A \"/\" B", "AB/CD"},
        {"LCASE A b\n", "A \"/\" B", "ab/cd"},
        {"SET A \"  ab c  \"\nTRIM A\n", "A", "ab c"},
        {"SET A \"  ab c  \"\nTRIML A\n", "A", "ab c  "},
        {"SET A \"  ab c  \"\nTRIMR A\n", "A", "  ab c"},
        {"SET A \"\\x09ab\\x09 \"\nTRIM A\n", "A", "\tab\t"},        // blanks are code 32 only
        {"SET A \"   \"\nTRIM A\n", "A", ""},
        {"SET A \" x \"\nSET B \" y \"\nTRIM A B\n", "A \"/\" B", "x/y"},
        {"TRIM N\n", "N", "3.00"},                                   // in place, no formatting
    });
}

TEST_F(StringRunTest, Substr) {
    const std::string setup =
        "VAR T C 10 0 0 X keep\n"
        "VAR S3 C 3\n"
        "VAR SRC C 20 0 0 X ABCDEF\n";
    ExpectShown(setup, {
        {"SUBSTR T ABCDEF 2 3\n", "T", "BCD"},
        {"SUBSTR T SRC 5 9\n", "T", "EF"},          // the source may be a field
        {"SET T keep\nSUBSTR T ABCDEF 0 3\n", "T", "keep"},   // start 0, 255, length 0: unchanged
        {"SUBSTR T ABCDEF 255 3\n", "T", "keep"},
        {"SUBSTR T ABCDEF 2 0\n", "T", "keep"},
        {"SUBSTR T ABCDEF 2 254\n", "T", "keep"},
        {"SUBSTR T ABCDEF 7 3\n", "T", ""},         // past the end of the source
        {"SUBSTR S3 ABCDEF 2 9\n", "S3", "BCD"},    // never longer than the target
        {"SUBSTR T \"a b c d e f g h i j k\" 1 253\n", "T", "a b c d e "},
    });
}

TEST_F(StringRunTest, RandomStrPausesOnTheEmulatedClock) {
    const std::string setup =
        "VAR A C 12\n"
        "VAR B C 12\n"
        "VAR C5 C 40\n"
        "VAR T0 C 20\n"
        "VAR T1 C 20\n";
    // Ten times fast: the pause between two codes is a second of the
    // emulated clock and a tenth of one here.
    DoorRunOptions o;
    o.env = {{"TV_CLOCK", "1993-01-05T10:00:00"}, {"TV_CLOCK_RATE", "10"}};
    WriteScript("main.scr", setup +
                "RANDOM_STR 0 A\nCURTIME 0 T0\nRANDOM_STR 0 B\nCURTIME 0 T1\nRANDOM_STR 5 C5\n"
                "TEXT \"[\" A \"|\" B \"|\" C5 \"|\" T0 \"|\" T1 \"]\"\n");
    o.args = {"main.scr", "NOSTOP"};
    DoorRun r = Run(o);
    ASSERT_EQ(r.exitCode, 0) << r.caller;
    std::smatch m;
    std::string plain = tvtest::PlainText(r.caller);
    ASSERT_TRUE(std::regex_search(plain, m, std::regex(
        R"(\[([0-9A-Za-z]{12})\|([0-9A-Za-z]{12})\|([0-9A-Za-y]{5})\|10:00:(\d\d)\.(\d\d)\|10:00:(\d\d)\.(\d\d)\])")))
        << plain;
    EXPECT_NE(m[1], m[2]);   // two codes one after the other differ
    int before = std::stoi(m[4]) * 100 + std::stoi(m[5]);
    int after = std::stoi(m[6]) * 100 + std::stoi(m[7]);
    EXPECT_GE(after - before, 100);   // at least a second between them
    // Sleeping on the fast clock, not the host's: a second slept on the
    // host's would be ten emulated ones. (Measured between the statements,
    // not over the whole run, whose start and end a loaded host stretches.)
    EXPECT_LT(after - before, 600);
}

TEST_F(StringRunTest, Parsephone) {
    const std::string setup =
        "VAR AC C 3\nVAR EX C 3\nVAR NUM C 4\n";
    const std::string shown = "AC \"/\" EX \"/\" NUM";
    ExpectShown(setup, {
        {"PARSEPHONE \"1 (614) 555-1234\" AC EX NUM\n", shown, "614/555/1234"},
        {"PARSEPHONE 614.555.1234 AC EX NUM\n", shown, "614/555/1234"},
        {"PARSEPHONE 555-1234 AC EX NUM\n", shown, "   /555/1234"},
        {"PARSEPHONE 12345 AC EX NUM\n", shown, "   /   /1234"},
        {"PARSEPHONE 123 AC EX NUM\n", shown, "   /   /    "},
        {"PARSEPHONE \"\" AC EX NUM\n", shown, "   /   /    "},
        // More than ten digits: the first is a prefix, digits after ten are ignored,
        // however long the text is.
        {"PARSEPHONE \"1-800-555-1234 ext. " + std::string(60, '9') + "\" AC EX NUM\n", shown, "800/555/1234"},
    });
}

TEST_F(StringRunTest, Validcreditcard) {
    ExpectShown("VAR R C 2 0 0 X none\n", {
        {"VALIDCREDITCARD \"4111 1111 1111 1111\" R\n", "R", "4"},
        {"VALIDCREDITCARD 4111-1111-1111-1112 R\n", "R", ""},
        {"VALIDCREDITCARD 5500000000000004 R\n", "R", "5"},
        {"VALIDCREDITCARD \"3782 822463 10005\" R\n", "R", "3"},
        {"VALIDCREDITCARD 6011111111111117 R\n", "R", "6"},
        {"VALIDCREDITCARD 0 R\n", "R", "0"},          // one digit: the check digit of nothing
        {"VALIDCREDITCARD abc R\n", "R", ""},
        {"VALIDCREDITCARD \"\" R\n", "R", ""},
        // More than 23 digits is no card number, even with a good check digit.
        {"VALIDCREDITCARD 000000004111111111111111 R\n", "R", ""},
        {"VALIDCREDITCARD 00000004111111111111111 R\n", "R", "0"},
    });
}

TEST_F(StringRunTest, MissingFieldsEndTheRun) {
    ExpectScriptErrors({
        {"SUBSTR\n", "Invalid SUBSTR command.", "SUBSTR"},
        {"SUBSTR NOPE ABC 1 1\n", "'NOPE' Field not defined..", "SUBSTR NOPE ABC 1 1"},
        {"VAR A C 5\nUCASE A NOPE\n", "'NOPE' Field not defined..", "UCASE A NOPE"},
        {"TRIMR NOPE\n", "'NOPE' Field not defined..", "TRIMR NOPE"},
        {"PARSE a b\nGETWORD NOPE\n", "'NOPE' Field not defined..", "GETWORD NOPE"},
        {"VAR A C 3\nPARSEPHONE 6145551234 A A NOPE\n", "'NOPE' Field not defined..",
         "PARSEPHONE 6145551234 A A NOPE"},
        {"RANDOM_STR 5 NOPE\n", "'NOPE' Field not defined..", "RANDOM_STR 5 NOPE"},
        {"VALIDCREDITCARD 4111111111111111 NOPE\n", "'NOPE' Field not defined..",
         "VALIDCREDITCARD 4111111111111111 NOPE"},
    });
}

}  // namespace
