// Printers, speaker, environment block and the BIOS data area.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include "platform/cpu.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "platform/speaker.h"
#include "tests/support/host_files.h"

namespace {

// Calls the printer interrupt and returns the status from AH. The tests use function 0 to print
// AL, 1 to initialise and 2 for status. DX counts printers from 0, while PrinterOutput,
// PrinterStatus and PrinterEndJob count from 1, so DX 0 is their printer 1.
uint8_t Int17(uint8_t ah, uint8_t al, uint16_t dx) {
    pc::Regs r;
    r.ax = uint16_t((ah << 8) | al);
    r.dx = dx;
    pc::Int86(0x17, r);
    return r.ah();
}

class Printers : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tvtest::MakeScratchDir("tv_lpt_");
        ASSERT_FALSE(dir.empty());
    }
    // The environment belongs to the whole process, so the variables are removed and the settings
    // read again before the next test. The directory goes last, after the reset has let go of
    // printers that point into it.
    void TearDown() override {
        unsetenv("TV_LPT1");
        unsetenv("TV_LPT2");
        unsetenv("TV_LPT3");
        pc::LoadSettings();
        pc::ResetMachine();
        ASSERT_TRUE(tvtest::RemoveTree(dir));
    }
    // The order matters: the variable is set, the settings are read from the environment, and the
    // machine is reset to start with them.
    void Use(const char* name, const std::string& value) {
        setenv(name, value.c_str(), 1);
        pc::LoadSettings();
        pc::ResetMachine();
    }
    std::string dir;
};

TEST_F(Printers, UnsetPrinterIsNotSelected) {
    // Nothing is set here, so the test needs an environment without the TV_LPT variables.
    pc::LoadSettings();
    pc::ResetMachine();
    for (uint16_t dx = 0; dx < 3; ++dx) {
        uint8_t st = Int17(2, 0, dx);
        EXPECT_EQ(st & pc::kLptSelected, 0) << dx;
        EXPECT_NE(st, pc::kLptReady);
        EXPECT_NE(Int17(0, 'x', dx) & pc::kLptTimeout, 0);   // printing fails
    }
    EXPECT_FALSE(pc::PrinterOutput(1, reinterpret_cast<const uint8_t*>("x"), 1));
}

TEST_F(Printers, FileReceivesThePrintedBytes) {
    std::string path = dir + "/lpt1.prn";
    // Text already in the file must survive: opening the printer and initialising it add to the
    // file and don't cut it.
    std::ofstream(path) << "old job\n";
    Use("TV_LPT1", path);
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptReady);
    EXPECT_EQ(Int17(1, 0, 0), pc::kLptReady);
    // Control codes, FFh and a NUL show that bytes pass unchanged. The NUL is also why the
    // expected string is built with an explicit length.
    const uint8_t bytes[] = {'H', 'i', 0x0D, 0x0A, 0x1B, 'E', 0xFF, 0x00, 0x0C};
    for (uint8_t b : bytes) EXPECT_EQ(Int17(0, b, 0), pc::kLptReady);
    EXPECT_TRUE(pc::PrinterOutput(1, reinterpret_cast<const uint8_t*>("dos"), 3));
    // The file is read without ending the job, so the bytes must be there as soon as each call
    // returns: 8 old ones, 9 from the interrupt and 3 from PrinterOutput.
    EXPECT_EQ(tvtest::ReadBytes(path), "old job\n" + std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + "dos");
    EXPECT_EQ(Int17(2, 0, 1) & pc::kLptSelected, 0);       // LPT2 is still unset
}

TEST_F(Printers, UnwritablePathReportsAnError) {
    Use("TV_LPT2", dir + "/no/such/dir/lpt2");
    uint8_t st = Int17(2, 0, 1);
    EXPECT_NE(st & pc::kLptIoError, 0);
    EXPECT_NE(st, pc::kLptReady);
    EXPECT_FALSE(pc::PrinterOutput(2, reinterpret_cast<const uint8_t*>("x"), 1));
}

TEST_F(Printers, SpoolCommandGetsEachJob) {
    std::string path = dir + "/spooled";
    // A value that starts with "|" is a command that gets the job on its input. cat stops only
    // when that input closes, so each "end" in the file marks one finished job.
    Use("TV_LPT3", "|cat >> " + path + "; echo end >> " + path);
    EXPECT_EQ(Int17(2, 0, 2), pc::kLptReady);
    for (char c : std::string("job one\n")) Int17(0, uint8_t(c), 2);
    // The file is compared right after this call, so initialising must wait for the command to
    // finish and not merely close its input.
    Int17(1, 0, 2);                                        // initialise: the job ends
    EXPECT_EQ(tvtest::ReadBytes(path), "job one\nend\n");
    EXPECT_TRUE(pc::PrinterOutput(3, reinterpret_cast<const uint8_t*>("two\n"), 4));
    pc::PrinterEndJob(3);
    EXPECT_EQ(tvtest::ReadBytes(path), "job one\nend\ntwo\nend\n");
}

TEST_F(Printers, SpoolCommandThatQuitsFailsTheJob) {
    Use("TV_LPT1", "|exit 0");
    // A megabyte is more than a pipe normally holds, so the write can't succeed just by filling
    // the buffer before the command has gone.
    std::string big(1 << 20, 'x');
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool ok = pc::PrinterOutput(1, reinterpret_cast<const uint8_t*>(big.data()), big.size());
    // By default SIGPIPE would end the whole test program, so the failure has to come back as a
    // result.
    EXPECT_FALSE(ok);                                      // EPIPE, not SIGPIPE
    EXPECT_NE(pc::PrinterStatus(1) & pc::kLptIoError, 0);
    pc::PrinterEndJob(1);
}

// A FIFO is a printer that can be switched off and can fall behind.
TEST_F(Printers, FifoIsSwitchedOffBusyAndBackAgain) {
    std::string fifo = dir + "/lpt1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Use("TV_LPT1", fifo);
    // A FIFO can't be opened for writing without blocking while it has no reader, which is how a
    // switched-off printer shows.
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptOffLine);            // nobody reads it
    EXPECT_NE(Int17(0, 'x', 0) & pc::kLptTimeout, 0);
    // O_NONBLOCK lets the reader open at once without a writer, and lets the draining loop below
    // stop at an empty pipe.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptReady);
    EXPECT_EQ(Int17(0, 'a', 0), pc::kLptReady);
    std::string big(1 << 20, 'x');                         // more than the pipe holds
    // A second writer fills the pipe behind the platform's back; the loop ends when write fails
    // because there is no room.
    int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(w, 0);
    while (write(w, big.data(), big.size()) > 0) {
    }
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptBusy);               // full: the reader is behind
    close(w);
    char buf[65536];
    // This empties the pipe, including the 'a' printed earlier, so the last read sees only what is
    // printed after the printer is back.
    while (read(reader, buf, sizeof buf) > 0) {
    }
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptReady);
    close(reader);                                         // switched off mid-job
    EXPECT_EQ(Int17(2, 0, 0), pc::kLptOffLine);
    EXPECT_NE(Int17(0, 'b', 0) & pc::kLptTimeout, 0);
    reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);    // and on again
    EXPECT_EQ(Int17(0, 'c', 0), pc::kLptReady);
    // Exactly one byte: the 'b' that failed while the printer was off was not kept for later.
    EXPECT_EQ(read(reader, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], 'c');
    close(reader);
}

TEST(Speaker, ToneThroughTheTimerAndPort61) {
    pc::ResetMachine();
    // Being static, this can be reached by a bell callback that captures nothing. It is
    // initialised only once, so it is cleared by hand in case the test is repeated.
    static uint32_t rung = 0;
    rung = 0;
    pc::SetSpeakerBell([](uint32_t hz) { rung = hz; });
    pc::SpeakerOn(1000);
    EXPECT_TRUE(pc::SpeakerSounding());
    // The timer divides about 1193182 Hz by a whole number, so a tone is rarely exact: 1193 gives
    // about 1000.15 Hz, and 1491 about 800.26 Hz for the tone below.
    EXPECT_NEAR(double(pc::SpeakerFrequency()), 1000.0, 1.0);
    EXPECT_EQ(rung, pc::SpeakerFrequency());
    // Bit 0 gates the timer channel and bit 1 lets its output through to the speaker; a tone needs
    // both.
    EXPECT_EQ(pc::InPort(0x61) & 3, 3);
    pc::SpeakerOn(800);                                    // already on: no second bell
    EXPECT_EQ(pc::SpeakerState().tonesStarted, 1u);
    EXPECT_NEAR(double(pc::SpeakerFrequency()), 800.0, 1.0);
    pc::SpeakerOff();
    EXPECT_FALSE(pc::SpeakerSounding());
    EXPECT_EQ(pc::SpeakerFrequency(), 0u);
    pc::SetSpeakerBell(nullptr);
}

TEST(Environment, GetPutAndBlock) {
    ASSERT_TRUE(pc::EnvPut("TVENVTEST=one"));
    EXPECT_STREQ(pc::EnvGet("TVENVTEST"), "one");
    EXPECT_STREQ(pc::EnvGet("tvenvtest"), "one");          // DOS names have no case
    ASSERT_TRUE(pc::EnvPut("TVENVTEST=a=b"));              // replaced; the value may hold "="
    EXPECT_STREQ(pc::EnvGet("TVENVTEST"), "a=b");
    EXPECT_FALSE(pc::EnvPut("=x"));
    EXPECT_FALSE(pc::EnvPut("NOEQUALS"));
    EXPECT_EQ(pc::EnvGet("NOEQUALS"), nullptr);

    // A null buffer of size 0 only asks for the size needed. The 7Fh filling then shows that the
    // NULs found were really written.
    size_t need = pc::EnvBlock(nullptr, 0);
    std::string block(need, '\x7f');
    EXPECT_EQ(pc::EnvBlock(block.data(), block.size()), need);
    EXPECT_EQ(block[need - 1], '\0');
    EXPECT_EQ(block[need - 2], '\0');                      // the block ends in two NULs
    // The length is given because the literal starts with a NUL: 1 + 13 + 1 = 15 bytes. The NULs
    // at both ends make it match a whole entry, which must have another entry before it.
    EXPECT_NE(block.find(std::string("\0TVENVTEST=a=b\0", 15)), std::string::npos);
    char small[8];
    std::memset(small, 0x7f, sizeof small);
    pc::EnvBlock(small, sizeof small);
    EXPECT_NE(std::memchr(small, 0, sizeof small), nullptr);   // cut short, still terminated

    ASSERT_TRUE(pc::EnvPut("TVENVTEST="));                 // removes it
    EXPECT_EQ(pc::EnvGet("TVENVTEST"), nullptr);
}

TEST(BiosData, PowerOnValues) {
    pc::ResetMachine();
    struct Case { uint32_t addr; int width; uint16_t value; };
    const Case cases[] = {
        {0x449, 1, 3},         // video mode
        {0x44A, 2, 80},        // columns
        {0x484, 1, 24},        // rows - 1
        {0x460, 2, 0x0607},    // cursor shape
        {0x400, 2, 0x3F8},     // COM1
        {0x408, 2, 0x378},     // LPT1
        {0x470, 1, 0},         // no midnight yet
    };
    for (const Case& c : cases) {
        uint16_t v = c.width == 1 ? pc::PeekB(c.addr) : pc::PeekW(c.addr);
        EXPECT_EQ(v, c.value) << std::hex << c.addr;
    }
    EXPECT_EQ((pc::PeekW(pc::kBdaEquipment) >> 4) & 3, 2);     // colour 80 x 25
    // A blank cell: the low byte 20h is the space and the high byte 07h its attribute.
    EXPECT_EQ(pc::PeekW(pc::kTextMemory), 0x0720);
    pc::PokeW(0x500, 0xBEEF);
    EXPECT_EQ(pc::PeekB(0x500), 0xEF);
    EXPECT_EQ(pc::PeekB(0x501), 0xBE);
    EXPECT_EQ(pc::PeekW(pc::kMemorySize + 0x500), 0xBEEF);     // addresses wrap at 1 MB
}

// A reset after use leaves nothing of the last run anywhere in the megabyte,
// through the pointer or the pokes, and sets the power-on values again.
TEST(BiosData, AResetClearsWhatTheLastRunWrote) {
    pc::ResetMachine();
    // An 80 x 25 page takes 4000 bytes, so offset 3998 is the character of the last cell. A reset
    // makes that a space, 20h, while the other spots go back to 0.
    const uint32_t spots[] = {0x0, 0x500, 0x7FFFF, pc::kTextMemory + 3998, pc::kMemorySize - 1};
    for (uint32_t a : spots) pc::PokeB(a, 0xA5);
    pc::Memory()[0x9FFFF] = 0x5A;
    pc::PokeW(pc::kBdaColumns, 40);
    pc::ResetMachine();
    for (uint32_t a : spots) EXPECT_EQ(pc::PeekB(a), a == pc::kTextMemory + 3998 ? 0x20 : 0) << std::hex << a;
    EXPECT_EQ(pc::PeekB(0x9FFFF), 0);
    EXPECT_EQ(pc::PeekW(pc::kBdaColumns), 80);
}

}  // namespace

namespace {

// The program's own file is the executable itself; a buffer it does not
// fit gives nothing rather than a cut path.
TEST(ProgramFileTest, NamesTheRunningExecutable) {
    char path[4096];
    // An assertion that stops the test, since path has no content to read if the call fails.
    ASSERT_TRUE(pc::ProgramFile(path, sizeof path));
    std::string p = path;
    EXPECT_EQ(p.substr(p.rfind('/') + 1), "test_platform_core");
    EXPECT_EQ(access(path, X_OK), 0);
    char small[8];
    // Eight bytes can't hold even the file name, which has 18 characters; a size of 1 has room for
    // the NUL alone.
    EXPECT_FALSE(pc::ProgramFile(small, sizeof small));
    EXPECT_FALSE(pc::ProgramFile(small, 1));
}

}  // namespace
