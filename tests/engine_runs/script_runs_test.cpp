// Whole runs of tolvane on small scripts for a remote caller: the lexical
// rules, field formatting, conditions, blocks, GOSUB, INCLUDE, RUN/CALL/EXIT
// and INC. Values are observed through a LOG_DATA block written to out.txt.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/engine_runs/door_run.h"

namespace {

class ScriptRunTest : public DoorRunTest {
protected:
    // Runs body followed by a LOG_DATA block of the given lines; the lines
    // the block wrote (without their CR LF), or the run's failure.
    std::vector<std::string> RunAndLog(const std::string& body, const std::vector<std::string>& block,
                                       DoorRun* run = nullptr) {
        RemoveFile("out.txt");
        std::string text = body + "LOG_DATA out.txt\n";
        for (const std::string& l : block) text += l + "\n";
        text += "LOG_DATA\n";
        DoorRun r = RunScript(text);
        EXPECT_EQ(r.exitCode, 0) << r.caller << r.err;
        if (run) *run = r;
        return Lines(ReadFile("out.txt"));
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                out.push_back(text.substr(at) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    struct Case {
        const char* line;   // a line of the LOG_DATA block
        const char* wrote;  // what it wrote
    };

    void ExpectBlock(const std::string& body, const std::vector<Case>& cases) {
        std::vector<std::string> block;
        for (const Case& c : cases) block.push_back(c.line);
        std::vector<std::string> got = RunAndLog(body, block);
        ASSERT_EQ(got.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].wrote) << "line: " << cases[i].line;
    }
};

TEST_F(ScriptRunTest, LexicalRules) {
    const std::string body =
        "var NAME C 20 0 0 X Joe\n"
        "ESET \"TVRUN_E=from eset\"\n";
    ExpectBlock(body, {
        {"Hello world", "Helloworld"},
        {"\"Hello world\"", "Hello world"},
        {"\"a;b\"", "a;b"},
        {"a ; b", "a"},
        {"AB\"CD\"", "ABCD"},
        {"NAME", "Joe"},
        {"\"name\"", "Joe"},
        {"< \"name:\"", "<name:"},
        {"\\x41\\x42", "AB"},
        {"a\\x00b", "ab"},
        {"\\x5cx41", "A"},              // the replacement forms a new pair
        {"\"it's\" 'say \"hi\"'", "it'ssay \"hi\""},
        {"[\t]", "[\t]"},               // a tab does not end a plain word
        {"@%TVRUN_E", "from eset"},
        {"[ @%TVRUN_NOT_SET_ANYWHERE ]", "[]"},
        {"@TV_VERSION@ @tv_stat@ ]", "3.3]"},
    });
}

TEST_F(ScriptRunTest, EnvironmentReferencesReadTheProgramsEnvironment) {
    // The "@%" name is upper-cased; COMSPEC is set by the test.
    RemoveFile("out.txt");
    WriteScript("main.scr", "LOG_DATA out.txt\n@%comspec\nLOG_DATA\n");
    DoorRunOptions o;
    o.args = {"main.scr"};
    o.env["COMSPEC"] = "/bin/sh";
    DoorRun r = Run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile("out.txt"), "/bin/sh\r\n");
}

TEST_F(ScriptRunTest, FieldFormatting) {
    const std::string body =
        "VAR AMT N 5 2 0 9 12.5\n"
        "VAR X N 5 2\n"
        "VAR Y N 5 2\n"
        "VAR Z N 5 2\n"
        "VAR C C 3\n"
        "VAR P C 20 0 3\n"
        "SET X 3.5\n"
        "SET Y 123456.789\n"
        "SET Z abc\n"
        "SET C abcdef\n"
        "VAR AMT N 9 0 0 9 99\n";   // a second VAR changes nothing
    ExpectBlock(body, {
        {"[ AMT ]", "[  12.50]"},
        {"[ X ]", "[   3.50]"},
        {"[ Y ]", "[123456.]"},
        {"[ Z ]", "[   0.00]"},
        {"[ C ]", "[abc]"},
        {"[ P ]", "[]"},
    });
}

TEST_F(ScriptRunTest, Conditions) {
    struct Cond {
        const char* condition;
        bool holds;
    };
    const Cond conds[] = {
        {"CF == 12", true},             // "C" field 0012: both whole integers
        {"0012 == 12", true},
        {"CA == 12a", true},            // texts
        {"CA < 12b", true},
        {"NF == 12", true},             // "N" field   12.75: integer parts
        {"BIG == 40000", true},         // the same low 16 bits
        {"BIG < 0", true},              // 40000 reads as -25536
        {"-1 == 65535", true},
        {"10 > 9", true},
        {"a10 > a9", false},
        {"Y ? YN", true},
        {"YN ? Y", false},
        {"E ? abc", true},              // empty left text
        {"Y !? YN", false},
        {"5 ? 5", false},               // "?" never holds for numbers
        {"LEN LONG > 20", true},
        {"LEN LONG == 25", true},
        {"@USER@ DEFINED", false},
        {"LONG defined", true},
        {"NOPE !DEFINED", true},
        {"main.scr EXIST", true},
        {"no-such.file !exist", true},
        {"CAPS ALLCAPS", true},
        {"CA ALLCAPS", false},
        {"1 <> 1", false},              // no such operator
        {"E", false},                   // empty value
        {"CA", true},
        {"cf == 12 extra words", true},
    };
    std::string body =
        "VAR CF C 10 0 0 X 0012\nVAR CA C 5 0 0 X 12a\nVAR NF N 5 2 0 9 12.75\nVAR BIG C 6 0 0 X 40000\n"
        "VAR E C 5\nVAR LONG C 30 0 0 X abcdefghijklmnopqrstuvwxy\nVAR CAPS C 5 0 0 X AB-1\nVAR T C 60\n";
    std::string expected;
    for (const Cond& c : conds) {
        body += std::string("IF ") + c.condition + "\nSET T T \"1\"\nELSE\nSET T T \"0\"\nENDIF\n";
        expected += c.holds ? '1' : '0';
    }
    std::vector<std::string> got = RunAndLog(body, {"T"});
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(got[0][i], expected[i]) << "IF " << conds[i].condition;
}

TEST_F(ScriptRunTest, BlocksAndLoops) {
    const std::string body =
        "VAR T C 80\nVAR I N 1 0\nVAR J N 1 0\nVAR SW C 5 0 0 X yes\n"
        // a false IF with nested IF ... ELSE ... ENDIF blocks stops at its own ELSE
        "IF 1 == 2\nIF 1 == 1\nIF 2 == 2\nSET T T x\nELSE\nSET T T y\nENDIF\nELSE\nSET T T z\nENDIF\n"
        "ELSE\nSET T T \"<else>\"\nENDIF\n"
        // nested WHILE blocks
        "WHILE I < 2\nINC I\nSET J 0\nWHILE J < 2\nINC J\nSET T T J\nENDWHILE\nENDWHILE\n"
        // SWITCH with letter case ignored, BREAK out of a loop inside a branch
        "SWITCH SW\nCASE NO\nSET T T n\nBREAK\nCASE YES\nLOOP\nBREAK\nENDLOOP\nSET T T \"<yes>\"\nBREAK\n"
        "OTHERWISE\nSET T T o\nENDSWITCH\n"
        // LOOP ... UNTIL with CONTINUE
        "SET I 0\nLOOP\nINC I\nIF I < 3\nCONTINUE\nENDIF\nSET T T \"<\" I \">\"\nUNTIL I > 3\n"
        // ENDIF, LOOP, ENDSWITCH and CASEHIT with nothing to close do nothing
        "ENDIF\nLOOP\nENDSWITCH\nCASEHIT\n";
    ExpectBlock(body, {{"T", "<else>  1  2  1  2<yes><  3><  4>"}});
}

TEST_F(ScriptRunTest, AFalseIfWithoutEndifEndsTheRun) {
    RemoveFile("out.txt");
    DoorRun r = RunScript("IF 1 == 2\nLOG_DATA out.txt\nnot written\nLOG_DATA\nFOO\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile("out.txt"), "");
}

TEST_F(ScriptRunTest, GosubSeventeenDeep) {
    std::string body = "VAR T C 80\nGOSUB L1\nGOTO DONE\n";
    for (int i = 1; i <= 17; ++i) {
        body += ":L" + std::to_string(i) + "\nSET T T \"" + char('a' + i - 1) + "\"\n";
        if (i < 17) body += "GOSUB L" + std::to_string(i + 1) + "\n";
        body += "RETURN\n";
    }
    body += "DONE:\n";
    ExpectBlock(body, {{"T", "abcdefghijklmnopq"}});
}

TEST_F(ScriptRunTest, GotoByFieldAndLabelForms) {
    const std::string body =
        "VAR T C 80\nVAR I N 1 0\nVAR DEST C 10 0 0 X menu\n"
        "GOTO DEST\nSET T T skipped\n"
        ":MENU extra words\nSET T T \"<menu>\"\n"
        ":AGAIN\nINC I\nIF I > 2\nGOTO DONE\nENDIF\nSET T T \"<a\" I \">\"\n"
        // the first label after the current line is taken, else the first from the top
        "GOTO AGAIN\nagain:\nSET T T \"<b>\"\nGOTO AGAIN\n"
        ":DONE:\n";
    ExpectBlock(body, {{"T", "<menu><a  1><b><a  2><b>"}});
}

TEST_F(ScriptRunTest, IncludeNesting) {
    WriteScript("one.inc", "SET T T \"<one>\"\nINCLUDE two.inc\nSET T T \"</one>\"\n");
    WriteScript("two.inc", "; a comment\n   SET T T \"<two>\"   \n");
    // The start script is loaded before any VAR runs: its INCLUDE names can
    // use environment references, not fields.
    ::setenv("TVRUN_INC", "one.inc", 1);
    const std::string body = "VAR T C 80\nINCLUDE @%TVRUN_INC\nSET T T \"<main>\"\n";
    ExpectBlock(body, {{"T", "<one><two></one><main>"}});
    ::unsetenv("TVRUN_INC");
}

TEST_F(ScriptRunTest, RunCallAndExit) {
    RemoveFile("out.txt");
    WriteScript("sub.scr", "LOG_DATA out.txt\nsub\nLOG_DATA\nEXIT\nLOG_DATA out.txt\n\"not after EXIT\"\nLOG_DATA\n");
    // A script loaded by RUN may build an INCLUDE name from fields.
    WriteScript("last.scr",
                "INCLUDE PART \".inc\"\nCALL all.scr\nLOG_DATA out.txt\n\"not after EXIT ALL\"\nLOG_DATA\n");
    WriteScript("lastpart.inc", "LOG_DATA out.txt\nlast\nLOG_DATA\n");
    WriteScript("all.scr", "EXIT all\n");
    DoorRun r = RunScript(
        "VAR PART C 20 0 0 X lastpart\n"
        "CALL sub.scr\nLOG_DATA out.txt\n\"back in main\"\nLOG_DATA\nRUN last.scr\n"
        "LOG_DATA out.txt\n\"not after RUN\"\nLOG_DATA\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile("out.txt"), "sub\r\nback in main\r\nlast\r\n");
}

TEST_F(ScriptRunTest, ACalledScriptThatRunsOffItsEndEndsTheRun) {
    RemoveFile("out.txt");
    WriteScript("sub.scr", "VAR X C 1\n");
    DoorRun r = RunScript("CALL sub.scr\nLOG_DATA out.txt\nnot reached\nLOG_DATA\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile("out.txt"), "");
}

TEST_F(ScriptRunTest, IncAndDecWrapInSixteenBits) {
    const std::string body =
        "VAR W C 6 0 0 X 32767\nVAR M C 6 0 0 X -32768\nVAR D C 5 0 0 X 007\nVAR E C 5\nVAR N N 5 0 0 9 4\n"
        "INC W\nDEC M\nINC D\nINC E\nDEC N\nADD @SECURITY@ @SECURITY@ 10\nSUB @SECURITY@ @SECURITY@ 10\n";
    ExpectBlock(body, {
        {"W", "-32768"},
        {"M", "32767"},
        {"D", "8"},
        {"E", "1"},
        {"[ N ]", "[      3]"},
    });
}

TEST_F(ScriptRunTest, Arithmetic) {
    const std::string body =
        "VAR TOTAL N 5 2 0 9 1.25\nVAR R C 5\nVAR X N 5 0\n"
        "ADD TOTAL TOTAL 12.5\nDIV R 10 4\nMUL X \"3 apples\" 2\n";
    ExpectBlock(body, {
        {"[ TOTAL ]", "[  13.75]"},
        {"[ R ]", "[    2]"},   // 2.5 without decimals rounds as the fixed-point conversion does
        {"[ X ]", "[      6]"},
    });
}

TEST_F(ScriptRunTest, LocalCallAndSystemFields) {
    // The same board with the caller at the local keyboard (no line at all).
    std::string kit = std::string(TV_BIN_DIR) + "/boardkit";
    ASSERT_EQ(std::system((kit + " caller " + board + " --user 'john doe' --local >/dev/null").c_str()), 0);
    RemoveFile("out.txt");
    WriteScript("main.scr",
                "SET @SECURITY@ 100\nSET @USER@ Joe\nLOG_DATA out.txt\n"
                "[ @USER@ ] [ @FIRST@ ] [ @FIRSTU@ ] [ @SECURITY@ ] [ @TV_PATH@ ] [ @TV_CFIG@ ]\n"
                "[ @TOTALTIME@ ] [ @TIMELIMIT@ ] [ @TV_STAT@ ] [ @TV_VERSION@ ]\nLOG_DATA\n");
    DoorRunOptions o;
    o.args = {"main.scr"};
    o.withCaller = false;
    DoorRun r = Run(o);
    WriteScript("main.scr", "FOO\n");
    o.args = {"main.scr", "NOSTOP"};
    DoorRun failed = Run(o);
    ASSERT_EQ(std::system((kit + " caller " + board + " --user 'JOHN DOE' --remote >/dev/null").c_str()), 0);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string bin = TV_BIN_DIR;
    EXPECT_EQ(ReadFile("out.txt"),
              "[JOHN DOE][John][JOHN][100][" + bin + "/][" + bin + "/tolvane.CFG]\r\n[][0][][3.3]\r\n");
    EXPECT_EQ(failed.exitCode, 1);
}

TEST_F(ScriptRunTest, LogMsgAndFreecore) {
    std::string before = ReadFile("CALLER");
    DoorRun r = RunScript("LOG_MSG \"Script says hi \" @USER@\nFREECORE\n");
    EXPECT_EQ(r.exitCode, 0);
    std::string after = ReadFile("CALLER");
    // One indented 64-byte entry in the caller log.
    ASSERT_EQ(after.size(), before.size() + 64);
    std::string entry = after.substr(before.size());
    EXPECT_EQ(entry.substr(0, 30), "      Script says hi JOHN DOE ");
    EXPECT_EQ(entry.substr(62), "\r\n");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.caller, m, std::regex("Coreleft: [0-9]+"))) << r.caller;
}

}  // namespace
