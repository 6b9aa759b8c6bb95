// Buffered files over real host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/util_files/file_fixture.h"
#include "util/buf_file.h"
#include "util/dos_file.h"

namespace {

// Gives each test one zeroed record f over the scratch files of FileLayerTest. Tests that declare
// their own BufFile hide f and must close theirs themselves.
class BufFileTest : public FileLayerTest {
protected:
    // Opens name for reading with the given buffer size (0 = default).
    void OpenForReading(const std::string& name, uint16_t bufferSize = 0) {
        ASSERT_EQ(BufOpen(Path(name).c_str(), kBufRead | kBufDenyNone, &f), 0);
        if (bufferSize) {
            ASSERT_EQ(BufSetSize(&f, bufferSize), 0);
        }
    }
    void TearDown() override {
        // The file is closed before the base class takes its part down. Tests that closed f
        // already lose nothing: closing a zeroed record has no effect.
        BufClose(&f);
        FileLayerTest::TearDown();
    }
    BufFile f{};
};

// One answer of BufReadLine: 0 when a line end was met, 1 when the text stopped without one (line
// buffer full, Ctrl-Z or end of file). The -1 for "nothing left" never gets into a Line.
struct Line {
    int result;
    std::string text;
    bool operator==(const Line& o) const { return result == o.result && text == o.text; }
};
// GoogleTest finds this operator through Line's namespace and prints failed comparisons with it;
// without it the report would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Line& l) { return os << "{" << l.result << ",\"" << l.text << "\"}"; }

}  // namespace

TEST_F(BufFileTest, ReadLineCases) {
    // The lengths are chosen around a 64-byte file buffer. After 63 letters a CR is the last byte
    // of the first fill and its LF the first byte of the second; 64 letters fill the buffer
    // exactly; the second line of 100 starts at byte 102 and runs through three fills.
    const std::string l63(63, 'a'), l64(64, 'b'), l100(100, 'c');
    struct Case {
        const char* what;
        std::string bytes;
        // Size of the caller's line buffer, terminator included: with 4, "ABCDEFG" comes as "ABC",
        // "DEF" and "G". A line of exactly three characters still gives 0, and its CR LF leaves no
        // empty line behind. Not to be confused with bufferSize, the file's own buffer, where 0
        // keeps the default.
        uint16_t bufsize;
        uint16_t bufferSize;
        std::vector<Line> lines;   // then -1
        // The first buffer settles it. A CR there keeps CR as the line end, and a lone LF is data;
        // with none there, LF ends lines for the whole file, and the CR of a later "X\r\n" is
        // dropped.
        bool hostLines = false;    // kBufHostLines: LF ends the lines of a file without CR
    } cases[] = {
        {"last line without CR LF", "A\r\nB", 80, 0, {{0, "A"}, {1, "B"}}},
        {"empty lines", "\r\n\r\nA\r\n", 80, 0, {{0, ""}, {0, ""}, {0, "A"}}},
        {"Ctrl-Z ends the text", "A\r\nB\x1A\r\nC\r\n", 80, 0, {{0, "A"}, {1, "B"}}},
        {"Ctrl-Z right after a line", "A\r\n\x1A\x1A", 80, 0, {{0, "A"}}},
        {"CR alone ends a line and keeps the next byte", "A\rB\r\nC", 80, 0, {{0, "A"}, {0, "B"}, {1, "C"}}},
        {"line cut at bufsize-1", "ABCDEFG\r\nH\r\n", 4, 0, {{1, "ABC"}, {1, "DEF"}, {0, "G"}, {0, "H"}}},
        {"line that just fits", "ABC\r\nD\r\n", 4, 0, {{0, "ABC"}, {0, "D"}}},
        {"CR LF split by a refill", l63 + "\r\nX\r\n", 200, 64, {{0, l63}, {0, "X"}}},
        {"CR at a buffer's end, no LF after", l63 + "\rX\r\n", 200, 64, {{0, l63}, {0, "X"}}},
        {"line across three buffers", l100 + "\r\n" + l100 + "\r\n", 200, 64, {{0, l100}, {0, l100}}},
        {"file of exactly one buffer, no CR", l64, 200, 64, {{1, l64}}},
        {"Ctrl-Z at a refill", l63 + "\n\x1A" "after", 200, 64, {{1, l63 + "\n"}}},
        {"empty file", "", 80, 0, {}},
        {"LF is an ordinary byte", "A\nB\r\n", 80, 0, {{0, "A\nB"}}},
        {"host text: LF lines", "A\nB\n\nC", 80, 0, {{0, "A"}, {0, "B"}, {0, ""}, {1, "C"}}, true},
        {"host text holding a CR: lines end at CR, a lone LF is data", "A\r\n\nB\r\nC\nD\rE\n", 80, 0,
         {{0, "A"}, {0, "\nB"}, {0, "C\nD"}, {1, "E\n"}}, true},
        {"host text: a CR after the first buffer changes nothing", l63 + "\nX\r\nY\nZ", 200, 64,
         {{0, l63}, {0, "X"}, {0, "Y"}, {1, "Z"}}, true},
        {"host text: line cut at bufsize-1", "ABCDEFG\nH\n", 4, 0, {{1, "ABC"}, {1, "DEF"}, {0, "G"}, {0, "H"}}, true},
        {"host text: line across a refill", l63 + "X\nY\n", 200, 64, {{0, l63 + "X"}, {0, "Y"}}, true},
        {"host text: LF right at a refill", l63 + "\nY\n", 200, 64, {{0, l63}, {0, "Y"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile("t.txt", c.bytes);
        OpenForReading("t.txt", c.bufferSize);
        // Set between the open and the first read, as the first buffer's contents decide how lines
        // end.
        if (c.hostLines) f.flags |= kBufHostLines;
        std::vector<Line> got;
        std::vector<char> buf(c.bufsize);
        // No case has more than four lines, so the limit only matters when the end is never
        // reported: the comparison then fails instead of the test hanging.
        for (int guard = 0; guard < 20; guard++) {
            int r = BufReadLine(buf.data(), c.bufsize, &f);
            if (r < 0) break;
            got.push_back({r, buf.data()});
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(BufReadLine(buf.data(), c.bufsize, &f), -1);   // and stays at the end
        // The next case opens into the same record, so this one has to give up its handle and
        // buffer first.
        BufClose(&f);
    }
}

TEST_F(BufFileTest, ReadShortCountsAndBinaryBytes) {
    std::string bytes = "0123456789\x1A\r\n\x00";
    // Building a string from a literal stops at the first NUL, so the \x00 above adds nothing and
    // the fourteenth byte has to be pushed on separately.
    bytes.push_back('\0');
    WriteHostFile("b.bin", bytes);   // 14 bytes; Ctrl-Z, CR and NUL are data here
    OpenForReading("b.bin");
    char buf[16] = {};
    EXPECT_EQ(BufRead(buf, 10, &f), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(BufRead(buf, 10, &f), 4);
    EXPECT_EQ(std::string(buf, 4), std::string("\x1A\r\n\0", 4));
    // A short count comes first and -1 only when no byte is left; asking again gives the same
    // answer.
    EXPECT_EQ(BufRead(buf, 10, &f), -1);
    EXPECT_EQ(BufRead(buf, 10, &f), -1);
}

TEST_F(BufFileTest, ReadAcrossRefills) {
    std::string bytes;
    // The value wraps after 255, so each possible byte occurs, Ctrl-Z, CR and LF among them.
    for (int i = 0; i < 300; i++) bytes.push_back(char(i));
    WriteHostFile("b.bin", bytes);
    OpenForReading("b.bin", 64);
    std::string got(300, '\0');
    // 200 bytes take three full buffers and 8 bytes of the fourth; the next call starts in the
    // middle of that one and gets the 100 bytes left.
    EXPECT_EQ(BufRead(got.data(), 200, &f), 200);
    EXPECT_EQ(BufRead(got.data() + 200, 200, &f), 100);
    EXPECT_EQ(got, bytes);
}

TEST_F(BufFileTest, SeekInsideAndOutsideTheBuffer) {
    WriteHostFile("s.txt", "abcdefghijklmnopqrstuvwxyz");
    OpenForReading("s.txt");
    char c[4] = {};
    ASSERT_EQ(BufRead(c, 3, &f), 3);                 // at 3
    // The last argument picks the origin: 0 the start, 1 the current position, 2 the end. The
    // result is the new position from the start.
    EXPECT_EQ(BufSeek(&f, 10, 0), 10);               // inside the buffer
    ASSERT_EQ(BufRead(c, 1, &f), 1);
    EXPECT_EQ(c[0], 'k');
    // Relative seeks count from the byte after the last one read, not from where the buffer was
    // filled to: 10, one byte read, plus 4 is 15.
    EXPECT_EQ(BufSeek(&f, 4, 1), 15);                // forward inside
    ASSERT_EQ(BufRead(c, 1, &f), 1);
    EXPECT_EQ(c[0], 'p');
    EXPECT_EQ(BufSeek(&f, -10, 1), 6);               // backward: through DOS
    ASSERT_EQ(BufRead(c, 1, &f), 1);
    EXPECT_EQ(c[0], 'g');
    EXPECT_EQ(BufSeek(&f, -2, 2), 24);               // from the end
    ASSERT_EQ(BufRead(c, 3, &f), 2);
    EXPECT_EQ(BufRead(c, 1, &f), -1);                // end of file reached
    EXPECT_EQ(BufSeek(&f, 0, 0), 0);                 // clears it
    ASSERT_EQ(BufRead(c, 1, &f), 1);
    EXPECT_EQ(c[0], 'a');
    EXPECT_EQ(BufSeek(&f, -100, 1), -1);             // before the start
    // The seek to 0 had cleared the end mark, so it is the failed seek that set it again.
    EXPECT_NE(f.flags & kBufEof, 0);
}

TEST_F(BufFileTest, SeekAfterCtrlZKeepsPositionsTrue) {
    WriteHostFile("z.txt", "AB\r\n\x1Ajunk");
    OpenForReading("z.txt");
    char buf[16];
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), -1);
    // The Ctrl-Z at offset 4 is not counted as read, and neither is the junk buffered behind it:
    // the position stays right after the first line.
    EXPECT_EQ(BufSeek(&f, 0, 1), 4);
    // Moving away also lifts the end that Ctrl-Z caused, so the line can be read again from its
    // second byte.
    EXPECT_EQ(BufSeek(&f, 1, 0), 1);
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_STREQ(buf, "B");
}

TEST_F(BufFileTest, WriteThroughSmallBufferAndClose) {
    ASSERT_EQ(BufOpen(Path("w.txt").c_str(), kBufCreate | kBufWrite | kBufDenyNone, &f), 0);
    // The 30 lines and "xyz" make 263 bytes, over four times the buffer. Writes therefore run
    // across its end, and what is still buffered at the end has to go out in BufClose.
    ASSERT_EQ(BufSetSize(&f, 64), 0);
    std::string expected;
    for (int i = 0; i < 30; i++) {
        std::string line = "line " + std::to_string(i) + "\r\n";
        expected += line;
        ASSERT_EQ(BufWriteString(line.c_str(), &f), 0);
    }
    EXPECT_EQ(BufWriteString("", &f), 0);
    EXPECT_EQ(BufWrite("xyz", 3, &f), 0);
    expected += "xyz";
    EXPECT_EQ(BufClose(&f), 0);
    EXPECT_EQ(f.handle, 0);
    EXPECT_EQ(f.buffer, nullptr);
    EXPECT_EQ(ReadHostFile("w.txt"), expected);
}

TEST_F(BufFileTest, CreateTruncatesAndWriteAccessCreatesAMissingFile) {
    WriteHostFile("old.txt", "old contents");
    ASSERT_EQ(BufOpen(Path("old.txt").c_str(), kBufCreate | kBufWrite | kBufDenyNone, &f), 0);
    BufWriteString("new", &f);
    BufClose(&f);
    EXPECT_EQ(ReadHostFile("old.txt"), "new");

    // No kBufCreate here: write access alone is enough to make the missing file.
    ASSERT_EQ(BufOpen(Path("fresh.dat").c_str(), kBufReadWrite | kBufDenyAll, &f), 0);
    BufWrite("12", 2, &f);
    BufClose(&f);
    EXPECT_EQ(ReadHostFile("fresh.dat"), "12");
    // Finding the file missing on the way to creating it must not be reported as an error.
    EXPECT_EQ(hooks.Count("log:"), 0);
}

TEST_F(BufFileTest, MissingFileForReadingIsReportedWithoutRetries) {
    EXPECT_EQ(BufOpen(Path("none.txt").c_str(), kBufRead | kBufDenyNone, &f), -1);
    EXPECT_EQ(f.handle, -1);
    // DOS error 2, file not found.
    EXPECT_EQ(fileError.code, 2);
    EXPECT_EQ(hooks.Count("delay"), 0);
    EXPECT_EQ(hooks.Only("opt:"), std::vector<std::string>{"opt:" + Path("none.txt")});
    EXPECT_EQ(hooks.Count("log:(2:"), 1);
    // The whole list of calls is compared below, so those of the first attempt must go.
    hooks.calls.clear();
    hooks.sysop = true;
    EXPECT_EQ(BufOpen(Path("none.txt").c_str(), kBufRead | kBufDenyNone, &f), -1);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"opt:" + Path("none.txt"), "show:326:log"}));
}

TEST_F(BufFileTest, AppendCutsTrailingCtrlZ) {
    // More than one chunk of the backward search for Ctrl-Z, so the search has to go on past a
    // chunk that holds nothing else. With "abc" in front, 303 bytes are cut to 3 before "def" is
    // added.
    const std::string z300(300, '\x1A');
    struct Case { const char* what; bool exists; std::string before; std::string after; } cases[] = {
        {"run of Ctrl-Z", true, "abc\x1A\x1A\x1A", "abcdef"},
        {"no Ctrl-Z", true, "abc", "abcdef"},
        {"missing file is created", false, "", "def"},
        {"only Ctrl-Z, more than one chunk", true, z300, "def"},
        {"text then Ctrl-Z past a chunk", true, "abc" + z300, "abcdef"},
        {"empty file", true, "", "def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave a.txt behind, and the missing-file case needs it gone.
        std::remove(Path("a.txt").c_str());
        if (c.exists) WriteHostFile("a.txt", c.before);
        // Read access is needed as well as write access: the tail must be read to find the Ctrl-Z
        // bytes.
        ASSERT_EQ(BufOpen(Path("a.txt").c_str(), kBufAppend | kBufCreate | kBufReadWrite | kBufDenyNone, &f), 0);
        EXPECT_EQ(BufWriteString("def", &f), 0);
        EXPECT_EQ(BufClose(&f), 0);
        EXPECT_EQ(ReadHostFile("a.txt"), c.after);
    }
}

TEST_F(BufFileTest, ReadWriteFileWritesAtTheLogicalPosition) {
    WriteHostFile("rw.txt", "AAAA\r\nBBBB\r\nCCCC\r\n");
    ASSERT_EQ(BufOpen(Path("rw.txt").c_str(), kBufReadWrite | kBufDenyNone, &f), 0);
    char buf[16];
    // The buffer may now hold more of the file than this line, so the position DOS has can be
    // ahead of the logical one, which is 6. The write has to land at 6.
    ASSERT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_EQ(BufWrite("bbbb", 4, &f), 0);           // drops the read buffer
    // Needed before the host file is looked at, since the four bytes may still be in the buffer.
    EXPECT_EQ(BufFlush(&f), 0);
    EXPECT_EQ(ReadHostFile("rw.txt"), "AAAA\r\nbbbb\r\nCCCC\r\n");
    ASSERT_EQ(BufReadLine(buf, sizeof buf, &f), 0);  // the rest of that line
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_STREQ(buf, "CCCC");
    EXPECT_EQ(BufRewind(&f), 0);
    EXPECT_EQ(fileError.code, 0);
    ASSERT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_STREQ(buf, "AAAA");
}

TEST_F(BufFileTest, BufferShortageHalvesThenFailsWithCode41) {
    WriteHostFile("m.txt", "x");
    SetFileBufferLimitForTest(1000);
    ASSERT_EQ(BufOpen(Path("m.txt").c_str(), kBufRead | kBufDenyAll, &f), 0);
    // The default size is halved until it is within the limit of 1000, which ends at 512.
    EXPECT_EQ(f.size, 512);
    BufClose(&f);

    SetFileBufferLimitForTest(32);
    // With a limit of 32 the halving finds no size that will do, and the open fails as a whole.
    EXPECT_EQ(BufOpen(Path("m.txt").c_str(), kBufRead | kBufDenyAll, &f), -1);
    EXPECT_EQ(fileError.code, kErrNoBuffer);
    EXPECT_EQ(f.handle, -1);
    // The handle was closed again: a deny-all open succeeds.
    SetFileBufferLimitForTest(0);
    ASSERT_EQ(BufOpen(Path("m.txt").c_str(), kBufRead | kBufDenyAll, &f), 0);
    SetFileBufferLimitForTest(32);
    // A failed resize closes the file too, but leaves handle 0 where a failed open leaves -1. The
    // deny-all open further down would fail if the old handle were still held.
    EXPECT_EQ(BufSetSize(&f, 8192), -1);
    EXPECT_EQ(fileError.code, kErrNoBuffer);
    EXPECT_EQ(f.handle, 0);
    // 0 lifts the limit, so the same resize now succeeds.
    SetFileBufferLimitForTest(0);
    ASSERT_EQ(BufOpen(Path("m.txt").c_str(), kBufRead | kBufDenyAll, &f), 0);
    EXPECT_EQ(BufSetSize(&f, 8192), 0);
    EXPECT_EQ(f.size, 8192);
}

TEST_F(BufFileTest, FreeFileBuffersThenCloseOnlyZeroesTheRecord) {
    WriteHostFile("t.txt", "A\r\n");
    OpenForReading("t.txt");
    // Kept aside because BufClose zeroes the record, and the handle is asked about afterwards.
    int16_t h = f.handle;
    FreeFileBuffers();
    EXPECT_EQ(BufClose(&f), 0);   // no second free of the buffer
    EXPECT_EQ(f.handle, 0);
    EXPECT_EQ(f.buffer, nullptr);
    EXPECT_STRNE(HandleName(h), "");   // the handle itself stays with DOS until exit
    EXPECT_EQ(BufClose(&f), 0);        // a closed record: nothing happens
}

TEST_F(BufFileTest, DuplicateReadsTheSameFile) {
    WriteHostFile("d.txt", "one\r\ntwo\r\n");
    OpenForReading("d.txt");
    BufFile copy = f;
    // The copied record tells BufOpen which handle to duplicate, so no name is passed. The copy
    // gets a handle and a buffer of its own; sharing f's buffer would have it freed twice.
    ASSERT_EQ(BufOpen(nullptr, kBufDup, &copy), 0);
    EXPECT_NE(copy.handle, f.handle);
    EXPECT_NE(copy.buffer, f.buffer);
    EXPECT_STREQ(HandleName(copy.handle), Path("d.txt").c_str());
    EXPECT_EQ(lastHandle, copy.handle);
    char buf[8];
    // Nothing was read through f before the duplication, so the copy starts at the first line.
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &copy), 0);
    EXPECT_STREQ(buf, "one");
    EXPECT_EQ(BufClose(&copy), 0);
}

namespace {

// A sparse host file of `size` bytes whose last bytes are `tail`.
void SparseFile(const std::string& path, uint64_t size, const std::string& tail) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // ASSERT macros return without a value, so this helper has to be void.
    ASSERT_GE(fd, 0);
    // Extends the file with a hole up to the tail; the hole reads as NULs and takes next to no
    // disk space, which makes files of gigabytes affordable. The tail must not be longer than
    // size, as the subtraction is unsigned.
    ASSERT_EQ(ftruncate(fd, off_t(size - tail.size())), 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
    close(fd);
}

// A missing file counts as 0 bytes.
uint64_t HostSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::string HostTail(const std::string& path, size_t n) {
    std::string out(n, '\0');
    int fd = open(path.c_str(), O_RDONLY);
    // When the file is shorter than n the offset turns negative, pread fails and the result is
    // empty.
    ssize_t got = pread(fd, out.data(), n, off_t(HostSize(path) - n));
    close(fd);
    out.resize(got > 0 ? size_t(got) : 0);
    return out;
}

// The way a shared log is opened: made if missing, added to at the end, with other writers kept
// out.
constexpr uint16_t kAppendShared = kBufAppend | kBufCreate | kBufReadWrite | kBufDenyWrite;

}  // namespace

TEST_F(BufFileTest, AppendingToFilesOfTwoGigabytesAndMoreKeepsThem) {
    // Positions are unsigned 32-bit: a file past 2^31 bytes is appended to at
    // its end, never taken as empty and cut there.
    for (uint64_t size : {uint64_t(0x7FFFFFFF), uint64_t(0x80000000) + 10, uint64_t(0xF0000000)}) {
        SCOPED_TRACE(size);
        const std::string path = Path("big.log");
        SparseFile(path, size, "end\r\n");
        // From 0x7FFFFFFF the first round starts just below 2^31 and the second above it, so both
        // sides of the limit are opened and appended to.
        for (int round = 0; round < 2; round++) {
            BufFile f{};
            ASSERT_EQ(BufOpen(path.c_str(), kAppendShared, &f), 0);
            ASSERT_EQ(BufWriteString("more\r\n", &f), 0);
            ASSERT_EQ(BufClose(&f), 0);
        }
        // Two rounds of 6 bytes; the 17 bytes looked at next are the old 5 and these 12, which
        // shows that nothing was cut or overwritten.
        EXPECT_EQ(HostSize(path), size + 12);
        EXPECT_EQ(HostTail(path, 17), "end\r\nmore\r\nmore\r\n");
        unlink(path.c_str());
    }
}

TEST_F(BufFileTest, AWriteThatWouldPassFourGigabytesIsRefusedAsADiskFull) {
    const std::string path = Path("full.log");
    // The size is 0xFFFFFFFC, which leaves room for 3 more bytes before the largest 32-bit
    // position; the text below has 10.
    SparseFile(path, 0xFFFFFFFFull - 3, "end\r\n");
    BufFile f{};
    ASSERT_EQ(BufOpen(path.c_str(), kAppendShared, &f), 0);
    // This only fills the buffer, so it succeeds; the refusal comes when BufClose writes it out.
    EXPECT_EQ(BufWriteString("too much\r\n", &f), 0);
    EXPECT_EQ(BufClose(&f), -1);
    EXPECT_EQ(fileError.code, kErrShortWrite);
    EXPECT_EQ(HostSize(path), 0xFFFFFFFFull - 3);   // nothing wrapped to the start, nothing cut
    EXPECT_EQ(HostTail(path, 5), "end\r\n");
}

TEST_F(BufFileTest, ReadingOnAcrossTwoGigabytesGoesOnCounting) {
    const std::string path = Path("big.txt");
    // The 8 bytes of the tail begin at 2^31 exactly, where the 4096-byte read below stops.
    SparseFile(path, uint64_t(0x80000000) + 8, "line\r\nz\r");
    BufFile f{};
    ASSERT_EQ(BufOpen(path.c_str(), kBufRead | kBufDenyNone, &f), 0);
    ASSERT_EQ(BufSeek(&f, 0x7FFFF000, 0), 0x7FFFF000);
    char buf[5000];
    EXPECT_EQ(BufRead(buf, 4096, &f), 4096);   // up to 2^31 exactly
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_STREQ(buf, "line");
    // The CR is the last byte of the file. It ends the line without an LF to follow, so the result
    // is 0, not 1.
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), 0);
    EXPECT_STREQ(buf, "z");
    EXPECT_EQ(BufReadLine(buf, sizeof buf, &f), -1);
    // As a signed number the position is -2147483640. Only -1 means failure, so callers must not
    // take each negative result for an error.
    EXPECT_EQ(BufSeek(&f, 0, 1), int32_t(0x80000008u));
    BufClose(&f);
}

// A position past 2 GiB comes back negative; handed back from the start it
// is the same position, inside the buffer or through DOS.
TEST_F(BufFileTest, APositionPastTwoGigabytesSeeksBackToItself) {
    const std::string path = Path("big.dat");
    SparseFile(path, uint64_t(0x80000000) + 8, "abcdefgh");   // "a" at 2 GiB
    BufFile f{};
    ASSERT_EQ(BufOpen(path.c_str(), kBufRead | kBufDenyNone, &f), 0);
    // Four bytes past "a", so "e" is there; as a signed number it is -2147483644.
    const int32_t at = int32_t(0x80000004u);
    char buf[8] = {};
    for (int round = 0; round < 2; ++round) {   // through DOS, then inside the buffer read
        EXPECT_EQ(BufSeek(&f, at, 0), at);
        ASSERT_EQ(BufRead(buf, 2, &f), 2);
        EXPECT_EQ(std::string(buf, 2), "ef");
    }
    // This is -16 when signed, yet with origin 0 it is taken as the unsigned position 0xFFFFFFF0
    // and not refused as lying before the start. Only the read that follows finds nothing.
    EXPECT_EQ(BufSeek(&f, int32_t(0xFFFFFFF0u), 0), int32_t(0xFFFFFFF0u));   // past the end, as DOS allows
    EXPECT_EQ(BufRead(buf, 2, &f), -1);
    BufClose(&f);
}
