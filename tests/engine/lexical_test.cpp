// The argument reader's lexical rules and value substitution, seen through
// the fields that SET and VAR fill.
#include <cstdlib>
#include <cstring>

#include "engine/argument_reader.h"
#include "engine/startup.h"
#include "tests/engine/engine_fixture.h"

namespace {

struct LexCase {
    const char* line;       // a SET of X (a 250-character field), after NAME holds "Joe"
    const char* expected;   // X afterwards
};

const LexCase kLexCases[] = {
    {"SET X Hello world", "Helloworld"},
    {"set x Hello world", "Helloworld"},                 // keywords and field names in any case
    {"SET X \"Hello world\"", "Hello world"},
    {"SET X \"a;b\"", "a;b"},
    {"SET X a ; b", "a"},                               // ";" where a word would begin: a comment
    {"SET X a;b", "a;b"},                               // inside a word it is text
    {"SET X AB\"CD\"", "ABCD"},                         // AB swallows the quote, CD" is a word
    {"SET X NAME", "Joe"},
    {"SET X \"name\"", "Joe"},                          // quoted words are substituted too
    {"SET X \"name:\"", "name:"},
    {"SET X \"Hi \" NAME \"!\"", "Hi Joe!"},
    {"SET X \\x41\\x42", "AB"},
    {"SET X a\\x00b", "ab"},                            // code 0 removes the escape
    {"SET X \\x22quoted\\x22", "\"quoted\""},
    {"SET X \\x5Cx41", "A"},                            // the replacement forms a new pair
    {"SET X \\x4", "\\x4"},                             // too short: kept as written
    {"SET X \\xZZ", "\\xZZ"},                           // no hexadecimal digit: kept
    {"SET X \\x4G", "\x04"},                            // the number at the start of the two
    {"SET X 'say \"hi\"'", "say \"hi\""},
    {"SET X \"open to the end", "open to the end"},
    {"SET X a\tb", "a\tb"},                             // a tab does not end a plain word
    {"SET X \t  spaced", "spaced"},
    {"SET X @TV_VERSION@", "3.3"},
    {"SET X @tv_version@", "3.3"},
    {"SET X @NOPE@", "@NOPE@"},                         // no system field: the word itself
    {"SET X @%TV_LEX_TEST", "from env"},
    {"SET X @%tv_lex_test", "from env"},                // the variable name is upper-cased
    {"SET X <@%TV_LEX_UNSET>", "<@%TV_LEX_UNSET>"},     // only a word beginning with "@"
    {"SET X @%TV_LEX_UNSET", ""},
    {"SET X", ""},
};

class LexicalTest : public EngineTest {};

TEST_F(LexicalTest, SetLineText) {
    setenv("TV_LEX_TEST", "from env", 1);
    unsetenv("TV_LEX_UNSET");
    for (const LexCase& c : kLexCases) {
        SCOPED_TRACE(c.line);
        RestartEngine();
        Run(std::string("VAR NAME C 10 0 0 X Joe\nVAR X C 250 0 0 X old\n") + c.line + "\n");
        EXPECT_EQ(Value("X"), c.expected);
    }
    unsetenv("TV_LEX_TEST");
}

TEST_F(LexicalTest, WordsAndKinds) {
    struct WordCase {
        const char* line;
        const char* words[4];   // the words read one after another ("" once none is left)
        int16_t kinds[4];
    };
    const WordCase cases[] = {
        {"  \"a b\" c;d", {"a b", "c;d", "", ""}, {1, 0, 9, 9}},
        {"x ; y", {"x", "", "", ""}, {0, 9, 9, 9}},
        {"AB\"CD\" E", {"AB", "CD", "E", ""}, {0, 0, 0, 9}},
        {"'it\"s' \"\"", {"it\"s", "", "", ""}, {1, 1, 9, 9}},   // an empty quoted word is still a word
        {"\t;", {"", "", "", ""}, {9, 9, 9, 9}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.line);
        BeginLine(c.line);
        for (int i = 0; i < 4; ++i) {
            ReadWord();
            EXPECT_STREQ(args.word, c.words[i]) << "word " << i;
            EXPECT_EQ(args.wordKind, c.kinds[i]) << "word " << i;
        }
    }
}

TEST_F(LexicalTest, LongWordIsCutAndGoesOn) {
    std::string line(300, 'a');
    line[255] = 'b';
    BeginLine(line.c_str());
    EXPECT_EQ(ReadWord(), 255);
    EXPECT_EQ(std::string(args.word), std::string(255, 'a'));
    EXPECT_EQ(ReadWord(), 45);
    EXPECT_EQ(args.word[0], 'b');
}

TEST_F(LexicalTest, NumberReading) {
    struct NumberCase {
        const char* text;
        int16_t value;
    };
    const NumberCase cases[] = {
        {"12", 12}, {"  -7x", -7}, {"+5", 5}, {"abc", 0}, {"", 0}, {"12.9", 12},
        {"40000", -25536}, {"65537", 1},   // 16 bits
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string line = std::string("\"") + c.text + "\"";
        BeginLine(line.c_str());
        EXPECT_EQ(ReadNumber(), c.value);
    }
}

TEST_F(LexicalTest, ValueArgumentOfFieldAndLineTextFromCurrentWord) {
    Run("VAR GREET C 20 0 0 X Hello\n");
    BeginLine("greet \"there \" GREET");
    EXPECT_STREQ(ReadValue(), "Hello");
    BeginLine("GREET \" and \" GREET");
    ReadWord();
    EXPECT_STREQ(ReadLineTextFromCurrent(), "Hello and Hello");
}

TEST_F(LexicalTest, ValuesAndLineTextsAreCutAtTheirBufferSize) {
    // Three 200-character words make 600 characters: the line text keeps 512.
    const std::string word(200, 'w');
    const std::string line = word + " " + word + " " + word;
    BeginLine(line.c_str());
    ReadWord();
    EXPECT_EQ(std::string(ReadLineTextFromCurrent()), std::string(512, 'w'));
    // An environment value longer than a value argument holds is cut as well.
    setenv("TV_LEX_LONG", std::string(600, 'e').c_str(), 1);
    BeginLine("@%TV_LEX_LONG");
    EXPECT_EQ(std::string(ReadValue()), std::string(512, 'e'));
    unsetenv("TV_LEX_LONG");
}

TEST_F(LexicalTest, UnknownCommandsAreErrors) {
    struct ErrorCase {
        const char* script;
        const char* message;
        const char* line;
    };
    const ErrorCase cases[] = {
        {"txet hello\n", "Invalid command: TXET", "txet hello"},
        {"\t; only a comment after a tab\n", "Invalid command: ", "\t; only a comment after a tab"},
        {"FOO BAR\n", "Invalid command: FOO", "FOO BAR"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

}  // namespace
