// Malformed scripts end in a script error (code 1) or a normal end (code 0),
// never in a crash, a sanitizer report or a hang.
#include <sys/stat.h>


#include "tests/robustness/robust_run.h"

namespace {

// Adds no members; it gives these tests a suite of their own, so the base class makes a separate
// scratch directory and clean board for them.
class ScriptsTest : public RobustRunTest {};

// Builds depth opening lines, then inner, then depth closing blocks. With LOOP, "BREAK\nENDLOOP",
// depth 1 and "INC I\n" the result is LOOP, INC I, BREAK, ENDLOOP, one to a line. inner must bring
// its own line end, and an empty inner leaves the openings directly against the closings. Lines
// end in a bare LF, so callers pass the result through crlf.
std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open + "\n";
    s += inner;
    for (int i = 0; i < depth; ++i) s += close + "\n";
    return s;
}

TEST_F(ScriptsTest, NastyScriptsEndInAnErrorOrNormally) {
    // The rows below are filled by position, so the order of these fields matters.
    struct Case {
        std::string name;
        std::string text;       // as written to the file (no CR added)
        // A run passes when its exit code is any one of these. {0, 1} leaves open whether the
        // script is accepted or refused and tests only that the door survives it; a single code
        // pins the outcome as well.
        std::vector<int> codes;
        // Looked for anywhere in the caller's plain text, so part of a message is enough.
        std::string message;    // what the caller sees, "" = any
    };
    // Turns LF into CR LF. Rows that leave it out need their exact bytes in the file: bare CR,
    // bare LF, NULs, or a last line without an end.
    const auto crlf = tvtest::DosLines;
    // 65536 is one more than a 16-bit unsigned length can hold. Some rows use all of it as a word,
    // name or text, others cut a shorter piece from it.
    std::string text64k(65536, 'A');
    // The files these rows name are made after the table: adir is a directory, junk.bin random
    // bytes, macros.txt broken display macros, while nothere is never created. main.scr is the
    // running script itself, which is how the INCLUDE and CALL rows recurse. The NUL row passes a
    // length because a string built from the bare literal would stop at its first NUL. The literal
    // "\x1a" "fore" is split because the f would otherwise be read as another hex digit of the
    // escape. Random rows use fixed seeds, so a failure can be repeated with the same bytes.
    const Case cases[] = {
        // A line holds 512 characters; the rest is read as a line of its own.
        {"long text line", crlf("TEXT " + std::string(3000, 'x') + "\n"), {1}, "Invalid command: XXX"},
        {"64 KB text line", crlf("TEXT \"" + text64k + "\"\n"), {0, 1}, ""},
        {"64 KB command word", crlf(text64k + "\n"), {1}, "Invalid command: "},
        {"64 KB line without end", "TEXT " + text64k, {0, 1}, ""},
        {"64 KB VAR name", crlf("VAR " + text64k + " C 5\nSET " + text64k + " 1\n"), {0, 1}, ""},
        {"64 KB label", crlf("GOTO " + text64k + "\n:" + text64k + "\n"), {0, 1}, ""},
        {"64 KB of blanks", crlf(std::string(65536, ' ') + "\nTEXT ok\n"), {0, 1}, ""},
        {"unbalanced quote", crlf("TEXT \"no end\nTEXT \"two\" \"three\n"), {0, 1}, ""},
        {"lone quote", crlf("\"\n"), {1}, ""},
        {"quote in VAR", crlf("VAR \"X C 5\nSET \"X \"1\n"), {0, 1}, ""},
        {"NUL bytes", std::string("TEXT a\0b\r\n\0\0\0\r\nTEXT c\r\n", 22), {0, 1}, ""},
        {"NUL only", std::string(100, '\0'), {0, 1}, ""},
        {"Ctrl-Z mid-file", crlf("TEXT before\n\x1aTEXT after\n"), {0}, "before"},
        {"Ctrl-Z inside a line", crlf("TEXT be\x1a" "fore\nTEXT after\n"), {0, 1}, ""},
        {"CR without LF", "TEXT one\rTEXT two\rTEXT three\r", {0, 1}, ""},
        {"LF without CR", "TEXT one\nTEXT two\n", {0, 1}, ""},
        {"deep IF", crlf(Nested("IF 1 == 1", "ENDIF", 5000, "TEXT deep\n")), {0, 1}, ""},
        {"deep IF false", crlf(Nested("IF 1 == 2", "ENDIF", 5000, "TEXT deep\n") + "TEXT out\n"), {0, 1}, ""},
        {"IF without ENDIF", crlf("IF 1 == 2\nTEXT never\n"), {0, 1}, ""},
        {"ELSE without IF", crlf("ELSE\nENDIF\nTEXT on\n"), {0, 1}, ""},
        {"deep LOOP", crlf("VAR I N 5\n" + Nested("LOOP", "BREAK\nENDLOOP", 3000, "INC I\n")), {0, 1}, ""},
        {"deep WHILE", crlf(Nested("WHILE 1 == 2", "ENDWHILE", 3000, "") + "TEXT out\n"), {0, 1}, ""},
        {"ENDLOOP alone", crlf("ENDLOOP\n"), {0, 1}, ""},
        {"UNTIL alone", crlf("UNTIL 1 == 2\n"), {0, 1}, ""},
        {"BREAK alone", crlf("BREAK\nTEXT on\n"), {0, 1}, ""},
        {"CONTINUE alone", crlf("CONTINUE\n"), {0, 1}, ""},
        {"SWITCH without end", crlf("VAR X C 5\nSWITCH X\nCASE 1\n"), {0, 1}, ""},
        {"GOSUB to missing label", crlf("GOSUB NOWHERE\n"), {1}, "'NOWHERE' Label not found."},
        {"GOSUB without end", crlf(":TOP\nGOSUB TOP\n"), {1}, "GOSUB "},
        {"RETURN alone", crlf("RETURN\n"), {1}, "GOSUB underflow"},
        {"GOTO empty", crlf("GOTO\n"), {0, 1}, ""},
        {"INCLUDE itself", crlf("INCLUDE main.scr\n"), {1}, "Too many nested INCLUDE files"},
        {"INCLUDE a directory", crlf("INCLUDE adir\nTEXT on\n"), {0, 1}, ""},
        {"INCLUDE missing", crlf("INCLUDE nothere.scr\n"), {0, 1}, ""},
        {"INCLUDE of garbage", crlf("INCLUDE junk.bin\n"), {0, 1}, ""},
        {"INCLUDE 64 KB name", crlf("INCLUDE " + text64k + "\n"), {0, 1}, ""},
        {"RUN a directory", crlf("RUN adir\n"), {1}, ""},
        {"CALL itself", crlf("CALL main.scr\n"), {0, 1}, ""},
        {"LOG_DATA to a directory", crlf("LOG_DATA adir\nx\nLOG_DATA\n"), {1}, "Cannot open/create 'adir'."},
        {"LOG_DATA 64 KB name", crlf("LOG_DATA " + text64k + "\nx\nLOG_DATA\n"), {0, 1}, ""},
        {"binary garbage", RandomBytes(20000, 11), {0, 1}, ""},
        {"binary garbage lines", crlf(RandomBytes(8000, 12)), {0, 1}, ""},
        {"only a label", crlf(":HERE\n"), {0}, ""},
        {"empty file", "", {0}, ""},
        {"field references", crlf("TEXT @" + std::string(500, 'Z') + "@ @% @%" + std::string(300, 'P') + "\n"), {0, 1}, ""},
        {"broken escapes", crlf("TEXT \\x\nTEXT \\x4\nTEXT \\xZZ\\x00\\x00end\nTEXT \\x5cx5cx5cx41\n"
                                "TEXT \"\\x22\\x22\"\n"), {0, 1}, ""},
        {"escapes of many pairs", crlf("TEXT " + [] {
             // Makes 120 four-character escapes, each the code of a backslash, followed by a plain
             // x41. A decoder that read its own output again would take the last backslash and x41
             // for one more escape. With "TEXT " the line is 5 + 480 + 3 = 488 characters, so it
             // stays within the 512 that a line holds.
             std::string t;
             for (int i = 0; i < 120; ++i) t += "\\x5c";
             return t + "x41";
         }() + "\n"), {0, 1}, ""},
        {"huge numbers", crlf("VAR N N 10\nSET N 99999999999999999999999\nADD N N 99999999999999999999\n"
                              "MUL N N -99999999999999999\nDIV N N 0\nTEXT N\n"), {0, 1}, ""},
        {"screen statements out of range", crlf("DISPLAY 9999 -5 far\nDISPLAY 0 0 zero\nDISPLAYC -1 " + std::string(400, 'c') +
                                                "\nGOTORC 65535 65535\nGOTORC -32768 -1\nCLEARLINES -5 40000\n"
                                                "REPEAT 99999 99999 x 255\nREPEAT 1 1 x -1\nINDENT 30000\nTEXT indented\n"
                                                "INDENT -30000\nTEXT back\nNEWLINE 300\nCOLOR x y z @ 999 -1\n"
                                                "IMAGE 99999 -3\n" + std::string(300, 'i') + "\nIMAGE\nIMAGE 1 1\nopen\n"),
         {0, 1}, ""},
        {"saved screens deep", crlf("SAVECRT\nSAVECRT\nSAVECRT\nSAVECRT\nSAVECRT\nRESTCRT\nRESTCRT\nRESTCRT\nRESTCRT\n"
                                    "RESTCRT\nRESTCRT\n"), {0}, ""},
        {"display files", crlf("DISPLAY_FILE junk.bin\nDISPLAY_FILE macros.txt\nDISPLAY_FILE adir\n"
                               "DISPLAY_FILE nothere\nDISPLAY_FILE " + std::string(300, 'd') + "\n"), {0, 1}, ""},
        {"masks and entry settings", crlf("VAR A C 10\nSETMASK A \"" + text64k.substr(0, 5000) + "\"\nSETMASK A \"<<<<\"\n"
                                          "SETMASK A \"<abc\"\nSETMASK A\nSETMASK NOFIELD 999\nENTRY_MIN_CHAR\n"
                                          "ENTRY_MAX_CHAR \"\"\nENTRY_MIN_ATTR 99999\nENTRY_MAX_ATTR -1\nENTRY_ANS_ATTR x\n"
                                          "ESC_TO " + text64k.substr(0, 3000) + "\nNULL_ENTRY\nAUTOENTER maybe\nESC_CHK 7\n"),
         {0, 1}, ""},
        {"environment and fields", crlf("ESET\nESET =\nESET ==x\nESET " + text64k.substr(0, 2000) + "=1\nESET A=" +
                                        text64k.substr(0, 2000) + "\nTEXT @%A\nRELEASE\nRELEASE NOFIELD @USER@\n"
                                        "VAR X C 5\nRELEASE X X X\nSET X 1\n"), {0, 1}, ""},
        {"record layouts", crlf("FORMAT\nFORMAT F\nFORMAT F NOKEY\nNOFIELD 1 2 3\n\"quoted\"\nFORMAT\nFORMAT G\n"
                                "VAR A C 5\nA\nA\nA\n"), {0, 1}, ""},
        {"printer", crlf("PRINT\nPRINT 0 zero\nPRINT 9 nine\nPRINT -1 x\nPRINT 99999 " + text64k.substr(0, 1000) + "\n"),
         {0, 1}, ""},
        {"GETMSG without a layout", crlf("GETMSG\nGETMSG NOFMT 1 1 5 40\nGETMSG NOFMT -1 -1 99999 0\n"), {0, 1}, ""},
        {"VAR of every width", crlf("VAR A C 0\nVAR B C 255\nVAR C N 0 0\nVAR D N 255 255\nVAR E C -1\n"
                                    "VAR F C 99999999999\n"), {0, 1}, ""},
    };
    // One board serves every row, so files left by one script are still there for the next. Only
    // main.scr is written anew each time.
    std::string dir = FreshBoard("scripts");
    // Stands where INCLUDE, RUN, LOG_DATA and DISPLAY_FILE expect a file, so opening or reading it
    // has to fail in some way.
    mkdir((dir + "/adir").c_str(), 0755);
    WriteBytes(dir + "/junk.bin", RandomBytes(5000, 13));
    // Display file macros cut short, unknown, at the very end, and lines without ends.
    WriteBytes(dir + "/macros.txt", "@USER@ @X@ @@@@ @FIRST @OPTEXT@@BOARDNAME@\r\n@" + std::string(3000, 'M') +
                                        "\r\n" + std::string(5000, '@') + "\r\n@");
    for (const Case& c : cases) {
        // All rows share the same checks below, so only this name tells which script failed. The
        // checks are EXPECTs, and a failing row does not stop the later ones.
        SCOPED_TRACE(c.name);
        // Raw, because the rows already hold their final bytes; converting here would give the
        // bare LF row the CRs it must lack.
        RunResult r = RunScriptIn(dir, c.text, true);
        EXPECT_TRUE(EndedSanely(r, c.codes)) << testing::PrintToString(PlainText(r.caller).substr(0, 300));
        if (!c.message.empty()) {
            // Checked even when the exit code was wrong, so one run shows both failures, here with
            // the caller's whole text instead of the first 300 characters.
            EXPECT_NE(PlainText(r.caller).find(c.message), std::string::npos) << testing::PrintToString(PlainText(r.caller));
        }
    }
}

}  // namespace
