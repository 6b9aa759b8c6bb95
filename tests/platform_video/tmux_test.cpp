// The tty console on a real terminal: the probe program runs in a detached
// tmux session of 80 x 25 on a private socket; we read the screen with
// capture-pane and type with send-keys.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

using tvtest::Quote;
using tvtest::ReadBytes;
using tvtest::WaitFor;

// Runs the probe in a pane and watches it from outside in three ways: the pane's contents, the
// file where the probe writes its process id and key words, and the file where the shell records
// the terminal modes once the probe has ended. Each step waits for one of these to show progress,
// since probe, shell and tmux all run on their own.
class TmuxConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves dir_ empty, which TearDown takes to mean there is nothing to undo.
        if (!tvtest::Have("tmux")) GTEST_SKIP() << "tmux is not installed";
        dir_ = tvtest::MakeScratchDir("tv_pvideo.");
        ASSERT_FALSE(dir_.empty());
        out_ = dir_ + "/keys";
        stty_ = dir_ + "/stty";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        // The server goes before the directory, because programs in the pane may still be writing
        // there.
        tmux_.Kill();
        tvtest::RemoveTree(dir_);
    }

    // Runs the probe in a new session; after it ends the shell records the
    // terminal modes it left behind.
    void Start(const std::string& probeArgs) {
        // The semicolons make stty run however the probe ends, by a signal too. The long sleep
        // keeps the pane open so that it can still be inspected.
        std::string inner = "TERM=xterm-256color TV_CONSOLE=tty " + Quote(TV_CONSOLE_PROBE) + " " +
                            Quote(out_) + " " + probeArgs + "; stty -a > " + Quote(stty_) + "; sleep 600";
        // Quoted a second time as a whole, so that the inner command reaches tmux as one argument.
        tmux_.Run("new-session -d -x 80 -y 25 -s probe " + Quote(inner));
    }
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream ss(text);
        std::string line;
        while (std::getline(ss, line)) lines.push_back(line);
        return lines;
    }
    int ProbePid() {
        std::string s = ReadBytes(out_);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. -1 stands for not ready yet.
        if (s.rfind("READY ", 0) != 0) return -1;
        return std::atoi(s.c_str() + 6);
    }
    void ExpectTerminalCooked() {
        // The text "icanon" is also part of "-icanon", so the wait ends in either mode; the checks
        // below then look for the minus sign that marks a mode as off.
        ASSERT_TRUE(WaitFor([&] { return ReadBytes(stty_).find("icanon") != std::string::npos; }))
            << "the probe did not end";
        std::string modes = ReadBytes(stty_);
        EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
        // The trailing space keeps names such as -echonl, which is normally off, from matching.
        EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
        EXPECT_EQ(modes.find("-isig"), std::string::npos) << modes;
        EXPECT_EQ(modes.find("-icrnl"), std::string::npos) << modes;
    }

    // The process id in the name keeps test runs at the same time from sharing a server.
    tvtest::TmuxServer tmux_{"tv_pvideo_" + std::to_string(getpid())};
    std::string dir_, out_, stty_;
};

TEST_F(TmuxConsoleTest, DrawsTheScreenAndReadsKeys) {
    Start("8");
    // The probe writes its READY line after drawing, yet tmux may not have rendered that output,
    // hence the second wait below.
    ASSERT_TRUE(WaitFor([&] { return ProbePid() > 0; })) << tmux_.Pane("probe");
    std::string plain;
    ASSERT_TRUE(WaitFor([&] {
        plain = tmux_.Pane("probe");
        // The full block is the last character of the lowest row the probe fills.
        return plain.find("\xE2\x96\x88") != std::string::npos;
    })) << plain;

    std::vector<std::string> rows = Lines(plain);
    ASSERT_GE(rows.size(), 5u) << plain;
    EXPECT_EQ(rows[0], "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97");
    EXPECT_EQ(rows[1], "\xE2\x95\x91 Tolv \xE2\x95\x91");
    EXPECT_EQ(rows[2], "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D");
    // Nothing follows the word because capture-pane trims trailing blanks.
    EXPECT_EQ(rows[3], "     Hello");
    EXPECT_EQ(rows[4], "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x96\x88");

    // Colours as tmux keeps them: 1Fh bright white on blue, 4Eh bright
    // yellow on red, 0Ah bright green.
    std::vector<std::string> coloured = Lines(tmux_.Run("capture-pane -p -e -t probe"));
    ASSERT_GE(coloured.size(), 5u);
    // A colour code may stand alone or anywhere in a list such as 1;97;44, so all four
    // surroundings are tried. The delimiters keep 97 from matching inside a longer number.
    auto hasSgr = [](const std::string& line, const std::string& code) {
        return line.find("\x1b[" + code + "m") != std::string::npos ||
               line.find(";" + code + "m") != std::string::npos ||
               line.find("\x1b[" + code + ";") != std::string::npos ||
               line.find(";" + code + ";") != std::string::npos;
    };
    // 90 to 97 are the bright foregrounds and 40 to 47 the backgrounds: 97 is bright white, 44
    // blue.
    EXPECT_TRUE(hasSgr(coloured[0], "97")) << testing::PrintToString(coloured[0]);
    EXPECT_TRUE(hasSgr(coloured[0], "44")) << testing::PrintToString(coloured[0]);
    EXPECT_TRUE(hasSgr(coloured[3], "93")) << testing::PrintToString(coloured[3]);
    EXPECT_TRUE(hasSgr(coloured[3], "41")) << testing::PrintToString(coloured[3]);
    EXPECT_TRUE(hasSgr(coloured[4], "92")) << testing::PrintToString(coloured[4]);
    EXPECT_NE(coloured[3].find("Hello"), std::string::npos);

    std::string cursor = tmux_.Run("display-message -p -t probe '#{cursor_y},#{cursor_x}'");
    // Row, then column, both from 0: the 0A14h that the probe passes in DX.
    EXPECT_EQ(cursor, "10,20\n");

    for (const char* key : {"F1", "M-x", "Up", "Down", "Left", "Right", "Home", "NPage"}) {
        tmux_.Run(std::string("send-keys -t probe ") + key);
        // A pause between keys, several of which start with ESC, so that they arrive one by one.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Nine lines: READY and one for each of the eight keys. The first is removed before comparing.
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadBytes(out_)).size() >= 9; })) << ReadBytes(out_);
    std::vector<std::string> words = Lines(ReadBytes(out_));
    words.erase(words.begin());
    // The probe reads with function 00h, which clears an E0h low byte, so Up gives 4800 and not
    // 48E0.
    EXPECT_EQ(words, (std::vector<std::string>{"3B00", "2D00", "4800", "5000", "4B00", "4D00", "4700", "5100"}));

    // No signal is needed: after its eighth key the probe ends by itself.
    ExpectTerminalCooked();
    // Back on the normal screen, where the last local screen is printed as
    // plain text, so that what the program showed last stays in sight.
    EXPECT_EQ(tmux_.Run("display-message -p -t probe '#{alternate_on}'"), "0\n");
    std::vector<std::string> after = Lines(tmux_.Pane("probe"));
    ASSERT_GE(after.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(after[i], rows[i]) << i;
}

TEST_F(TmuxConsoleTest, TerminationSignalPutsTheTerminalBack) {
    // Far more keys than are ever sent, so the probe is still waiting for one when the signal
    // arrives.
    Start("100");
    ASSERT_TRUE(WaitFor([&] { return ProbePid() > 0; }));
    ASSERT_TRUE(WaitFor([&] { return tmux_.Pane("probe").find("Tolv") != std::string::npos; }));
    // This is the probe's own process id, so the shell around it survives and goes on to run stty.
    kill(ProbePid(), SIGTERM);
    ExpectTerminalCooked();
}

TEST_F(TmuxConsoleTest, CrashPutsTheTerminalBack) {
    Start("1 crash");
    ASSERT_TRUE(WaitFor([&] { return ProbePid() > 0; }));
    // The one key the probe was told to read; it faults straight afterwards.
    tmux_.Run("send-keys -t probe a");
    ExpectTerminalCooked();
    // The key word is on file despite the fault, because the probe opens and closes the file for
    // every line.
    EXPECT_NE(ReadBytes(out_).find("1E61"), std::string::npos);
}

}  // namespace
