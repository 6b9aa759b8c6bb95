// PCBOARD.DAT: the numbered lines the door keeps, and the lines it reads past.
#include "pcboard_files_fixture.h"

#include <map>

namespace {

// Each test writes a PCBOARD.DAT, loads it and checks the fields. Lines a test leaves out hold
// their own number as text, so a field filled from the wrong line shows which line it came from.
class BoardConfigTest : public PcbFilesTest {
protected:
    // A PCBOARD.DAT of `count` lines: line n holds "L<n>" unless given.
    void WriteDat(const std::map<int, std::string>& lines, int count = 198) {
        std::string text;
        for (int n = 1; n <= count; ++n) {
            auto it = lines.find(n);
            text += (it != lines.end() ? it->second : "L" + std::to_string(n)) + "\r\n";
        }
        WriteText("PCBOARD.DAT", text);
    }
    // For files that must load: any result but 0 fails the test. Tests of the error codes call
    // LoadBoardConfig themselves.
    BoardConfig Load(int* result = nullptr) {
        BoardConfig b;
        int r = LoadBoardConfig(Path("PCBOARD.DAT").c_str(), b);
        if (result) *result = r;
        EXPECT_EQ(r, 0);
        return b;
    }
};

TEST_F(BoardConfigTest, KeptLinesTakeTheirTypes) {
    WriteDat({
        {1, "PCBoard Version 14.5a   "},
        {2, "MIRA LINDQVIST"},
        {4, "-1"},
        {27, "C:\\PCB\\GEN\\"},
        {29, "C:\\PCB\\MAIN\\USERS-and-a-path-too-long-to-keep"},
        {52, "COM2"},
        {53, "38400"},
        {57, "1"},                  // only "-1" is true
        {89, "12"},
        {90, "-1"},
        {91, "3"},
        {94, "Board Name  "},
        {96, "...TPA"},
        {108, "299"},
        {110, "36"},
        {111, "1"},
        {113, "04:30"},
        {119, "2"},
        {156, "-5"},
        {158, "9"},
        {159, "3E8"},
        {189, "08:00"},
    });
    BoardConfig b = Load();
    EXPECT_STREQ(b.version, "PCBoard Version 14.5a") << "trailing spaces removed";
    EXPECT_STREQ(b.sysopName, "MIRA LINDQVIST");
    EXPECT_TRUE(b.sysopOwnName);
    EXPECT_STREQ(b.textPrefix, "C:\\PCB\\GEN\\");
    EXPECT_STREQ(b.usersFile, "C:\\PCB\\MAIN\\USERS-and-a-path-t") << "cut to 30 characters";
    EXPECT_STREQ(b.callerLog, "L30");
    EXPECT_STREQ(b.commPortText, "COM2");
    // 38400 is more than a signed 16-bit number can hold.
    EXPECT_EQ(b.bpsValue, 38400);
    EXPECT_FALSE(b.noFlowControl);
    EXPECT_EQ(b.keyboardTimeout, 12);
    EXPECT_TRUE(b.multiNode);
    EXPECT_EQ(b.nodeNumber, 3);
    EXPECT_STREQ(b.boardName, "Board Name");
    EXPECT_STREQ(b.line96, "TPA") << "leading dots removed";
    EXPECT_EQ(b.highestConference, 299);
    EXPECT_EQ(b.defaultColourAnsi, 36);
    EXPECT_EQ(b.defaultBright, 1);
    EXPECT_STREQ(b.eventTime, "04:30");
    EXPECT_EQ(b.printerPort, 2);
    EXPECT_EQ(b.modemDelay, -5);
    EXPECT_EQ(b.commIrq, 3) << "COM2 fixes the interrupt";
    EXPECT_EQ(b.commBase, 0x2F8) << "and the base address";
    EXPECT_STREQ(b.sysopIn, "08:00");
    EXPECT_STREQ(b.sysopOut, "L190");
}

TEST_F(BoardConfigTest, CommPortFixesInterruptAndBase) {
    struct Case {
        const char* port;
        uint8_t irq;
        uint16_t base;
    };
    const Case cases[] = {
        {"COM1", 4, 0x3F8}, {"COM2", 3, 0x2F8}, {"PORT3", 0, 0}, {"COM3", 9, 0x3E8}, {"NONE", 9, 0x3E8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        WriteDat({{1, "14.5"}, {52, c.port}, {158, "9"}, {159, "3E8"}});
        BoardConfig b = Load();
        EXPECT_EQ(b.commIrq, c.irq);
        EXPECT_EQ(b.commBase, c.base);
    }
}

TEST_F(BoardConfigTest, ShortFileLeavesTheRestEmpty) {
    WriteDat({{1, "14.5"}, {2, "SYSOP NAME"}, {4, "-1"}}, 4);
    BoardConfig b = Load();
    EXPECT_STREQ(b.sysopName, "SYSOP NAME");
    EXPECT_TRUE(b.sysopOwnName);
    EXPECT_STREQ(b.usersFile, "");
    EXPECT_EQ(b.highestConference, 0);
    EXPECT_EQ(b.nodeNumber, 0);
    EXPECT_FALSE(b.multiNode);
    EXPECT_EQ(b.commBase, 0);
}

TEST_F(BoardConfigTest, NonNumbersReadAsZeroAndLongLinesKeepTheNumbering) {
    WriteDat({{1, "14.5"}, {53, "fast"}, {91, "7th"}, {30, std::string(3000, 'x')}});
    BoardConfig b = Load();
    EXPECT_EQ(b.bpsValue, 0);
    EXPECT_EQ(b.nodeNumber, 7);
    EXPECT_EQ(std::string(b.callerLog), std::string(30, 'x'));
    EXPECT_STREQ(b.confNamesFile, "L31") << "a long line is one line";
    EXPECT_STREQ(b.sysopOut, "L190");
}

TEST_F(BoardConfigTest, MissingOrWrongVersion) {
    BoardConfig b;
    // Nothing has been written yet, so this is the missing file, -1. A file that opens but names
    // another version gives -2.
    EXPECT_EQ(LoadBoardConfig(Path("PCBOARD.DAT").c_str(), b), -1);
    WriteDat({{1, "PCBoard 15.0"}});
    EXPECT_EQ(LoadBoardConfig(Path("PCBOARD.DAT").c_str(), b), -2);
}

TEST_F(BoardConfigTest, EncodedLinesReadBackTheSame) {
    WriteDat({{1, "14.5"}, {4, "-1"}, {52, "PORT2"}, {53, "-1"}, {91, "65535"}, {108, "1000"}, {156, "-3"},
              {159, "FFFF"}, {168, "-1"}});
    BoardConfig b = Load();
    std::string text;
    char line[80];
    // Every number is written, including lines the door does not keep, because a line's meaning is
    // its position. EncodeBoardLine must therefore leave a valid string in `line` for those too.
    for (int n = 1; n <= kBoardLines; ++n) {
        EncodeBoardLine(b, n, line);
        text += std::string(line) + "\r\n";
    }
    WriteText("PCBOARD.DAT", text);
    BoardConfig again = Load();
    char first[80], second[80];
    for (int n = 1; n <= kBoardLines; ++n) {
        // The return value tells whether the line is one the door keeps, and must agree with
        // BoardLineOf for every number.
        EXPECT_EQ(EncodeBoardLine(b, n, first), BoardLineOf(n) != nullptr);
        EncodeBoardLine(again, n, second);
        EXPECT_STREQ(first, second) << "line " << n;
    }
    // 65535 and -3 are the cases where signedness matters: read as the other type, the same 16
    // bits would be -1 and 65533.
    EXPECT_EQ(again.nodeNumber, 65535);
    EXPECT_EQ(again.modemDelay, -3);
    // Signed and unsigned 16-bit lines keep the same bits; each is written in its own terms.
    EncodeBoardLine(b, 156, first);
    EXPECT_STREQ(first, "-3");
    EncodeBoardLine(b, 91, first);
    EXPECT_STREQ(first, "65535");
    EXPECT_EQ(again.commBase, 0) << "PORT fixes the base";
    EXPECT_TRUE(again.logThroughDup);
}

}  // namespace
