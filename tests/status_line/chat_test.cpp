// The two-way chat: both screens see every character, word wrap, the keys
// that end it, and the time it gives back.
#include "status_fixture.h"

namespace {

class ChatTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        // Virtual time: keys fed at an emulated time come where the chat is then,
        // however slow the host (on a fast host clock a loaded host let a chat's
        // opening run past them).
        pc::SetVirtualClockForTest(2024, 3, 1, 10, 0, 0);
        Remote();
        StartTimer(kTimerLimit, 30 * 1092);
        StartTimer(kTimerLogon, -1000);
        door.timeCheckActive = true;
        Taken();
    }
    // Runs a chat over the keys fed so far.
    std::string Chat() {
        StartFeeding();
        SysopChat();
        EXPECT_TRUE(events_.empty()) << "the chat ended before every key was read";
        return Taken();
    }
};

TEST_F(ChatTest, TextGoesBothWays) {
    door.statusPage = 5;
    Type("hi");
    Feed(Local(kBiosEnter));
    Feed(Caller("yo\r"));
    Feed(Local(kBiosEsc));
    std::string caller = Chat();
    // The opening: two line ends in bright white, then record 333 (colour
    // code 3, yellow) on a line of its own; the sysop types in bright green,
    // the caller in the default colour.
    EXPECT_EQ(caller, "\r\n\x1b[1;37m\r\n\r\n\x1b[33mChat\x1b[32mhi\r\n\x1b[0myo\r\n");
    EXPECT_EQ(Row(3), "Chathi");
    EXPECT_EQ(Row(4), "yo");
    EXPECT_EQ(Attr(3, 4), 0x0A);
    EXPECT_EQ(Attr(4, 0), 0x07);
    EXPECT_FALSE(door.inChat);
    EXPECT_STREQ(door.opText, "Sysop");
    EXPECT_EQ(door.statusPage, 3) << "the chat shows the caller's page";
}

TEST_F(ChatTest, WordWrapOnBothScreens) {
    Type(std::string(70, 'x') + " abcd");   // 'd' comes at column 78: "abc" moves down
    Feed(Local(kBiosEnter));
    Type(std::string(78, 'y') + "z");      // no space on the line: it just breaks
    Feed(Local(kBiosEnter));
    Type(std::string(78, 'w') + " q");     // a space at column 78 starts the next line
    Feed(Local(kBiosEsc));
    std::string caller = Chat();
    EXPECT_EQ(Row(3), "Chat" + std::string(70, 'x'));
    EXPECT_EQ(Row(4), "abcd");
    EXPECT_EQ(Row(5), std::string(78, 'y'));
    EXPECT_EQ(Row(6), "z");
    EXPECT_EQ(Row(7), std::string(78, 'w'));
    EXPECT_EQ(Row(8), "q");
    EXPECT_NE(caller.find(std::string(70, 'x') + " abc\x1b[4D\x1b[K\r\nabcd\r\n"), std::string::npos) << caller;
    EXPECT_NE(caller.find(std::string(78, 'y') + "\r\nz\r\n"), std::string::npos) << caller;
    EXPECT_NE(caller.find(std::string(78, 'w') + "\r\nq"), std::string::npos) << caller;
}

TEST_F(ChatTest, WrapWithoutAnsiErasesWithBackspaces) {
    door.graphics = false;
    door.ansiPositioning = false;
    Type(std::string(72, 'x') + " ab");    // 'b' at column 78 ("Chat" + 72 + 2)
    Feed(Local(kBiosEsc));
    std::string caller = Chat();
    EXPECT_NE(caller.find(" a\b \b\b \b\r\nab"), std::string::npos) << caller;
    EXPECT_EQ(Row(4), "ab");
}

TEST_F(ChatTest, BackspaceAndDelete) {
    Type("ab");
    Feed(Local(kBiosBackspace));
    Type("c");
    Feed(Caller("\x7f" "d"));
    Feed(Local(kBiosEnter));
    Feed(Local(kBiosBackspace));   // at column 0: nothing to take back
    Type("e");
    Feed(Local(kBiosEsc));
    std::string caller = Chat();
    EXPECT_EQ(Row(3), "Chatad");
    EXPECT_EQ(Row(4), "e");
    EXPECT_NE(caller.find("ab\b \bc"), std::string::npos) << caller;
    EXPECT_NE(caller.find("\b \b\x1b[0md\r\n\x1b[1;32me"), std::string::npos) << caller;
}

TEST_F(ChatTest, OnlyTheSysopsEscEndsIt) {
    int64_t now = pc::EmulatedMillis();
    Feed(Caller("\x1b"));
    Feed({false, "a", 0, now + 3000});   // well after the ESC was taken alone
    Feed({true, "", kBiosEsc, now + 6000});
    Chat();
    EXPECT_EQ(Row(3), "Chata");
}

TEST_F(ChatTest, F10DuringAChatStartsNoSecondOne) {
    Feed(Local(kBiosF10));
    Type("q");
    Feed(Local(kBiosEsc));
    std::string caller = Chat();
    EXPECT_EQ(caller.find("Chat"), caller.rfind("Chat")) << caller;
    EXPECT_EQ(Row(3), "Chatq");
    EXPECT_FALSE(door.inChat);
}

TEST_F(ChatTest, OtherSysopKeysWorkDuringAChat) {
    // After the opening, whose line ends would take the keys as output keys.
    Feed(Local(kBiosAltX, pc::EmulatedMillis() + 1000));
    Feed(Local(kBiosAltH));
    Feed(Local(kBiosEsc));
    Chat();
    EXPECT_EQ(door.sysopFlag, 'X');
    EXPECT_EQ(SysBytes(8, 1), "X");
    EXPECT_EQ(door.statusPage, 2);
}

TEST_F(ChatTest, ChatTimeIsGivenBack) {
    pc::SetVirtualClockForTest(2024, 3, 1, 10, 0, 0);
    // Two and a half minutes left and a two-minute keyboard timeout: a chat
    // of five minutes would end the call on either if they still ran.
    StartTimer(kTimerLimit, 2 * 1092 + 546);
    StartTimer(kTimerLogon, -1000);
    door.inactivityTicks = 2 * 1092;
    door.inactivityActive = true;
    door.creditMinutes = 2;
    Feed(Local(kBiosEsc, pc::EmulatedMillis() + 5 * 60 * 1000));
    Chat();
    EXPECT_EQ(MinutesLeft(), 2);
    EXPECT_EQ(door.creditMinutes, 7);
    EXPECT_TRUE(door.timeCheckActive);
    EXPECT_TRUE(door.inactivityActive);
    EXPECT_GT(TimerRemaining(kTimerInactivity), 2 * 1092 - 20) << "the keyboard timeout starts again";
}

TEST_F(ChatTest, SwitchesComeBackAsTheyWere) {
    struct Case {
        bool outputEnabled, outputAborted, timeCheck;
    };
    const Case cases[] = {{true, false, true}, {false, false, true}, {true, true, false}, {false, true, false}};
    for (const Case& c : cases) {
        door.outputEnabled = c.outputEnabled;
        door.outputAborted = c.outputAborted;
        door.timeCheckActive = c.timeCheck;
        Type("k");
        Feed(Local(kBiosEsc));
        std::string caller = Chat();
        EXPECT_NE(caller.find("Chat"), std::string::npos) << "the chat is seen whatever the output switches";
        EXPECT_NE(caller.find("k"), std::string::npos);
        EXPECT_EQ(door.outputEnabled, c.outputEnabled);
        EXPECT_EQ(door.outputAborted, c.outputAborted);
        EXPECT_EQ(door.timeCheckActive, c.timeCheck);
    }
}

TEST_F(ChatTest, LostCarrierEndsTheChat) {
    door.keepOnCarrierLoss = true;
    LoopbackSetCarrier(false);
    SysopChat();
    EXPECT_FALSE(door.inChat);
    EXPECT_TRUE(door.outputAborted);
    EXPECT_TRUE(door.carrierLost);
}

TEST_F(ChatTest, NoChatWithoutACallOrInsideOne) {
    for (bool inChat : {false, true}) {
        door.callMode = inChat ? 2 : 0;
        door.inChat = inChat;
        pc::PushKey(kBiosEsc);
        SysopChat();
        EXPECT_EQ(Taken(), "");
        EXPECT_TRUE(pc::KeyWaiting()) << "no key was read";
        EXPECT_STREQ(door.opText, "");
        EXPECT_EQ(door.inChat, inChat);
        pc::ResetMachine();
    }
}

TEST(ChatCharacters, TheTable) {
    struct Case {
        int key;
        int plain, highAscii;   // without and with PCBOARD.DAT's high-ASCII switch
    };
    const Case cases[] = {
        {0, -1, -1},     {1, -1, -1},     {8, 8, 8},       {9, -1, -1},     {10, -1, -1},
        {13, 13, 13},    {26, -1, -1},    {27, 27, 27},    {28, 28, 28},    {' ', ' ', ' '},
        {'~', '~', '~'}, {127, 8, 8},     {128, -1, 128},  {168, -1, 168},  {169, 169, 169},
        {223, 223, 223}, {224, -1, 224},  {246, -1, 246},  {247, 247, 247}, {250, 250, 250},
        {251, -1, 251},  {253, -1, 253},  {254, 254, 254}, {255, 255, 255}, {256, -1, -1},
        {1068, -1, -1},  {-1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatCharacter(c.key, false), c.plain) << c.key;
        EXPECT_EQ(ChatCharacter(c.key, true), c.highAscii) << c.key;
    }
}

}  // namespace
