// The script manual: every example in it is run through tolvane on a fresh
// boardkit node and must give the output the manual shows; every statement
// keyword has its entry; the printed manual and the man page are built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "engine/statement_set.h"
#include "tests/manual/manual_examples.h"
#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

namespace {

const std::string kManual = std::string(TV_SOURCE_DIR) + "/docs/TV.DOT";

// Parses the manual at the first call and keeps the result until the program ends, so the pointers
// that FindExample gives out stay valid.
const std::vector<ManualExample>& Examples() {
    static const std::vector<ManualExample> examples = ReadManualExamples(tvtest::ReadBytes(kManual));
    return examples;
}

// GoogleTest asks for these names while it registers the tests, before the first one runs, so the
// manual must be in place when the program starts.
std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    for (const ManualExample& e : Examples()) names.push_back(e.name);
    return names;
}

const ManualExample* FindExample(const std::string& name) {
    for (const ManualExample& e : Examples())
        if (e.name == name) return &e;
    return nullptr;
}

class ManualExampleTest : public ::testing::TestWithParam<std::string> {};

// Takes one example from start to end: a fresh board, the optional caller setup, script and files
// written, the door run with the steps typed, then screen, files and board compared. The files
// must be there before RunDoor, and the results must be read before RemoveTree deletes the board.
TEST_P(ManualExampleTest, GivesTheOutputTheManualShows) {
    const ManualExample* ex = FindExample(GetParam());
    ASSERT_NE(ex, nullptr);
    SCOPED_TRACE("TV.DOT line " + std::to_string(ex->line + 1));
    ASSERT_TRUE(ex->error.empty()) << ex->error;
    ASSERT_FALSE(ex->script.empty());

    std::string board = tvtest::MakeBoard("tv_manual_");
    ASSERT_FALSE(board.empty());
    if (!ex->callerOptions.empty()) {
        // The options go into the shell command as they stand, so one caller= value can carry
        // several arguments with quotes of their own.
        std::string cmd = std::string(TV_BIN_DIR) + "/boardkit caller " + board +
                          " --user 'JOHN DOE' --remote " + ex->callerOptions + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    tvtest::WriteBytes(board + "/EXAMPLE.SCR", tvtest::DosLines(ex->script));
    for (const auto& [name, text] : ex->files) tvtest::WriteBytes(board + "/" + name, tvtest::DosLines(text));

    tvtest::DoorStart start;
    start.board = board;
    start.args = {"EXAMPLE.SCR", "NOSTOP"};
    start.env = {{"TV_CLOCK", "2026-12-24T09:30:00"}, {"TV_CLOCK_RATE", std::to_string(ex->clockRate)}};
    start.seconds = 30;
    // seen is an offset into the plain text, which is rebuilt from everything received at each
    // call. If "Name: " is found at 10, seen becomes 16, and a second step waiting for "Name: "
    // needs a second prompt. Both variables are captured by reference and must live until RunDoor
    // returns.
    size_t done = 0, seen = 0;
    start.onCaller = [&](tvtest::CallerEnd& caller) {
        while (done < ex->steps.size()) {
            std::string plain = tvtest::PlainText(caller.received());
            size_t at = plain.find(ex->steps[done].first, seen);
            // The text has not come yet: the lambda returns true and the same step is tried again
            // at the next call. False is kept for a failed Send.
            if (at == std::string::npos) break;
            seen = at + ex->steps[done].first.size();
            if (!caller.Send(ex->steps[done].second)) return false;
            ++done;
        }
        return true;
    };
    tvtest::DoorEnd end = tvtest::RunDoor(start);
    std::string shown = ManualOutputText(end.caller);
    // EXPECT rather than ASSERT, so a mismatch here still lets the later comparisons and the
    // removal of the board go ahead.
    EXPECT_EQ(done, ex->steps.size()) << shown;
    EXPECT_EQ(end.exitCode, ex->exitCode) << shown;
    // Text that scrolled off the top is gone by now, so for a long run the manual has to show the
    // final 25 rows.
    EXPECT_EQ(shown, TidyLines(ex->output));
    for (const auto& [name, text] : ex->shows) {
        std::string bytes = tvtest::ReadBytes(board + "/" + name);
        std::string lines;
        for (char c : bytes)
            if (c != '\r') lines += c;
        // Blanks at line ends do not count, so a log line padded to its field's width matches the
        // shorter one in the manual.
        EXPECT_EQ(TidyLines(lines), TidyLines(text)) << name;
    }
    if (!ex->board.empty()) {
        // What boardkit shows of the board afterwards holds the manual's lines in order.
        std::string show, cmd = std::string(TV_BIN_DIR) + "/boardkit show " + board;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) show.append(buf, n);
        pclose(p);
        std::istringstream want(TidyLines(ex->board));
        // Moves past each hit, so the next line must come later in the listing. A line that is not
        // found leaves it unchanged and the rest are still looked for. Indentation is cut from the
        // wanted line, which may match inside a longer one.
        size_t at = 0;
        for (std::string line; std::getline(want, line);) {
            line.erase(0, line.find_first_not_of(' '));
            size_t found = show.find(line, at);
            EXPECT_NE(found, std::string::npos) << "boardkit show lacks (in order): " << line << "\n" << show;
            if (found != std::string::npos) at = found + line.size();
        }
    }
    tvtest::RemoveTree(board);
}

// The example's name becomes the last part of the test's name, where GoogleTest takes letters,
// digits and underscores and no two alike.
INSTANTIATE_TEST_SUITE_P(Manual, ManualExampleTest, ::testing::ValuesIn(ExampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Manual, ExamplesHaveDistinctNamesAndAnEnd) {
    std::set<std::string> names;
    // With no examples the loop below would check nothing and pass.
    ASSERT_FALSE(Examples().empty());
    for (const ManualExample& e : Examples()) {
        EXPECT_TRUE(e.error.empty()) << e.name << ": " << e.error;
        EXPECT_TRUE(names.insert(e.name).second) << "two examples named " << e.name;
        for (char c : e.name) EXPECT_TRUE(isalnum((unsigned char)c) || c == '_') << e.name;
    }
}

// An entry is a line that starts with the keyword in bold, then its syntax line.
TEST(Manual, EveryStatementHasItsEntry) {
    // CRs are left out because the searches below expect a bare line feed right after the
    // keyword's closing code.
    std::string text;
    for (char c : tvtest::ReadBytes(kManual))
        if (c != '\r') text += c;
    std::vector<std::string> keywords;
    for (const StatementEntry& s : kStatementTable) keywords.push_back(s.keyword);
    keywords.push_back("IF");
    keywords.push_back("INCLUDE");
    for (const std::string& k : keywords) {
        // The leading line feed ties the keyword to the start of a line, and the one added in the
        // search makes it the whole line. For IF the entry is 9 characters long, so the syntax
        // line starts 10 past the hit.
        std::string entry = "\n{b}" + k + "{n}";
        size_t at = text.find(entry + "\n");
        EXPECT_NE(at, std::string::npos) << k << " has no entry";
        if (at == std::string::npos) continue;
        // The next line is the syntax line: indented, starting with the keyword.
        size_t next = at + entry.size() + 1;
        EXPECT_EQ(text.compare(next, 4 + k.size(), "    " + k), 0) << k << ": no syntax line";
    }
}

// Each statement runs in some example: its own, or the one its entry points to.
TEST(Manual, EveryStatementRunsInAnExample) {
    std::set<std::string> used;
    // Collects the first word of each line in capitals, the form the table's keywords must have to
    // match. A keyword further along a line is not counted, and blank lines add nothing.
    auto firstWords = [&](const std::string& text) {
        std::istringstream in(text);
        std::string word;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            if (words >> word) {
                for (char& c : word) c = char(toupper((unsigned char)c));
                used.insert(word);
            }
        }
    };
    for (const ManualExample& e : Examples()) {
        firstWords(e.script);
        for (const auto& f : e.files) firstWords(f.second);
    }
    for (const StatementEntry& s : kStatementTable) EXPECT_TRUE(used.count(s.keyword)) << s.keyword << " runs in no example";
    EXPECT_TRUE(used.count("IF") && used.count("INCLUDE"));
}

TEST(Manual, PrintedManualIsPlainTextWithPages) {
    std::string doc = tvtest::ReadBytes(std::string(TV_BIN_DIR) + "/docs/TV.DOC");
    ASSERT_FALSE(doc.empty()) << "the build makes docs/TV.DOC";
    size_t pages = 0;
    // The bytes must be unsigned: as negative chars they would slip past the range test. The break
    // keeps a bad file to one report instead of one for each byte.
    for (unsigned char c : doc) {
        EXPECT_FALSE(c >= 0xB3 && c <= 0xDA) << "a box character left: " << int(c);
        if (c >= 0xB3 && c <= 0xDA) break;
        if (c == '\f') ++pages;
    }
    EXPECT_GT(pages, 10u);
    // Layout codes open with a brace, so any brace in the result counts as a leftover code, and
    // the manual's text cannot print one of its own.
    EXPECT_EQ(doc.find('{'), std::string::npos) << "a layout code printed";
    // The header carries section and page.
    EXPECT_NE(doc.find("Section 2  Page 1"), std::string::npos);
}

TEST(Manual, ManPageIsMadeFromTheSameText) {
    std::string man = tvtest::ReadBytes(std::string(TV_BIN_DIR) + "/docs/tolvane-script.5");
    ASSERT_FALSE(man.empty()) << "the build makes docs/tolvane-script.5";
    // The line feed in front means that the title macro has to start a line, and not the first
    // one.
    EXPECT_NE(man.find("\n.TH TOLVANE-SCRIPT 5 "), std::string::npos);
    EXPECT_EQ(man.find('{'), std::string::npos) << "a layout code left";
    for (const StatementEntry& s : kStatementTable)
        EXPECT_NE(man.find(".SS " + std::string(s.keyword) + "\n"), std::string::npos) << s.keyword;
    // The page reads in man without complaint.
    std::string cmd = "MANWIDTH=80 man -l --warnings " + std::string(TV_BIN_DIR) +
                      "/docs/tolvane-script.5 2>&1 >/dev/null | grep -q warning";
    // In cmd the errors go into the pipe and the formatted page to /dev/null. grep -q ends with 0
    // when it finds a warning, so a non-zero status is the good result. Where man is not installed
    // the check is left out.
    if (std::system("command -v man >/dev/null 2>&1") == 0) {
        EXPECT_NE(std::system(cmd.c_str()), 0) << "man warns about the page";
    }
}

}  // namespace
