// The TV_* settings: good values parse, bad ones end the program with 99.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "platform/line.h"
#include "platform/settings.h"

namespace {

// Checks how TV_* variables of the environment become the settings of the platform layer. The
// fixture tests set variables in this process and then either fill a Settings with CheckSettings,
// whose empty return means all is good, or call LoadSettings and ask LineKindForPort, which
// answers from what was loaded. The environment outlives a test, so the teardown has to undo both
// the variables and the loaded state. Two table tests pass single values straight to the form
// checkers, and the death test tries its bad values in child processes.
class SettingsEnv : public ::testing::Test {
protected:
    void TearDown() override {
        // A variable that a new fixture test sets must be added here, or it leaks into the tests
        // that run later in the same process. Names have case on the host, so TV_DRIVE_c needs its
        // own entry.
        for (const char* n : {"TV_COM1", "TV_COM3", "TV_COM8", "TV_CHARSET", "TV_TELNET", "TV_CONSOLE",
                              "TV_LPT1", "TV_LPT3", "TV_DRIVE_D", "TV_DRIVE_c", "TV_CLOCK", "TV_CLOCK_RATE"}) {
            unsetenv(n);
        }
        // Has to follow the loop: loaded settings keep the old values until the environment is
        // read again.
        pc::LoadSettings();
    }
};

TEST_F(SettingsEnv, DefaultsWhenNothingIsSet) {
    pc::Settings s;
    EXPECT_EQ(pc::CheckSettings(s), "");
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(s.com[n], "stdio");
    EXPECT_FALSE(s.utf8);
    // -1 tells "unset" from an explicit "off", which gives 0 in the next test.
    EXPECT_EQ(s.telnet, -1);
    EXPECT_EQ(s.console, "");
    EXPECT_EQ(s.lpt[1], "");
    // Drives are indexed from A = 0, so C is 2 and D is 3, while com and lpt are indexed by the
    // port number itself.
    EXPECT_EQ(s.drive[2], "");
    EXPECT_EQ(s.clock, "");
    EXPECT_EQ(s.clockRate, 1);
}

TEST_F(SettingsEnv, GoodValuesAreTaken) {
    setenv("TV_COM1", "tcp:127.0.0.1:2323", 1);
    setenv("TV_COM3", "fd:5", 1);
    setenv("TV_COM8", "listen:[::1]:23", 1);
    setenv("TV_CHARSET", "UTF8", 1);
    setenv("TV_TELNET", "off", 1);
    setenv("TV_CONSOLE", "none", 1);
    setenv("TV_LPT3", "|lp -d office", 1);
    setenv("TV_DRIVE_D", "/tmp", 1);
    // The lower-case letter lands in the same slot as an upper-case one would: drive[2].
    setenv("TV_DRIVE_c", "/", 1);
    setenv("TV_CLOCK", "2000-02-29T23:59:59", 1);
    setenv("TV_CLOCK_RATE", "1000", 1);
    pc::Settings s;
    ASSERT_EQ(pc::CheckSettings(s), "");
    EXPECT_EQ(s.com[1], "tcp:127.0.0.1:2323");
    EXPECT_EQ(s.com[3], "fd:5");
    EXPECT_EQ(s.com[8], "listen:[::1]:23");
    EXPECT_EQ(s.com[2], "stdio");
    EXPECT_TRUE(s.utf8);
    EXPECT_EQ(s.telnet, 0);
    EXPECT_EQ(s.console, "none");
    EXPECT_EQ(s.lpt[3], "|lp -d office");
    EXPECT_EQ(s.drive[3], "/tmp");
    EXPECT_EQ(s.drive[2], "/");
    EXPECT_EQ(s.clock, "2000-02-29T23:59:59");
    EXPECT_EQ(s.clockRate, 1000);
}

TEST_F(SettingsEnv, LineKindsFollowTheSettings) {
    setenv("TV_COM1", "tcp:127.0.0.1:2323", 1);
    setenv("TV_COM3", "fd:5", 1);
    setenv("TV_COM8", "serial:/dev/ttyS0", 1);
    pc::LoadSettings();
    EXPECT_EQ(pc::LineKindForPort(1), pc::LineKind::Socket);
    EXPECT_EQ(pc::LineKindForPort(2), pc::LineKind::StandardIo) << "unset";
    EXPECT_EQ(pc::LineKindForPort(3), pc::LineKind::Descriptor);
    EXPECT_EQ(pc::LineKindForPort(8), pc::LineKind::Serial);
    // Ports run from 1 to 8; a number on either side gives None and is not an error.
    EXPECT_EQ(pc::LineKindForPort(0), pc::LineKind::None);
    EXPECT_EQ(pc::LineKindForPort(9), pc::LineKind::None);
    // Second round in the same test: the last argument 1 lets setenv replace the values, and
    // nothing changes for LineKindForPort until LoadSettings runs again.
    setenv("TV_COM1", "unix:/run/door.sock", 1);
    setenv("TV_COM3", "none", 1);
    setenv("TV_COM8", "listen:0.0.0.0:23", 1);
    pc::LoadSettings();
    EXPECT_EQ(pc::LineKindForPort(1), pc::LineKind::Socket);
    EXPECT_EQ(pc::LineKindForPort(3), pc::LineKind::None);
    EXPECT_EQ(pc::LineKindForPort(8), pc::LineKind::Socket);
}

TEST(LineSetting, Forms) {
    struct Case { const char* value; bool ok; };
    const Case cases[] = {
        {"stdio", true}, {"none", true}, {"fd:0", true}, {"fd:17", true},
        {"tcp:bbs.example.org:23", true}, {"listen:0.0.0.0:2323", true}, {"unix:/run/door.sock", true},
        {"serial:/dev/ttyS0", true},
        {"", false}, {"STDIO", false}, {"fd:", false}, {"fd:-1", false}, {"fd:x", false},
        {"tcp:host", false}, {"tcp::23", false}, {"tcp:host:0", false}, {"tcp:host:65536", false},
        {"tcp:host:23x", false}, {"listen:host:", false}, {"unix:", false}, {"serial:", false},
        {"telnet:host:23", false},
    };
    for (const Case& c : cases) {
        // CheckLineSetting returns the complaint as text, so an empty string means the form is
        // good. Ports 0 and 65536 are refused just outside the valid range.
        EXPECT_EQ(pc::CheckLineSetting(c.value).empty(), c.ok) << c.value;
    }
}

TEST(ClockSetting, Forms) {
    struct Case { const char* value; bool ok; };
    // 1979-12-31 is refused and 1980-01-01 taken, so 1900-02-29 breaks two rules at once, while
    // 2023-02-29 breaks only the length of the month.
    const Case cases[] = {
        {"1993-07-04T13:05:09", true}, {"2000-02-29T00:00:00", true}, {"1980-01-01T00:00:00", true},
        {"2099-12-31T23:59:59", true},
        {"1900-02-29T00:00:00", false}, {"2023-02-29T00:00:00", false}, {"2023-04-31T00:00:00", false},
        {"2023-13-01T00:00:00", false}, {"2023-00-10T00:00:00", false}, {"2023-01-01T24:00:00", false},
        {"2023-01-01T00:60:00", false}, {"2023-01-01T00:00:60", false}, {"2023-01-01 00:00:00", false},
        {"2023-1-01T00:00:00", false}, {"1979-12-31T23:59:59", false}, {"2023-01-01T00:00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        int y, mo, d, h, mi, s;
        EXPECT_EQ(pc::ParseClockSetting(c.value, y, mo, d, h, mi, s), c.ok) << c.value;
    }
}

// A bad value: the message names the variable, the exit code is 99.
TEST(SettingsDeathTest, BadValueEndsWith99) {
    struct Case { const char* name; const char* value; const char* message; };
    // Messages are regular expressions searched for in the child's standard error, so a part of
    // the text is enough and the "|" of TV_LPT1 must be escaped.
    const Case cases[] = {
        {"TV_CLOCK_RATE", "0", "TV_CLOCK_RATE: \"0\" is not a number from 1 to 1000"},
        {"TV_CLOCK_RATE", "1001", "TV_CLOCK_RATE: \"1001\""},
        {"TV_CLOCK_RATE", "", "TV_CLOCK_RATE: \"\""},
        {"TV_CLOCK", "2023-02-29T10:00:00", "TV_CLOCK: \"2023-02-29T10:00:00\" is not a date"},
        {"TV_COM1", "tcp:host", "TV_COM1: \"tcp:host\": tcp: needs HOST:PORT"},
        {"TV_COM2", "modem", "TV_COM2: \"modem\" is not a line"},
        {"TV_COM9", "stdio", "TV_COM9: no such setting"},
        {"TV_CHARSET", "latin1", "TV_CHARSET: \"latin1\" is not cp437 or utf8"},
        {"TV_TELNET", "yes", "TV_TELNET: \"yes\" is not on or off"},
        {"TV_CONSOLE", "x11", "TV_CONSOLE: \"x11\" is not tty or none"},
        {"TV_LPT1", "|", "TV_LPT1: \"\\|\": no spool command"},
        {"TV_LPT4", "/dev/null", "TV_LPT4: no such setting"},
        {"TV_DRIVE_D", "/no/such/dir", "TV_DRIVE_D: \"/no/such/dir\" is not an existing directory"},
        {"TV_DRIVE_E", "/etc/passwd", "TV_DRIVE_E: \"/etc/passwd\" is not an existing directory"},
    };
    for (const Case& c : cases) {
        // The block runs in a child process, so neither the setenv nor the exit reaches this one.
        // If LoadSettings returned instead of ending the program, the check would fail.
        EXPECT_EXIT(
            {
                setenv(c.name, c.value, 1);
                pc::LoadSettings();
            },
            ::testing::ExitedWithCode(99), c.message)
            << c.name << "=" << c.value;
    }
}

}  // namespace
