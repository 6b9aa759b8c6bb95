// Script loading: the stored lines, INCLUDE, labels, RUN, CALL and EXIT.
#include <string>
#include <vector>

#include "engine/fields.h"
#include "engine/script_loader.h"
#include "engine/script_store.h"
#include "engine/startup.h"
#include "tests/engine/engine_fixture.h"

namespace {

class LoaderTest : public EngineTest {
protected:
    // The walk starts at head.next because head is a list anchor with no script text of its own.
    // An empty script therefore gives an empty vector.
    std::vector<std::string> StoredLines() const {
        std::vector<std::string> out;
        for (const ScriptLine* l = CurrentScript()->head.next; l; l = l->next) out.push_back(l->text);
        return out;
    }
};

TEST_F(LoaderTest, StoredLinesAreTrimmedAndCommentsDropped) {
    // Blanks are trimmed before the comment test, so the indented "; a note" is dropped. A tab is
    // not a blank here: it stays in the stored text, and a semicolon behind it no longer starts a
    // comment. The last line checks that text ended by the end of the file is still stored.
    WriteFile("main.scr",
              "   ; a note\r\n"
              "  VAR X C 5  \r\n"
              "\r\n"
              "      \r\n"
              "\t; tab first: kept\r\n"
              ";comment\r\n"
              "\tTEXT tab kept\t\r\n"
              "last line without CR LF");
    LoadScript(Path("main.scr").c_str());
    EXPECT_EQ(StoredLines(), (std::vector<std::string>{"VAR X C 5", "\t; tab first: kept", "\tTEXT tab kept\t",
                                                       "last line without CR LF"}));
    // A fresh script has its cursor on the anchor, one step before the first stored line.
    EXPECT_EQ(CurrentScript()->cursor, &CurrentScript()->head);
}

// A script saved on the host ends its lines in LF alone; an included one may
// use CR LF. Both load line by line, each by its own rule: in a file with CR
// a lone LF does not end the line.
TEST_F(LoaderTest, LinesEndedByLfAloneLoad) {
    WriteFile("inc.scr", "TEXT included\r\nTEXT one\ntwo\r\n");
    WriteFile("main.scr", "VAR X C 5\n; note\nINCLUDE " + Path("inc.scr") + "\nTEXT after\n");
    LoadScript(Path("main.scr").c_str());
    // inc.scr contains CR, so the lone LF between "one" and "two" remains inside one stored line,
    // while main.scr has no CR and is split at each LF.
    EXPECT_EQ(StoredLines(), (std::vector<std::string>{"VAR X C 5", "TEXT included", "TEXT one\ntwo", "TEXT after"}));
}

TEST_F(LoaderTest, CtrlZEndsTheFileAndLongLinesAreCut) {
    std::string longLine = "SET X " + std::string(594, 'y');   // 600 characters
    // The literal is broken after \x1A because a hex escape takes in every hex digit that follows,
    // and C is one. Joined, the two would form a single escape instead of Ctrl-Z and the letter C.
    WriteFile("main.scr", "A\r\n" + longLine + "\r\nB\r\n\x1A" "C\r\n");
    LoadScript(Path("main.scr").c_str());
    std::vector<std::string> lines = StoredLines();
    // A, two pieces of the long line and B make four. The 600 characters split into 512 and 88, so
    // the excess becomes a line of its own and is not lost. C lies behind the Ctrl-Z and must not
    // appear.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], longLine.substr(0, 512));
    EXPECT_EQ(lines[2], longLine.substr(512));
    EXPECT_EQ(lines[2].size(), 88u);
    EXPECT_EQ(lines[3], "B");
}

TEST_F(LoaderTest, IncludeSplicesFilesInPlace) {
    // The nested INCLUDE stands between two VAR lines, so the expected order shows that loading
    // goes back to the rest of inner.inc once deep.inc is finished.
    WriteScript("inner.inc", "VAR B C 5 0 0 X inner\nINCLUDE " + Path("deep.inc") + "\nVAR C C 5 0 0 X after\n");
    WriteScript("deep.inc", "VAR D C 5 0 0 X deep\n");
    Load("VAR A C 5 0 0 X first\ninclude " + Path("inner.inc") + "\nVAR E C 5 0 0 X last\n");
    std::vector<std::string> lines = StoredLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "VAR A C 5 0 0 X first");
    EXPECT_EQ(lines[1], "VAR B C 5 0 0 X inner");
    EXPECT_EQ(lines[2], "VAR D C 5 0 0 X deep");
    EXPECT_EQ(lines[3], "VAR C C 5 0 0 X after");
    EXPECT_EQ(lines[4], "VAR E C 5 0 0 X last");
}

TEST_F(LoaderTest, IncludeNameIsBuiltFromProgramPath) {
    // This has to come before Run: INCLUDE is carried out while the script loads, and by then
    // @TV_PATH@ must already give the directory.
    SetProgramPath((dir + "/TOLVANE").c_str());
    WriteScript("COMMON.INC", "VAR SHARED C 10 0 0 X common\n");
    // The words after INCLUDE are joined without a space, here the directory with its closing
    // separator and the quoted name, to form one path.
    Run("INCLUDE @TV_PATH@ \"COMMON.INC\"\n");
    EXPECT_EQ(Value("SHARED"), "common");
}

TEST_F(LoaderTest, ProgramPathGivesConfigurationAndDirectory) {
    SetProgramPath("D:\\BBS\\DOOR\\TOLVANE.EXE");
    Run("VAR CFG C 60\nVAR DIR C 60\nSET CFG @TV_CFIG@\nSET DIR @TV_PATH@\n");
    // The extension is replaced, so TOLVANE.EXE gives TOLVANE.CFG in the same directory. The
    // directory value keeps its last backslash, which lets a script append a file name directly.
    EXPECT_EQ(Value("CFG"), "D:\\BBS\\DOOR\\TOLVANE.CFG");
    EXPECT_EQ(Value("DIR"), "D:\\BBS\\DOOR\\");
}

TEST_F(LoaderTest, LoadErrors) {
    struct ErrorCase {
        std::string script;
        std::string message;
        std::string line;   // the line last read
    };
    WriteScript("self.inc", "INCLUDE " + Path("self.inc") + "\n");
    // The file that includes itself has the same text at every level, so the line expected in the
    // message is the same however deep loading gets. In the last case the colon marks a label's
    // definition and is not part of its name, so a GOTO written with it finds nothing.
    const ErrorCase cases[] = {
        {"INCLUDE " + Path("missing.inc") + "\n", "Can't load script file", "INCLUDE " + Path("missing.inc")},
        {"INCLUDE " + Path("self.inc") + "\n", "Too many nested INCLUDE files", "INCLUDE " + Path("self.inc")},
        {"RUN " + Path("nothing.scr") + "\n", "Can't load script file", "RUN " + Path("nothing.scr")},
        {"GOTO NOWHERE\n", "'NOWHERE' Label not found.", "GOTO NOWHERE"},
        {"GOTO \"\"\n", "'' Label not found.", "GOTO \"\""},
        {"GOTO :START\n:START\n", "':START' Label not found.", "GOTO :START"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        // An error ends the process with code 1, so the script runs in a child and the test
        // program lives on to check the remaining cases.
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(ConsoleError(c.message, c.line)), std::string::npos) << r.err;
    }
}

TEST_F(LoaderTest, NineNestedIncludesLoad) {
    for (int i = 1; i <= 9; ++i) {
        // Files l1 to l9 form a chain, and l9 ends it by including nothing. Field L9 is declared
        // in the deepest file alone, so its value proves that all nine levels were loaded.
        std::string next = i < 9 ? "INCLUDE " + Path("l" + std::to_string(i + 1) + ".inc") + "\n" : "";
        WriteScript("l" + std::to_string(i) + ".inc", "VAR L" + std::to_string(i) + " C 2 0 0 X ok\n" + next);
    }
    Run("INCLUDE " + Path("l1.inc") + "\n");
    EXPECT_EQ(Value("L9"), "ok");
}

TEST_F(LoaderTest, LabelsMatchInAnyCaseAndFormAfterTheCurrentLine) {
    struct LabelCase {
        const char* script;
        const char* expected;   // X afterwards
    };
    // In the TOP case, GOTO MID skips ahead, and GOTO TOP then finds no such label below it. The
    // search goes on from the first line, reaches :TOP and sets X to "top".
    const LabelCase cases[] = {
        {"GOTO START\nSET X skipped\n:start\nSET X found\n", "found"},
        {"GOTO start\nSET X skipped\nSTART:\nSET X found\n", "found"},
        {"GOTO START\nSET X skipped\n:START: anything here is ignored\nSET X found\n", "found"},
        // the first label after the current line, wrapping to the top
        {"GOTO AGAIN\n:AGAIN\nSET X first\nGOTO END\n:AGAIN\nSET X second\n:END\n", "first"},
        {"GOTO MID\n:TOP\nSET X top\nGOTO END\n:MID\nGOTO TOP\n:END\n", "top"},
        // a field holding the label
        {"VAR DEST C 10 0 0 X MENU\nGOTO DEST\nSET X no\n:MENU\nSET X menu\n", "menu"},
        // two characters are enough for a label word
        {"GOTO L\n:L\nSET X ok\n", "ok"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case declares X again, so the fields left by the case before must be gone.
        RestartEngine();
        Run(std::string("VAR X C 20\n") + c.script);
        EXPECT_EQ(Value("X"), c.expected);
    }
}

TEST_F(LoaderTest, RunCallAndExit) {
    // Each script appends one letter to TRACE, a field shared by caller and called, so the final
    // text gives the order in which lines ran. Lines with "never" stand where control must not
    // arrive.
    WriteScript("called.scr", "SET TRACE TRACE \"c\"\nEXIT\nSET TRACE TRACE \"never\"\n");
    WriteScript("replaced.scr", "SET TRACE TRACE \"r\"\nEXIT\n");
    WriteScript("runs.scr", "SET TRACE TRACE \"s\"\nRUN " + Path("replaced.scr") + "\nSET TRACE TRACE \"never\"\n");
    WriteScript("all.scr", "SET TRACE TRACE \"a\"\nEXIT all\n");
    WriteScript("offend.scr", "SET TRACE TRACE \"o\"\n");
    WriteScript("labelled.scr", "SET TRACE TRACE \"no\"\n:ENTRY\nSET TRACE TRACE \"l\"\nEXIT\n");
    struct FlowCase {
        std::string script;
        const char* trace;
    };
    // In the second case runs.scr adds s, RUN puts replaced.scr in its place to add r, and EXIT
    // there goes back to the main script for m. In the last case the word after the script name is
    // a label to start at, so the line adding "no" is skipped.
    const FlowCase cases[] = {
        {"CALL " + Path("called.scr") + "\nSET TRACE TRACE \"m\"\n", "cm"},
        // RUN from a called script replaces only it: EXIT still returns to the caller
        {"CALL " + Path("runs.scr") + "\nSET TRACE TRACE \"m\"\n", "srm"},
        {"CALL " + Path("all.scr") + "\nSET TRACE TRACE \"m\"\n", "a"},
        // a called script that runs off its end ends the whole run
        {"CALL " + Path("offend.scr") + "\nSET TRACE TRACE \"m\"\n", "o"},
        {"EXIT\nSET TRACE TRACE \"m\"\n", ""},
        {"EXIT ALL\nSET TRACE TRACE \"m\"\n", ""},
        {"RUN " + Path("replaced.scr") + "\nSET TRACE TRACE \"m\"\n", "r"},
        {"CALL " + Path("labelled.scr") + " ENTRY\nSET TRACE TRACE \"m\"\n", "lm"},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.script);
        RestartEngine();
        Run("VAR TRACE C 20\n" + c.script);
        EXPECT_EQ(Value("TRACE"), c.trace);
    }
}

TEST_F(LoaderTest, SeventeenCallersWaitAndTheEighteenthIsRefused) {
    // Each level calls the next; the deepest exits all the way back.
    for (int i = 1; i <= 18; ++i) {
        std::string body = "SET DEPTH \"" + std::to_string(i) + "\"\n";
        if (i < 18) body += "CALL " + Path("c" + std::to_string(i + 1) + ".scr") + "\n";
        // This part follows the CALL, so a level adds its mark after the deeper one has returned.
        // The marks in BACK count the returns.
        body += "SET BACK BACK \"<\"\nEXIT\n";
        WriteScript("c" + std::to_string(i) + ".scr", body);
    }
    // Starting at c2 leaves the main script and c2 to c17 waiting while c18 runs, which is 1 + 16
    // = 17 callers. BACK gets 17 marks from c2 to c18 and one from the main script, 18 in all.
    Run("VAR DEPTH C 5\nVAR BACK C 40\nCALL " + Path("c2.scr") + "\nSET BACK BACK \"<\"\n");
    EXPECT_EQ(Value("DEPTH"), "18");               // 17 callers waiting
    EXPECT_EQ(Value("BACK"), std::string(18, '<'));

    // Starting at c1 adds one more level, so the CALL of c18 would need an eighteenth waiting
    // caller and is refused.
    Child r = RunInChild("VAR DEPTH C 5\nVAR BACK C 40\nCALL " + Path("c1.scr") + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error: Too many nested CALL statements"), std::string::npos) << r.err;
}

}  // namespace
