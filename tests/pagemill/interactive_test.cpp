// Whole interactive runs of pagemill on a terminal in tmux: the screens in
// text memory terms (characters and attributes), the menus, the output-file
// dialog, Esc while printing, printer trouble, a missing document.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/pagemill/pagemill_terminal.h"
#include "tests/pagemill/sample_document.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

using pmtest::PaneScreen;

// Rows from..to as text and attribute letters, one "text|attributes" line
// per row. The block characters of the background and the shadows show as
// # (DBh), ^ (DFh) and _ (DCh); other characters above 7Eh as UTF-8.
std::string Picture(const PaneScreen& s, int from = 1, int to = 25) {
    std::string out;
    for (int r = from; r <= to; r++) {
        for (char c : s.chars[size_t(r - 1)]) {
            uint8_t b = uint8_t(c);
            if (b == 0xDB) out += '#';
            else if (b == 0xDF) out += '^';
            else if (b == 0xDC) out += '_';
            else out += pc::Cp437ToUtf8(std::string(1, c));
        }
        out += "|" + s.AttrRow(r) + "\n";
    }
    return out;
}

// The progress window's line and page numbers, which depend on how far
// printing got, as "nnn".
std::string MaskProgress(std::string picture) {
    for (const char* label : {"Printing Line: ", "         Page: "}) {
        size_t at = picture.find(label);
        if (at != std::string::npos) picture.replace(at + std::strlen(label), 3, "nnn");
    }
    return picture;
}

class InteractiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tvtest::Have("tmux")) GTEST_SKIP() << "tmux is not installed";
        dir_ = tvtest::MakeScratchDir("tv_pmtty.");
        ASSERT_FALSE(dir_.empty());
        tvtest::WriteBytes(dir_ + "/TV.DOT", pmtest::SampleDocument());
    }
    void TearDown() override {
        if (dir_.empty()) return;
        term_.tmux().Kill();
        if (reader_ >= 0) close(reader_);
        tvtest::RemoveTree(dir_);
    }
    // The first question is on the screen.
    bool AtFirstQuestion() { return term_.Shows("Output to PRINTER or FILE (P/F)?"); }
    bool RowShows(int row, const std::string& utf8) {
        return term_.WaitScreen([&](const PaneScreen& s) {
            return pc::Cp437ToUtf8(s.chars[size_t(row - 1)]).find(utf8) != std::string::npos;
        });
    }
    // Waits until the rows look like the picture; the picture last seen.
    std::string WaitPicture(int from, int to, const std::string& want) {
        std::string got;
        term_.WaitScreen([&](const PaneScreen& s) { return (got = MaskProgress(Picture(s, from, to))) == want; });
        return got;
    }
    // The menu's bar is on this item (menu rows top+1.., columns left+1..left+width).
    bool BarOn(int top, int left, int width, int count, int item) {
        return term_.WaitScreen([&](const PaneScreen& s) {
            for (int i = 1; i <= count; i++)
                for (int c = 1; c <= width; c++)
                    if (s.Attr(top + i, left + c) != (i == item ? 0x70 : 0x3F)) return false;
            return true;
        }, 5000);
    }

    // Waits until the file in the scratch folder holds the sample document
    // as printed for this printer family; what it holds when it does not.
    testing::AssertionResult WroteSample(const std::string& name, const pmtest::FamilyBytes& family, bool convert) {
        std::string path = dir_ + "/" + name;
        std::string want = pmtest::SampleOutput(family, convert);
        if (term_.WaitScreen([&](const PaneScreen&) { return tvtest::ReadBytes(path) == want; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << testing::PrintToString(tvtest::ReadBytes(path));
    }

    pmtest::PagemillTerminal term_{"tv_pm_" + std::to_string(getpid())};
    std::string dir_;
    int reader_ = -1;
};

// Compares rows of the screen with a picture, waiting for it to come.
#define EXPECT_PICTURE(from, to, want)                         \
    do {                                                       \
        std::string got_ = WaitPicture(from, to, want);        \
        EXPECT_TRUE(got_ == (want)) << "\n" << got_;           \
    } while (0)

// The banner, the first question and the Esc line over the background.
const std::string kFirstScreen =
    "#                                                                           ####|.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
    "#                              Pagemill, v1.4                               ^###|.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
    "#                                                                            ###|.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
    "#                                                                            ###|.BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB....\n"
    "##___________________________________________________________________________###|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "##################                                        ######################|..................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT......................\n"
    "##################    Output to PRINTER or FILE (P/F)?    ^#####################|..................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT......................\n"
    "##################                                         #####################|..................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT......................\n"
    "###################________________________________________#####################|................................................................................\n"
    "##########################                       ###############################|..........................TTTTTTTTTTTTTTTTTTTTTTT...............................\n"
    "########################## Press <ESC> to abort  ^##############################|..........................TTTTTTTTTTTTTTTTTTTTTTT...............................\n"
    "##########################                        ##############################|..........................TTTTTTTTTTTTTTTTTTTTTTT...............................\n"
    "###########################_______________________##############################|................................................................................\n"
    "################################################################################|................................................................................\n";

// Rows 8-15: the printer menu, the bar on Lpt1.
const std::string kLptMenu =
    "################################################################################|................................................................................\n"
    "#################################         ######################################|.................................TTTTTTTTT......................................\n"
    "#################################   Lpt1  ^#####################################|.................................THHHHHHHT......................................\n"
    "#################################   Lpt2   #####################################|.................................TTTTTTTTT......................................\n"
    "#################################   Lpt3   #####################################|.................................TTTTTTTTT......................................\n"
    "#################################          #####################################|.................................TTTTTTTTT......................................\n"
    "##################################_________#####################################|................................................................................\n"
    "################################################################################|................................................................................\n";

// Rows 9-14: the output-file dialog with the -O name in the edit attribute.
const std::string kDialog =
    "#######                                                              ###########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...........\n"
    "#######                                                              ^##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...........\n"
    "####### Output File: TV.DOC                                           ##########|.......TTTTTTTTTTTTTTHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHT...........\n"
    "#######                                                               ##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...........\n"
    "#######                                                               ##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...........\n"
    "########______________________________________________________________##########|................................................................................\n";

// Rows 8-15: the family menu over the dialog, whose accepted name shows in 1Fh.
const std::string kFamilyMenu =
    "###################                                      #######################|...................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.......................\n"
    "#######              Generic                             ^           ###########|.......TTTTTTTTTTTTTHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHT.TTTTTTTTTTT...........\n"
    "#######              Epson EX/FX/LQ     (or compatible)              ^##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.TTTTTTTTTTT...........\n"
    "####### Output File  Panasonic KX-P1124 (or compatible)               ##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.DDDDDDDDDDT...........\n"
    "#######              IBM Proprinter     (or compatible)               ##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.TTTTTTTTTTT...........\n"
    "#######              HP LaserJet II/III (or compatible)               ##########|.......TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.TTTTTTTTTTT...........\n"
    "########___________                                       ____________##########|...................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT.......................\n"
    "####################______________________________________######################|................................................................................\n";

// Rows 17-20: the conversion question.
const std::string kConvertQuestion =
    "##############                                               ###################|..............TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...................\n"
    "##############    Convert graphic char's to dashes (Y/N)?    ^##################|..............TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...................\n"
    "##############                                                ##################|..............TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT...................\n"
    "###############_______________________________________________##################|................................................................................\n";

// Row 11: the dialog after Esc emptied the field.
const std::string kEmptyField =
    "####### Output File:                                                  ##########|.......TTTTTTTTTTTTTTHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHT...........\n";

// Rows 17-20: the printer-trouble question in the message attribute.
const std::string kNotSelected =
    "#################                                          #####################|.................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................\n"
    "#################    Printer not selected. Retry (Y/N)?    ^####################|.................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................\n"
    "#################                                           ####################|.................MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM.....................\n"
    "##################__________________________________________####################|................................................................................\n";

// Rows 17-20: the message box for a missing document.
const std::string kMissingDocument =
    "############                                                    ################|............MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM................\n"
    "############   Error: Unable to open INPUT file 'nosuch.dot'.   ^###############|............MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM................\n"
    "############                                                     ###############|............MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM................\n"
    "#############____________________________________________________###############|................................................................................\n";

TEST_F(InteractiveTest, FirstScreenThenEscEnds) {
    term_.Start(dir_, "");
    ASSERT_TRUE(AtFirstQuestion()) << term_.Plain();
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("x");                            // other keys ask again
    term_.Keys("F1");
    term_.Keys("p");
    EXPECT_TRUE(RowShows(10, "Lpt1"));
    term_.Keys("Escape");
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
    EXPECT_EQ(term_.Plain().find("Pagemill"), std::string::npos) << "the screen is given back";
}

// Every menu and question, driven by keys, and Esc back through each step.
TEST_F(InteractiveTest, MenusAndEscBackThroughEveryStep) {
    term_.Start(dir_, "");
    ASSERT_TRUE(AtFirstQuestion()) << term_.Plain();
    term_.Keys("p");
    EXPECT_PICTURE(8, 15, kLptMenu);
    struct Step {
        const char* key;
        int item;
    } lpt[] = {{"Down", 2}, {"Down", 3}, {"Down", 1}, {"Up", 3}, {"Home", 1}, {"End", 3}, {"Up", 2}};
    for (const Step& st : lpt) {
        term_.Keys(st.key);
        EXPECT_TRUE(BarOn(9, 34, 7, 3, st.item)) << st.key << "\n" << Picture(term_.Screen(), 8, 15);
    }
    term_.Keys("Escape");                       // the printer menu: back to the first question
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("f");
    EXPECT_PICTURE(9, 14, kDialog);
    term_.Keys("Enter");                        // TV.DOC: the family menu over the dialog
    EXPECT_PICTURE(8, 15, kFamilyMenu);
    Step family[] = {{"End", 5}, {"Down", 1}, {"Up", 5}, {"Home", 1}, {"Down", 2}};
    for (const Step& st : family) {
        term_.Keys(st.key);
        EXPECT_TRUE(BarOn(8, 20, 36, 5, st.item)) << st.key << "\n" << Picture(term_.Screen(), 8, 15);
    }
    term_.Keys("Escape");                       // the family menu: back to the dialog
    EXPECT_PICTURE(9, 14, kDialog);
    term_.Keys("Enter");
    EXPECT_TRUE(RowShows(9, "Generic"));
    term_.Keys("Enter");                        // Generic: the conversion question
    EXPECT_PICTURE(17, 20, kConvertQuestion);
    term_.Keys("x");                            // other keys ask again
    term_.Keys("Escape");                       // back to the first question
    EXPECT_PICTURE(1, 25, kFirstScreen);
    // Now all the way: a file, Epson, conversion on.
    term_.Keys("f");
    EXPECT_TRUE(RowShows(11, "Output File: TV.DOC"));
    term_.Keys("Enter");
    EXPECT_TRUE(RowShows(9, "Generic"));
    term_.Keys("Down Enter");
    EXPECT_TRUE(RowShows(18, "Convert"));
    term_.Keys("y");
    EXPECT_TRUE(WroteSample("TV.DOC", pmtest::kFamilies[1], true));
    EXPECT_PICTURE(1, 25, kFirstScreen);        // the next pass
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
}

TEST_F(InteractiveTest, OutputFileDialog) {
    term_.Start(dir_, "-O first.doc");
    ASSERT_TRUE(AtFirstQuestion()) << term_.Plain();
    term_.Keys("f");
    EXPECT_TRUE(RowShows(11, "Output File: first.doc"));
    // Overwrite at the start, insert after Ins, Del closes up.
    term_.Keys("Home");
    term_.Type("X");
    EXPECT_TRUE(RowShows(11, "Output File: Xirst.doc "));
    term_.Keys("IC");
    term_.Type("AB");
    EXPECT_TRUE(RowShows(11, "Output File: XABirst.doc "));
    term_.Keys("DC DC");
    EXPECT_TRUE(RowShows(11, "Output File: XABst.doc "));
    term_.Keys("End BSpace BSpace BSpace BSpace");   // insert mode: Backspace deletes
    EXPECT_TRUE(RowShows(11, "Output File: XABst "));
    // Esc empties the field; a name that cannot be created is asked for again.
    term_.Keys("Escape");
    EXPECT_PICTURE(11, 11, kEmptyField);
    term_.Type("nodir/x.doc");
    term_.Keys("Enter");
    EXPECT_TRUE(RowShows(11, "Output File: nodir/x.doc"));
    EXPECT_FALSE(term_.Screen().chars[9].find("Generic") != std::string::npos);
    term_.Keys("Escape");                       // clears
    EXPECT_PICTURE(11, 11, kEmptyField);
    term_.Keys("Escape");                       // gives up: the first question again
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("f");                            // the last accepted name is offered
    EXPECT_TRUE(RowShows(11, "Output File: nodir/x.doc"));
    term_.Keys("Escape");
    EXPECT_PICTURE(11, 11, kEmptyField);        // (a key right after Esc would make it Alt)
    term_.Type("second.doc");
    term_.Keys("Enter");
    EXPECT_TRUE(RowShows(9, "Generic"));
    term_.Keys("Enter");
    EXPECT_TRUE(RowShows(18, "Convert"));       // the question flushes keys typed before it
    term_.Keys("n");
    EXPECT_TRUE(WroteSample("second.doc", pmtest::kFamilies[0], false));
    EXPECT_FALSE(tvtest::FileExists(dir_ + "/first.doc"));
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
}

// A printer that fails the check at the menu: the retry question, then
// back to the first question; Esc in the family menu goes back to the
// printer menu.
TEST_F(InteractiveTest, PrinterMenuAndItsCheck) {
    term_.Start(dir_, "", "TV_LPT1=" + tvtest::Quote(dir_ + "/lpt1.prn"));
    ASSERT_TRUE(AtFirstQuestion()) << term_.Plain();
    term_.Keys("p");
    ASSERT_TRUE(RowShows(10, "Lpt1"));
    term_.Keys("Down Enter");                   // LPT2 has no TV_LPT2: not selected
    EXPECT_TRUE(term_.Shows("Printer not selected. Retry (Y/N)?")) << term_.Plain();
    EXPECT_PICTURE(17, 20, kNotSelected);
    term_.Keys("y");                            // still not there: asked again
    EXPECT_TRUE(term_.Shows("Printer not selected. Retry (Y/N)?"));
    term_.Keys("n");
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("p");
    ASSERT_TRUE(RowShows(10, "Lpt1"));
    term_.Keys("Enter");                        // LPT1 is a file: ready
    ASSERT_TRUE(RowShows(9, "Generic"));
    term_.Keys("Escape");                       // back to the printer menu
    EXPECT_PICTURE(8, 15, kLptMenu);
    term_.Keys("Enter");
    ASSERT_TRUE(RowShows(9, "Generic"));
    term_.Keys("End Enter");
    ASSERT_TRUE(RowShows(18, "Convert"));
    term_.Keys("n");
    EXPECT_TRUE(WroteSample("lpt1.prn", pmtest::kFamilies[4], false));
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
}

TEST_F(InteractiveTest, MissingDocument) {
    term_.Start(dir_, "-I nosuch.dot");
    EXPECT_TRUE(term_.Shows("Unable to open INPUT file")) << term_.Plain();
    EXPECT_PICTURE(17, 20, kMissingDocument);
    term_.Keys("Space");
    EXPECT_EQ(term_.ExitCode(), 1);
    EXPECT_NE(term_.Plain().find("pagemill: Unable to open INPUT file 'nosuch.dot'."), std::string::npos)
        << term_.Plain();
}

// A long document of short numbered lines, and what the Epson family
// prints of its first n lines when the run is ended there with the page
// finished (blank lines to the page's end and a form feed).
std::string NumberedDocument(int lines) {
    std::string doc;
    for (int i = 0; i < lines; i++) doc += "L" + std::to_string(i) + "\r\n";
    return doc;
}

std::string NumberedOutput(int printed, bool finishPage) {
    const std::string reset = "\x1b" "x0";
    std::string out = reset;
    int line = 1;
    for (int i = 0; i < printed; i++) {
        if (line > 66) {
            out += "\f";
            line = 1;
        }
        out += "L" + std::to_string(i) + "\r\n";
        line++;
    }
    if (finishPage) {
        for (; line <= 66; line++) out += "\r\n";
        out += "\f";
    }
    return out + reset;   // the reset after the run
}

// Where two printer streams part, for the failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    size_t from = i < 20 ? 0 : i - 20;
    return "they differ at byte " + std::to_string(i) + " of " + std::to_string(got.size()) + "/" +
           std::to_string(want.size()) + ": got " + testing::PrintToString(got.substr(from, 40)) + ", want " +
           testing::PrintToString(want.substr(from, 40));
}

// How many numbered lines the printer got (the last "L<n>" in the stream,
// plus one; no other byte of the stream is an L).
int PrintedLines(const std::string& got) {
    size_t at = got.rfind('L');
    return at == std::string::npos ? 0 : std::atoi(got.c_str() + at + 1) + 1;
}

// How many bytes a process has read so far (keys from its terminal, files).
long long BytesRead(int pid) {
    std::string io = tvtest::ReadBytes("/proc/" + std::to_string(pid) + "/io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
}

// A process's scheduling state: R running, S sleeping, T stopped, ...
char ProcessState(int pid) {
    std::string stat = tvtest::ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(") ");
    return at == std::string::npos || at + 2 >= stat.size() ? '?' : stat[at + 2];
}

class PrinterRunTest : public InteractiveTest {
protected:
    void SetUp() override {
        InteractiveTest::SetUp();
        if (dir_.empty()) return;
        fifo_ = dir_ + "/lpt1";
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        tvtest::WriteBytes(dir_ + "/TV.DOT", NumberedDocument(kLines));
        reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0);
        term_.Start(dir_, "", "TV_LPT1=" + tvtest::Quote(fifo_));
        ASSERT_TRUE(AtFirstQuestion()) << term_.Plain();
        // Lpt1, Epson, conversion on.
        term_.Keys("p");
        ASSERT_TRUE(RowShows(10, "Lpt1"));
        term_.Keys("Enter");
        ASSERT_TRUE(RowShows(9, "Generic"));
        term_.Keys("Down Enter");
        ASSERT_TRUE(RowShows(18, "Convert"));
        term_.Keys("y");
    }
    // Reads what the printer has been sent; up to max bytes.
    void Read(size_t max = SIZE_MAX) {
        char buf[65536];
        while (max > 0 && reader_ >= 0) {
            ssize_t n = read(reader_, buf, std::min(sizeof buf, max));
            if (n <= 0) break;
            got_.append(buf, size_t(n));
            max -= size_t(n);
        }
    }
    // Until the pipe is full and pagemill waits for the printer.
    bool Held() {
        return tvtest::WaitFor([&] {
            int n = 0;
            ioctl(reader_, FIONREAD, &n);
            return n >= 60000;
        });
    }
    // Reads while waiting for the text on the screen.
    bool ReadUntilShown(const std::string& text) {
        return tvtest::WaitFor([&] {
            Read();
            return term_.Plain().find(text) != std::string::npos;
        }, 30000);
    }

    static constexpr int kLines = 20000;
    std::string fifo_, got_;
};

// Rows 8-20 while printing: the progress window and the abort question.
const std::string kAbortQuestion =
    "#########################                          #############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################                          ^############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################    Printing Line: nnn     ############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################             Page: nnn     ############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################          Section:   1     ############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################                           ############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "#########################                           ############################|.........................TTTTTTTTTTTTTTTTTTTTTTTTTT.............................\n"
    "##########################__________________________############################|................................................................................\n"
    "################################################################################|................................................................................\n"
    "################                                            ####################|................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT....................\n"
    "################    Do you wish to abort printing (Y/N)?    ^###################|................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT....................\n"
    "################                                             ###################|................TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT....................\n"
    "#################____________________________________________###################|................................................................................\n";

TEST_F(PrinterRunTest, EscWhilePrintingBothAnswers) {
    ASSERT_TRUE(Held());
    EXPECT_TRUE(RowShows(22, "Press <ESC> to abort."));
    term_.Keys("Escape");
    ASSERT_TRUE(ReadUntilShown("Do you wish to abort printing (Y/N)?")) << term_.Plain();
    EXPECT_PICTURE(8, 20, kAbortQuestion);
    term_.Keys("n");                            // goes on with the line read before the question
    ASSERT_TRUE(tvtest::WaitFor([&] {
        Read();
        return term_.Plain().find("Do you wish") == std::string::npos;
    }));
    Read(100000);
    ASSERT_TRUE(Held());
    term_.Keys("Escape");
    ASSERT_TRUE(ReadUntilShown("Do you wish to abort printing (Y/N)?"));
    term_.Keys("y");
    ASSERT_TRUE(ReadUntilShown("Position to top of next form (Y/N)?"));
    term_.Keys("y");                            // the page is finished, the run ends
    ASSERT_TRUE(ReadUntilShown("Output to PRINTER or FILE (P/F)?"));
    EXPECT_PICTURE(1, 25, kFirstScreen);
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
    Read();
    int printed = PrintedLines(got_);
    EXPECT_GT(printed, 1000);
    EXPECT_LT(printed, kLines);
    EXPECT_TRUE(got_ == NumberedOutput(printed, true)) << FirstDifference(got_, NumberedOutput(printed, true));
}

// The printer is switched off mid-job: the retry question, and Y after it
// is back goes on at the byte that did not go.
TEST_F(PrinterRunTest, SwitchedOffMidJobThenRetry) {
    ASSERT_TRUE(Held());
    ASSERT_EQ(kill(term_.Pid(), SIGSTOP), 0);   // nothing moves while the printer goes
    Read();
    close(reader_);
    reader_ = -1;
    ASSERT_EQ(kill(term_.Pid(), SIGCONT), 0);
    ASSERT_TRUE(term_.Shows("Printer not selected. Retry (Y/N)?", 20000)) << term_.Plain();
    EXPECT_PICTURE(17, 20, kNotSelected);
    // Still off: asked again. The question looks as before, and it throws
    // away keys typed before it is up; pagemill is waiting for the next
    // answer once it has read this one and sleeps again, as nothing on the
    // way from one question to the next sleeps.
    int pid = term_.Pid();
    long long before = BytesRead(pid);
    ASSERT_GE(before, 0);
    term_.Keys("y");
    ASSERT_TRUE(tvtest::WaitFor([&] { return BytesRead(pid) > before && ProcessState(pid) == 'S'; }, 20000));
    ASSERT_TRUE(term_.Shows("Printer not selected. Retry (Y/N)?"));
    reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
    term_.Keys("y");
    ASSERT_TRUE(ReadUntilShown("Output to PRINTER or FILE (P/F)?"));
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
    Read();
    EXPECT_TRUE(got_ == NumberedOutput(kLines, false)) << FirstDifference(got_, NumberedOutput(kLines, false));
}

// N at the printer's question ends the run, not the program: the stream
// stops where the printer went, and the next pass starts.
TEST_F(PrinterRunTest, GivingUpEndsTheRunOnly) {
    ASSERT_TRUE(Held());
    ASSERT_EQ(kill(term_.Pid(), SIGSTOP), 0);
    Read();
    close(reader_);
    reader_ = -1;
    ASSERT_EQ(kill(term_.Pid(), SIGCONT), 0);
    ASSERT_TRUE(term_.Shows("Printer not selected. Retry (Y/N)?", 20000)) << term_.Plain();
    term_.Keys("n");
    EXPECT_PICTURE(1, 25, kFirstScreen);
    std::string full = NumberedOutput(kLines, false);
    EXPECT_GT(got_.size(), 60000u);
    EXPECT_TRUE(full.compare(0, got_.size(), got_) == 0) << FirstDifference(got_, full);
    term_.Keys("Escape");
    EXPECT_EQ(term_.ExitCode(), 0);
}

}  // namespace
