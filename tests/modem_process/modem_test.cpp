// HANGUP, GOODBYE, SENDMODEM and CALLBACK in-process, against the test
// modem on a PTY behind the UART (a `serial:` line): what the modem
// received, how slowly, what the local screen showed, and the status word.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <termios.h>

#include <memory>
#include <string>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_startup.h"
#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/fields.h"
#include "engine/interpreter.h"
#include "engine/script_loader.h"
#include "engine/startup.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "tests/modem_process/engine_script_fixture.h"
#include "tests/support/door_kit.h"
#include "tests/support/hayes_modem.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "util/dos_file.h"
#include "util/strings.h"

namespace {

constexpr int kClockRate = 25;   // until SetUp puts the door on virtual time
constexpr uint16_t kEscKey = 0x011B;

class ModemTest : public EngineScriptTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartEngine("tv_modem_", kClockRate));
        modemOwner = std::make_unique<tvtest::HayesModem>();
        ASSERT_TRUE(modem().ok());
        modem().SetConnected(true);   // the caller is on the line
        // The door's clock stands still while it waits for the modem, which
        // answers from a thread on host time: at each entry into the
        // platform the door waits until the modem has handled every byte it
        // sent and its answer can be read, so a loaded host cannot make an
        // answer late. The waits are bounded generously; bytes the modem
        // never got (the PTY closed under them) are not waited for again.
        pc::SetVirtualClockForTest(2024, 3, 5, 12, 0, 0);
        sentBefore = pc::LineIoCountsSoFar().bytesWritten;
        answersSeen = readsSeen = 0;
        keepUp = pc::AddPoller([this] {
            const pc::LineIoCounts& io = pc::LineIoCountsSoFar();
            uint64_t sent = io.bytesWritten - sentBefore;
            if (!modem().AwaitProcessed(sent, 10000)) sentBefore += sent - modem().processed();
            // A new answer the door has not read since the last entry: on
            // its way through the PTY.
            if (modem().answers() != answersSeen) {
                answersSeen = modem().answers();
                if (io.reads == readsSeen) modem().AwaitDoorInput(2000);
            }
            readsSeen = io.reads;
        });
        std::string err;
        auto line = pc::OpenLine("serial:" + modem().device(), err);
        ASSERT_NE(line, nullptr) << err;
        pc::SetLineForPort(1, std::move(line));
        tvtest::StandardDoorScreen();
        door.callMode = kCallRemote;
        door.commPort = 1;
        door.portSpeed = 38400;
        door.connectSpeed = 14400;
        SetPort("COM1");
        ASSERT_EQ(OpenCallerLine(), 1);
    }
    void TearDown() override {
        pc::RemovePoller(keepUp);
        keepUp = -1;
        ResetAll();
        modemOwner.reset();
        EndEngine();
    }
    static void SetPort(const char* text) {
        CopyBounded(door.board.commPortText, text, sizeof door.board.commPortText);
        CopyBounded(commSettings.portText, text, sizeof commSettings.portText);
    }
    void Run(const std::string& text) {
        LoadMain(text);
        RunInterpreterLoop();
    }
    static std::string Status() { return args.statusWord; }
    static std::string Screen() { return tvtest::ScreenText(); }

    tvtest::HayesModem& modem() { return *modemOwner; }
    std::unique_ptr<tvtest::HayesModem> modemOwner;
    int keepUp = -1;             // the poller that keeps the door behind the modem
    uint64_t sentBefore = 0;     // the lines' bytes written before this modem
    uint64_t answersSeen = 0;
    uint64_t readsSeen = 0;      // the lines' reads that got data, at the last entry
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(ModemTest, HangupDropsDtrForTheModemAndRaisesItAgain) {
    Run("HANGUP\n");
    EXPECT_EQ(modem().hangUps(), 1);
    EXPECT_FALSE(modem().carrier());
    EXPECT_TRUE(modem().dtr());
    EXPECT_EQ(modem().received(), "");
    EXPECT_TRUE(Has(Screen(), "Dropping DTR\nRaising DTR\n")) << Screen();
    EXPECT_FALSE(engineRun.logoff);
}

TEST_F(ModemTest, GoodbyeHangsUpAndAsksForTheLogoff) {
    Run("GOODBYE\nVAR AFTER C 5 0 0 X ran\n");
    EXPECT_EQ(modem().hangUps(), 1);
    EXPECT_TRUE(engineRun.logoff);
    EXPECT_TRUE(door.keepOnCarrierLoss);   // the script runs on without its caller
    EXPECT_STREQ(FieldValue("AFTER"), "ran");
}

TEST_F(ModemTest, SendmodemSendsTheCommandSlowlyAndShowsTheAnswer) {
    modem().SetConnected(false);
    constexpr int kSlowRate = 10;   // two ticks are 11 ms: a late modem thread cannot blur them
    pc::SetClockForTest(kSlowRate, 2024, 3, 5, 12, 0, 0);
    Run("SENDMODEM X ATH0\n");
    EXPECT_EQ(modem().received(), "ATH0\r");
    // One byte at a time, two ticks apart (each wait is more than one tick).
    std::vector<int64_t> at = modem().arrivalTimes();
    ASSERT_GE(at.size(), 3u);
    double ticks = double(at.back() - at.front()) * kSlowRate / 1000.0 * pc::kTicksPerSecond;
    EXPECT_GE(ticks, 4.0);
    EXPECT_TRUE(Has(Screen(), "MODEM COMMAND: ATH0\n")) << Screen();
    EXPECT_TRUE(Has(Screen(), "OK")) << Screen();
    EXPECT_EQ(Status(), "");   // no status word of its own
}

TEST_F(ModemTest, CallbackHangsUpDialsAndGetsTheCarrier) {
    Run("CALLBACK 30 ATDT5551234\n");
    EXPECT_EQ(Status(), "*OK*");
    EXPECT_EQ(modem().hangUps(), 1);   // the caller hung up by the dropped DTR
    EXPECT_EQ(modem().received(), "AT\rATDT5551234\r");
    EXPECT_TRUE(modem().carrier());
    EXPECT_FALSE(door.keepOnCarrierLoss);
    EXPECT_FALSE(door.carrierLost);
    EXPECT_EQ(CarrierPresent(), 1);
    std::string s = Screen();
    size_t drop = s.find("Dropping DTR");
    size_t raise = s.find("Raising DTR", drop);
    size_t ok = s.find("OK", raise);
    size_t dial = s.find("DIAL COMMAND: ATDT5551234", ok);
    size_t connect = s.find("CONNECT 14400", dial);
    size_t waiting = s.find("Waiting for carrier...", dial);
    EXPECT_NE(drop, std::string::npos) << s;
    EXPECT_NE(raise, std::string::npos) << s;
    EXPECT_NE(ok, std::string::npos) << s;
    EXPECT_NE(dial, std::string::npos) << s;
    EXPECT_NE(connect, std::string::npos) << s;
    EXPECT_NE(waiting, std::string::npos) << s;
}

TEST_F(ModemTest, AfterACallbackTheNewCallGoesOnInBothWays) {
    // The FOSSIL way's carrier check looks at the call's carrier flag,
    // which the hang-up cleared: the new call sets it again.
    for (const char* port : {"COM1", "PORT1"}) {
        SCOPED_TRACE(port);
        TearDown();
        SetUp();
        CommClose(false);
        SetPort(port);
        ASSERT_EQ(OpenCallerLine(), 1);
        Run("CALLBACK 30 ATDT5551234\n"
            "TEXT \"welcome back\"\n");
        EXPECT_EQ(Status(), "*OK*");
        EXPECT_EQ(CarrierPresent(), 1);
        EXPECT_FALSE(door.carrierLost);
        // The door's output leaves at its next look at the line.
        for (int i = 0; i < 100 && !modem().AwaitReceived("welcome back", 10); ++i) pc::IdleWait(10);
        EXPECT_TRUE(modem().AwaitReceived("welcome back", 0)) << modem().received();
    }
}

TEST_F(ModemTest, CallbackFailures) {
    struct Case {
        const char* name;
        bool silent;
        tvtest::DialOutcome outcome;
        bool esc;
        const char* received;   // what the modem got
        const char* shown;      // on the local screen
    };
    const Case cases[] = {
        {"no OK", true, tvtest::DialOutcome::Connect, false, "AT\rAT\rAT\rAT\r", "Raising DTR"},
        {"no carrier", false, tvtest::DialOutcome::NoCarrier, false, "AT\rATDT5551234\r", "NO CARRIER"},
        {"busy", false, tvtest::DialOutcome::Busy, false, "AT\rATDT5551234\r", "BUSY"},
        {"ESC", true, tvtest::DialOutcome::Connect, true, "AT\r", "ESC Abort!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        modem().SetSilent(c.silent);
        modem().SetDialOutcome(c.outcome);
        if (c.esc) pc::PushKey(kEscKey);
        Run("CALLBACK 10 ATDT5551234\n");
        EXPECT_EQ(Status(), "*ERR*");
        EXPECT_EQ(modem().received(), c.received);
        EXPECT_FALSE(modem().carrier());
        EXPECT_TRUE(door.keepOnCarrierLoss);   // the caller is gone; the script goes on
        EXPECT_TRUE(Has(Screen(), c.shown)) << Screen();
    }
}

TEST_F(ModemTest, PortNoneLeavesTheModemAlone) {
    SetPort("NONE");
    Run("CALLBACK 30 ATDT5551234\n"
        "VAR A C 5 0 0 X @TV_STAT@\n"
        "SENDMODEM X ATZ\n"
        "HANGUP\n");
    EXPECT_STREQ(FieldValue("A"), "*OK*");
    EXPECT_EQ(modem().received(), "");
    EXPECT_EQ(modem().hangUps(), 0);
    EXPECT_TRUE(modem().carrier());
    EXPECT_FALSE(Has(Screen(), "DTR")) << Screen();
}

TEST_F(ModemTest, CallbackWithoutADialStringFails) {
    Run("CALLBACK 30 \"\"\n");
    EXPECT_EQ(Status(), "*ERR*");
    EXPECT_EQ(modem().received(), "");
    EXPECT_EQ(modem().hangUps(), 0);
}

}  // namespace
