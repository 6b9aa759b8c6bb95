// How the caller's line ends a call, through the whole door kit: a door
// started by InitDoor on a board made by the PCBoard stand-in, its port 1 a
// real socket. A caller who hangs up while the door is sending ends the call
// with PCBOARD.SYS written; a caller who stops reading leaves "FLOW TIMEOUT"
// in the caller log and the call goes on.
#include <sys/socket.h>
#include <sys/stat.h>
#include <utime.h>

#include <optional>
#include <string>
#include <thread>

#include "door/caller_log.h"
#include "door/door_startup.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "tests/door_startup/startup_fixture.h"

namespace {

constexpr uint16_t kAllFlags = 0xBF;

class CallEnd : public BoardTest {
protected:
    void SetUp() override {
        for (size_t i = 0; i < 4; ++i) {
            const char* v = getenv(kBoardVars[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        BoardTest::SetUp();
        MakeCaller("JOHN DOE", 60, false);   // a remote call on COM1
        // An old time on the drop file shows whether the door wrote it back.
        struct utimbuf old = {946684800, 946684800};   // 2000-01-01
        ASSERT_EQ(utime(Path("PCBOARD.SYS").c_str(), &old), 0);
    }
    void TearDown() override {
        BoardTest::TearDown();
        // The board's settings must not outlive its directory for the other
        // tests of this program.
        for (size_t i = 0; i < 4; ++i) {
            if (saved_[i]) setenv(kBoardVars[i], saved_[i]->c_str(), 1);
            else unsetenv(kBoardVars[i]);
        }
        pc::LoadSettings();
    }
    static constexpr const char* kBoardVars[4] = {"TV_DRIVE_P", "TV_CONSOLE", "COMSPEC", "TV_CLOCK_RATE"};
    std::optional<std::string> saved_[4];
    time_t SysWritten() {
        struct stat st {};
        stat(Path("PCBOARD.SYS").c_str(), &st);
        return st.st_mtime;
    }
    // In the child: port 1 is one end of a socket pair; returns the other.
    static int SocketCaller() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) pc::Exit(60);
        pc::SetLineForPort(1, std::make_unique<pc::FdLine>(sv[0], sv[0], true));
        return sv[1];
    }
    // In the child: a door whose caller never reads (the host's buffers fill,
    // then the ring), started on the virtual clock (the waits move it on)
    // with the inactivity and time checks off.
    static void StartUnreadCall() {
        (void)SocketCaller();
        pc::SetVirtualClockForTest(2024, 3, 5, 12, 0, 0);
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        if (door.callMode != kCallRemote) pc::Exit(51);
        door.inactivityActive = false;
        door.timeCheckActive = false;
    }
    // A screen line after another, as a long DISPLAY sends them.
    [[noreturn]] static void SendForever() {
        door.pagingOn = false;
        for (int row = 0;; ++row) {
            PrintText("The quick brown fox jumps over the lazy dog, again and again and again.");
            NewLine();
            if (row > 200000) pc::Exit(70);    // the call should have ended long before
        }
    }
};

TEST_F(CallEnd, CallerHangingUpMidOutputEndsTheCallWithTheDropFileWritten) {
    int code = InChild([] {
        int far = SocketCaller();
        // The caller answers nothing to the ANSI probe, reads part of the
        // screen, then hangs up.
        std::thread caller([far] {
            char buf[512];
            size_t taken = 0;
            while (taken < 5000) {
                ssize_t n = read(far, buf, sizeof buf);
                if (n <= 0) break;
                taken += size_t(n);
            }
            close(far);
        });
        caller.detach();
        if (InitDoor("T", 0, 0, kAllFlags) != 0) pc::Exit(50);
        if (door.callMode != kCallRemote) pc::Exit(51);
        SendForever();
    });
    ASSERT_EQ(code, 0) << err_;
    EXPECT_GT(SysWritten(), time_t(946684800)) << "PCBOARD.SYS was not written back";
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    ASSERT_GE(sys.size(), 111u);
    EXPECT_GE(Word(sys, 109), 59);   // minutes left, as the call had them
}

TEST_F(CallEnd, CallerWhoStopsReadingLeavesFlowTimeoutInTheCallerLog) {
    int code = InChild([] {
        StartUnreadCall();
        door.pagingOn = false;
        std::string line(78, '#');
        uint32_t start = 0;
        for (int i = 0; i < 100000; ++i) {
            start = pc::Ticks();
            int32_t before = DosSeek(door.logHandle, 0, 2);
            PrintText(line.c_str());
            NewLine();
            if (DosSeek(door.logHandle, 0, 2) != before) break;
        }
        // The send that found no room waited the whole flow timeout.
        if (CommTicksSince(start) < 1092) pc::Exit(52);
        if (OutputCount() != 0) pc::Exit(53);   // the queued output was thrown away
        if (door.carrierLost) pc::Exit(54);
        ReturnToBoard(false);
    });
    ASSERT_EQ(code, 0) << err_;
    std::string log = ReadAll(Path("CALLER"));
    std::string entry = "      FLOW TIMEOUT";
    entry.resize(62, ' ');
    entry += "\r\n";
    ASSERT_GE(log.size(), 64u);
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.size() % 64, 0u);
}

TEST_F(CallEnd, SysopKeyWhileTheOutputWaitsForRoomEndsTheCall) {
    int code = InChild([] {
        StartUnreadCall();   // the output fills and waits for room
        pc::PushKey(0x3C00);   // F2, waiting in the BIOS keyboard
        // Text without line ends reads no keys itself: only the wait for
        // room can see the key. The sysop's goodbye then waits out a flow
        // timeout of its own and the call ends; a door that never looked
        // reaches the first flow timeout here.
        std::string text(78, '#');
        for (;;) {
            int32_t before = DosSeek(door.logHandle, 0, 2);
            PrintText(text.c_str());
            if (DosSeek(door.logHandle, 0, 2) != before) pc::Exit(70);
        }
    });
    ASSERT_EQ(code, 0) << err_;
    EXPECT_GT(SysWritten(), time_t(946684800)) << "PCBOARD.SYS was not written back";
    std::string log = ReadAll(Path("CALLER"));
    EXPECT_NE(log.find("FLOW TIMEOUT"), std::string::npos) << "the goodbye found no room either: " << log;
}

}  // namespace
