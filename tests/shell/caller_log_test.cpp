// The caller log: 64-byte entries, the name on a multi-node board, the
// position after a partial entry, and the printer echo.
#include "door/caller_log.h"

#include "tests/shell/shell_fixture.h"

namespace {

// Pre-fills the buffer with 0xAA so that a byte FormatLogEntry leaves unwritten fails the
// comparison. The string is built with an explicit length, so all 64 bytes count and no terminator
// is needed.
std::string Format(const char* text, LogForm form) {
    uint8_t out[kLogEntryBytes];
    std::memset(out, 0xAA, sizeof out);
    FormatLogEntry(text, form, out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

TEST(CallerLogEntry, Forms) {
    // Longer than either form can hold: the text is cut at 62 characters plain and at 56 after the
    // six-space indent, so CR LF stays in the last two bytes. "FLOW TIMEOUT" indented is 6 + 12 +
    // 44 = 62, then the line end.
    const std::string seventy(70, 'z');
    struct { const char* text; LogForm form; std::string entry; } cases[] = {
        {"FLOW TIMEOUT", LogForm::Indented, std::string(6, ' ') + "FLOW TIMEOUT" + std::string(44, ' ') + "\r\n"},
        {"FLOW TIMEOUT", LogForm::Plain, "FLOW TIMEOUT" + std::string(50, ' ') + "\r\n"},
        {seventy.c_str(), LogForm::Plain, std::string(62, 'z') + "\r\n"},
        {seventy.c_str(), LogForm::Indented, std::string(6, ' ') + std::string(56, 'z') + "\r\n"},
        {"", LogForm::Plain, std::string(62, ' ') + "\r\n"},
        {nullptr, LogForm::Indented, std::string(62, ' ') + "\r\n"},
    };
    for (auto& c : cases) EXPECT_EQ(Format(c.text, c.form), c.entry) << (c.text ? c.text : "null");
}

using CallerLogTest = ShellTest;

// The node number is appended only while multiNode is set; the same configured path comes back
// bare once it is off, although nodeNumber is still 3.
TEST_F(CallerLogTest, NameOnAMultiNodeBoard) {
    std::snprintf(door.board.callerLog, sizeof door.board.callerLog, "\\PCB\\CALLER");
    door.nodeNumber = 3;
    char name[48];
    door.board.multiNode = true;
    CallerLogName(name, sizeof name);
    EXPECT_STREQ(name, "\\PCB\\CALLER3");
    door.board.multiNode = false;
    CallerLogName(name, sizeof name);
    EXPECT_STREQ(name, "\\PCB\\CALLER");
}

TEST_F(CallerLogTest, CreatedWhenMissingAndAppendedInBothWays) {
    for (bool dup : {false, true}) {
        SCOPED_TRACE(dup ? "through a duplicate handle" : "through the log's handle");
        // On the second pass the log from the first is still open, so the file is removed and the
        // old handle closed before OpenLog has to create it anew.
        unlink(Path("CALLER").c_str());
        CloseCallerLog();
        door.board.logThroughDup = dup;
        OpenLog();
        LogEntry("first", LogForm::Plain);
        LogEntry("second", LogForm::Indented);
        // Readable while the log is still open: another node sees it.
        EXPECT_EQ(ReadAll(Path("CALLER")), Entry("first", false) + Entry("second", true));
    }
}

TEST_F(CallerLogTest, MultiNodeLogFile) {
    // Must be set before OpenLog, since the node's digit becomes part of the file name when the
    // log is opened.
    door.board.multiNode = true;
    door.nodeNumber = 3;
    OpenLog();
    LogEntry("node three", LogForm::Plain);
    EXPECT_EQ(ReadAll(Path("CALLER3")), Entry("node three", false));
    EXPECT_FALSE(Exists(Path("CALLER")));
}

TEST_F(CallerLogTest, PartialEntryAtTheEndIsOverwritten) {
    // An entry starts at the last multiple of 64 within the file: 130 bytes hold two whole
    // entries, so the two stray bytes at 128 are overwritten and the log ends at 192. With 63
    // bytes there is no whole entry and writing starts at 0.
    struct { size_t size; size_t at; } cases[] = {{130, 128}, {128, 128}, {63, 0}, {0, 0}};
    for (auto& c : cases) {
        CloseCallerLog();
        WriteAll(Path("CALLER"), std::string(c.size, 'x'));
        OpenLog();
        LogEntry("next", LogForm::Plain);
        std::string log = ReadAll(Path("CALLER"));
        EXPECT_EQ(log.size(), c.at + 64) << c.size;
        EXPECT_EQ(log.substr(c.at), Entry("next", false)) << c.size;
    }
}

TEST_F(CallerLogTest, NothingWithoutAnOpenLog) {
    LogEntry("lost", LogForm::Plain);   // no crash, no file
    CloseCallerLog();
    EXPECT_EQ(door.logHandle, 0);
}

TEST_F(CallerLogTest, CloseForgetsTheHandle) {
    OpenLog();
    CloseCallerLog();
    EXPECT_EQ(door.logHandle, 0);
    LogEntry("after close", LogForm::Plain);
    // OpenLog created the file, and the entry written after the close must not reach it.
    EXPECT_EQ(ReadAll(Path("CALLER")), "");
}

TEST_F(CallerLogTest, EchoedToThePrinter) {
    setenv("TV_LPT1", Path("printer.out").c_str(), 1);
    // SetUp reset the machine with TV_LPT1 unset, so it is reset again now that the variable names
    // a file. The printer fields are set after this.
    ResetForBoardTest();
    door.board.printerPort = 1;
    door.printerHandle = DosOpen("LPT1", kOpenWrite);
    ASSERT_GT(door.printerHandle, 0);
    door.printerOn = true;
    OpenLog();
    LogEntry("printed", LogForm::Indented);
    DosClose(door.printerHandle);
    ResetForBoardTest();   // the printer job is finished
    unsetenv("TV_LPT1");
    EXPECT_NE(ReadAll(Path("printer.out")).find(Entry("printed", true)), std::string::npos);
}

TEST_F(CallerLogTest, FailingPrinterIsSwitchedOffForTheCall) {
    setenv("TV_LPT1", Path("printer.out").c_str(), 1);
    ResetForBoardTest();
    door.board.printerPort = 1;
    door.printerHandle = 19;   // no such handle: the write fails
    door.printerOn = true;
    OpenLog();
    LogEntry("one", LogForm::Plain);
    // The first failed echo clears printerOn, while both entries still reach the log: a printer
    // fault must not cost a log entry.
    EXPECT_FALSE(door.printerOn);
    LogEntry("two", LogForm::Plain);
    EXPECT_EQ(ReadAll(Path("CALLER")), Entry("one", false) + Entry("two", false));
    unsetenv("TV_LPT1");
}

TEST_F(CallerLogTest, PrinterWithoutDeviceFails) {
    // No printer behind LPT1: not ready, so the echo stops.
    door.board.printerPort = 1;
    door.printerHandle = DosOpen("LPT1", kOpenWrite);
    door.printerOn = true;
    EXPECT_EQ(PrinterWrite("x", 1), -1);
}

}  // namespace
