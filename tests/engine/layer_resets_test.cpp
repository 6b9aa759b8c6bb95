// Each layer's one reset clears what a run left behind, so in-process cases
// start as a fresh program does whatever ran before them: a case leaves
// state the way a run ends (an exit hook that throws, as the fuzz harness's
// does, or a run cut short), resets the layer, and shows fresh behaviour.
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "engine/startup.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/settings.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/door_kit.h"

namespace {

struct HarnessExit {
    int code;
};
[[noreturn]] void ThrowExit(int code) { throw HarnessExit{code}; }

// Runs body with Exit throwing back here; the exit code, or -1 when body
// returned without ending the program.
int RunToExit(const std::function<void()>& body) {
    pc::SetExitHookForTest(ThrowExit);
    int code = -1;
    try {
        body();
    } catch (const HarnessExit& e) {
        code = e.code;
    }
    pc::SetExitHookForTest(nullptr);
    return code;
}

class LayerResetsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        setenv("TV_DRIVE_D", dir.c_str(), 1);
        pc::LoadSettings();
    }
    void TearDown() override {
        unsetenv("TV_DRIVE_D");
        pc::LoadSettings();
        EngineTest::TearDown();
    }

public:
    // A caller on the loopback line, as a call starts.
    static void Caller() {
        tvtest::StandardDoorScreen();
        tvtest::LoopbackCaller(false, true);
    }

    // Display files D:\L1 .. D:\L8, each naming the next: the deepest chain
    // the door kit shows. What a caller sees of L1.
    std::string ShowChain() {
        for (int i = 1; i <= 8; ++i) {
            std::string text = "level " + std::to_string(i) + "\r\n";
            if (i < 8) text += "%D:\\L" + std::to_string(i + 1) + "\r\n";
            WriteFile("L" + std::to_string(i), text);
        }
        DisplayFile("D:\\L1", 0);
        return tvtest::CallerReceived();
    }

    // An error reported with the error log on and no key wait; the log's text.
    std::string ReportError(const char* message) {
        engineRun.noStop = true;
        snprintf(engineRun.errorLogPath, sizeof engineRun.errorLogPath, "%s", Path("errors.log").c_str());
        EXPECT_EQ(RunToExit([&] { ScriptError("%s", message); }), 1);
        return ReadFile("errors.log");
    }
};

struct ResetCase {
    const char* what;
    std::function<void(LayerResetsTest&)> leave;   // a run that leaves its state behind
    std::function<void()> reset;                    // the layer's reset
    std::function<void(LayerResetsTest&)> fresh;    // behaves as in a new program
};

TEST_F(LayerResetsTest, EachLayersResetClearsWhatARunLeft) {
    const ResetCase cases[] = {
        {"door kit: a call that ended inside a display file",
         [](LayerResetsTest& t) {
             t.Caller();
             ASSERT_NE(t.ShowChain().find("level 8\r\n"), std::string::npos) << "all eight levels at first";
             LoopbackSetCarrier(false);
             EXPECT_EQ(RunToExit([&] { t.ShowChain(); }), 0) << "the lost carrier ends the call";
         },
         [] { ResetDoorKit(); },
         [](LayerResetsTest& t) {
             t.Caller();
             EXPECT_NE(t.ShowChain().find("level 8\r\n"), std::string::npos)
                 << "the depth of the ended call is not counted against the next";
         }},
        {"engine: an error whose report the harness ended",
         [](LayerResetsTest& t) {
             EXPECT_NE(t.ReportError("first").find("ERROR:first"), std::string::npos);
         },
         [] { ResetEngine(); },
         [](LayerResetsTest& t) {
             EXPECT_NE(t.ReportError("second").find("ERROR:second"), std::string::npos)
                 << "the next error is reported and logged, not taken for one inside a report";
         }},
        {"platform: output gathering left on by a statement the run ended in",
         [](LayerResetsTest&) { pc::GatherLineOutput(true); },
         [] { pc::ResetMachine(); },
         [](LayerResetsTest&) { EXPECT_FALSE(pc::GatheringLineOutput()) << "a burst's end writes again"; }},
        {"platform: a console the run started",
         [](LayerResetsTest&) {
             pc::StartConsoleWith(pc::MakeNoneConsole(), "none");
             ASSERT_EQ(pc::CurrentConsoleKind(), pc::ConsoleKind::Headless);
         },
         [] { pc::ResetMachine(); },
         [](LayerResetsTest&) {
             EXPECT_EQ(pc::CurrentConsoleKind(), pc::ConsoleKind::NotStarted)
                 << "an error before the door starts is reported without a console";
         }},
        {"platform: the host's hang-up signal",
         [](LayerResetsTest&) {
             pc::InstallCarrierSignals();
             std::raise(SIGHUP);
             ASSERT_TRUE(pc::CarrierSignalled());
         },
         [] { pc::ResetMachine(); },
         [](LayerResetsTest&) { EXPECT_FALSE(pc::CarrierSignalled()) << "the lines have carrier again"; }},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave(*this);
        c.reset();
        RestartEngine();
        c.fresh(*this);
        ResetDoorKit();
        pc::ResetMachine();
        RestartEngine();
    }
}

TEST_F(LayerResetsTest, LastWordsOfAnEarlierRunAreNotSaid) {
    // SayAtExit's text is written at the exit of the run that gave it; a
    // run after ResetMachine ends with its own words only.
    tvtest::ChildEnd end = tvtest::RunInChild([] {
        pc::SayAtExit("an earlier run's words\n");
        pc::ResetMachine();
        pc::SayAtExit("this run's words\n");
        pc::Exit(0);
    });
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.err, "this run's words\n");
}

}  // namespace
