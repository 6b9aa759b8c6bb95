// The retry policy and the failure report, driven through the error state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/util_files/file_fixture.h"
#include "util/break_handlers.h"
#include "util/dos_file.h"
#include "util/file_retry.h"

namespace {

using Calls = std::vector<std::string>;

std::string Joined(const Calls& calls) {
    std::string s;
    for (const auto& c : calls) s += c + "\n";
    return s;
}

void SetError(uint16_t code, uint8_t cls, uint8_t locus, uint8_t action) {
    fileError = FileErrorState{code, cls, locus, action};
}

class RetryPolicyTest : public FileLayerTest {};

}  // namespace

TEST_F(RetryPolicyTest, SevenQuickRetriesThenBusyNoticeThenOncePerSecond) {
    hooks.busySeconds = 2;
    hooks.expireAfterQueries = 3;
    SetError(32, 10, 2, 2);
    int attempt = 0;
    std::vector<int> attempts;
    while (attempt >= 0) {
        attempt = FileRetry(attempt, "Opening", "C:\\DATA\\USERS.DAT");
        attempts.push_back(attempt);
    }
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}));

    const std::string line = "(32:10:2:2) Error Opening File C:\\DATA\\USERS.DAT (Sharing violation)";
    Calls expected;
    for (int i = 0; i < 7; i++) expected.push_back("delay:4");
    expected.insert(expected.end(), {"delay:4", "show:356", "start:4:36", "print:."});
    for (int i = 0; i < 18; i++) expected.push_back("delay:1");
    expected.insert(expected.end(), {"newline", "newline", "print:" + line, "newline", "log:" + line});
    // Every retry first waits the quarter second, the slow ones a second more.
    for (int i = 0; i < 3; i++) expected.insert(expected.end(), {"delay:4", "delay:18"});
    expected.push_back("newline");
    EXPECT_EQ(Joined(hooks.calls), Joined(expected));
}

TEST_F(RetryPolicyTest, LostCarrierCutsTheBusyWaitShort) {
    hooks.busySeconds = 60;
    hooks.carrier = false;
    SetError(33, 10, 2, 2);
    int attempt = 7;
    attempt = FileRetry(attempt, "Reading", "F");
    EXPECT_EQ(attempt, 8);
    EXPECT_EQ(hooks.Count("expire:4"), 1);
    EXPECT_EQ(hooks.Count("delay:1"), 1);   // the second's wait stopped at once
    EXPECT_EQ(FileRetry(attempt, "Reading", "F"), -1);
}

TEST_F(RetryPolicyTest, NoRetryAdvisedReportsAndGivesUpAtOnce) {
    SetError(5, 3, 2, 3);
    EXPECT_EQ(FileRetry(0, "Writing", "A.TXT"), -1);
    EXPECT_EQ(hooks.Count("delay"), 0);
    EXPECT_EQ(hooks.Only("log:"), Calls{"log:(5:3:2:3) Error Writing File A.TXT (Access denied)"});
}

TEST_F(RetryPolicyTest, CriticalErrorFailureBecomesItsOwnCode) {
    struct Case { uint8_t critCode, critAction; int result; uint16_t code; } cases[] = {
        {0, 2, 1, 19},    // write protect, DOS allowed a retry
        {2, 4, -1, 21},   // drive not ready, no retry: reported
    };
    for (const auto& c : cases) {
        hooks.calls.clear();
        criticalError = CriticalError{c.critCode, c.critAction};
        SetError(kErrCriticalFail, 1, 2, 4);
        EXPECT_EQ(FileRetry(0, "Writing", "A"), c.result);
        EXPECT_EQ(fileError.code, c.code);
        EXPECT_EQ(fileError.action, c.critAction);
    }
    EXPECT_EQ(hooks.Only("log:"), Calls{"log:(21:1:2:4) Error Writing File A (Drive not ready)"});
}

TEST_F(RetryPolicyTest, ReportFormsByCodeAndCaller) {
    struct Case {
        uint16_t code;
        bool sysop;
        Calls calls;
    } cases[] = {
        // A missing file: the name becomes the option text; the sysop sees PCBTEXT 326.
        {2, true, {"opt:C:\\X.DAT", "show:326:log"}},
        {2, false, {"opt:C:\\X.DAT", "log:(2:8:2:3) Error Opening File C:\\X.DAT (File not found)"}},
        // Disk full: caller log and PCBTEXT 37.
        {39, false, {"log:(39:8:2:3) Error Opening File C:\\X.DAT (Possible disk full condition)",
                     "show:37"}},
        // Codes up to 2 are shown only to the sysop; all are logged.
        {1, false, {"log:(1:8:2:3) Error Opening File C:\\X.DAT (Invalid function number)"}},
        {1, true, {"newline", "print:(1:8:2:3) Error Opening File C:\\X.DAT (Invalid function number)",
                   "newline", "log:(1:8:2:3) Error Opening File C:\\X.DAT (Invalid function number)"}},
        {32, false, {"newline", "print:(32:8:2:3) Error Opening File C:\\X.DAT (Sharing violation)",
                     "newline", "log:(32:8:2:3) Error Opening File C:\\X.DAT (Sharing violation)"}},
    };
    for (const auto& c : cases) {
        hooks.calls.clear();
        hooks.sysop = c.sysop;
        SetError(c.code, 8, 2, 3);
        ReportFileError("Opening", "C:\\X.DAT");
        EXPECT_EQ(hooks.calls, c.calls) << "code " << c.code << " sysop " << c.sysop;
    }
}

TEST_F(RetryPolicyTest, OptionTextOfALongNameIsCutTo79Characters) {
    const std::string name = "C:\\" + std::string(120, 'N');
    SetError(2, 8, 2, 3);
    ReportFileError("Opening", name.c_str());
    ASSERT_FALSE(hooks.Only("opt:").empty());
    EXPECT_EQ(hooks.Only("opt:").front(), "opt:" + name.substr(0, 79));
}

TEST_F(RetryPolicyTest, EveryOpeningFormGivesUpOnAMissingDirectoryAndNamesThePath) {
    const std::string path = Path("no-such-dir/F.DAT");
    struct Case { const char* form; int16_t (*open)(const char*); } cases[] = {
        {"open", [](const char* p) { return OpenRetry(p, kOpenRead | kDenyNone); }},
        {"create", [](const char* p) { return CreateRetry(p, kOpenReadWrite | kDenyNone, 0); }},
        {"append", [](const char* p) { return AppendRetry(p, kOpenReadWrite | kDenyNone); }},
    };
    for (const auto& c : cases) {
        hooks.calls.clear();
        EXPECT_EQ(c.open(path.c_str()), -1) << c.form;
        EXPECT_EQ(fileError.code, 3) << c.form;
        const Calls logs = hooks.Only("log:");
        ASSERT_EQ(logs.size(), 1u) << c.form << "\n" << Joined(hooks.calls);
        EXPECT_NE(logs[0].find("Error Opening File " + path + " (Path not found)"), std::string::npos)
            << logs[0];
        EXPECT_EQ(hooks.Count("delay:"), 0) << c.form;   // not a busy file: no waiting
    }
}

TEST_F(RetryPolicyTest, TooManyOpenFilesLogsMaxHandleAndEndsTheCall) {
    lastHandle = 19;
    SetError(4, 1, 2, 4);
    EXPECT_EQ(FileRetry(0, "Opening", "B"), -1);
    EXPECT_EQ(hooks.Only("log:"), (Calls{"log:(4:1:2:4) Error Opening File B (Too many open files)",
                                         "log:MaxHandle = 19"}));
    ASSERT_FALSE(hooks.calls.empty());
    EXPECT_EQ(hooks.calls.back(), "endcall");
}

TEST_F(RetryPolicyTest, AReportRaisedWhileReportingIsDropped) {
    doorHooks.logEntry = [](const char* t) {
        recorder->calls.push_back(std::string("log:") + t);
        fileError.code = 5;
        ReportFileError("Writing", "CALLER.LOG");   // the caller log itself fails
    };
    SetError(32, 10, 2, 3);
    ReportFileError("Opening", "A");
    EXPECT_EQ(hooks.Count("log:"), 1);
    // The guard is released afterwards.
    SetError(5, 3, 2, 3);
    ReportFileError("Opening", "B");
    EXPECT_EQ(hooks.Count("log:"), 2);
}

TEST_F(RetryPolicyTest, WithoutDoorHooksNothingBreaksAndTheBusyWaitEnds) {
    ResetDoorHooks();
    pc::SetClockForTest(100, 0, 0, 0, 0, 0, 0);   // the stand-in waits sleep on the emulated clock
    SetError(32, 10, 2, 2);
    int attempt = 0, rounds = 0;
    const int64_t started = pc::EmulatedMillis();
    while (attempt >= 0 && rounds < 50) {
        attempt = FileRetry(attempt, "Opening", "A");
        rounds++;
    }
    const int64_t waited = pc::EmulatedMillis() - started;
    // No busy-file seconds configured: the stand-in timer has run out by attempt 8.
    EXPECT_EQ(attempt, -1);
    EXPECT_EQ(rounds, 9);
    // Eight quarter-second waits, the one-second watch in 1-tick steps and one
    // more second: 72 ticks of 54.9 ms slept on the emulated clock.
    EXPECT_GE(waited, 3954);
    EXPECT_LT(waited, 10 * 3954);
}

TEST_F(RetryPolicyTest, TheReportNamesTheFailureNotTheFileCallsOfTheBusyNotice) {
    // Showing the notice and logging read and write files of their own, which
    // leave code 0 behind them; the report and the state keep the real failure.
    hooks.busySeconds = 1;
    doorHooks.showTextRecord = [](int n, bool) {
        recorder->calls.push_back("show:" + std::to_string(n));
        fileError = FileErrorState{};
    };
    doorHooks.logEntry = [](const char* t) {
        recorder->calls.push_back(std::string("log:") + t);
        fileError = FileErrorState{};
    };
    SetError(32, 10, 2, 2);
    EXPECT_EQ(FileRetry(7, "Opening", "C:\\CALLER"), 8);
    EXPECT_EQ(hooks.Only("log:"),
              Calls{"log:(32:10:2:2) Error Opening File C:\\CALLER (Sharing violation)"});
    EXPECT_EQ(fileError.code, 32);
    EXPECT_EQ(fileError.action, 2);
}
