// The words of a line are split once and kept with the line, and a word that
// names a field is resolved once: what a script sees must not change. Each
// case runs a line several times while what its words stand for changes in
// between (VAR, RELEASE, RUN, CALL, INCLUDE).
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
