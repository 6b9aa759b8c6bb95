// What the caller receives: colours, cursor operations, macros, paging and the
// more prompt, PCBTEXT records, display files.
#include <sys/stat.h>

#include <fstream>

#include "door/caller_log.h"
#include "door_io_fixture.h"
#include "util/dates.h"

namespace {

// Each test puts the global door state into a known condition, calls the output functions and
// compares the exact bytes that reached a loopback caller, in places also the local screen or the
// caller log. Remote() sets up the caller, with or without colour and ANSI. Taken() returns what
// has arrived since it was last called, so a test must drain earlier output before it checks the
// next step. Answers to prompts are pushed beforehand, because a prompt reads them from inside the
// print call. The door fields and the current attribute carry over from one case to the next, so
// loops set them again where a case depends on them.
class CallerOutputTest : public DoorIoTest {
protected:
    // Binary mode keeps CR LF and the 1Ah byte as given. The temporary stream is closed at the end
    // of the statement, so the file is complete before the code under test opens it.
    void WriteFile(const std::string& name, const std::string& content) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
    }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

// The attribute in force, the attribute asked for, and the exact sequence that must travel between
// them; an empty string means that nothing may be sent.
struct ColourCase { uint8_t from, to; const char* bytes; };

// Worked from the table: 07h to 0Eh only adds brightness and a foreground, so "1;33" is enough.
// 0Eh to 07h must take brightness away, which needs a reset, and the reset already gives 07h. 1Eh
// to 1Fh keeps background and brightness, so the foreground code goes alone. Screen attributes and
// ANSI number the colours differently: blue is 1 in an attribute but 4 in ANSI, hence 44 for the
// background of 1Fh.
TEST_F(CallerOutputTest, SetColourSendsTheShortestSequence) {
    Remote(true, true);
    const ColourCase cases[] = {
        {0x07, 0x0E, "\x1b[1;33m"},       {0x0E, 0x07, "\x1b[0m"},      {0x07, 0x1F, "\x1b[0;44;1;37m"},
        {0x00, 0x07, "\x1b[0m"},          {0x07, 0x07, ""},             {0x1E, 0x70, "\x1b[0;7m"},
        {0x1E, 0x1F, "\x1b[37m"},         {0x0E, 0x0B, "\x1b[36m"},      {0x07, 0x17, "\x1b[0;44m"},
        {0x07, 0x8F, "\x1b[0;5;40;1;37m"}, {0x17, 0x14, "\x1b[31m"},     {0x0C, 0x0A, "\x1b[32m"},
        {0x70, 0x07, "\x1b[0m"},          {0x07, 0x00, "\x1b[30m"},
        // from reverse video a reset comes first, or the colour lands on the swapped side
        {0x70, 0x74, "\x1b[0;47;31m"},   {0x70, 0x7F, "\x1b[0;47;1;37m"},
    };
    for (const ColourCase& c : cases) {
        // SetAttribute gives the starting point without sending anything; the 07h to 07h case,
        // which expects no bytes, would fail otherwise.
        SetAttribute(c.from);
        SetColour(c.to);
        // The casts make the stream print hexadecimal numbers; a uint8_t would come out as a raw
        // character.
        EXPECT_EQ(Taken(), c.bytes) << std::hex << int(c.from) << " -> " << int(c.to);
        EXPECT_EQ(GetAttribute(), c.to);
    }
    SetAttribute(0x07);
    SetColour(0x1E);
    PrintText("A");
    EXPECT_EQ(Attr(0, 0), 0x1E) << "the local screen writes in the new colour";
}

// When a colour cannot be sent, the remembered attribute must stay as it was. If it moved to 1Eh
// here, a later SetColour would work out its shortest sequence from a colour that the caller's
// terminal never had.
TEST_F(CallerOutputTest, NoColourWithoutGraphicsOrWhileAborted) {
    Remote(false, true);
    SetAttribute(0x07);
    SetColour(0x1E);
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(GetAttribute(), 0x07);
    // Colour is allowed again here, so the aborted output is the one thing left that can hold the
    // bytes back.
    door.graphics = true;
    door.outputAborted = true;
    SetColour(0x1E);
    PrintText("x");
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(GetAttribute(), 0x07);
}

// Graphics stay off in both rounds, which shows that the choice between the ANSI sequence and a
// form feed hangs on ANSI positioning, not on colour.
TEST_F(CallerOutputTest, ClearScreenByTerminalKind) {
    for (bool ansi : {true, false}) {
        Remote(false, ansi);
        LocalWrite("junk");
        // A count other than zero, so that the reset by ClearScreen can be seen; the more prompt
        // depends on this count starting afresh with a new screen.
        door.lineCount = 9;
        ClearScreen();
        EXPECT_EQ(Taken(), ansi ? "\x1b[2J\x1b[H" : "\f");
        EXPECT_EQ(Row(0), "");
        EXPECT_EQ(LocalCursor().col, 0);
        EXPECT_EQ(door.lineCount, 0);
    }
}

// The operation is a plain function pointer, so the lambdas in the table cannot capture anything
// and must work on global state.
struct CursorCase { const char* name; void (*op)(); const char* ansi; const char* plain; };

// Without ANSI, erasing sends backspace, blank, backspace for each column, while CursorRight and
// GotoRowCol send their sequence either way. GotoRowCol counts from 0 and ANSI from 1, so (4,9)
// becomes 5;10. ClearToLineEnd at column 75 writes 79 - 75 = 4 blanks and steps back 4; it leaves
// the last column alone, where a written character could wrap the line, and so at column 79 it
// sends nothing.
TEST_F(CallerOutputTest, CursorOperationsWithAndWithoutAnsi) {
    const CursorCase cases[] = {
        {"EraseBack(3)", [] { EraseBack(3); }, "\x1b[3D\x1b[K", "\b \b\b \b\b \b"},
        {"EraseBack(0)", [] { EraseBack(0); }, "", ""},
        {"CursorLeft(2)", [] { CursorLeft(2); }, "\x1b[2D", "\b\b"},
        {"CursorRight(4)", [] { CursorRight(4); }, "\x1b[4C", "\x1b[4C"},
        {"GotoRowCol(4,9)", [] { GotoRowCol(4, 9); }, "\x1b[5;10H", "\x1b[5;10H"},
        {"ClearToLineEnd at 75", [] { LocalGotoXY(75, 0); ClearToLineEnd(); }, "\x1b[K", "    \b\b\b\b"},
        {"ClearToLineEnd at 79", [] { LocalGotoXY(79, 0); ClearToLineEnd(); }, "\x1b[K", ""},
        {"Beep", [] { Beep(); }, "\a", "\a"},
    };
    for (bool ansi : {true, false}) {
        Remote(false, ansi);
        for (const CursorCase& c : cases) {
            // Puts the cursor back before each operation, so that a case does not depend on where
            // the one before it left off.
            LocalGotoXY(10, 5);
            c.op();
            EXPECT_EQ(Taken(), ansi ? c.ansi : c.plain) << c.name << (ansi ? " ansi" : " plain");
        }
    }
}

struct MacroCase { const char* text; const char* bytes; };

// Text that is no macro passes through unchanged, while a known macro without a value vanishes. In
// "@@USER@" the first two signs go out as text and leave USER without an opening sign; in
// "@@@USER@" the third sign opens the macro. @X00 and @XFF are no colours: the first remembers the
// current attribute and the second returns to it, here from 1Fh to 07h.
TEST_F(CallerOutputTest, MacrosAreReplacedByTheirValues) {
    Remote(true, true);
    std::strcpy(door.fullName, "JOHN SMITH");
    std::strcpy(door.firstName, "John");
    std::strcpy(door.opText, "OPT");
    door.security = 20;
    door.shownSpeed = 38400;
    // The day count that @EXPDAYS@ subtracts from: 31500 - 30000 gives "1,500".
    door.logonDay = 30000;
    std::strcpy(door.userRecord.city, "SPRINGFIELD");
    door.userRecord.bytesDownloaded = 1234567;
    door.userRecord.timesOn = 1000;
    door.userRecord.filesDownloaded = -1;   // counts are unsigned: 65,535
    door.userRecord.expiryDay = 31500;
    const MacroCase cases[] = {
        {"@@USER@", "@@USER@"},
        {"@USER@@CITY@", "JOHN SMITHSPRINGFIELD"},
        {"@user@ and @USER", "@user@ and @USER"},
        {"@X1F", "\x1b[0;44;1;37m"},
        {"@X1f @XG0", "@X1f @XG0"},
        {"@BYTELIMIT@ left", " left"},
        {"@X00@X1Fx@XFFy", "\x1b[0;44;1;37mx\x1b[0my"},
        {"@FIRSTU@/@FIRST@", "JOHN/John"},
        {"@DLBYTES@ @NUMTIMESON@ @DLFILES@", "1,234,567 1,000 65,535"},
        {"@EXPDAYS@", "1,500"},
        {"@OPTEXT@,@BPS@,@SECURITY@", "OPT,38400,20"},
        {"trailing @", "trailing @"},
        {"a@b@c @Q@ @QON", "a@b@c @Q@ @QON"},
        {"@MINLEFT@|@CONFNAME@|@WHO@", "||"},
        {"@@@USER@", "@@JOHN SMITH"},
    };
    for (const MacroCase& c : cases) {
        // Colour macros leave their attribute behind. Without this line a case that asks for 1Fh
        // while 1Fh is still in force would send no sequence and fail.
        SetAttribute(0x07);
        PrintMacros(c.text);
        EXPECT_EQ(Taken(), c.bytes) << c.text;
    }
    door.userRecord.expiryDay = 29999;
    PrintMacros("[@EXPDAYS@]");
    EXPECT_EQ(Taken(), "[]") << "an expiry before the logon day prints nothing";
    // A zero expiry still prints as a date of zeros, but yields no number of days.
    door.userRecord.expiryDay = 0;
    PrintMacros("@EXPDATE@@EXPDAYS@");
    EXPECT_EQ(Taken(), "00-00-00");
}

// The place in this table, counted from 1, is the macro's number, since FindMacro keeps 0 for
// "nothing found". The names must therefore stay in this order, which is not strictly
// alphabetical. A list longer than kMacroCount does not compile; a shorter one leaves null
// pointers at the end.
TEST_F(CallerOutputTest, EveryMacroNameIsKnownByItsNumber) {
    const char* names[kMacroCount] = {
        "AUTOMORE", "BEEP", "BOARDNAME", "BPS", "BYTELIMIT", "BYTERATIO", "BYTESLEFT", "CITY", "CLREOL", "CLS",
        "CONFNAME", "CONFNUM", "CURMSGNUM", "DATAPHONE", "DAYBYTES", "DLBYTES", "DLFILES", "EVENT", "EXPDATE",
        "EXPDAYS", "FILERATIO", "FIRSTU", "FIRST", "FREESPACE", "HOMEPHONE", "HIGHMSGNUM", "INCONF", "KBLEFT",
        "KBLIMIT", "LASTCALLERNODE", "LASTCALLERSYSTEM", "LASTDATEON", "LASTTIMEON", "LMR", "LOWMSGNUM",
        "MINLEFT", "MORE", "MSGLEFT", "MSGREAD", "NODE", "NUMBLT", "NUMCALLS", "NUMDIR", "NUMTIMESON",
        "OFFHOURS", "OPTEXT", "PAUSE", "POFF", "PON", "PROLTR", "PRODESC", "QOFF", "QON", "SECURITY",
        "SYSDATE", "SYSOPIN", "SYSOPOUT", "SYSTIME", "TIMELIMIT", "TIMELEFT", "TIMEUSED", "TOTALTIME",
        "UPBYTES", "UPFILES", "USER", "WAIT", "WHO",
    };
    for (int i = 0; i < kMacroCount; ++i) {
        // The letters around the macro make both positions checkable: in "x@CLS@y", 7 characters
        // long, the match starts at 1 and ends at 6, just past the closing sign.
        std::string text = std::string("x@") + names[i] + "@y";
        MacroMatch m;
        EXPECT_EQ(FindMacro(text.c_str(), &m), i + 1) << names[i];
        EXPECT_EQ(m.at - text.c_str(), 1) << names[i];
        EXPECT_EQ(m.after - text.c_str(), ptrdiff_t(text.size() - 1)) << names[i];
        std::string cut = std::string("@") + names[i];   // no closing "@"
        EXPECT_EQ(FindMacro(cut.c_str(), &m), 0) << cut;
        std::string lower = text;
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(FindMacro(lower.c_str(), &m), 0) << lower;
    }
}

// The clock is pinned to 5 March 2024, 14:07:30, so the date, the time and the minutes used come
// out the same on each run.
TEST_F(CallerOutputTest, MacroValuesFromTheBoardAndTheUser) {
    pc::SetClockForTest(1, 2024, 3, 5, 14, 7, 30);
    Remote(false, true);
    std::strcpy(door.board.boardName, "THE BOARD");
    std::strcpy(door.board.eventTime, "03:30");
    std::strcpy(door.board.sysopIn, "08:00");
    std::strcpy(door.board.sysopOut, "22:00");
    door.nodeNumber = 3;
    UserRecord& u = door.userRecord;
    std::strcpy(u.dataPhone, "555-0100");
    std::strcpy(u.homePhone, "555-0199");
    std::strcpy(u.lastTimeOn, "12:34");
    u.lastDateOn = DateToDays("02-29-24");
    u.bytesToday = 5000;
    u.bytesUploaded = 1000000;
    u.filesUploaded = 12;
    u.messagesLeft = 1001;
    u.messagesRead = 7;
    u.minutesToday = 10;
    // 14:07 is minute 847 of the day, so the logon falls at 822: 25 minutes used, and 35 in total
    // with the 10 from earlier today.
    door.logonMinute = uint16_t(14 * 60 + 7 - 25);
    const MacroCase cases[] = {
        {"@BOARDNAME@|@EVENT@|@SYSOPIN@-@SYSOPOUT@", "THE BOARD|03:30|08:00-22:00"},
        {"@DATAPHONE@ @HOMEPHONE@", "555-0100 555-0199"},
        {"@LASTDATEON@ @LASTTIMEON@", "02-29-24 12:34"},
        {"@DAYBYTES@ @UPBYTES@ @UPFILES@ @MSGLEFT@ @MSGREAD@", "5,000 1,000,000 12 1,001 7"},
        {"@SYSDATE@ @SYSTIME@", "03-05-24 14:07"},
        {"@TIMEUSED@ @TOTALTIME@", "25 35"},
        {"[@NODE@]", "[]"},
    };
    for (const MacroCase& c : cases) {
        PrintMacros(c.text);
        EXPECT_EQ(Taken(), c.bytes) << c.text;
    }
    door.board.multiNode = true;
    PrintMacros("[@NODE@]");
    EXPECT_EQ(Taken(), "[3]") << "the node number only on a multi-node board";
    // Logon at minute 1430 is later than the present 847. Adding a day's 1440 minutes gives 847 -
    // 1430 + 1440 = 857 minutes used.
    door.logonMinute = uint16_t(23 * 60 + 50);
    PrintMacros("@TIMEUSED@");
    EXPECT_EQ(Taken(), std::to_string(14 * 60 + 7 + 10)) << "a call that began before midnight";
}

// These macros act instead of printing a value. The later check for a lone "\a" also proves that
// the paging and stop switches send nothing to the caller.
TEST_F(CallerOutputTest, MacroActions) {
    Remote(false, true);
    PrintMacros("a@CLS@b");
    EXPECT_EQ(Taken(), "a\x1b[2J\x1b[Hb");
    EXPECT_EQ(Row(0), "b");
    PrintMacros("@PON@");
    EXPECT_TRUE(door.pagingOn);
    door.inactivityActive = true;
    PrintMacros("@POFF@@QOFF@@AUTOMORE@");
    EXPECT_FALSE(door.pagingOn);
    EXPECT_FALSE(door.inactivityActive);
    EXPECT_FALSE(door.stopAllowed);
    EXPECT_TRUE(door.autoMore);
    PrintMacros("@QON@@BEEP@");
    EXPECT_TRUE(door.stopAllowed);
    EXPECT_EQ(Taken(), "\a");
    // 630 seconds are ten and a half minutes; the macro prints whole minutes and drops the rest.
    SetTimeLimit(630);
    PrintMacros("@TIMELEFT@");
    EXPECT_EQ(Taken(), "10");
}

// The match points into the searched text itself, so that text must outlive it. A colour macro has
// no closing sign and is four characters long: @X4E runs from 13 to 17. The lower-case @X4e at 9
// is passed over.
TEST_F(CallerOutputTest, FindMacroReportsPositions) {
    MacroMatch m;
    const char* text = "ab@CLS@cd@X4e@X4E";
    EXPECT_EQ(FindMacro(text, &m), kMacroCls);
    EXPECT_EQ(m.at - text, 2);
    EXPECT_EQ(m.after - text, 7);
    // Searching on from m.after while m is overwritten works because the pointer is passed by
    // value before the call begins.
    EXPECT_EQ(FindMacro(m.after, &m), kMacroColour);
    EXPECT_EQ(m.at - text, 13);
    EXPECT_EQ(m.after - text, 17);
    EXPECT_EQ(m.attribute, 0x4E);
    // FIRST is the beginning of FIRSTU, so a match on the shorter name would give the wrong number
    // here.
    EXPECT_EQ(FindMacro("@FIRSTU@", &m), kMacroFirstu);
    EXPECT_EQ(FindMacro("@WHO@", &m), kMacroWho);
    EXPECT_EQ(FindMacro("@AUTOMORE@", &m), kMacroAutomore);
    EXPECT_EQ(FindMacro("@YES@ @Z@", &m), 0);
}

TEST_F(CallerOutputTest, MorePromptAfterThe24thLineBreak) {
    Remote(true, true);
    SetPaging(0);
    Push("NS\r");
    for (int i = 1; i <= 60; ++i) PrintLine(("line " + std::to_string(i)).c_str());
    std::string out = Taken();
    EXPECT_NE(out.find("line 24\r\n\x1b[1;33mMore? \x1b[0mNS\x1b[8D\x1b[Kline 25\r\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "More"), 1) << "NS: no more pauses";
    EXPECT_NE(out.find("line 60\r\n"), std::string::npos);
    EXPECT_FALSE(door.pagingOn);
}

struct AnswerCase { const char* keys; bool aborted; bool pagingOn; };

// The first word decides, in either case of letters: "N S" stops the output, while "S;N" goes on
// although an N follows. NS turns paging off without stopping anything, and a separator after it
// changes nothing.
TEST_F(CallerOutputTest, MorePromptAnswers) {
    const AnswerCase cases[] = {
        {"N\r", true, true},   {"no\r", true, true},   {"\r", false, true},    {"y\r", false, true},
        {"NS\r", false, false}, {"S;N\r", false, true}, {"N S\r", true, true}, {"ns;\r", false, false},
    };
    for (const AnswerCase& c : cases) {
        Remote(false, true);
        // An earlier N leaves the output aborted and an earlier NS leaves paging off, so both are
        // set up again for each answer.
        door.outputAborted = false;
        SetPaging(0);
        Push(c.keys);
        for (int i = 1; i <= 30; ++i) PrintLine(("row " + std::to_string(i)).c_str());
        std::string out = Taken();
        EXPECT_EQ(door.outputAborted, c.aborted) << c.keys;
        EXPECT_EQ(door.pagingOn, c.pagingOn) << c.keys;
        EXPECT_EQ(out.find("row 25") != std::string::npos, !c.aborted) << c.keys;
    }
}

// The first Enter ends the "?" and the second answers the prompt when it comes back after the help
// text.
TEST_F(CallerOutputTest, MorePromptHelpAndTheWaitForm) {
    Remote(false, true);
    Push("?\r\r");
    MorePrompt(MoreKind::More);
    std::string out = Taken();
    EXPECT_NE(out.find("Help one"), std::string::npos);
    EXPECT_NE(out.find("Help four"), std::string::npos);
    EXPECT_EQ(Count(out, "More?"), 2) << "asked again after the help";
    // With stopping forbidden, the same call asks only for Enter. "Press Enter? " is 13 columns
    // wide, and the typed xyz is neither echoed nor counted, so 13 steps back reach the start of
    // the line.
    door.stopAllowed = false;
    Push("xyz\r");
    MorePrompt(MoreKind::More);
    out = Taken();
    EXPECT_EQ(out, "Press Enter? \x1b[13D\x1b[K") << "no character is taken, only Enter";
}

TEST_F(CallerOutputTest, AutoMoreContinuesByItself) {
    Remote(false, true);
    pc::SetClockForTest(100, 0, 0, 0, 0, 0, 0);
    // No key is pushed, so "done" can only appear if the pause ends by itself; the automatic
    // answer must not stay switched on afterwards.
    PrintMacros("@PAUSE@done");
    EXPECT_NE(Taken().find("done"), std::string::npos);
    EXPECT_FALSE(door.autoMore);
}

// The leading digit of a record picks its colour and is not printed. "~" is sent as a blank, and
// blanks at the end are dropped. A shown file starts in 07h, so the record's colour is sent again
// for text that follows it, as in record 102.
TEST_F(CallerOutputTest, TextRecordsWithFlagsAndFiles) {
    WriteFile("BULL1", "bulletin\r\n");
    std::map<int, std::string> records = StandardRecords();
    records[100] = "1  Hello~@OPTEXT@   ";
    records[101] = "2%" + dir_ + "/BULL1+ ignored";
    records[102] = "3 %" + dir_ + "/BULL1 done @FIRST@";
    ASSERT_EQ(OpenTextFileAt(WriteTextFile(dir_, records).c_str()), 0);
    std::strcpy(door.opText, "X");
    std::strcpy(door.firstName, "Ann");
    std::string log = dir_ + "/CALLER";
    std::snprintf(door.board.callerLog, sizeof door.board.callerLog, "%s", log.c_str());
    OpenCallerLog();
    ASSERT_GT(door.logHandle, 0);
    // The caller log's 64-byte entries: 62 characters padded with blanks, CR, LF.
    auto entry = [](const std::string& text) { return (text + std::string(62, ' ')).substr(0, 62) + "\r\n"; };
    Remote(true, true);
    SetAttribute(0x07);
    PrintTextRecord(100, kRecBeep | kRecBreakBefore | kRecBreakAfter | kRecSecondBreak | kRecLogIndented | kRecLogPlain);
    EXPECT_EQ(Taken(), "\a\r\n\x1b[1;31m  Hello X\r\n\r\n");
    EXPECT_EQ(tvtest::ReadBytes(log), entry("        Hello X")) << "one entry, indented";
    SetAttribute(0x07);
    PrintTextRecord(101, kRecLogPlain);
    EXPECT_EQ(Taken(), "\x1b[1;32m\x1b[0mbulletin\r\n") << "the file only";
    // Skips the first entry of 64 bytes. The log holds the record's raw text after the colour
    // digit, with the file name and not the file's contents.
    EXPECT_EQ(tvtest::ReadBytes(log).substr(64), entry(records[101].substr(1))) << "plain";
    SetAttribute(0x07);
    PrintTextRecord(102, 0);
    EXPECT_EQ(Taken(), "\x1b[1;33m\x1b[0mbulletin\r\n\x1b[1;33mdone Ann");
    EXPECT_EQ(tvtest::ReadBytes(log).size(), 128u) << "no log flag, no entry";
    CloseCallerLog();
    char buf[81];
    EXPECT_EQ(ReadTextRecord(17, buf), 21);
    EXPECT_STREQ(buf + 1, "Local Download Path");
    EXPECT_EQ(uint8_t(buf[0]), 0x0E);
}

// Each pass deletes the file just shown, so the next call has to fall back to the next name in the
// list. That proves the whole order, not just the first choice.
TEST_F(CallerOutputTest, DisplayFileTriesTheVariantsInOrder) {
    // The board's files are in lower case on the host; the names asked for
    // are DOS names in capitals.
    const char* order[] = {"news20g.spa", "news20.spa", "news20g", "news20", "newsg.spa", "news.spa", "newsg", "news"};
    for (const char* name : order) WriteFile(name, std::string(name) + "\r\n");
    // Two decoys that must not be shown: a language other than the caller's, and level 200, which
    // merely begins with the caller's 20.
    WriteFile("news20g.fre", "other language\r\n");
    WriteFile("news200g", "a longer security level\r\n");
    Remote(true, true);
    door.security = 20;
    std::strcpy(door.languageExt, ".SPA");
    for (const char* name : order) {
        SetAttribute(0x07);
        EXPECT_EQ(DisplayFile("D:\\NEWS", kDispGraphics | kDispSecurity | kDispLanguage), 0);
        EXPECT_NE(Taken().find(std::string(name) + "\r\n"), std::string::npos) << name;
        std::remove((dir_ + "/" + name).c_str());
    }
    EXPECT_EQ(DisplayFile("D:\\NEWS", 7), -2);
    EXPECT_EQ(Taken(), "") << "nothing shown to a caller who is not the sysop";
}

struct VariantCase { uint16_t flags; bool graphics; const char* language; const char* shown; };

// The five files stay in place, so a row shows which names its flags allow. Without graphics the
// first row's choice is out and NEWS20.SPA does not exist, which leaves news20; with no flags the
// bare name wins although better variants are there.
TEST_F(CallerOutputTest, DisplayFileVariantsFollowTheFlags) {
    for (const char* name : {"news20g.spa", "news20", "newsg", "news.spa", "news"})
        WriteFile(name, std::string(name) + "\r\n");
    const VariantCase cases[] = {
        {kDispGraphics | kDispSecurity | kDispLanguage, true, ".SPA", "news20g.spa"},
        {kDispGraphics | kDispSecurity | kDispLanguage, false, ".SPA", "news20"},
        {kDispGraphics | kDispLanguage, true, ".SPA", "news.spa"},   // the language before G alone
        {kDispGraphics, true, ".SPA", "newsg"},
        {kDispGraphics, false, ".SPA", "news"},
        {0, true, ".SPA", "news"},
        {kDispSecurity | kDispLanguage, true, "", "news20"},
    };
    Remote(true, true);
    door.security = 20;
    for (const VariantCase& c : cases) {
        door.graphics = c.graphics;
        std::strcpy(door.languageExt, c.language);
        EXPECT_EQ(DisplayFile("D:\\NEWS", c.flags), 0) << c.shown;
        std::string out = Taken();
        EXPECT_NE(out.find(std::string(c.shown) + "\r\n"), std::string::npos) << c.shown << ": " << out;
    }
}

TEST_F(CallerOutputTest, VariantsLongerThanANameAreNotTried) {
    // D:\ddd...\NEWS is 63 characters, NEWS20G.SPA there 70: more than the
    // 66 a name holds, so it is no candidate (cut short it would name NEWS20G).
    std::string sub(55, 'd');
    ASSERT_EQ(mkdir((dir_ + "/" + sub).c_str(), 0755), 0);
    // This file exists and would be the first choice by flags, level and language, so only the
    // length limit can lead to the bare name.
    WriteFile(sub + "/news20g.spa", "too long a name\r\n");
    WriteFile(sub + "/news", "the bare name\r\n");
    Remote(true, true);
    door.security = 20;
    std::strcpy(door.languageExt, ".SPA");
    std::string name = "D:\\" + sub + "\\NEWS";
    EXPECT_EQ(DisplayFile(name.c_str(), 7), 0);
    EXPECT_NE(Taken().find("the bare name\r\n"), std::string::npos);
}

// ResolveDisplayName rewrites the buffer in place and leaves it empty when no file fits.
// BULLETIN100 has 11 characters before the dot where DOS allows 8, so that variant is passed over.
// A name that brings its own extension is looked up as it is, without its trailing blanks.
TEST_F(CallerOutputTest, DisplayNamesFollowDosRules) {
    WriteFile("bulletin100.spa", "too long a name\r\n");
    WriteFile("bulletin.spa", "language\r\n");
    WriteFile("plain.txt", "with extension\r\n");
    door.security = 100;
    door.graphics = true;
    std::strcpy(door.languageExt, ".SPA");
    // Room for a name of 66 characters and the terminating zero.
    char name[67];
    std::strcpy(name, "D:\\BULLETIN");
    ResolveDisplayName(name, 7);
    EXPECT_STREQ(name, "D:\\BULLETIN.SPA") << "BULLETIN100.SPA is no DOS name";
    std::strcpy(name, "D:\\PLAIN.TXT  ");
    ResolveDisplayName(name, 7);
    EXPECT_STREQ(name, "D:\\PLAIN.TXT");
    std::strcpy(name, "D:\\NONE.TXT");
    ResolveDisplayName(name, 7);
    EXPECT_STREQ(name, "");
    std::strcpy(name, "   ");
    ResolveDisplayName(name, 7);
    EXPECT_STREQ(name, "");
    std::strcpy(door.languageExt, "SPA");
    std::strcpy(name, "D:\\BULLETIN");
    ResolveDisplayName(name, 7);
    EXPECT_STREQ(name, "") << "a language without its dot is no variant";
}

// A line that starts with % is replaced by the file it names, with blanks after the name ignored;
// a missing one is skipped without a word to this caller. The 1Ah byte ends a file early, and a
// last line without CR LF gets none added.
TEST_F(CallerOutputTest, DisplayFileIncludesStopsAndReports) {
    WriteFile("inner", "inner line\r\n");
    WriteFile("outer", "top\r\n%D:\\INNER   \r\n%D:\\MISSING\r\nlast without CR");
    // The "n" after \x1a is no hexadecimal digit, so the escape ends there; a letter from a to f
    // would need a split literal.
    WriteFile("eof", "shown\r\n\x1anot shown\r\n");
    WriteFile("self", "again\r\n%D:\\SELF\r\n");
    Remote(false, true);
    EXPECT_EQ(DisplayFile("D:\\OUTER", 0), 0);
    EXPECT_EQ(Taken(), "top\r\ninner line\r\nlast without CR");
    EXPECT_EQ(DisplayFile("D:\\EOF", 0), 0);
    EXPECT_EQ(Taken(), "shown\r\n");
    EXPECT_EQ(DisplayFile("D:\\SELF", 0), 0) << "a file that includes itself ends";
    // At least two copies show that the include was followed; how deep the nesting may go is left
    // open.
    EXPECT_GE(Count(Taken(), "again\r\n"), 2);
    // User record 1 is the sysop, who gets a beep and the missing name where other callers see
    // nothing.
    door.userRecordNumber = 1;
    EXPECT_EQ(DisplayFile("D:\\GONE", 0), -2);
    std::string out = Taken();
    EXPECT_NE(out.find("\a"), std::string::npos);
    EXPECT_NE(out.find("D:\\GONE not found!"), std::string::npos) << out;
    EXPECT_STREQ(door.opText, "D:\\GONE");
}

TEST_F(CallerOutputTest, AnswerNStopsTheRestOfTheFile) {
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "file line " + std::to_string(i) + "\r\n";
    WriteFile("long", text);
    Remote(false, true);
    SetPaging(0);
    Push("n\r");
    // -1 tells a stop by the caller apart from -2, a file that was not found.
    EXPECT_EQ(DisplayFile("D:\\LONG", 0), -1);
    std::string out = Taken();
    EXPECT_NE(out.find("file line 24\r\n"), std::string::npos);
    EXPECT_EQ(out.find("file line 25"), std::string::npos);
    EXPECT_FALSE(door.outputAborted) << "the next prompt resumes output";
    EXPECT_TRUE(door.stopAllowed);
}

// The terminal's answer, a row and column report, is taken out of the input: RemoteKey returns 0
// rather than passing its characters on as typed keys, and positioning is switched on.
TEST_F(CallerOutputTest, AnsiProbeAndItsAnswer) {
    Remote(false, false);
    ProbeAnsi();
    const uint8_t expected[28] = {0x1B, 0x20, 0x46, 8, 0x20, 8, 8, 0x20, 8, 8, 0x20, 8, 0x1B, 0x5B,
                                  0x36, 0x6E, 8, 0x20, 8, 8, 0x20, 8, 8, 0x20, 8, 8, 0x20, 8};
    EXPECT_EQ(Taken(), std::string(reinterpret_cast<const char*>(expected), 28));
    Push("\x1b[12;40R");
    EXPECT_EQ(RemoteKey(), 0);
    EXPECT_TRUE(door.ansiPositioning);
    ProbeAnsi();
    EXPECT_EQ(Taken(), "") << "nothing asked once it is known";
}

TEST_F(CallerOutputTest, LocalCallSendsNothingToTheLine) {
    door.callMode = kCallLocal;
    // The line is opened even for a local call, so that a byte sent to it by mistake would show up
    // in Taken().
    CommOpenLoopback();
    PrintLine("local");
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(Row(0), "local");
    door.callMode = kCallRemote;
    // A lost carrier silences the line in the same way, but the local screen must keep showing the
    // output.
    door.carrierLost = true;
    PrintText("gone");
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(Row(1), "gone");
}

}  // namespace
