// PCBOARD.SYS: what the door reads from the board's file and what it writes back.
#include "pcboard_files_fixture.h"
#include "door/door_startup.h"
#include "tests/support/child_process.h"

#include "util/dates.h"

namespace {

// Feeds PCBOARD.SYS images to ReadPcboardSys, checks the fields it sets in the global `door`, then
// changes some of them and checks the file WritePcboardSys leaves. Reading comes first, since the
// write keeps the bytes it has no field for and needs the call's state. The user's name and
// password come from another file, so SetUser fills them before writes that check them. Tests that
// loop over cases with ResetDoorContext must set the directory and the port again each time.
class PcboardSysTest : public PcbFilesTest {
protected:
    // The user part ReadUsersSys would have filled.
    void SetUser(int record, const char* name, const char* first) {
        // WritePcboardSys takes these values for its user fields: the record number at 23, first
        // name at 25, password at 40 and full name at 84.
        door.userRecordNumber = record;
        std::strcpy(door.userRecord.name, name);
        std::strcpy(door.userRecord.password, "SECRET");
        std::strcpy(door.firstName, first);
    }
    // Minutes left within a tick or two of the limit set.
    static void ExpectMinutesNear(int minutes) {
        // Read once, so that both comparisons and the message use the same value even if a minute
        // passes.
        int left = MinutesLeft();
        EXPECT_TRUE(left == minutes || left == minutes - 1) << left << " minutes left, expected " << minutes;
    }
};

TEST_F(PcboardSysTest, LongFileGivesTheCall) {
    ByteVec b = PcboardSysBytes(144);
    // The credit is already part of the 45, so the time limit stays 45 and is not raised to 50.
    Put16(b, 78, 5);                    // 5 of the 45 minutes are credit
    Put16(b, 76, 3);
    Put(b, 9, "-1");
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    // Mode 1 is a local call, here from "Local" at byte 18. That text holds no number, so the
    // connect speed takes the port speed.
    EXPECT_EQ(door.callMode, 1);
    EXPECT_TRUE(door.displayOn);
    EXPECT_FALSE(door.localDisplayOff);
    EXPECT_TRUE(door.graphics);
    EXPECT_TRUE(door.ansiPositioning);
    EXPECT_TRUE(door.errorCorrected);
    EXPECT_EQ(door.dataBits, 8);
    EXPECT_EQ(door.portSpeed, 38400);
    EXPECT_EQ(door.connectSpeed, 38400);
    EXPECT_EQ(door.shownSpeed, 38400);
    EXPECT_EQ(door.userRecordNumber, 2);
    EXPECT_EQ(door.nodeNumber, 1);
    EXPECT_EQ(door.conference, 7) << "the word at 142, not the byte at 65";
    EXPECT_EQ(door.confAddMinutes, 3);
    EXPECT_EQ(door.creditMinutes, 5);
    EXPECT_STREQ(door.logonTime, "14:05:00");
    // 14:05 is minute 845; the word at 52 holds 0.
    EXPECT_EQ(door.logonMinute, 14 * 60 + 5) << "from the text, not from the word at 52";
    EXPECT_STREQ(door.languageExt, "");
    ExpectMinutesNear(45);
}

TEST_F(PcboardSysTest, ShortFileTakesTheConferenceByteAndBecomes146Bytes) {
    ByteVec b = PcboardSysBytes(128);
    Put(b, 11, "N");
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_EQ(door.callMode, 1);
    EXPECT_EQ(door.conference, 3);
    EXPECT_FALSE(door.ansiPositioning) << "a short file has no ANSI-positioning byte";
    EXPECT_EQ(door.keepFlag140, 0);
    SetUser(2, "JOHN DOE", "John");
    WritePcboardSys();
    ByteVec out = Read("PCBOARD.SYS");
    // The written file is the 144-byte form and a node word at 144, whichever form was read.
    ASSERT_EQ(out.size(), 146u);
    // The short file had no byte here, so it is written as 0 and not as a marker.
    EXPECT_EQ(out[128], 0);
    EXPECT_EQ(out[65], 3);
    // The conference number came from the byte at 65 and now also fills the word at 142.
    EXPECT_EQ(Get16(out, 142), 3);
    EXPECT_EQ(Get16(out, 144), 1);
}

TEST_F(PcboardSysTest, ADamagedFileIsAStartUpErrorAndStaysAsItWas) {
    // Sizes the host never writes (a file cut short by a crash): the door
    // stops naming the file and its size, and does not rewrite the file.
    for (size_t size : {0, 1, 127, 129, 131, 143}) {
        SCOPED_TRACE(size);
        ByteVec b = PcboardSysBytes(144);
        b.resize(size);
        Write("PCBOARD.SYS", b);
        // The text is used as a pattern, so the dot before the size stands for whichever single
        // character the door prints there.
        std::string message = Path("PCBOARD.SYS") + " is damaged ." + std::to_string(size) + " bytes.";
        EXPECT_EXIT((pc::SetClockForTest(1000, 0, 0, 0, 0, 0, 0), ReadPcboardSys()), ::testing::ExitedWithCode(99),
                    message);
        // The child process works on the same directory, so a rewrite before its exit would show
        // here.
        EXPECT_EQ(tvtest::ReadBytes(Path("PCBOARD.SYS")).size(), size);
    }
    // 130 bytes is the short form with a node number after it.
    ByteVec b = PcboardSysBytes(128);
    // The two added bytes are zero, so the node word after the short form is 0, and the caller
    // must still be accepted.
    b.resize(130);
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_NE(door.callMode, 0);
    unlink(Path("PCBOARD.SYS").c_str());
    // The reset also clears the board directory, so the path is set again before the read.
    ResetDoorContext();
    std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
    ReadPcboardSys();
    EXPECT_EQ(door.callMode, 0);   // no file: no caller, no error
}

TEST_F(PcboardSysTest, FatalTextsShowTheBytesOfADamagedNameEscaped) {
    // The name carries ESC [2J, which clears a terminal, a bell and 0x9B, the one-byte form of ESC
    // [. Printed raw, they would act on the screen of whoever reads the error.
    std::string name = "P:\\PCB\x1b[2J\x07\x9b" "TEXT";
    // In the pattern a dot stands for each backslash, and the bracket is escaped to match itself.
    EXPECT_EXIT((pc::SetClockForTest(1000, 0, 0, 0, 0, 0, 0), FatalExit(name.c_str())), ::testing::ExitedWithCode(99),
                "P:.PCB.x1B\\[2J.x07.x9BTEXT");
    // EXPECT_EXIT can show that a text is present but not that a raw byte is absent. The second
    // run collects the whole error output for that.
    tvtest::ChildEnd end = tvtest::RunInChild([&] {
        pc::SetClockForTest(1000, 0, 0, 0, 0, 0, 0);
        FatalExit(name.c_str());
    });
    EXPECT_EQ(end.exitCode, 99);
    EXPECT_EQ(end.err.find('\x1b'), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find('\x07'), std::string::npos) << end.err;
    // The path's own backslashes are printed single; only the control bytes turn into \x and two
    // hex digits.
    EXPECT_NE(end.err.find("P:\\PCB\\x1B[2J\\x07\\x9BTEXT"), std::string::npos) << end.err;
}

TEST_F(PcboardSysTest, SpeedsAndCallMode) {
    struct Case {
        const char* port;
        const char* connect;
        const char* corrected;
        uint8_t commPort;
        int mode;
        int32_t portSpeed, connectSpeed, shown;
    };
    // The speed fields hold five characters, so 115200 is stored as "11520". With error correction
    // the shown speed is the port speed for connects at 14400 and 9600, but a connect at 2400 is
    // shown as 2400. Without correction it is the connect speed. "Local" gives mode 1 and the port
    // speed for all three.
    const Case cases[] = {
        {"11520", "11520", " 0", 1, 2, 115200, 115200, 115200},
        {"11520", "Local", " 0", 1, 1, 115200, 115200, 115200},
        {"38400", "14400", "-1", 1, 2, 38400, 14400, 38400},
        {"38400", "14400", " 0", 1, 2, 38400, 14400, 14400},
        {"19200", "9600 ", "-1", 1, 2, 19200, 9600, 19200},
        {"19200", "2400 ", "-1", 1, 2, 19200, 2400, 2400},
        {"2400 ", "2400 ", " 0", 0, 1, 2400, 2400, 2400},   // no comm port: a local call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + "/" + c.connect + "/" + c.corrected);
        // A fresh context keeps the mode and speeds of the case before from passing for this
        // one's.
        ResetDoorContext();
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        // The port decides the mode too: the last case has a numeric connect speed but port 0, and
        // is a local call.
        door.commPort = c.commPort;
        ByteVec b = PcboardSysBytes(144);
        Put(b, 13, c.port);
        Put(b, 18, c.connect);
        Put(b, 9, c.corrected);
        Write("PCBOARD.SYS", b);
        ReadPcboardSys();
        EXPECT_EQ(door.callMode, c.mode);
        EXPECT_EQ(door.portSpeed, c.portSpeed);
        EXPECT_EQ(door.connectSpeed, c.connectSpeed);
        EXPECT_EQ(door.shownSpeed, c.shown);
    }
}

TEST_F(PcboardSysTest, FlagsAsRead) {
    struct Case {
        const char* printer;
        uint8_t printerPort;
        char sysopFlag;
        uint8_t byte140;
        bool line112;
        size_t size;
        bool printerOn;
        char flag;
        uint8_t keep140;
    };
    // The printer needs both "-1" in the file and a port other than 0. Of the sysop flags here 'X'
    // and 'N' are taken as they are, while 'Q' and 0 become a blank. Byte 140 is kept only when it
    // is 1, line112 is set and the file is long enough to hold it.
    const Case cases[] = {
        {"-1", 1, 'X', 1, true, 144, true, 'X', 1},
        {"-1", 0, 'N', 1, false, 144, false, 'N', 0},   // no printer port; line 112 false
        {" 0", 2, 'Q', 2, true, 144, false, ' ', 0},    // only 1 keeps byte 140
        {"-1", 2, 0, 1, true, 128, true, ' ', 0},       // a short file has no byte 140
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.sysopFlag) + std::to_string(c.size));
        ResetDoorContext();
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        door.commPort = 1;
        door.board.printerPort = c.printerPort;
        door.board.line112 = c.line112;
        ByteVec b = PcboardSysBytes(c.size);
        Put(b, 2, c.printer);
        b[8] = uint8_t(c.sysopFlag);
        // The 128-byte buffer ends before index 140.
        if (c.size == 144) b[140] = c.byte140;
        Write("PCBOARD.SYS", b);
        ReadPcboardSys();
        EXPECT_EQ(door.printerOn, c.printerOn);
        EXPECT_EQ(door.sysopFlag, c.flag);
        EXPECT_EQ(door.keepFlag140, c.keep140);
    }
}

TEST_F(PcboardSysTest, BlankGraphicsOrFirstNameMeansNoCaller) {
    struct Case {
        size_t at;
        uint8_t byte;
    };
    // Byte 11 is the graphics flag and 25 the first letter of the first name. Either one being
    // blank or NUL is enough for no caller.
    for (Case c : {Case{11, ' '}, Case{11, 0}, Case{25, ' '}, Case{25, 0}}) {
        SCOPED_TRACE(std::to_string(c.at) + "/" + std::to_string(c.byte));
        ResetDoorContext();
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        door.commPort = 1;
        ByteVec b = PcboardSysBytes(144);
        // Both flags are the opposite of what PcboardSysBytes writes, so the checks below show
        // they were read from this file.
        Put(b, 0, " 0");
        Put(b, 6, "-1");
        b[c.at] = c.byte;
        Write("PCBOARD.SYS", b);
        ReadPcboardSys();
        EXPECT_EQ(door.callMode, 0);
        EXPECT_EQ(door.userRecordNumber, 0);
        EXPECT_FALSE(door.displayOn) << "the flags before the caller test are taken";
        EXPECT_TRUE(door.localDisplayOff);
        EXPECT_TRUE(door.pageBell);
    }
}

TEST_F(PcboardSysTest, WithoutACallerOnlyTheFlagsAreWritten) {
    ByteVec b = PcboardSysBytes(144);
    b[11] = ' ';
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    ASSERT_EQ(door.callMode, 0);
    // These values differ from the file's, so each flag that is written leaves a visible change.
    door.localDisplayOff = true;
    door.pageBell = true;
    door.printerOn = true;
    door.sysopFlag = 'X';
    door.keepFlag140 = 1;
    door.nodeNumber = 4;
    WritePcboardSys();
    ByteVec out = Read("PCBOARD.SYS");
    ASSERT_EQ(out.size(), 146u);
    // The expected image starts from the bytes read, so a user, time or conference field written
    // without a caller breaks the comparison.
    ByteVec expected = b;
    // The two added bytes are 144 and 145, which take node number 4 below.
    expected.resize(146);
    Put(expected, 0, " 0");
    Put(expected, 2, "-1");
    Put(expected, 6, "-1");
    expected[8] = 'X';
    expected[140] = 1;
    Put16(expected, 144, 4);
    EXPECT_EQ(out, expected);
}

TEST_F(PcboardSysTest, WrittenBackWithTheCallerAndUnknownBytesKept) {
    // One line on and one off, so that the flags at 117 and 119 cannot be swapped unnoticed.
    door.board.line112 = true;
    door.board.line116 = false;
    ByteVec b = PcboardSysBytes(144);
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    SetUser(2, "JOHN DOE", "John");
    door.pageBell = true;
    // The limit is in seconds. It replaces the 45 minutes from the file, so the word at 109 must
    // show the time left now and not the value read.
    SetTimeLimit(30 * 60);
    WritePcboardSys();
    ByteVec out = Read("PCBOARD.SYS");
    ASSERT_EQ(out.size(), 146u);
    // Every marker byte (no field there) is as the board wrote it.
    for (size_t i = 0; i < 144; ++i)
        if (b[i] == '#') {
            EXPECT_EQ(out[i], '#') << "byte " << i;
        }
    EXPECT_EQ(Text(out, 0, 2), "-1");
    EXPECT_EQ(Text(out, 6, 2), "-1");
    EXPECT_EQ(Text(out, 9, 2), " 0");
    EXPECT_EQ(out[11], 'Y');
    EXPECT_EQ(Text(out, 13, 5), "38400");
    EXPECT_EQ(Text(out, 18, 5), "Local");
    EXPECT_EQ(Get16(out, 23), 2);
    // The file had "JOHN"; the mixed case shows that the name comes from door.firstName.
    EXPECT_EQ(Text(out, 25, 15), "John           ");
    EXPECT_EQ(Text(out, 40, 12), "SECRET      ");
    // The word was 0 in the file and is now filled with the logon minute, 845, worked out from the
    // text.
    EXPECT_EQ(Get16(out, 52), 14 * 60 + 5);
    EXPECT_EQ(Get16(out, 54), 0);
    EXPECT_EQ(Text(out, 56, 5), "14:05");
    EXPECT_EQ(Text(out, 80, 4), "    ");
    EXPECT_EQ(Text(out, 84, 25), "JOHN DOE                 ");
    int left = int16_t(Get16(out, 109));
    EXPECT_TRUE(left == 30 || left == 29) << left;
    EXPECT_EQ(out[111], 1);
    EXPECT_EQ(Text(out, 112, 5), "04:30");
    // Here the flags are padded on the right, "0 " and not " 0" as in the fields at the start of
    // the file.
    EXPECT_EQ(Text(out, 117, 2), "-1");
    EXPECT_EQ(Text(out, 119, 2), "0 ");
    EXPECT_EQ(out[125], '1');
    EXPECT_EQ(out[128], 1);
    EXPECT_EQ(Get16(out, 142), 7);
    EXPECT_EQ(Get16(out, 144), 1);
}

TEST_F(PcboardSysTest, WrittenFieldsFollowTheCall) {
    Write("PCBOARD.SYS", PcboardSysBytes(144));
    ReadPcboardSys();
    struct Case {
        bool graphics;
        uint8_t dataBits;
        int mode;
        int32_t port, connect;
        uint16_t conference;
        char graphicsByte;
        const char* portText;
        const char* connectText;
        uint8_t conferenceByte;
    };
    // Graphics gives 'Y'; without it 7 data bits give '7' and 8 give 'N'. Speeds are cut or padded
    // to five characters: 115200 becomes "11520" and 300 becomes "300  ". Mode 1 writes "Local"
    // whatever the connect speed. Conference 300 does not fit the byte at 65, which gets 255,
    // while the word at 142 holds the full number.
    const Case cases[] = {
        {true, 8, 1, 38400, 38400, 7, 'Y', "38400", "Local", 7},
        {false, 8, 2, 115200, 115200, 254, 'N', "11520", "11520", 254},
        {false, 7, 2, 19200, 9600, 255, '7', "19200", "9600 ", 255},
        {false, 8, 2, 2400, 300, 300, 'N', "2400 ", "300  ", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectText);
        door.graphics = c.graphics;
        door.dataBits = c.dataBits;
        door.callMode = uint16_t(c.mode);
        door.portSpeed = c.port;
        door.connectSpeed = c.connect;
        door.conference = c.conference;
        // Each write goes over the file the last case left, so a shorter text must also clear the
        // end of a longer one.
        WritePcboardSys();
        ByteVec out = Read("PCBOARD.SYS");
        ASSERT_EQ(out.size(), 146u);
        EXPECT_EQ(out[11], c.graphicsByte);
        EXPECT_EQ(Text(out, 13, 5), c.portText);
        EXPECT_EQ(Text(out, 18, 5), c.connectText);
        EXPECT_EQ(out[65], c.conferenceByte);
        EXPECT_EQ(Get16(out, 142), c.conference);
    }
}

TEST_F(PcboardSysTest, MinutesLeftInsideADoorLimit) {
    Write("PCBOARD.SYS", PcboardSysBytes(144));
    ReadPcboardSys();
    SetUser(2, "JOHN DOE", "John");
    // 45 minutes before the door's limit of 30; 28 of those 30 are left:
    // the caller used 2 minutes and goes back with 43.
    door.limitSavedMinutes = 45;
    door.limitSetMinutes = 30;
    // The extra 30 seconds keep the count at 28 while the test runs; at exactly 28 minutes the
    // next tick would make it 27.
    SetTimeLimit(28 * 60 + 30);
    WritePcboardSys();
    EXPECT_EQ(int16_t(Get16(Read("PCBOARD.SYS"), 109)), 43);
    // With no saved minutes there is no door limit to undo, so the time left is written as it is,
    // although limitSetMinutes is still 30.
    door.limitSavedMinutes = 0;
    SetTimeLimit(12 * 60 + 30);
    WritePcboardSys();
    EXPECT_EQ(int16_t(Get16(Read("PCBOARD.SYS"), 109)), 12);
}

TEST_F(PcboardSysTest, SysopIsWrittenAsSysopUnlessLineFourKeepsTheName) {
    Write("PCBOARD.SYS", PcboardSysBytes(144));
    ReadPcboardSys();
    // Record 1 is the sysop's. The same call with record 2 would write the name as it stands.
    SetUser(1, "MIRA LINDQVIST", "Mira");
    door.board.sysopOwnName = false;
    WritePcboardSys();
    EXPECT_EQ(Text(Read("PCBOARD.SYS"), 84, 25), "SYSOP                    ");
    door.board.sysopOwnName = true;
    WritePcboardSys();
    EXPECT_EQ(Text(Read("PCBOARD.SYS"), 84, 25), "MIRA LINDQVIST           ");
    // A shorter first name does not leave the end of the longer one behind.
    std::strcpy(door.firstName, "Al");
    WritePcboardSys();
    EXPECT_EQ(Text(Read("PCBOARD.SYS"), 25, 15), "Al             ");
}

TEST_F(PcboardSysTest, NodeNumberExtension) {
    ByteVec b = PcboardSysBytes(144);
    // A node of 300 does not fit in this byte. It holds 255, and the word after the long form
    // gives the number.
    b[111] = 255;
    b.resize(146);
    Put16(b, 144, 300);
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_EQ(door.nodeNumber, 300);
    SetUser(2, "JOHN DOE", "John");
    WritePcboardSys();
    ByteVec out = Read("PCBOARD.SYS");
    ASSERT_EQ(out.size(), 146u);
    EXPECT_EQ(out[111], 255) << "the node byte is not rewritten";
    EXPECT_EQ(Get16(out, 144), 300);
}

TEST_F(PcboardSysTest, NodeExtensionAfterManyConferenceFields) {
    // 300 conferences: 38-byte fields, the board's extension at 210.
    door.confFlagBytes = 38;
    ByteVec b = PcboardSysBytes(144);
    b[111] = 255;
    // The bytes from 144 to 209 are zero, so a reader that looks for the node at 144 would get 0
    // and not 301.
    b.resize(212, 0);
    Put16(b, 210, 301);
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_EQ(door.nodeNumber, 301);
    SetUser(2, "JOHN DOE", "John");
    WritePcboardSys();
    ByteVec out = Read("PCBOARD.SYS");
    // The file shrinks from 212 bytes to 146, so the old end has to be cut off and not merely
    // left.
    ASSERT_EQ(out.size(), 146u);
    EXPECT_EQ(Get16(out, 144), 301);
    // The door's own file, read again by the next door of the call.
    ResetDoorContext();
    std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
    door.commPort = 1;
    // The fields are still 38 bytes wide, but the door's own file has the node word at 144. The
    // reader has to find it there as well as at 210.
    door.confFlagBytes = 38;
    ReadPcboardSys();
    EXPECT_EQ(door.callMode, 1);
    EXPECT_EQ(door.nodeNumber, 301);
    // No extension at all: the node byte stands.
    b.resize(144);
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_EQ(door.nodeNumber, 255);
}

TEST_F(PcboardSysTest, LogonBeforeMidnightKeepsYesterdaysDate) {
    struct Case {
        const char* logon;
        const char* date;
    };
    // It is 00:10 on March 1, 2024. A logon at 23:55 is later than the clock, so it belongs to the
    // day before, February 29 in a leap year. A logon at the current minute counts as today.
    const Case cases[] = {{"23:55", "02-29-24"}, {"00:05", "03-01-24"}, {"00:10", "03-01-24"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logon);
        // The clock is set again for each case, so time used by one case cannot carry into the
        // next.
        pc::SetClockForTest(1, 2024, 3, 1, 0, 10, 0);
        ByteVec b = PcboardSysBytes(144);
        Put(b, 56, c.logon);
        Write("PCBOARD.SYS", b);
        ReadPcboardSys();
        EXPECT_STREQ(door.logonDate, c.date);
        EXPECT_EQ(door.logonDay, DateToDays(c.date));
    }
}

TEST_F(PcboardSysTest, LanguageOpensItsTextFile) {
    std::snprintf(door.board.textPrefix, sizeof door.board.textPrefix, "%s/", dir_.c_str());
    // This is the full size the door asks of a text file; one byte less ends it with a fatal
    // message.
    ByteVec text(49280, ' ');
    Put(text, 0, "0PCBoard 14.5 Spanish");
    // Records are 80 bytes, so record 5 starts at offset 400. Its first byte, the '2', is not part
    // of the text.
    Put(text, 80 * 5, "2Hola");
    Write("PCBTEXT.SPA", text);
    ByteVec b = PcboardSysBytes(144);
    Put(b, 80, ".SPA");
    Write("PCBOARD.SYS", b);
    ReadPcboardSys();
    EXPECT_STREQ(door.languageExt, ".SPA");
    // Room for one 80-byte record and a NUL.
    char buf[81];
    ReadTextRecord(5, buf);
    // The record is filled with blanks up to 80 bytes, and an exact match shows that they are cut
    // off.
    EXPECT_STREQ(buf + 1, "Hola");
}

}  // namespace
