/*
 * Runs a script in the door process and compares the bracketed lines its caller receives with
 * expected texts. ExpectShown builds one script from all cases, Shown runs it and picks out the
 * marked lines, and CallerLines does the splitting. Results are matched to cases by position, so a
 * case must show exactly one bracketed line.
 */
#include "tests/engine_runs/data_runs.h"

#include "tests/support/door_process.h"

std::vector<std::string> DataRunTest::CallerLines(const DoorRun& run) {
    std::string plain = tvtest::PlainText(run.caller);
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t end = plain.find("\r\n", at);
        if (end == std::string::npos) {
            // Text after the last CR LF counts as a line, but an empty remainder does not.
            if (at < plain.size()) lines.push_back(plain.substr(at));
            return lines;
        }
        lines.push_back(plain.substr(at, end - at));
        at = end + 2;
    }
}

std::vector<std::string> DataRunTest::Shown(const std::string& script, DoorRunOptions options) {
    WriteScript("main.scr", script);
    options.args = {"main.scr", "NOSTOP"};
    DoorRun r = Run(options);
    EXPECT_EQ(r.exitCode, 0) << tvtest::PlainText(r.caller) << r.err;
    std::vector<std::string> shown;
    for (const std::string& l : CallerLines(r))
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']') shown.push_back(l.substr(1, l.size() - 2));
    return shown;
}

void DataRunTest::ExpectShown(const std::string& setup, const std::vector<ShownCase>& cases,
                              DoorRunOptions options) {
    std::string script = setup;
    for (const ShownCase& c : cases) script += c.lines + "TEXT \"[\" " + c.shown + " \"]\"\n";
    std::vector<std::string> shown = Shown(script, options);
    // Stops here on a mismatch, since the loop below indexes both lists together.
    ASSERT_EQ(shown.size(), cases.size()) << testing::PrintToString(shown);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown[i], cases[i].expected) << "case " << i << ":\n" << cases[i].lines << "TEXT [" << cases[i].shown << "]";
}
