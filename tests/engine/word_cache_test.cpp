// The words of a line are split once and kept with the line, and a word that
// names a field is resolved once: what a script sees must not change. Each
// case runs a line several times while what its words stand for changes in
// between (VAR, RELEASE, RUN, CALL, INCLUDE).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/fields.h"
#include "tests/engine/engine_fixture.h"

namespace {

class WordCacheTest : public EngineTest {};

TEST_F(WordCacheTest, AWordFollowsVarAndReleaseBetweenRunsOfItsLine) {
    struct Case {
        const char* name;
        std::string script;
        const char* out;
    };
    // The SET line runs three times; between runs X becomes a field, is
    // released, or is released and declared again with another value.
    const std::string head = "VAR OUT C 60\nVAR K N 3 0\nWHILE K < 3\nINC K\nSET OUT OUT X \"|\"\n";
    const Case cases[] = {
        {"declared after the first run", head + "IF K == 1\nVAR X C 5 0 0 A ab\nENDIF\nENDWHILE\n", "X|ab|ab|"},
        {"released after the second run",
         "VAR X C 5 0 0 A ab\n" + head + "IF K == 2\nRELEASE X\nENDIF\nENDWHILE\n", "ab|ab|X|"},
        {"released and declared again",
         "VAR X C 5 0 0 A ab\n" + head + "IF K == 1\nRELEASE X\nVAR X C 5 0 0 A cd\nENDIF\nENDWHILE\n",
         "ab|cd|cd|"},
        {"released in the same line's run", head + "VAR X C 5 0 0 A ab\nRELEASE X\nENDWHILE\n", "X|X|X|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartEngine();
        Run(c.script);
        EXPECT_EQ(Value("OUT"), c.out);
    }
}

TEST_F(WordCacheTest, ConditionsAndArithmeticSeeTheFieldOfTheMoment) {
    // "IF Y == 1" runs with Y a plain word (text), then a field holding 1,
    // then a field holding 2; INC of a field released and declared anew
    // works on the new one.
    Run("VAR OUT C 60\nVAR K N 3 0\n"
        "WHILE K < 3\nINC K\n"
        "IF Y == Y\nSET OUT OUT \"t\"\nENDIF\n"
        "IF Y == 1\nSET OUT OUT \"1\"\nENDIF\n"
        "IF K == 1\nVAR Y N 3 0 0 9 1\nENDIF\n"
        "IF K == 2\nRELEASE Y\nVAR Y N 3 0 0 9 2\nENDIF\n"
        "ENDWHILE\n"
        "INC Y\nRELEASE Y\nVAR Y N 3 0 0 9 7\nINC Y\n");
    EXPECT_EQ(Value("OUT"), "tt1t");
    EXPECT_EQ(Value("Y"), "    8");
}

TEST_F(WordCacheTest, QuotesCommentsAndEscapesReadTheSameOnEveryRun) {
    Run("VAR OUT C 60\nVAR K N 3 0\nWHILE K < 3\nINC K\n"
        "SET OUT OUT \"a;b\" \\x41'c d'AB\"CD ; rest is a comment\n"
        "ENDWHILE\n");
    EXPECT_EQ(Value("OUT"), "a;bAcdABCDa;bAcdABCDa;bAcdABCD");
}

TEST_F(WordCacheTest, ScriptsLoadedByRunCallAndIncludeAreReadAfresh) {
    // The second script's lines have the same length and word places as the
    // first's (and may be stored where the first's were), but other words.
    WriteScript("second.scr", "SET OUT OUT CD\nCALL " + Path("third.scr") + "\nSET OUT OUT GH\n");
    WriteScript("third.scr", "INCLUDE " + Path("part.inc") + "\nEXIT\n");
    WriteScript("part.inc", "SET OUT OUT EF\n");
    Run("VAR OUT C 60\nSET OUT OUT AB\nRUN " + Path("second.scr") + "\n");
    EXPECT_EQ(Value("OUT"), "ABCDEFGH");
}

TEST_F(WordCacheTest, ComparisonsRunFromTheCacheGiveWhatReadingGives) {
    struct Case {
        const char* name;
        const char* setup;     // lines before the loop
        const char* cond;      // the IF condition, run three times
        const char* between;   // lines run after each test (K is the run, 1 to 3)
        const char* out;       // t (true) or f for each run
    };
    // X is a numeric field holding 1 unless a case says otherwise.
    const Case cases[] = {
        {"less, X counting up", "", "X < Y", "INC X\n", "tff"},
        {"equal", "", "X == Y", "INC X\n", "ftf"},
        {"not equal", "", "X != Y", "INC X\n", "tft"},
        {"at most", "", "X <= Y", "INC X\n", "ttf"},
        {"greater", "", "X > Y", "INC X\n", "fft"},
        {"at least", "", "X >= Y", "INC X\n", "ftt"},
        {"contains never holds for numbers", "", "X ? Y", "INC X\n", "fff"},
        {"lacks never holds for numbers", "", "X !? Y", "INC X\n", "fff"},
        {"against a number word", "", "X < 3", "INC X\n", "ttf"},
        {"against a character field", "VAR C C 5 0 0 A 2\n", "X == C", "INC X\n", "ftf"},
        {"against an environment value", "", "X < @%TV_CACHE_LIMIT", "INC X\n", "tff"},
        {"against nothing", "", "X <", "DEC X\nDEC X\n", "ftt"},
        {"lower-case names", "", "x < y", "INC X\n", "tff"},
        {"the operator word becomes a field", "SET Y 1\n", "X < Y", "IF K == 1\nVAR < C 5 0 0 A ==\nENDIF\n",
         "ftt"},
        {"the value word becomes a field", "", "X < Z", "IF K == 1\nVAR Z N 5 0 0 9 5\nENDIF\n", "ftt"},
        {"X released: compared as text", "", "X < 10",
         "IF K == 1\nRELEASE X\nENDIF\n", "tff"},
        {"X declared again as characters", "", "X < 10",
         "IF K == 1\nRELEASE X\nVAR X C 5 0 0 A 9a\nENDIF\n", "tff"},
        {"LEN stays the length test when it names a field", "VAR LEN N 5 0 0 9 100\nVAR S C 5 0 0 A ab\n",
         "LEN S < 3", "SET S S \"a\"\n", "tff"},
        {"a defined test", "", "Z DEFINED", "IF K == 2\nVAR Z N 5 0 0 9 5\nENDIF\n", "fft"},
    };
    setenv("TV_CACHE_LIMIT", "2", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartEngine();
        Run(std::string("VAR OUT C 60\nVAR K N 3 0\nVAR X N 5 0 0 9 1\nVAR Y N 5 0 0 9 2\n") + c.setup +
            "WHILE K != 3\nINC K\nIF " + c.cond + "\nSET OUT OUT \"t\"\nELSE\nSET OUT OUT \"f\"\nENDIF\n" +
            c.between + "ENDWHILE\n");
        EXPECT_EQ(Value("OUT"), c.out);
    }
    unsetenv("TV_CACHE_LIMIT");
}

TEST_F(WordCacheTest, IncAndDecRunFromTheCacheGiveWhatReadingGives) {
    struct Case {
        const char* name;
        const char* script;
        const char* field;
        const char* value;
    };
    // 85 blanks and an x after a digit: only the first 80 characters of a
    // value are read as the number, so the x is not seen.
    const std::string longValue = "VAR L C 100 0 0 A\nSET L \"5" + std::string(85, ' ') + "x\"\n";
    const std::string loop = "VAR K N 3 0\nWHILE K < 3\nINC K\n";
    const std::string longScript = longValue + loop + "INC L\nENDWHILE\n";
    const std::string wrapScript = "VAR W N 6 0 0 9 32766\n" + loop + "INC W\nENDWHILE\n";
    const std::string downScript = "VAR W N 6 0 0 9 -32766\n" + loop + "DEC W\nENDWHILE\n";
    const std::string textScript = "VAR T C 6 0 0 A 7\n" + loop + "INC T\nENDWHILE\n";
    const std::string redeclared = "VAR R N 3 0 0 9 1\n" + loop + "INC R\nIF K == 1\nRELEASE R\nVAR R C 9 0 0 A 40\nENDIF\nENDWHILE\n";
    const Case cases[] = {
        {"a long value read as its first 80 characters", longScript.c_str(), "L", "8"},
        {"16 bits wrap up", wrapScript.c_str(), "W", "  -32767"},
        {"16 bits wrap down", downScript.c_str(), "W", "   32767"},
        {"a character field", textScript.c_str(), "T", "10"},
        {"declared again with another type", redeclared.c_str(), "R", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartEngine();
        Run(c.script);
        EXPECT_EQ(Value(c.field), c.value);
    }
}

TEST_F(WordCacheTest, ErrorsOnALaterRunOfALineReadAsOnItsFirst) {
    struct Case {
        const char* name;
        std::string script;
        const char* message;
        const char* line;
    };
    const std::string loop = "VAR K N 3 0\nWHILE K < 3\nINC K\n";
    const Case cases[] = {
        {"INC of a value that is no longer a number", "VAR X C 5 0 0 A 1\n" + loop + "INC X\nSET X \"a\"\nENDWHILE\n",
         "Invalid number: X", "INC X"},
        {"INC of a field with decimals (its value is no whole number)",
         "VAR P N 6 2 0 9 1\n" + loop + "INC P\nENDWHILE\n", "Invalid number: P", "INC P"},
        {"INC of a field released after its first run", "VAR X N 5 0 0 9 1\n" + loop + "INC X\nRELEASE X\nENDWHILE\n",
         "'X' Field not defined..", "INC X"},
        {"SET of a field released after its first run", "VAR X C 5\n" + loop + "SET X K\nRELEASE X\nENDWHILE\n",
         "'X' Field not defined..", "SET X K"},
        {"a condition on a field released after its first run",
         "VAR X C 5 0 0 A AB\n" + loop + "IF X ALLCAPS\nENDIF\nRELEASE X\nENDWHILE\n", "'X' Field not defined..",
         "IF X ALLCAPS"},
        {"RUN of a script that is not there", loop + "RUN " + Path("none.scr") + "\nENDWHILE\n",
         "Can't load script file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        const std::string line = c.line ? c.line : "RUN " + Path("none.scr");
        EXPECT_EQ(r.err, ConsoleError(c.message, line));
    }
}

TEST_F(WordCacheTest, ExitReadsItsWordAfterItsScriptIsFreed) {
    // EXIT frees the lines of its own script before it reads ALL.
    struct Case {
        const char* exitLine;
        const char* out;
    };
    const Case cases[] = {{"EXIT", "sb"}, {"EXIT ALL", "s"}, {"exit all", "s"}, {"EXIT \"ALL\"", "s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitLine);
        RestartEngine();
        WriteScript("sub.scr", std::string("SET OUT OUT \"s\"\n") + c.exitLine + "\nSET OUT OUT \"x\"\n");
        Run("VAR OUT C 20\nCALL " + Path("sub.scr") + "\nSET OUT OUT \"b\"\n");
        EXPECT_EQ(Value("OUT"), c.out);
    }
}

TEST_F(WordCacheTest, LabelsAreFoundInTheScriptOfTheMomentAndByTheValueOfTheMoment) {
    // The called script has labels of the same names as its caller's; GOTO T
    // goes where T says on each run.
    WriteScript("sub.scr", "GOTO L\nSET OUT OUT \"bad\"\n:L\nSET OUT OUT \"s\"\nEXIT\n");
    Run("VAR OUT C 20\nVAR T C 5 0 0 A A\nVAR K N 3 0\n"
        "CALL " + Path("sub.scr") + "\nGOTO L\nSET OUT OUT \"bad\"\n:L\n"
        ":TOP\nINC K\nIF K > 3\nEXIT\nENDIF\nGOTO T\n"
        ":A\nSET OUT OUT \"a\"\nSET T \"B\"\nGOTO TOP\n"
        ":B\nSET OUT OUT \"b\"\nGOTO TOP\n");
    EXPECT_EQ(Value("OUT"), "sabb");

    // The same label text from two lines finds the next label of that name
    // after each line, on every run.
    RestartEngine();
    Run("VAR OUT C 20\nVAR K N 3 0\n:TOP\nINC K\nIF K > 2\nEXIT\nENDIF\nGOTO NEXT\n"
        ":NEXT\nSET OUT OUT \"a\"\nGOTO next\n:NEXT\nSET OUT OUT \"b\"\nGOTO TOP\n");
    EXPECT_EQ(Value("OUT"), "abab");
}

TEST_F(WordCacheTest, NumbersStoreAsTheLibraryFormatsThem) {
    // Whole numbers are written without the library; every width and
    // precision must give its bytes exactly.
    const double values[] = {0, -0.0, 1, -1, 7, 42, -42, 999, 1000, 32767, -32768, 65536,
                             123456789, -987654321, 999999999999999, -999999999999999, 1e15, 2.5, -0.5};
    const int widths[] = {0, 1, 3, 7, 12, 40};
    const int precisions[] = {0, 1, 2, 5};
    for (double v : values) {
        for (int w : widths) {
            for (int p : precisions) {
                char ours[400], theirs[400];
                FormatFixed(ours, int(sizeof ours), v, w, p);
                std::snprintf(theirs, sizeof theirs, "%*.*f", w, p, v == 0 ? 0.0 : v);
                EXPECT_STREQ(ours, theirs) << v << " " << w << " " << p;
            }
        }
    }
    char small[6];
    FormatFixed(small, int(sizeof small), 12345678, 3, 0);   // cut to the buffer as snprintf cuts
    EXPECT_STREQ(small, "12345");
}

TEST_F(WordCacheTest, WholeNumbersStoreAsTheirTextStores) {
    // INC and DEC store the number itself; the field must get the bytes its
    // decimal text would give, whatever the type, width and precision
    // (including a number wider than the field, cut to it).
    const int16_t numbers[] = {0, 1, -1, 9, 10, -10, 99, 12345, -12345, 32767, -32768};
    for (char type : {'N', 'C'}) {
        for (int16_t length = 1; length <= 20; ++length) {
            for (int16_t precision : {0, 1, 2}) {
                if (type == 'C' && precision) continue;
                for (int16_t n : numbers) {
                    char ours[300], theirs[300];
                    memset(ours, 'x', sizeof ours);
                    memset(theirs, 'x', sizeof theirs);
                    Field a = {nullptr, type, 0, length, precision, ours, nullptr};
                    Field b = a;
                    b.value = theirs;
                    StoreWholeInField(&a, n);
                    StoreInField(&b, std::to_string(n).c_str());
                    EXPECT_STREQ(ours, theirs) << type << " " << length << " " << precision << " " << n;
                }
            }
        }
    }
}

TEST_F(WordCacheTest, IntegersReadAsTheLibraryReadsThem) {
    const char* texts[] = {"0", "-0", "+0", "12", "+12", "-12", "  7", "\t-7", "007", "12abc", "12.5", "1e3",
                           "-", "", "abc", "999999999999999", "9999999999999999", "123456789012345678901",
                           "5.", ".5", "-12 34"};
    for (const char* t : texts) {
        const char* end = nullptr;
        double ours = ReadDecimal(t, &end);
        char* libEnd = nullptr;
        double theirs = std::strtod(t, &libEnd);
        if (libEnd == t) theirs = 0;
        EXPECT_EQ(ours, theirs) << t;
        EXPECT_EQ(std::signbit(ours), std::signbit(theirs)) << t;
    }
}

}  // namespace
