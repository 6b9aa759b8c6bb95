// Configuration files that end the door with exit code 99 and their messages.
#include "pcboard_files_fixture.h"

#include <regex>

namespace {

// Runs the door's start-up readers on missing, outdated or short files and checks the exit code
// and the message. Each fatal call runs in the child process that EXPECT_EXIT starts, so the test
// goes on after it, and the fast clock set there does not reach the parent. SetUp points the door
// at files in the scratch directory, so the messages carry that path.
class FatalPathsTest : public PcbFilesTest {
protected:
    void SetUp() override {
        PcbFilesTest::SetUp();
        std::snprintf(door.pcbDatPath, sizeof door.pcbDatPath, "%s/PCBOARD.DAT", dir_.c_str());
        std::snprintf(door.board.textPrefix, sizeof door.board.textPrefix, "%s/", dir_.c_str());
    }
    // The message as a regular expression that matches it literally.
    static std::string Literal(const std::string& text) {
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        // EXPECT_EXIT takes a pattern, so "a.b" becomes "a\.b"; a bare '?' or '.' would match
        // other text too.
        return std::regex_replace(text, special, R"(\$&)");
    }
    // A PCBTEXT of `size` bytes whose record 0 holds `first`.
    void WritePcbText(const std::string& name, const std::string& first, size_t size) {
        ByteVec text(size, ' ');
        Put(text, 0, first);
        // Put grows the buffer when `first` is longer than `size`; this cuts it back.
        text.resize(size);
        Write(name, text);
    }
};

// The fatal exit's own beep and wait run on a fast clock.
void Fast() { pc::SetClockForTest(1000, 0, 0, 0, 0, 0, 0); }

TEST_F(FatalPathsTest, BoardConfig) {
    EXPECT_EXIT((Fast(), ReadBoardConfig()), ::testing::ExitedWithCode(99), "Unable to open PCBOARD.DAT");
    WriteText("PCBOARD.DAT", "PCBoard 15.0\r\n");
    EXPECT_EXIT((Fast(), ReadBoardConfig()), ::testing::ExitedWithCode(99), "Wrong version of PCBOARD.DAT file");
}

TEST_F(FatalPathsTest, TextFile) {
    std::string path = dir_ + "/PCBTEXT";
    struct Case {
        const char* first;
        size_t size;
        std::string message;
    };
    // 49280 bytes are 616 records of 80. The second case has the full size but the old version;
    // the third has the right version and is one byte short.
    const Case cases[] = {
        {nullptr, 0, path + " is unavailable!"},
        {"0PCBoard 14.0", 49280, path + " is the wrong version!   Run MKTXT145 to convert it."},
        {"0PCBoard 14.5", 49279, path + " needs to be upgraded!  Run MKTXT145."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        unlink(path.c_str());
        if (c.first) WritePcbText("PCBTEXT", c.first, c.size);
        EXPECT_EXIT((Fast(), OpenTextFile("")), ::testing::ExitedWithCode(99), Literal(c.message));
    }
    WritePcbText("PCBTEXT", "0PCBoard 14.5", 49280);
    OpenTextFile("");
    EXPECT_GT(door.textHandle, 0);
}

TEST_F(FatalPathsTest, LanguageWithoutItsTextFile) {
    ByteVec b = PcboardSysBytes(144);
    Put(b, 80, ".FRE");
    Write("PCBOARD.SYS", b);
    // ReadPcboardSys itself opens the text file of the language at byte 80.
    EXPECT_EXIT((Fast(), ReadPcboardSys()), ::testing::ExitedWithCode(99),
                Literal(dir_ + "/PCBTEXT.FRE is unavailable!"));
}

}  // namespace
