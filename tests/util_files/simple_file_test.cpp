// The small routines on raw handles and paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/util_files/file_fixture.h"
#include "util/dos_file.h"
#include "util/simple_file.h"

namespace {
// Checks the handle and path routines against real files in the fixture's directory: each file
// test writes bytes with WriteHostFile, passes a name built by Path to the routine, and compares
// the returned value, the lines read or the bytes left on disk. ChangeExtension only works on
// text, so its test does without the fixture. The SearchPath test changes the PATH of the whole
// process and has to put it back before it ends.
class SimpleFileTest : public FileLayerTest {};
}  // namespace

TEST_F(SimpleFileTest, CreateWriteAndReopen) {
    // The old contents are longer than the seven bytes written below, so a file that was not cut
    // to zero length would show leftovers in the final comparison.
    WriteHostFile("out.doc", "previous contents that must go");
    int16_t h = CreateFile(Path("out.doc").c_str());
    ASSERT_GT(h, 0);
    EXPECT_EQ(WriteText(h, "abc"), 3);
    // WriteLine answers 1 rather than a character count, and the line end it adds reaches the file
    // as a lone LF.
    EXPECT_EQ(WriteLine(h, "def"), 1);
    EXPECT_EQ(WriteText(h, ""), 0);
    DosClose(h);
    EXPECT_EQ(ReadHostFile("out.doc"), "abcdef\n");

    h = OpenFile(Path("out.doc").c_str());
    ASSERT_GT(h, 0);
    // Deny none: a second open for writing is allowed at the same time.
    int16_t h2 = OpenFile(Path("out.doc").c_str());
    EXPECT_GT(h2, 0);
    DosClose(h2);
    DosClose(h);
    EXPECT_EQ(OpenFile(Path("absent.doc").c_str()), -1);
}

TEST_F(SimpleFileTest, ReadTextLineCases) {
    struct Case {
        const char* what;
        std::string bytes;
        int max;
        // The expected results of successive calls, in order; the empty list means that the first
        // call already gives -1.
        std::vector<std::string> lines;   // then -1
    } cases[] = {
        {"CR LF, lone LF, lone CR", "one\r\ntwo\nthree\rfour", 80, {"one", "two", "three", "four"}},
        {"empty lines", "\r\n\n\r", 80, {"", "", ""}},
        {"NUL inside a line becomes a space", std::string("a\0b\r\n", 5), 80, {"a b"}},
        {"long line in pieces of max", "abcdefgh\r\nx", 3, {"abc", "def", "gh", "x"}},
        {"line of exactly max characters", "abc\r\nde\r\n", 3, {"abc", "de"}},
        {"CR LF at the edge of what was read", "ab\r\ncd", 3, {"ab", "cd"}},
        {"empty file", "", 80, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile("in.dot", c.bytes);
        int16_t h = OpenFile(Path("in.dot").c_str());
        ASSERT_GT(h, 0);
        std::vector<std::string> got;
        // max counts characters without the terminator, hence the extra byte.
        std::vector<char> buf(size_t(c.max) + 1);
        // The bound turns a routine that never reports the end into a failed comparison instead of
        // a hang; the longest case needs only five calls.
        for (int guard = 0; guard < 20; guard++) {
            int n = ReadTextLine(h, buf.data(), c.max);
            if (n < 0) break;
            // The length and the C string agree only because a NUL in the file is changed: "a\0b"
            // gives 3 both ways, where a stored NUL would make the string 1 long.
            EXPECT_EQ(size_t(n), std::string(buf.data()).size());
            got.push_back(std::string(buf.data(), size_t(n)));
        }
        // A line end right after a full piece belongs to that piece: with max 3, "abc\r\nde\r\n"
        // gives "abc" and "de", with no empty line between them.
        EXPECT_EQ(got, c.lines);
        DosClose(h);
    }
    // The bad handle has to be noticed before anything is stored, since the buffer is null.
    EXPECT_EQ(ReadTextLine(-1, nullptr, 0), -1);
}

TEST_F(SimpleFileTest, FileExists) {
    WriteHostFile("here.txt", "");
    EXPECT_EQ(FileExists(Path("here.txt").c_str()), 1);
    EXPECT_EQ(FileExists(Path("gone.txt").c_str()), 0);
    // A directory counts as existing too.
    EXPECT_EQ(FileExists(dir.c_str()), 1);
}

TEST(ChangeExtension, Cases) {
    // The new extension brings its own dot, so an empty one strips the old extension together with
    // its dot.
    struct Case { const char* path; const char* ext; const char* out; } cases[] = {
        {"C:\\TV\\TV.EXE", ".CFG", "C:\\TV\\TV.CFG"},
        {"TV.EXE", ".CFG", "TV.CFG"},
        {"TV", ".CFG", "TV.CFG"},
        {"C:TV.EXE", ".CFG", "C:TV.CFG"},
        {"C:\\A.B\\TV", ".CFG", "C:\\A.B\\TV.CFG"},          // a dot in the directory is no extension
        {"/usr/local/bin/tolvane", ".CFG", "/usr/local/bin/tolvane.CFG"},
        {"D:\\X\\NAME.TXT", "", "D:\\X\\NAME"},
        {"", ".CFG", ".CFG"},
    };
    for (const auto& c : cases) {
        char out[128];
        EXPECT_EQ(ChangeExtension(c.path, out, c.ext), out);
        EXPECT_STREQ(out, c.out) << c.path;
    }
}

TEST_F(SimpleFileTest, SearchPathTriesNameThenEachPathDirectory) {
    std::string sub1 = Path("one"), sub2 = Path("two");
    ASSERT_EQ(std::system(("mkdir -p '" + sub1 + "' '" + sub2 + "'").c_str()), 0);
    // PROG.EXE lies only in the second directory, so finding it shows that the search went on
    // after a miss in the first.
    WriteHostFile("two/PROG.EXE", "x");
    WriteHostFile("LOCAL.EXE", "x");
    const char* saved = std::getenv("PATH");
    // The text is copied because setenv may invalidate the pointer from getenv; afterwards `saved`
    // only tells whether PATH was set at all.
    std::string keep = saved ? saved : "";
    char out[kHandleNameSize];

    std::string local = Path("LOCAL.EXE");
    // A name that exists as given comes back as the caller's own pointer, though out is filled as
    // well; a hit through PATH returns out instead.
    EXPECT_EQ(SearchPath(local.c_str(), out), local.c_str());
    EXPECT_STREQ(out, local.c_str());

    std::string dos2 = "C:" + sub2;   // the same directory written the DOS way
    for (auto& ch : dos2)
        if (ch == '/') ch = '\\';
    // An empty `found` stands for a null result. The directory keeps the spelling it has in PATH,
    // and a separator already at its end is not doubled.
    struct Case { std::string path; const char* name; std::string found; } cases[] = {
        {sub1 + ";" + sub2, "PROG.EXE", sub2 + "/PROG.EXE"},           // ";" list, "/" joined
        {sub1 + ":" + sub2 + "/", "PROG.EXE", sub2 + "/PROG.EXE"},     // the host's own form
        {"C:\\NOWHERE;" + dos2, "prog.exe", dos2 + "\\prog.exe"},   // DOS form, any case
        {dos2 + "\\", "PROG.EXE", dos2 + "\\PROG.EXE"},
        {sub1, "PROG.EXE", ""},
        {"", "PROG.EXE", ""},
    };
    for (const auto& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        const char* r = SearchPath(c.name, out);
        if (c.found.empty()) {
            EXPECT_EQ(r, nullptr) << c.path;
        } else {
            EXPECT_EQ(r, out) << c.path;
            EXPECT_EQ(std::string(out), c.found) << c.path;
        }
    }
    // A missing variable is a different case from the empty one in the table.
    unsetenv("PATH");
    EXPECT_EQ(SearchPath("PROG.EXE", out), nullptr);
    // If PATH was not set at the start, the unsetenv above has already restored that state. The
    // checks after the first setenv are EXPECTs, so a failing one does not return before this
    // line.
    if (saved) setenv("PATH", keep.c_str(), 1);
}
