// The printer engine in process: documents through the layout commands into
// an output file, compared byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pagemill/document_printer.h"
#include "platform/cpu.h"
#include "platform/settings.h"
#include "tests/pagemill/sample_document.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"
#include "util/simple_file.h"

namespace {

// Gives each test a scratch directory of its own and a reset machine and file layer. The state of
// a print run lives outside the fixture, so TearDown clears it too; otherwise one test's run could
// reach into the next.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::LoadSettings();
        pc::ResetMachine();
        ResetFileLayer();
        dir_ = tvtest::MakeScratchDir("tv_pagemill.");
        // A fatal failure here keeps the test body from running, so no document is written without
        // a directory.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        ResetPrintRun();
        pc::ResetMachine();
        tvtest::RemoveTree(dir_);
    }

    // Prints the document for the family into a file; what the file holds.
    std::string Print(const std::string& document, int family, bool convert) {
        tvtest::WriteBytes(dir_ + "/IN.DOT", document);
        int16_t in = OpenFile((dir_ + "/IN.DOT").c_str());
        int16_t out = CreateFile((dir_ + "/OUT.DOC").c_str());
        EXPECT_GE(in, 0);
        EXPECT_GE(out, 0);
        EXPECT_TRUE(StartRun(in, out, -1, family, convert, nullptr));
        // One byte more than the longest piece, for the terminator. A result of 0 is an empty line
        // of the document, so only a negative one ends the loop.
        char line[kLineMax + 1];
        while (ReadTextLine(in, line, kLineMax) >= 0) EXPECT_TRUE(ProcessLine(line));
        FinishRun();
        DosClose(in);
        DosClose(out);
        // Read back only after the run is finished and both handles are closed, so that the whole
        // output is in the file.
        return tvtest::ReadBytes(dir_ + "/OUT.DOC");
    }

    std::string dir_;
};

// Lines(1, 3) gives "t1", "t2" and "t3", each with CR LF; a from above to gives an empty string.
std::string Lines(int from, int to, const std::string& prefix = "t") {
    std::string s;
    for (int i = from; i <= to; i++) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

std::string Blank(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "\r\n";
    return s;
}

TEST_F(LayoutTest, EveryCommandAndCodeOnEachFamily) {
    for (int family = 0; family < kFamilyCount; family++) {
        // The expected bytes are found by the same index as the family, so both tables must keep
        // one order.
        const pmtest::FamilyBytes& f = pmtest::kFamilies[family];
        EXPECT_EQ(Print(pmtest::SampleDocument(), family, true), pmtest::SampleOutput(f, true)) << f.name;
    }
    EXPECT_EQ(Print(pmtest::SampleDocument(), kFamilyGeneric, false),
              pmtest::SampleOutput(pmtest::kFamilies[0], false));
}

TEST_F(LayoutTest, FamilyTableMatchesTheManuals) {
    for (int family = 0; family < kFamilyCount; family++) {
        const PrinterFamily& p = kPrinterFamilies[family];
        const pmtest::FamilyBytes& f = pmtest::kFamilies[family];
        EXPECT_EQ(p.normal, f.normal) << f.name;
        EXPECT_EQ(p.bold, f.bold) << f.name;
        EXPECT_EQ(p.italic, f.italic) << f.name;
        EXPECT_EQ(p.reset, f.reset) << f.name;
        // An empty rule format marks a family that draws no rules; the pointer itself must not be
        // null.
        EXPECT_EQ(*p.ruleFormat != 0, f.rules) << f.name;
        EXPECT_EQ(p.pageLength, family == kFamilyHp ? 60 : 66);
        EXPECT_EQ(std::string(p.menuText).size(), 36u) << f.name;
        EXPECT_EQ(FamilyByName(f.name), family);
    }
    EXPECT_EQ(FamilyByName("HP"), kFamilyHp);
    EXPECT_EQ(FamilyByName("laser"), -1);
}

TEST_F(LayoutTest, PageBreaks) {
    struct Case {
        const char* what;
        int family;
        std::string document, output;
    } cases[] = {
        {"a 3-line footer on 66 lines breaks after line 63", kFamilyGeneric,
         tvtest::DosLines("{footer}\nf1\nf2\nf3\n{footer}\n") + Lines(1, 64),
         Lines(1, 63) + "f1\r\nf2\r\nf3\r\n\f" + "t64\r\n"},
        {"the HP page is 60 lines", kFamilyHp, Lines(1, 61), Lines(1, 60) + "\f" + "t61\r\n"},
        {"{row} 10 after two header lines goes to line 12", kFamilyGeneric,
         tvtest::DosLines("{header}\nh1\nh2\n{header}\n{row} 10\nat twelve\n"),
         "h1\r\nh2\r\n" + Blank(9) + "at twelve\r\n"},
        {"{pagesize} sets the body limit below the footer", kFamilyGeneric,
         tvtest::DosLines("{footer}\nfoot\n{footer}\n{pagesize} 3\na\nb\nc\n"),
         "a\r\nb\r\nfoot\r\n\fc\r\n"},
        {"{pagesize} 0 changes nothing", kFamilyGeneric, tvtest::DosLines("{pagesize} 0\n") + Lines(1, 67),
         Lines(1, 66) + "\f" + "t67\r\n"},
        {"{newpage} on an empty page prints the header and blank lines", kFamilyGeneric,
         tvtest::DosLines("{pagesize} 3\n{header}\nhd\n{header}\n{newpage}\nx\n"),
         "hd\r\n\r\n\r\n\fhd\r\nx\r\n"},
        {"noheader and nofooter together", kFamilyGeneric,
         tvtest::DosLines("{pagesize} 4\n{header}\nhd\n{header}\n{footer}\nft\n{footer}\na\n{newpage} nofooter noheader\nb\n"),
         "hd\r\na\r\n\r\n\fb\r\n"},
        {"a {shade} in a header line is the rule on HP", kFamilyHp,
         tvtest::DosLines("{header}\n{shade} 1 2 3 4 5\n{header}\nx\n"),
         pmtest::Rule("1", "2", "3", "4", "5") + "\r\nx\r\n"},
        {"a {shade} in a header line is a blank line elsewhere", kFamilyEpson,
         tvtest::DosLines("{header}\n{shade} 1 2 3 4 5\n{header}\nx\n"), "\r\nx\r\n"},
        {"{box} without fill draws four rules", kFamilyHp, tvtest::DosLines("{box} 0 0 10 20 1 50 0\n"),
         pmtest::Rule("0", "0", "10", "1", "50") + pmtest::Rule("0", "20", "10", "1", "50") +
             pmtest::Rule("0", "0", "1", "20", "50") + pmtest::Rule("10", "0", "1", "20", "50")},
        {"{shade} arguments are cut at 7 characters", kFamilyHp, tvtest::DosLines("{shade} 123456789 2\n"),
         pmtest::Rule("1234567", "89", "2", "", "")},
        {"a closing line right after the fifth header line belongs to the block", kFamilyGeneric,
         tvtest::DosLines("{header}\n1\n2\n3\n4\n5\n{header}\nbody\n"), "1\r\n2\r\n3\r\n4\r\n5\r\nbody\r\n"},
        {"without it the line after the fifth is the document's", kFamilyGeneric,
         tvtest::DosLines("{footer}\n1\n2\n3\n4\n5\nbody\n"), "body\r\n"},
        {"commands are case-sensitive and need their braces", kFamilyGeneric,
         tvtest::DosLines("{NEWPAGE}\nnewpage\n  {ff}\n"), "{NEWPAGE}\r\nnewpage\r\n\f"},
    };
    // The expected texts leave out the family's reset string, which comes first in the output, so
    // it is put in front here.
    for (const Case& c : cases) EXPECT_EQ(Print(c.document, c.family, false), pmtest::kFamilies[c.family].reset + c.output) << c.what;
}

TEST_F(LayoutTest, LongLinesAndMargins) {
    // A margin is cut to what fits the line buffer beside a whole line.
    std::string out = Print(tvtest::DosLines("{leftmargin} 1000\nx\n{leftmargin} -5\ny\n"), kFamilyGeneric, false);
    // A whole line can take 254 of the buffer's 510 characters, which leaves 510 - 254 = 256 for
    // the margin. The negative margin counts as none.
    EXPECT_EQ(out, std::string(256, ' ') + "x\r\ny\r\n");
    // An input line longer than 254 characters comes in pieces.
    out = Print(std::string(300, 'a') + "\r\n", kFamilyGeneric, false);
    // 300 = 254 + 46, and each piece is printed as a line with its own CR LF.
    EXPECT_EQ(out, std::string(254, 'a') + "\r\n" + std::string(46, 'a') + "\r\n");
    // Expanded codes are cut at the 510 characters of the line buffer.
    std::string codes;
    // 84 codes of 3 characters are 252, still one input line. At 17 bytes each they would expand
    // to 1428, so the cut at 510 leaves 30 whole codes.
    for (int i = 0; i < 84; i++) codes += "{n}";
    out = Print(codes + "\r\n", kFamilyHp, false);
    // Fatal, because substr(510) below throws on a shorter string.
    ASSERT_EQ(out.size(), 512u);
    EXPECT_EQ(out.substr(0, 17), pmtest::kFamilies[kFamilyHp].normal);
    EXPECT_EQ(out.substr(510), "\r\n");
    // Numbers wrap as 16-bit values: {setpage} 65537 is page 1.
    out = Print(tvtest::DosLines("{setpage} 65537\n{pl}\n{setpage} -3\n{pr}\n"), kFamilyGeneric, false);
    // 65537 - 65536 = 1. {pl} prints the number without padding, {pr} right-aligned in three
    // columns, hence the blank before -3.
    EXPECT_EQ(out, "1\r\n -3\r\n");
}

// Documents of random commands, arguments and bytes: every line is taken,
// nothing overruns (the sanitizers watch) and the output stays bounded.
TEST_F(LayoutTest, RandomDocumentsAreTakenWhole) {
    // Numbers at both ends of the 16-bit range and one too large for 32 bits stand beside
    // commands, codes and lone quotes, so arguments come out missing, misplaced or out of range.
    const char* words[] = {"{pagesize}", "{header}", "{footer}", "{newpage}", "{leftmargin}", "{setpage}", "{comment}",
                           "{row}", "{ff}", "{section}", "{shade}", "{box}", "noheader", "nofooter", "{b}", "{n}",
                           "{i}", "{r}", "{lr}", "{pr}", "{sr}", "{ll}", "{pl}", "{sl}", "0", "1", "-1", "3", "66",
                           "-32768", "32767", "99999999999", "\xC9\xCD\xBB", ";", "\"", "'", "x"};
    // The fixed seed makes the same documents on every run, so a failing number can be repeated.
    // Adding or moving a call to rng changes all that follows it.
    std::mt19937 rng(16);
    for (int doc = 0; doc < 60; doc++) {
        std::string text;
        int lines = int(rng() % 60);
        for (int l = 0; l < lines; l++) {
            int n = int(rng() % 8);
            for (int w = 0; w < n; w++) {
                if (rng() % 10 == 0) {
                    // This can be a NUL, CR or LF, so a line may also be broken in the middle.
                    text += char(rng() % 256);
                } else {
                    text += words[rng() % (sizeof words / sizeof *words)];
                }
                // One time in four no space follows, which runs pieces together, as in "{row}-1".
                text += rng() % 4 ? " " : "";
            }
            // About one line in five ends in a bare LF.
            text += rng() % 5 ? "\r\n" : "\n";
        }
        for (int family = 0; family < kFamilyCount; family++) {
            std::string out = Print(text, family, doc % 2 == 0);
            // A {newpage} on a page of 32767 lines can alone give about 64 KB of line ends, so the
            // bound is generous but still catches a run that does not stop.
            EXPECT_LT(out.size(), 4u * 1024 * 1024) << doc;
            // Also sees the checks that failed inside Print, and stops at the first bad document
            // instead of repeating the failure for the rest.
            if (HasFailure()) return;
        }
    }
}

}  // namespace
