// The key readers, pause and abort during output, the typeahead ring, the
// timers, the time limit and keyboard inactivity.
#include <sys/resource.h>

#include <chrono>
#include <vector>

#include "door/sysop_keys.h"
#include "door_io_fixture.h"
#include "platform/idle.h"
#include "platform/speaker.h"
#include "util/dates.h"

namespace {

// Feeds the key readers from both sides of a call and checks what comes back: Push supplies the
// caller's bytes, pc::PushKey the local keyboard's, while Taken returns what was sent to the
// caller. Nearly everything meets in the global door state, so tests set its fields first and
// inspect them after. Timing tests measure either real sleeps or a virtual clock, which is set
// before timers start. Where a call must end, the body runs under EXPECT_EXIT and a hook
// registered beforehand writes the evidence to stderr as the process leaves.
class CallerInputTest : public DoorIoTest {
protected:
    // Every key the caller's bytes produce, until nothing is left.
    static std::vector<int> Keys() {
        // A held key is no longer in the input count: after ESC x the reader returns 27 and still
        // owes the x. Testing the count alone would lose it. Zeros are collected too, so a used-up
        // sequence shows as {0}.
        std::vector<int> keys;
        while (InputCount() > 0 || door.remoteHeldKey != 0) keys.push_back(RemoteKey());
        return keys;
    }
};

// User plus system time of the whole process, all threads included; callers use the difference
// between two readings.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of the calling thread: the sleeps it went into.
long SleepsOfThisThread() {
    rusage u{};
    // RUSAGE_THREAD is Linux's per-thread count, which keeps other threads' sleeps out of the
    // figure.
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw;
}

struct KeyCase { std::string bytes; std::vector<int> keys; };

TEST_F(CallerInputTest, CallerBytesBecomeKeyCodes) {
    Remote(false, false);
    // Strings that begin with NUL need an explicit length, or the literal would end at once. A
    // scan code after NUL comes back as 1000 plus its value: 0x48 is 72, giving 1072, and an 0xE0
    // in between is skipped.
    const KeyCase cases[] = {
        {"a", {'a'}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[K", {5, 24, 4, 19, 23, 16}},
        {"\x1b[2;5H", {23}},
        {"\x1b" "x", {27, 'x'}},
        {std::string("\0\x48", 2), {1072}},
        {std::string("\0\xe0\x50", 3), {1080}},
        {"\x1b[Z", {0}},
        {"\x1b[[A", {5}},
        {"\r\b", {13, 8}},
    };
    for (const KeyCase& c : cases) {
        Push(c.bytes);
        EXPECT_EQ(Keys(), c.keys) << testing::PrintToString(c.bytes);
    }
    // A cursor position report is no keystroke, so it reads as 0, but it proves that the caller's
    // terminal understands ANSI positioning.
    Push("\x1b[12;40R");
    EXPECT_EQ(Keys(), std::vector<int>{0});
    EXPECT_TRUE(door.ansiPositioning);
}

TEST_F(CallerInputTest, MarkSequencesAnswerTheCaller) {
    Remote(false, true);
    Push("\x1b[3\xff");
    EXPECT_EQ(Keys(), std::vector<int>{0});
    EXPECT_EQ(Taken(), "") << "no answer before the mark";
    // The same ESC [ 3 sequence that went unanswered above gets its reply once the mark, ESC [
    // 0xFF, has come before it.
    Push("\x1b[\xff\x1b[3\xff");
    EXPECT_EQ(Keys(), (std::vector<int>{0})) << "sequences that make no key are used up in one call";
    EXPECT_TRUE(door.remoteMarkSeen);
    EXPECT_EQ(Taken(), "\xfe\x08");
}

TEST_F(CallerInputTest, EscapeAloneAndCutSequencesTimeOut) {
    Remote(false, true);
    pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
    Push("\x1b");
    int64_t start = pc::EmulatedMillis();
    EXPECT_EQ(RemoteKey(), 27);
    int64_t waited = pc::EmulatedMillis() - start;
    // 12 ticks at 18.2065 a second are about 659 ms, so the wait must fall between 604 and 714 ms.
    EXPECT_GE(waited, 12 * 1000 / 18.2065 - 55);   // 12 ticks, less the tick it began in
    EXPECT_LE(waited, 12 * 1000 / 18.2065 + 55);
    Push(std::string("\0", 1));
    EXPECT_EQ(RemoteKey(), 0) << "a NUL without its scan code gives no key";
    // The sequence breaks off before its final letter. After the wait its bytes are dropped, not
    // handed out as keys.
    Push("\x1b[12");
    EXPECT_EQ(RemoteKey(), 0);
    EXPECT_EQ(InputCount(), 0);
}

TEST_F(CallerInputTest, LostCarrierIsMinusOneWhenTheCallIsKept) {
    Remote(false, true);
    // This flag decides between a return value and the end of the process; the next test leaves it
    // unset.
    door.keepOnCarrierLoss = true;
    LoopbackSetCarrier(false);
    EXPECT_EQ(GetKey(), kKeyLost);
    EXPECT_TRUE(door.carrierLost);
    PrintText("after");
    EXPECT_EQ(Taken(), "") << "nothing more is sent";
}

TEST_F(CallerInputTest, LostCarrierEndsTheCall) {
    // Exit code 5 marks a GetKey that returned. Code 0 is reached only if GetKey ended the process
    // itself.
    EXPECT_EXIT(
        {
            Remote(false, true);
            LoopbackSetCarrier(false);
            GetKey();
            std::exit(5);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(CallerInputTest, LocalKeysAndSysopKeys) {
    door.callMode = kCallLocal;
    door.sysopFlag = ' ';
    // Key words carry the scan code in the high byte and the character in the low one: 0x1E61 is
    // scan code 0x1E with 'a' (0x61). Keys without a character, such as Alt-X, have 0 there.
    pc::PushKey(0x1E61);   // a
    pc::PushKey(0x2D00);   // Alt-X
    pc::PushKey(0x4B00);   // Left
    pc::PushKey(0x3B00);   // F1
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_TRUE(door.lastKeyLocal);
    EXPECT_EQ(GetKey(), 0) << "Alt-X is the sysop's";
    EXPECT_EQ(door.sysopFlag, 'X') << "and is carried out";
    EXPECT_EQ(GetKey(), kKeyLeft) << "a cursor key comes back from the sysop keys";
    EXPECT_EQ(GetKey(), 0) << "F1 is used up";
    EXPECT_EQ(door.sysopFlag, 'X');
    LocalDisplayOff(true);
    ASSERT_FALSE(door.displayOn);
    pc::PushKey(0x1F73);   // s
    EXPECT_EQ(GetKey(), 's');
    EXPECT_TRUE(door.displayOn) << "the display comes back first";
    EXPECT_FALSE(door.localDisplayOff);
    EXPECT_EQ(door.hiddenScreen, nullptr);
}

// Output polls the local keyboard, so keys typed meanwhile move to a ring that LocalKey empties
// later. PushBackKey puts its key in front of them, which is why z precedes a and b.
TEST_F(CallerInputTest, KeysTypedDuringOutputWaitInTheRing) {
    Remote(false, true);
    door.sysopFlag = ' ';
    pc::PushKey(0x1E61);   // a
    pc::PushKey(0x2D00);   // Alt-X
    pc::PushKey(0x3062);   // b
    PrintLine("output");
    EXPECT_EQ(door.sysopFlag, 'X') << "the sysop key is carried out, not queued";
    PushBackKey('z');
    EXPECT_EQ(LocalKey(), 'z');
    EXPECT_EQ(LocalKey(), 'a');
    EXPECT_EQ(LocalKey(), 'b');
    EXPECT_EQ(LocalKey(), 0);
    // Numbering starts at 1 because LocalKey returns 0 for an empty ring.
    for (int i = 1; i <= 300; ++i) PushBackKey(i);
    EXPECT_EQ(LocalKey(), 300) << "a full ring still takes a pushed-back key";
    // Starts at 1 for the key 300 already taken above. The total of 255 is the ring's capacity;
    // the other 45 pushes did not survive.
    int held = 1;
    while (LocalKey() != 0) ++held;
    EXPECT_EQ(held, 255);
}

TEST_F(CallerInputTest, CtrlXAbortsOutputOnlyWhileStopIsAllowed) {
    Remote(true, true);
    SetAttribute(0x07);
    Push("\x18typed ahead");
    PrintLine("one");
    EXPECT_TRUE(door.outputAborted);
    EXPECT_EQ(InputCount(), 0) << "input is purged";
    // The line in progress still goes out whole, followed by an attribute reset and a clear to the
    // end of the line. Later output is swallowed until ClearAbort.
    EXPECT_EQ(Taken(), "one\r\n\x1b[0m\x1b[K");
    PrintLine("two");
    EXPECT_EQ(Taken(), "");
    ClearAbort();
    door.stopAllowed = false;
    Push("\x18");
    PrintLine("three");
    EXPECT_FALSE(door.outputAborted);
    EXPECT_EQ(InputCount(), 1) << "Ctrl-X stays queued as input";
    // Reading the 24 also removes it from the queue. Left there, it would abort the next line in
    // place of the local Ctrl-K under test.
    EXPECT_EQ(RemoteKey(), 24);
    door.stopAllowed = true;
    pc::PushKey(0x250B);   // local Ctrl-K
    PrintLine("four");
    EXPECT_TRUE(door.outputAborted);
}

TEST_F(CallerInputTest, CtrlSPausesUntilTheNextKeyWhichIsUsedUp) {
    Remote(false, true);
    Push("\x13q");
    PrintLine("paused");
    EXPECT_FALSE(door.outputAborted);
    EXPECT_EQ(InputCount(), 0) << "the key that resumed is not input";
    Push("\x13\x13\x18");
    PrintLine("again");
    EXPECT_TRUE(door.outputAborted) << "Ctrl-X in a pause stops the listing";
}

TEST_F(CallerInputTest, TimersAndCredit) {
    // Ten minutes ago, wrapped at midnight: at minute 5 this gives 1435, not a negative number.
    door.logonMinute = uint16_t(NowMinutes() >= 10 ? NowMinutes() - 10 : NowMinutes() + 1430);
    EXPECT_NEAR(SetTimeLimit(630), 630, 1);
    EXPECT_EQ(MinutesLeft(), 10) << "10.5 minutes, truncated";
    // Ten minutes are 600 s x 18.2 = 10920 ticks. The logon time is kept in whole minutes, hence a
    // tolerance of about one minute.
    EXPECT_NEAR(TimerRemaining(kTimerLogon), -10920, 1100) << "minus the time since logon";
    EXPECT_NEAR(AddCredit(300), 930, 1);
    EXPECT_EQ(door.creditMinutes, 5);
    // The limit loses exactly 90 seconds, but credit is kept in whole minutes: 1.5 rounds to 2,
    // and 5 - 2 leaves 3.
    EXPECT_NEAR(SubtractCredit(90), 840, 1);
    EXPECT_EQ(door.creditMinutes, 3);
    AddCredit(-45);
    EXPECT_EQ(door.creditMinutes, 2) << "rounded to the nearest minute";
    StartTimer(kTimerLimit, -1600);
    EXPECT_EQ(MinutesLeft(), -1) << "87 seconds past the limit, truncated toward 0";
    SetTimeLimit(0);
    EXPECT_TRUE(TimerExpired(kTimerLimit));
    EXPECT_EQ(SubtractCredit(60), 0);
    EXPECT_EQ(door.creditMinutes, 2) << "nothing taken once the limit is reached";
    // A negative start makes a timer that has already expired and goes on counting down.
    StartTimer(kTimerDelay, -50);
    EXPECT_LE(TimerRemaining(kTimerDelay), -50);
    EXPECT_EQ(TimerRemaining(99), 0);
}

TEST_F(CallerInputTest, TimersCountAcrossMidnight) {
    pc::SetVirtualClockForTest(2024, 3, 1, 23, 59, 58);
    // The tick count falls from 1573039 to 0 at midnight, so a plain difference of counts would be
    // wrong by a whole day. One running and one expired timer both have to cross it.
    StartTimer(kTimerLimit, 182);
    StartTimer(kTimerLogon, -1000);
    uint32_t before = NowTicks();
    EXPECT_EQ(before, 1573003u);   // 23:59:58, 37 ticks before the count starts again
    while (NowTicks() >= before) pc::IdleWait(10);
    EXPECT_EQ(NowTicks(), 0u);
    EXPECT_EQ(TimerRemaining(kTimerLimit), 182 - 37);
    EXPECT_EQ(TimerRemaining(kTimerLogon), -1000 - 37);
}

TEST_F(CallerInputTest, WaitingForAKeySleeps) {
    DetectMultitasker();
    Remote(false, true);
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    long sleeps = SleepsOfThisThread();
    EXPECT_FALSE(WaitForByte(36));
    // Nothing but this slot runs: the key reader sleeps to its expiry, not
    // one tick at a time (55 wake-ups in three seconds).
    StartTimer(kTimerDelay, 55);
    while (!TimerExpired(kTimerDelay)) ASSERT_EQ(GetKey(), 0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 36 ticks for the byte and 55 for the delay make 91, about 5 seconds of real time.
    EXPECT_GT(wall, 4.9);
    EXPECT_LT(CpuSeconds() - cpu, 0.01 * wall);
    EXPECT_LE(SleepsOfThisThread() - sleeps, 12);
}

// On virtual time a key read with nothing to read sleeps to the next
// deadline of a slot in one step: the clock stands exactly where the tick
// count reaches the expiry, not a millisecond beyond.
TEST_F(CallerInputTest, AnIdleKeyReadSleepsToTheNextDeadlineInOneStep) {
    pc::SetVirtualClockForTest(2024, 3, 1, 10, 0, 0);
    door.callMode = kCallLocal;
    // 400 ticks are about 22 seconds, and no other deadline is set that could wake the read
    // sooner.
    StartTimer(kTimerDelay, 400);
    uint32_t start = NowTicks();
    int64_t before = pc::EmulatedMillis();
    // 10:00:00 is 36000000 ms into the day; the count shows start + 400
    // from the first millisecond whose ticks (ms x 1193180 / 65536000) reach it.
    int64_t reached = (int64_t(start + 400) * 65536000 + 1193179) / 1193180 - 36000000;
    EXPECT_EQ(GetKey(), 0);
    // For this start, tick 655433, the result is 21951 ms. That is less than 400 full ticks (about
    // 21970 ms) because 10:00:00 falls partway through a tick. Adding 1193179 before the division
    // rounds it up.
    EXPECT_EQ(pc::EmulatedMillis() - before, reached);
    EXPECT_EQ(NowTicks(), start + 400);
    EXPECT_TRUE(TimerExpired(kTimerDelay));
}

// The time limit's warnings and beeps and inactivity's beeps come at the
// very tick they are due, though a key read sleeps from one to the next
// (a few reads each, not one a tick).
TEST_F(CallerInputTest, IdleKeyReadsWakeForEveryWarningAtItsTick) {
    pc::SetVirtualClockForTest(2024, 3, 1, 10, 0, 0);
    door.callMode = kCallLocal;
    door.pageBell = true;
    door.timeCheckActive = true;
    SetTimeLimit(200);
    struct Seen { std::vector<int32_t> warnings, beeps; int reads = 0; };
    auto watch = [](int slot, size_t beepsWanted) {
        Seen seen;
        // The cap on reads turns a missing beep into a failed comparison instead of an endless
        // loop.
        while (seen.beeps.size() < beepsWanted && seen.reads < 1000) {
            // Taken before the read, so a beep or warning is logged with the ticks left when that
            // read began. A read that slept past a deadline would show up as a wrong number here.
            int32_t at = TimerRemaining(slot);
            unsigned tones = pc::SpeakerState().tonesStarted;
            EXPECT_EQ(GetKey(), 0);
            ++seen.reads;
            if (pc::SpeakerState().tonesStarted != tones) seen.beeps.push_back(at);
            if (door.warningMinute != 0) {
                seen.warnings.push_back(at);
                door.warningMinute = 0;   // as a prompt shows it
            }
        }
        return seen;
    };
    Seen limit = watch(kTimerLimit, 5);
    // Warnings fall on whole minutes of 1092 ticks; the beeps below come every 182 ticks, ten
    // seconds apart, through the last 50 seconds.
    EXPECT_EQ(limit.warnings, (std::vector<int32_t>{3276, 2184, 1092}));
    EXPECT_EQ(limit.beeps, (std::vector<int32_t>{910, 728, 546, 364, 182}));
    EXPECT_LT(limit.reads, 60) << "woke at every tick";

    // Otherwise the time limit, nearly used up by now, would add its own beeps to those of
    // inactivity.
    door.timeCheckActive = false;
    door.inactivityTicks = 1300;
    RestartInactivity();
    Seen idle = watch(kTimerInactivity, 6);
    EXPECT_EQ(idle.beeps, (std::vector<int32_t>{1092, 910, 728, 546, 364, 182}));
    EXPECT_LT(idle.reads, 60) << "woke at every tick";
}

TEST_F(CallerInputTest, APromptWaitingForTheCallerSleeps) {
    DetectMultitasker();
    Remote(false, true);
    door.timeCheckActive = true;
    // An hour's limit and five minutes of inactivity both lie well beyond the ten-second
    // auto-continue, so neither can end the wait first.
    SetTimeLimit(3600);
    door.inactivityTicks = 5 * kTicksPerMinute;
    RestartInactivity();
    pc::SetClockForTest(5, 0, 0, 0, 0, 0, 0);   // the 10 seconds of auto-continue pass in 2
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    char answer[8] = "";
    EXPECT_EQ(LineInput(answer, 5, kInAutoContinue, 0, kEmptySet), 0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(wall, 1.5);
    EXPECT_LT(CpuSeconds() - cpu, 0.05 * wall);
}

TEST_F(CallerInputTest, WarningShownAtThePromptWithItsMinutes) {
    door.callMode = kCallLocal;
    SetTimeLimit(170);
    // The pending warning is a digit character, not a number; 0 means none.
    door.warningMinute = '3';
    char buf[10] = "";
    // Enter is queued beforehand so that the prompt returns.
    pc::PushKey(0x1C0D);
    PromptText(buf, "Name", 0x07, 8, 0, 0, kEmptySet);
    EXPECT_EQ(Row(0), "Only (3) minutes left!");
    EXPECT_EQ(door.warningMinute, 0);
    door.warningMinute = '1';
    // Ten minutes left no longer match a one-minute warning, so it is discarded without being
    // shown.
    SetTimeLimit(600);
    EXPECT_FALSE(ShowTimeWarning()) << "the limit was extended";
    EXPECT_EQ(door.warningMinute, 0);
}

// Screen rows and the number of tones, written when the call ends.
void DumpAtExit() {
    pc::AtExit([] {
        for (int row = 0; row < 25; ++row) {
            std::string s;
            // Each cell is a character byte followed by an attribute byte, 160 bytes a row: row 1,
            // column 3 is at offset 166.
            for (int c = 0; c < 80; ++c) s += char(pc::Memory()[pc::kTextMemory + row * 160 + c * 2]);
            std::fprintf(stderr, "|%s\n", s.c_str());
        }
        std::fprintf(stderr, "tones %u\n", unsigned(pc::SpeakerState().tonesStarted));
    });
}

// 181 seconds start just above three minutes, so all three warnings must appear. The prompt loop
// has no exit of its own; only the expired limit ends it.
TEST_F(CallerInputTest, TimeLimitWarnsAndEndsTheCall) {
    EXPECT_EXIT(
        {
            pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
            door.callMode = kCallLocal;
            door.pageBell = true;
            door.timeCheckActive = true;
            SetTimeLimit(181);
            DumpAtExit();
            char buf[10] = "";
            for (;;) PromptText(buf, "Name", 0x07, 8, 0, 0, kEmptySet);
        },
        testing::ExitedWithCode(0),
        "Only \\(3\\) minutes left!.*Only \\(2\\) minutes left!.*Only \\(1\\) minutes left!.*"
        "Time limit exceeded\\..*tones ([7-9]|1[0-9])");
}

// What the caller received and whether the line was hung up, written when
// the call ends.
void DumpCallerAtExit() {
    pc::AtExit([] {
        std::string out;
        uint8_t buf[4096];
        for (int n; (n = LoopbackTake(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
        // Line ends and bells become '~' so that everything the caller received stays on one line,
        // ahead of the dtr line.
        for (char& c : out)
            if (c == '\r' || c == '\n' || c == '\a') c = '~';
        std::fprintf(stderr, "caller:%s\ndtr %d\n", out.c_str(), LoopbackDtrRaised() ? 1 : 0);
    });
}

// With 130 seconds the first warning due is the one for two minutes. A final "dtr 0" shows that
// the line was dropped.
TEST_F(CallerInputTest, TimeLimitEndsARemoteCallWithHangUp) {
    EXPECT_EXIT(
        {
            pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
            Remote(false, true);
            door.timeCheckActive = true;
            SetTimeLimit(130);
            DumpCallerAtExit();
            char buf[10] = "";
            for (;;) PromptText(buf, "Name", 0x07, 8, 0, 0, kEmptySet);
        },
        testing::ExitedWithCode(0),
        "caller:.*Only \\(2\\) minutes left!.*Only \\(1\\) minutes left!.*Time limit exceeded\\..*\ndtr 0");
}

TEST_F(CallerInputTest, InactivityEndsARemoteCallWithHangUp) {
    EXPECT_EXIT(
        {
            pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
            Remote(false, true);
            door.inactivityTicks = 1300;
            RestartInactivity();
            DumpCallerAtExit();
            char buf[10] = "";
            for (;;) PromptText(buf, "Name", 0x07, 8, 0, 0, kEmptySet);
        },
        testing::ExitedWithCode(0), "caller:Name\\? .*Keyboard inactivity timeout\\..*\ndtr 0");
}

// 1300 ticks are about 71 seconds, enough for all six beeps from 1092 down to 182.
TEST_F(CallerInputTest, InactivityBeepsAndEndsTheCall) {
    EXPECT_EXIT(
        {
            pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
            door.callMode = kCallLocal;
            door.pageBell = true;
            door.inactivityTicks = 1300;
            RestartInactivity();
            DumpAtExit();
            char buf[10] = "";
            for (;;) PromptText(buf, "Name", 0x07, 8, 0, 0, kEmptySet);
        },
        testing::ExitedWithCode(0), "Keyboard inactivity timeout\\..*tones ([6-9])");
}

TEST_F(CallerInputTest, NoKeyboardTimeoutLetsAPauseWait) {
    Remote(false, true);
    pc::SetVirtualClockForTest(0, 0, 0, 0, 0, 0);
    // Zero turns the inactivity timeout off; otherwise the pause could end the call before the key
    // arrives.
    door.inactivityTicks = 0;
    // Static because the poller is a lambda without captures. It is set after the virtual clock,
    // on whose time it depends.
    static int64_t keyAt;
    keyAt = pc::EmulatedMillis() + 5 * 60 * 1000;
    // The sysop presses a key five minutes into the pause.
    int poller = pc::AddPoller([] {
        if (keyAt != 0 && pc::EmulatedMillis() >= keyAt) {
            // Cleared first so that later polls do not press the key again.
            keyAt = 0;
            pc::PushKey(0x3920);
        }
    });
    int64_t start = pc::EmulatedMillis();
    Push("\x13");
    PrintLine("x");
    // Removed before the checks, so the poller does not outlive this test.
    pc::RemovePoller(poller);
    EXPECT_GE(pc::EmulatedMillis() - start, 5 * 60 * 1000);
    EXPECT_FALSE(door.outputAborted);
    EXPECT_EQ(LocalKey(), 0) << "the space ended the pause";
}

}  // namespace
