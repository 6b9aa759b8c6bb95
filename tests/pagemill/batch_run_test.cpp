// pagemill without prompts: whole runs of the binary with the presetting
// options, no console (TV_CONSOLE=none), output files and printers compared
// byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/pagemill/sample_document.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

using tvtest::Quote;
using tvtest::ReadBytes;

// Holds what one finished run left behind: the exit code, and all it wrote to its two output
// streams.
struct RunEnd {
    int code;
    std::string out, err;
};

// Each test gets its own scratch directory with the sample in docs/TV.DOT, so the current
// directory holds no TV.DOT until a test writes one.
class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tvtest::MakeScratchDir("tv_pmbatch.");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(mkdir((dir_ + "/docs").c_str(), 0755), 0);
        tvtest::WriteBytes(dir_ + "/docs/TV.DOT", pmtest::SampleDocument());
    }
    void TearDown() override { tvtest::RemoveTree(dir_); }

    static std::string Bin() { return std::string(TV_BIN_DIR) + "/pagemill"; }
    // Runs pagemill in the scratch directory with the settings (sh words).
    RunEnd Run(const std::string& args, const std::string& env = "TV_CONSOLE=none") {
        // The settings go to sh unquoted so that it splits them into words, which means a path
        // inside them needs Quote. The inherited TV_LPT variables are removed first, so a run sees
        // just the printers that env names. Both streams go to files, which leaves the echoed exit
        // status as the one thing Shell has to return.
        std::string cmd = "cd " + Quote(dir_) + " && env -u TV_LPT1 -u TV_LPT2 -u TV_LPT3 " + env + " " + Quote(Bin()) +
                          " " + args + " > out.txt 2> err.txt < /dev/null; echo $?";
        RunEnd end;
        end.code = std::atoi(tvtest::Shell(cmd).c_str());
        end.out = ReadBytes(dir_ + "/out.txt");
        end.err = ReadBytes(dir_ + "/err.txt");
        return end;
    }
    std::string dir_;
};

TEST_F(BatchRunTest, EachFamilyIntoAFile) {
    for (const pmtest::FamilyBytes& f : pmtest::kFamilies) {
        // Every family writes the same TV.DOC, so the comparison also fails if a run leaves bytes
        // of the one before it.
        RunEnd end = Run(std::string("-I docs/TV.DOT -O TV.DOC --family ") + f.name + " --convert-boxes");
        EXPECT_EQ(end.code, 0) << f.name << end.err;
        EXPECT_EQ(end.err, "");
        EXPECT_EQ(end.out, "");
        EXPECT_EQ(ReadBytes(dir_ + "/TV.DOC"), pmtest::SampleOutput(f, true)) << f.name;
    }
}

TEST_F(BatchRunTest, OptionForms) {
    // -Iname without a space, names in any case, the default output name,
    // boxes kept without --convert-boxes, --family=NAME.
    RunEnd end = Run("-idocs/tv.dot --family=HP");
    EXPECT_EQ(end.code, 0) << end.err;
    EXPECT_EQ(ReadBytes(dir_ + "/TV.DOC"), pmtest::SampleOutput(pmtest::kFamilies[4], false));
    // The default input is TV.DOT of the current directory; --convert-boxes
    // alone prints on the generic family.
    tvtest::WriteBytes(dir_ + "/TV.DOT", "\xC4\xC4 {b}x\r\n");
    end = Run("--convert-boxes -Oplain.txt");
    EXPECT_EQ(end.code, 0) << end.err;
    // The two C4h bytes become two dashes, and {b} leaves no bytes on the generic family.
    EXPECT_EQ(ReadBytes(dir_ + "/plain.txt"), "-- x\r\n");
}

TEST_F(BatchRunTest, OnAPrinter) {
    std::string lpt2 = dir_ + "/lpt2.prn";
    RunEnd end = Run("-I docs/TV.DOT --family ibm --lpt 2", "TV_CONSOLE=none TV_LPT2=" + Quote(lpt2));
    EXPECT_EQ(end.code, 0) << end.err;
    const pmtest::FamilyBytes& ibm = pmtest::kFamilies[3];
    EXPECT_EQ(ReadBytes(lpt2), pmtest::SampleOutput(ibm, false) + ibm.reset);   // reset again after the run
    // With --lpt the output goes to the printer instead of a file, so the default output name must
    // not appear.
    EXPECT_FALSE(tvtest::FileExists(dir_ + "/TV.DOC"));
}

TEST_F(BatchRunTest, Failures) {
    struct Case {
        std::string args, env, err;
    } cases[] = {
        {"-I nosuch.dot --family generic", "", "pagemill: Unable to open INPUT file 'nosuch.dot'.\n"},
        {"-I docs/TV.DOT -O nodir/x.doc --family generic", "", "pagemill: Unable to create OUTPUT file 'nodir/x.doc'.\n"},
        {"-I docs/TV.DOT --family laser", "", "pagemill: --family: \"laser\" is not generic, epson, panasonic, ibm or hp\n"},
        {"-I docs/TV.DOT --lpt 4", "", "pagemill: --lpt: \"4\" is not 1, 2 or 3\n"},
        {"-I docs/TV.DOT --lpt 1", "", "pagemill: LPT1: printer not ready\n"},
        {"-I " + std::string(66, 'x') + " --family hp", "",
         "pagemill: -I: \"" + std::string(66, 'x') + "\" is longer than 65 characters\n"},
        {"-I docs/TV.DOT", "",
         "pagemill: the prompts need the local console (TV_CONSOLE=tty); --family prints without them (see --help)\n"},
    };
    // Run has removed TV_LPT1, so "--lpt 1" names a port with nothing behind it. The 66 x's are
    // one character over the limit. The error text is compared whole, so an additional line would
    // fail too.
    for (const Case& c : cases) {
        RunEnd end = Run(c.args, "TV_CONSOLE=none " + c.env);
        EXPECT_EQ(end.code, 1) << c.args;
        EXPECT_EQ(end.err, c.err) << c.args;
    }
    // An unknown TV_CONSOLE value ends with its own code, 99, and not with the 1 of the failures
    // above.
    RunEnd bad = Run("--family hp", "TV_CONSOLE=sometimes");
    EXPECT_EQ(bad.code, 99) << bad.err;
}

TEST_F(BatchRunTest, Help) {
    RunEnd end = Run("--help");
    EXPECT_EQ(end.code, 0);
    for (const char* word : {"-I INPUT", "-O OUTPUT", "--family NAME", "generic, epson, panasonic, ibm or hp", "--lpt N",
                             "--convert-boxes", "TV_CONSOLE=none"})
        EXPECT_NE(end.out.find(word), std::string::npos) << word;
}

// Bytes reach the printer as they are printed: a printer that does not take
// them holds the program, and what it has taken is there before the end.
TEST_F(BatchRunTest, APrinterThatStopsHoldsTheRun) {
    std::string fifo = dir_ + "/lpt1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string doc;
    // Each line is 58 bytes plus its number's digits, 246890 bytes in all, several times what a
    // Linux pipe holds by default.
    for (int i = 0; i < 4000; i++) doc += "a line of the manual that is long enough to fill a pipe " + std::to_string(i) + "\r\n";
    tvtest::WriteBytes(dir_ + "/BIG.DOT", doc);
    // Opened before the fork so that the program finds a reader when it opens the FIFO. O_NONBLOCK
    // lets this open return without a writer and lets later reads return when the pipe is empty.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TV_CONSOLE", "none", 1);
        setenv("TV_LPT1", fifo.c_str(), 1);
        // _exit ends the forked child without running the test program's exit handlers or flushing
        // its copied buffers.
        if (chdir(dir_.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        execl(Bin().c_str(), "pagemill", "-IBIG.DOT", "--family", "generic", "--lpt", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string got;
    char buf[65536];
    auto readSome = [&] {
        // The loop ends on -1 when the pipe is empty for now and on 0 when no writer has it open,
        // so neither counts as an error.
        ssize_t n;
        while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    };
    ASSERT_TRUE(tvtest::WaitFor([&] {
        readSome();
        return got.size() > 1000;
    }));
    // Nothing is read for a while: the pipe fills and the program waits.
    usleep(300 * 1000);
    int status;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the run ended while the printer held it";
    // Reading has to go on inside the wait, because the program cannot finish while the pipe is
    // full.
    ASSERT_TRUE(tvtest::WaitFor([&] {
        readSome();
        return waitpid(pid, &status, WNOHANG) == pid;
    }, 60000));
    // Bytes written between the last read and the exit are still in the pipe.
    readSome();
    close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string expected;
    int line = 0;
    for (int i = 0; i < 4000; i++) {
        if (++line > 66) {
            expected += "\f";
            line = 1;
        }
        expected += "a line of the manual that is long enough to fill a pipe " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(got.size(), expected.size());
    // A plain comparison keeps a quarter of a megabyte out of the failure message.
    EXPECT_TRUE(got == expected);
}

// Nobody answers a retry question here: a printer switched off mid-job
// stops the run with a message that says where.
TEST_F(BatchRunTest, APrinterSwitchedOffStopsTheRun) {
    std::string fifo = dir_ + "/lpt1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string doc;
    for (int i = 0; i < 20000; i++) doc += "L" + std::to_string(i) + "\r\n";
    tvtest::WriteBytes(dir_ + "/BIG.DOT", doc);
    // O_CLOEXEC matters here: a reading end left open in the program would keep the FIFO alive
    // after the test closes its own.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    int errPipe[2];
    ASSERT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("TV_CONSOLE", "none", 1);
        setenv("TV_LPT1", fifo.c_str(), 1);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        // The copy on descriptor 2 does not inherit O_CLOEXEC, so it survives the exec while both
        // pipe ends close.
        dup2(errPipe[1], 2);
        execl(Bin().c_str(), "pagemill", "-IBIG.DOT", "--lpt=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this close the read of errPipe below would never see the end of the stream.
    close(errPipe[1]);
    // FIONREAD counts the waiting bytes without taking them, so the pipe stays full.
    ASSERT_TRUE(tvtest::WaitFor([&] {
        int n = 0;
        ioctl(reader, FIONREAD, &n);
        return n >= 60000;                     // the pipe is full: the run waits
    }));
    // The program is stopped while the pipe is emptied, so the freed room does not let it print
    // on. The reader closes before SIGCONT, so the program wakes to a FIFO that nobody reads.
    kill(pid, SIGSTOP);
    char buf[65536];
    while (read(reader, buf, sizeof buf) > 0) {
    }
    close(reader);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_TRUE(tvtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000));
    std::string err;
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
    close(errPipe[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // rfind from position 0 matches at the start only. The page number after it is left open, as
    // it depends on how far printing got.
    EXPECT_EQ(err.rfind("pagemill: LPT1: printer not selected; printing stopped on page ", 0), 0u) << err;
}

}  // namespace
