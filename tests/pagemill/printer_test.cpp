// The printer engine on a printer port: a FIFO stands for the printer, and
// the test is the operator who answers the printer check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pagemill/document_printer.h"
#include "platform/cpu.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "tests/pagemill/sample_document.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"
#include "util/lpt.h"
#include "util/simple_file.h"

namespace {

struct Operator {
    std::vector<std::string> questions;
    std::vector<int> answers;          // one per question; 'N' when they run out
    std::string fifo;
    int reader = -1;
    bool reconnect = true;             // a 'Y' answer first brings the reader back
} op;

int Answer(const char* question) {
    op.questions.push_back(question);
    int a = op.questions.size() <= op.answers.size() ? op.answers[op.questions.size() - 1] : 'N';
    if (a == 'Y' && op.reconnect && op.reader < 0) op.reader = open(op.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    return a;
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tvtest::MakeScratchDir("tv_pmlpt.");
        ASSERT_FALSE(dir_.empty());
        op = Operator{};
        op.fifo = dir_ + "/lpt1";
        ASSERT_EQ(mkfifo(op.fifo.c_str(), 0600), 0);
        setenv("TV_LPT1", op.fifo.c_str(), 1);
        pc::LoadSettings();
        pc::ResetMachine();
        ResetFileLayer();
    }
    void TearDown() override {
        if (op.reader >= 0) close(op.reader);
        unsetenv("TV_LPT1");
        ResetPrintRun();
        pc::LoadSettings();
        pc::ResetMachine();
        tvtest::RemoveTree(dir_);
    }
    // Everything the printer has received since the last call.
    std::string Drain() {
        std::string got;
        char buf[4096];
        ssize_t n;
        while (op.reader >= 0 && (n = read(op.reader, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        return got;
    }
    std::string dir_;
};

TEST_F(PrinterTest, TroubleQuestionsFollowTheStatus) {
    struct Case {
        uint8_t status;
        const char* question;
    } cases[] = {
        {0x90, nullptr},
        {0x10, nullptr},   // busy: wait, do not ask
        {0xB0, " Printer is out of paper. Retry (Y/N)? "},
        {0x38, " Printer is out of paper. Retry (Y/N)? "},
        {0x98, " Printer not online. Retry (Y/N)? "},
        {0x88, " Printer not selected. Retry (Y/N)? "},
        {0x80, " Printer not selected. Retry (Y/N)? "},
    };
    for (const Case& c : cases) {
        const char* q = PrinterTrouble(c.status);
        EXPECT_STREQ(q ? q : "", c.question ? c.question : "") << int(c.status);
    }
}

TEST_F(PrinterTest, ARunNeedsAReadyPrinter) {
    // Nobody reads the FIFO: the printer is switched off.
    EXPECT_EQ(LptStatus(0), pc::kLptOffLine);
    EXPECT_FALSE(StartRun(-1, -1, 0, kFamilyEpson, false, Answer));
    op.answers = {'Y', 'N'};
    op.reconnect = false;
    EXPECT_FALSE(PrinterCheck(0, Answer));
    EXPECT_EQ(op.questions, (std::vector<std::string>{" Printer not selected. Retry (Y/N)? ",
                                                      " Printer not selected. Retry (Y/N)? "}));
    op.questions.clear();
    op.answers = {'Y'};
    op.reconnect = true;   // the operator switches it on and says Y
    EXPECT_TRUE(PrinterCheck(0, Answer));
    EXPECT_EQ(op.questions.size(), 1u);
    EXPECT_EQ(LptStatus(0), kLptReady);
}

// The printer goes off mid-job; after Y the job goes on at the byte that
// did not go, so the printer gets the whole stream exactly once.
TEST_F(PrinterTest, RetryResumesAtTheSameByte) {
    tvtest::WriteBytes(dir_ + "/IN.DOT", pmtest::SampleDocument());
    int16_t in = OpenFile((dir_ + "/IN.DOT").c_str());
    ASSERT_GE(in, 0);
    op.reader = open(op.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(op.reader, 0);
    op.answers = {'Y'};
    ASSERT_TRUE(StartRun(in, -1, 0, kFamilyEpson, true, Answer));
    std::string printed;
    char line[kLineMax + 1];
    int lines = 0;
    while (ReadTextLine(in, line, kLineMax) >= 0) {
        ASSERT_TRUE(ProcessLine(line)) << line;
        printed += Drain();
        if (++lines == 20) {   // switched off: the reader goes, with nothing unread
            close(op.reader);
            op.reader = -1;
        }
    }
    FinishRun();
    printed += Drain();
    EXPECT_EQ(op.questions, std::vector<std::string>{" Printer not selected. Retry (Y/N)? "});
    const pmtest::FamilyBytes& epson = pmtest::kFamilies[kFamilyEpson];
    EXPECT_EQ(printed, pmtest::SampleOutput(epson, true) + epson.reset);
    DosClose(in);
}

TEST_F(PrinterTest, GivingUpFailsTheRun) {
    op.reader = open(op.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(StartRun(-1, -1, 0, kFamilyIbm, false, Answer));
    ASSERT_TRUE(ProcessLine("one"));
    EXPECT_EQ(Drain(), "\x1bI\bone\r\n");
    close(op.reader);
    op.reader = -1;
    EXPECT_FALSE(ProcessLine("two"));   // the answers ran out: N
    EXPECT_TRUE(printRun.failed);
    EXPECT_EQ(printRun.line, 2);        // the line that did not go is not counted
    EXPECT_FALSE(ProcessLine("three"));
    EXPECT_EQ(op.questions.size(), 1u);
}

}  // namespace
