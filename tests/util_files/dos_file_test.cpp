// The handle level: error state, name table, reads and writes, find first.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/host_files.h"
#include "tests/util_files/file_fixture.h"
#include "util/dos_file.h"
#include "util/file_retry.h"

namespace {
// Adds nothing to the fixture. gtest builds a new object for each test, so hooks.calls starts
// empty and dir is a fresh directory each time.
class DosFileTest : public FileLayerTest {};
}  // namespace

TEST_F(DosFileTest, OpenNamesTheHandleAndCloseForgetsIt) {
    WriteHostFile("a.txt", "hello");
    // A stale code is planted so that the 0 checked below proves a successful open clears the
    // error state.
    fileError.code = 77;
    int16_t h = DosOpen(Path("a.txt").c_str(), kOpenRead | kDenyNone);
    ASSERT_GT(h, 4);
    EXPECT_EQ(fileError.code, 0);
    EXPECT_EQ(lastHandle, h);
    EXPECT_STREQ(HandleName(h), Path("a.txt").c_str());
    int16_t d = DosDup(h);
    ASSERT_GT(d, h);
    EXPECT_EQ(lastHandle, d);
    EXPECT_STREQ(HandleName(d), Path("a.txt").c_str());
    EXPECT_EQ(DosClose(h), 0);
    EXPECT_STREQ(HandleName(h), "");
    EXPECT_EQ(DosClose(h), -1);          // no longer ours
    EXPECT_EQ(DosClose(1), -1);          // standard output was never ours: left open
    // Numbers that cannot be an open file, negative or past the highest handle 19, give an empty
    // string and not null.
    EXPECT_STREQ(HandleName(-1), "");
    EXPECT_STREQ(HandleName(21), "");
    char buf[8] = {};
    EXPECT_EQ(DosRead(d, buf, 5), 5);    // the duplicate still reads
    EXPECT_EQ(DosClose(d), 0);
}

TEST_F(DosFileTest, ALongPathIsNamedByItsFirst65Characters) {
    const std::string name(100, 'L');
    WriteHostFile(name, "x");
    const std::string path = Path(name);
    int16_t h = DosOpen(path.c_str(), kOpenRead | kDenyNone);
    ASSERT_GE(h, 0);
    // Only the remembered name is cut; the open itself used the whole path. The size includes the
    // ending zero, hence the minus one, and the scratch directory's part of the path counts
    // towards the limit.
    EXPECT_EQ(std::string(HandleName(h)), path.substr(0, kHandleNameSize - 1));
    EXPECT_EQ(DosClose(h), 0);
}

TEST_F(DosFileTest, DeleteRemovesAFileAndCapturesWhyNot) {
    WriteHostFile("gone.txt", "x");
    EXPECT_EQ(DosDelete(Path("gone.txt").c_str()), 0);
    EXPECT_FALSE(tvtest::FileExists(Path("gone.txt")));
    EXPECT_EQ(DosDelete(Path("gone.txt").c_str()), -1);
    EXPECT_EQ(fileError.code, 2);
    WriteHostFile("held.txt", "x");
    int16_t h = DosOpen(Path("held.txt").c_str(), kOpenRead | kDenyNone);
    ASSERT_GT(h, 4);
    EXPECT_EQ(DosDelete(Path("held.txt").c_str()), -1);   // open: it stays
    EXPECT_EQ(fileError.code, 32);
    EXPECT_TRUE(tvtest::FileExists(Path("held.txt")));
    EXPECT_EQ(DosClose(h), 0);
    // The open handle was the only obstacle: once it is closed the same delete goes through.
    EXPECT_EQ(DosDelete(Path("held.txt").c_str()), 0);
}

TEST_F(DosFileTest, FailuresCaptureTheExtendedError) {
    EXPECT_EQ(DosOpen(Path("missing.txt").c_str(), kOpenRead), -1);
    EXPECT_EQ(fileError.code, 2);
    EXPECT_EQ(fileError.errClass, 8);
    EXPECT_EQ(fileError.action, 3);
    EXPECT_EQ(fileError.locus, 2);
    char buf[4];
    // 17 is within the handle range but nothing has opened it, so the read fails with code 6.
    EXPECT_EQ(DosRead(17, buf, 4), -1);
    EXPECT_EQ(fileError.code, 6);
}

TEST_F(DosFileTest, ShortReadAndShortWriteCodes) {
    WriteHostFile("s.txt", "abc");
    int16_t h = DosOpen(Path("s.txt").c_str(), kOpenReadWrite | kDenyNone);
    ASSERT_GT(h, 0);
    char buf[10];
    // A short read returns its count, 3 of 10, and still sets a code, so a result of 0 or more
    // does not mean that fileError is clear.
    EXPECT_EQ(DosRead(h, buf, 10), 3);
    EXPECT_EQ(fileError.code, kErrShortRead);
    EXPECT_EQ(fileError.action, 3);
    // Asking for nothing at the end of the file is not short: 0 wanted, 0 read, and the code goes
    // back to 0.
    EXPECT_EQ(DosRead(h, buf, 0), 0);
    EXPECT_EQ(fileError.code, 0);
    // Writing nothing truncates at the current position.
    EXPECT_EQ(DosSeek(h, 1, 0), 1);
    EXPECT_EQ(DosWrite(h, "", 0), 0);
    // Origin 2 counts from the end, so a seek by 0 gives the file's length: 1 after the cut at
    // position 1.
    EXPECT_EQ(DosSeek(h, 0, 2), 1);
    EXPECT_EQ(DosCommit(h), 0);
    DosClose(h);
    EXPECT_EQ(ReadHostFile("s.txt"), "a");
}

TEST_F(DosFileTest, CreateOpenTruncatesAndSeekLeavesTheErrorAlone) {
    WriteHostFile("c.txt", "old");
    int16_t h = DosCreateOpen(Path("c.txt").c_str(), kOpenReadWrite | kDenyAll, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(DosWrite(h, "0123456789", 10), 10);
    // Ten bytes were written, so 3 back from the end is 7; the next seek, with origin 1, adds 2 to
    // that position and gives 9.
    EXPECT_EQ(DosSeek(h, -3, 2), 7);
    EXPECT_EQ(DosSeek(h, 2, 1), 9);
    fileError.code = 55;
    // A failed seek tells of it by its -1 alone. The planted 55 survives, so fileError cannot be
    // used to explain a seek that failed.
    EXPECT_EQ(DosSeek(99, 0, 0), -1);
    EXPECT_EQ(fileError.code, 55);
    DosClose(h);
    EXPECT_EQ(ReadHostFile("c.txt"), "0123456789");
}

TEST_F(DosFileTest, FindFirstGivesTheAttributeOrFF) {
    WriteHostFile("f.txt", "x");
    EXPECT_EQ(FindFirst(Path("nothing.txt").c_str()), kNoMatch);
    uint8_t fileAttr = FindFirst(Path("f.txt").c_str());
    EXPECT_NE(fileAttr, kNoMatch);
    EXPECT_EQ(fileAttr & 0x10, 0);
    uint8_t dirAttr = FindFirst(dir.c_str());
    // The no-match value FF has the directory bit 0x10 set as well, so it must be ruled out before
    // the bit is tested.
    EXPECT_NE(dirAttr, kNoMatch);
    EXPECT_NE(dirAttr & 0x10, 0);
}

TEST_F(DosFileTest, HandleNotOursIsReportedWithEmptyNameAndNeverRetried) {
    char buf[4];
    EXPECT_EQ(ReadRetry(17, buf, 4), -1);
    EXPECT_EQ(fileError.action, kActionNotOurs);
    EXPECT_EQ(hooks.Count("delay"), 0);
    // The numbers in the line are code, class, locus and action. The handle has no name, which
    // leaves two spaces where the path would stand.
    EXPECT_EQ(hooks.Only("log:"), std::vector<std::string>{"log:(6:" + std::to_string(fileError.errClass) + ":" +
                                                          std::to_string(fileError.locus) +
                                                          ":8) Error Reading File  (Bad file number)"});
    EXPECT_EQ(WriteRetry(-3, "x", 1), -1);
    // The count runs over the whole test: one line from the read, one from the write.
    EXPECT_EQ(hooks.Count("log:"), 2);
}

TEST_F(DosFileTest, ReadRetryReturnsShortCountAtEndOfFile) {
    WriteHostFile("r.txt", "abcd");
    int16_t h = DosOpen(Path("r.txt").c_str(), kOpenRead | kDenyNone);
    char buf[10];
    // Ten bytes are asked of a file of four: the first call gives 4 and the next 0. Neither is
    // logged, so the end of the file does not count as a failure here.
    EXPECT_EQ(ReadRetry(h, buf, 10), 4);
    EXPECT_EQ(ReadRetry(h, buf, 10), 0);
    EXPECT_EQ(hooks.Count("log:"), 0);
    DosClose(h);
}

TEST_F(DosFileTest, TooManyOpenFilesEndsTheCall) {
    WriteHostFile("many.txt", "x");
    // Nothing is closed in the loop, so every open takes another handle. The cap of 40 only stops
    // a runaway loop; normally the sixteenth open ends it with -1.
    int opened = 0;
    int16_t h;
    while ((h = OpenRetry(Path("many.txt").c_str(), kOpenRead | kDenyNone)) >= 0 && opened < 40) opened++;
    EXPECT_EQ(h, -1);
    EXPECT_EQ(fileError.code, 4);
    EXPECT_EQ(opened, 15);   // handles 5..19 (0-4 are the standard ones)
    auto logs = hooks.Only("log:");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1], "log:MaxHandle = 19");
    // The hook only records the request to end the call, which is why OpenRetry comes back here
    // with -1.
    EXPECT_EQ(hooks.calls.back(), "endcall");
}

// Appending nodes claim the aligned end: the file is positioned there and the
// claimed bytes are locked against another process until they are let go.
TEST_F(DosFileTest, ClaimFileEndLocksTheAlignedEnd) {
    WriteHostFile("log", std::string(130, 'x'));
    const std::string path = Path("log");
    int16_t h = DosOpen(path.c_str(), kOpenReadWrite | kDenyNone);
    ASSERT_GT(h, 4);
    // The end is rounded down: 130 bytes hold two whole entries of 64, so the claim starts at 2 *
    // 64 = 128 and covers the 2 odd bytes.
    ASSERT_EQ(ClaimFileEnd(h, 64, 64), 128);
    EXPECT_EQ(DosSeek(h, 0, 1), 128);
    // Another node's lock of the claimed entry: 1 refused, 0 granted.
    auto otherNodeLocks = [&] {
        // The lock has to be tried from another process than the one holding it. A lock the child
        // does get is dropped when it exits, so the parent can claim again afterwards.
        return tvtest::RunInChild([&] {
            int16_t o = DosOpen(path.c_str(), kOpenReadWrite | kDenyNone);
            _exit(o > 0 && DosLock(o, 128, 64, false) == 0 ? 0 : 1);
        }).exitCode;
    };
    EXPECT_EQ(otherNodeLocks(), 1);
    // The last argument true unlocks; offset and length repeat those of the claim.
    EXPECT_EQ(DosLock(h, 128, 64, true), 0);
    EXPECT_EQ(otherNodeLocks(), 0);
    // Alignment 1 claims the exact end.
    EXPECT_EQ(ClaimFileEnd(h, 10, 1), 130);
    // Claiming writes nothing, so the file is still 130 bytes long and the second claim began
    // there.
    EXPECT_EQ(DosLock(h, 130, 10, true), 0);
    DosClose(h);
}
