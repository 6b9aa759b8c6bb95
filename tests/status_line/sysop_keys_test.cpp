// The sysop's key table: marks, beep, hang-up, the local display switch,
// the shell key and the chat key.
#include <sys/stat.h>

#include <vector>

#include "door/saved_screens.h"
#include "status_fixture.h"

namespace {

using SysopKeysTest = StatusTest;

// The two marks share one flag: a key pressed twice clears its own mark, and the other key
// replaces it. The flag, byte 8 of PCBOARD.SYS and column 73 must agree after the last key.
TEST_F(SysopKeysTest, MarksToggleAndReachPcboardSys) {
    struct Case {
        std::vector<int> keys;
        char flag;
    };
    const Case cases[] = {
        {{kKeyAltX}, 'X'},           {{kKeyAltX, kKeyAltX}, ' '}, {{kKeyAltN, kKeyAltX}, 'X'},
        {{kKeyAltN}, 'N'},           {{kKeyAltX, kKeyAltN}, 'N'}, {{kKeyAltN, kKeyAltN}, ' '},
    };
    door.callMode = kCallLocal;
    for (const Case& c : cases) {
        // The flag outlives a case, so it is cleared here; otherwise the first key could toggle
        // off the previous mark.
        door.sysopFlag = ' ';
        door.statusPage = 2;   // a mark brings the caller's page back
        for (int key : c.keys) EXPECT_EQ(SysopKey(key), 0);
        EXPECT_EQ(door.sysopFlag, c.flag);
        EXPECT_EQ(SysBytes(8, 1), std::string(1, c.flag));
        EXPECT_EQ(door.statusPage, 3);
        EXPECT_EQ(At(23, 73, 1), std::string(1, c.flag));
        EXPECT_EQ(Attr(23, 73), c.flag == ' ' ? 0x70 : 0xF0);
    }
}

// A result of 0 means the key ends here; any other key comes back unchanged for further handling.
// 1034 and 1084 come back while 1036 and 1078 do not, so the keys to drop are a matter of exact
// values.
TEST_F(SysopKeysTest, KeyResults) {
    struct Case {
        int key, result;
    };
    const Case cases[] = {
        {kKeyHome, kKeyHome}, {kKeyUp, kKeyUp},     {kKeyPgUp, kKeyPgUp}, {kKeyLeft, kKeyLeft},
        {kKeyRight, kKeyRight}, {kKeyEnd, kKeyEnd}, {kKeyDown, kKeyDown}, {kKeyPgDn, kKeyPgDn},
        {kKeyIns, kKeyIns},   {kKeyDel, kKeyDel},   {kKeyF1, 0},          {1036, 0},
        {1070, 0},            {1074, 0},            {1078, 0},            {1084, 1084},
        {1034, 1034},         {'a', 'a'},
    };
    door.callMode = kCallLocal;
    for (const Case& c : cases) EXPECT_EQ(SysopKey(c.key), c.result) << c.key;
}

TEST_F(SysopKeysTest, AltBBeepsTheCaller) {
    Remote();
    EXPECT_EQ(SysopKey(kKeyAltB), 0);
    // The bell character must be all that is sent, with no text or cursor movement around it.
    EXPECT_EQ(Taken(), "\a");
}

TEST_F(SysopKeysTest, F9BlanksAndRestoresTheLocalScreen) {
    Remote(false);
    PrintText("before");
    // Shape 2 differs from both the hidden cursor, 0, and the shape 1 that can be chosen on
    // return, so finding 2 again proves that the saved shape was used.
    SetCursorShape(2);
    ResetStatusLine();
    // Copies the whole screen, status rows included, before it is blanked.
    std::vector<uint8_t> shown(Cell(0, 0), Cell(0, 0) + kScreenSaveBytes);

    EXPECT_EQ(SysopKey(kKeyF9), 0);
    ASSERT_NE(door.hiddenScreen, nullptr);
    EXPECT_FALSE(door.displayOn);
    EXPECT_TRUE(door.localDisplayOff);
    EXPECT_EQ(CursorShapeKind(), 0);
    EXPECT_EQ(door.savedCursorKind, 2);
    // The first two bytes of PCBOARD.SYS hold the display switch: " 0" for off and "-1" for on.
    EXPECT_EQ(SysBytes(0, 2), " 0");
    // Even bytes are characters and odd bytes attributes, so a blanked cell is a space with
    // attribute 0, black on black.
    for (int i = 0; i < kScreenSaveBytes; ++i) ASSERT_EQ(Cell(0, 0)[i], i % 2 ? 0x00 : ' ') << i;
    PrintText(" after");   // the caller's output goes on into the hidden copy
    for (int i = 0; i < kScreenSaveBytes; ++i) ASSERT_EQ(Cell(0, 0)[i], i % 2 ? 0x00 : ' ') << i;

    EXPECT_EQ(SysopKey(kKeyF9), 0);
    EXPECT_EQ(door.hiddenScreen, nullptr);
    EXPECT_TRUE(door.displayOn);
    EXPECT_FALSE(door.localDisplayOff);
    EXPECT_EQ(CursorShapeKind(), 2);
    EXPECT_EQ(SysBytes(0, 2), "-1");
    EXPECT_EQ(Row(0), "before after");
    // A row takes 160 bytes, so the status rows start at 23 x 160 = 3680. They must come back
    // exactly as they were before the key.
    EXPECT_EQ(std::vector<uint8_t>(Cell(23, 0), Cell(23, 0) + 320),
              std::vector<uint8_t>(shown.begin() + 23 * 160, shown.end()));
    for (uint32_t size : memoryPool.farSizes) EXPECT_EQ(size, 0u) << "the hidden copy is given back";
}

TEST_F(SysopKeysTest, F9WithoutMemoryLeavesTheDisplayOn) {
    door.callMode = kCallLocal;
    PrintText("still here");
    // Makes the next allocation fail. The hidden copy has to be obtained before anything is
    // switched, or the sysop would be left with a blank screen and nothing to restore.
    memoryPool.failAfter = 0;
    EXPECT_EQ(SysopKey(kKeyF9), 0);
    EXPECT_TRUE(door.displayOn);
    EXPECT_FALSE(door.localDisplayOff);
    EXPECT_EQ(door.hiddenScreen, nullptr);
    EXPECT_EQ(Row(0), "still here");
    EXPECT_EQ(SysBytes(0, 2), "-1");
}

// Switching off hides the cursor itself, so the shape from before has to be remembered. A visible
// shape comes back as it was; a cursor hidden beforehand becomes shape 1 during a call, local or
// remote, and stays hidden without one.
TEST_F(SysopKeysTest, DisplayOnPicksTheCursorShape) {
    struct Case {
        int kindBefore;
        uint16_t callMode;
        int kindAfter;
    };
    const Case cases[] = {{0, 2, 1}, {0, 1, 1}, {0, 0, 0}, {3, 2, 3}, {2, 0, 2}};
    for (const Case& c : cases) {
        door.callMode = c.callMode;
        SetCursorShape(c.kindBefore);
        LocalDisplayOff(false);
        LocalDisplayOn(false);
        EXPECT_EQ(CursorShapeKind(), c.kindAfter) << c.kindBefore << " " << c.callMode;
    }
}

TEST_F(SysopKeysTest, DisplayOffFromPcboardSysDoesNotWriteIt) {
    // The host says display off and printer on; with no printer port the
    // door takes the printer as off, so a write would change byte 2.
    WritePcboardSysFile(false, true);
    std::string before = SysBytes(0, 256);
    door.board.printerPort = 0;
    PrintText("screen");
    ReadPcboardSys();
    // Shows that the file was read and gave a call; without this the checks below would say
    // nothing about the file's switches.
    ASSERT_NE(door.callMode, kCallNone);
    EXPECT_FALSE(door.printerOn);
    EXPECT_FALSE(door.displayOn);
    EXPECT_TRUE(door.localDisplayOff);
    EXPECT_NE(door.hiddenScreen, nullptr);
    EXPECT_EQ(Cell(0, 0)[0], ' ') << "the local screen is blanked";
    EXPECT_EQ(SysBytes(0, 256), before) << "the file already says so; nothing written";
    LocalDisplayOff(true);         // a second switch-off changes nothing
    EXPECT_EQ(SysBytes(0, 256), before);
    LocalDisplayOn(false);
    EXPECT_TRUE(door.displayOn);
    EXPECT_FALSE(door.localDisplayOff);
}

// The key that brings the display back is not lost: GetKey still returns the letter. F9 is handled
// inside GetKey, which reports it as 0.
TEST_F(SysopKeysTest, AnyOtherLocalKeyTurnsTheDisplayBackOn) {
    door.callMode = kCallLocal;
    PrintText("screen");
    pc::PushKey(kBiosF9);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_FALSE(door.displayOn);
    // A BIOS key word: scan code 1E in the high byte, the ASCII letter in the low one.
    pc::PushKey(0x1E61);   // a
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_TRUE(door.displayOn);
    EXPECT_EQ(Row(0), "screen");
}

// What the caller received, spelled out, and DTR, printed at exit.
std::string Spelled(const std::string& bytes) {
    // Line ends become visible names, which keeps the exit report on one line for the pattern to
    // match.
    std::string out;
    for (char c : bytes) out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    return out;
}

TEST_F(SysopKeysTest, F2AndF8HangUp) {
    for (int key : {kKeyF2, kKeyF8}) {
        // The key ends the process, so each one runs in a child process and leaves this test's
        // door as it was. Exit code 5 is reached if SysopKey returns, and fails the test. The
        // expected text has a line end before the goodbye because the cursor stood after "text".
        EXPECT_EXIT(
            {
                Remote(false);
                PrintText("text");
                pc::AtExit([] {
                    // Registered before the key is pressed, so that it runs during the exit and
                    // can report what was sent and the state of DTR.
                    std::fprintf(stderr, "[%s] DTR=%d\n", Spelled(Taken()).c_str(), int(LoopbackDtrRaised()));
                });
                SysopKey(key);
                std::exit(5);
            },
            testing::ExitedWithCode(0), "\\[text<CR><LF>Sysop hung up\\.<CR><LF>\\] DTR=0")
            << key;
    }
}

TEST_F(SysopKeysTest, F5ShellsOnlyWhenTheBoardAllowsIt) {
    std::string marker = dir_ + "/ran";
    std::string script = dir_ + "/shell.sh";
    FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\ntouch '%s'\n", marker.c_str());
    std::fclose(f);
    // A file made by fopen has no execute permission.
    chmod(script.c_str(), 0755);
    std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "%s", script.c_str());
    door.callMode = kCallLocal;

    // The refused case has to come first, because the marker file stays once the script has run.
    door.board.sysopShellKey = false;
    EXPECT_EQ(SysopKey(kKeyF5), 0);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "no shell without PCBOARD.DAT's permission";

    door.board.sysopShellKey = true;
    EXPECT_EQ(SysopKey(kKeyF5), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the command processor ran";
}

TEST_F(SysopKeysTest, F10SavesTheScreenAroundTheChat) {
    Remote();
    ResetScreenStack();
    for (bool full : {false, true}) {
        // On the second pass this fills the remaining slots, so the chat finds no room to save the
        // screen.
        for (int i = 0; full && screenStack.count < kSavedScreenSlots; ++i) ASSERT_TRUE(PushScreen(7));
        int before = screenStack.count;
        Taken();
        // The chat runs inside SysopKey, so its ending key must be waiting before F10 is handled.
        pc::PushKey(kBiosEsc);   // ends the chat at once
        EXPECT_EQ(SysopKey(kKeyF10), 0);
        EXPECT_FALSE(door.inChat);
        EXPECT_EQ(screenStack.count, before) << "pushed and popped again, or not pushed at all";
        std::string caller = Taken();
        EXPECT_NE(caller.find("Chat"), std::string::npos) << "the chat ran either way";
        size_t chat = caller.find("Chat");
        // Searches from the chat's heading onwards, so a screen clear sent before it does not
        // count as the repaint.
        EXPECT_EQ(caller.find("\x1b[2J", chat) != std::string::npos, !full) << "a full stack only loses the repaint";
    }
    ResetScreenStack();
    // Without a call nothing is saved or repainted.
    door.callMode = kCallNone;
    Taken();
    EXPECT_EQ(SysopKey(kKeyF10), 0);
    EXPECT_EQ(screenStack.count, 0);
    door.callMode = kCallRemote;
    // During a chat the key goes back to the chat, which ignores it.
    door.inChat = true;
    // Returning the key keeps a second chat from starting inside the first.
    EXPECT_EQ(SysopKey(kKeyF10), kKeyF10);
    EXPECT_EQ(screenStack.count, 0);
    door.inChat = false;
}

}  // namespace

namespace {

// F10 repaints the caller's screen from the door kit's saved-screen stack.
TEST_F(SysopKeysTest, F10RepaintsTheCallersScreenFromTheStack) {
    ResetScreenStack();
    Remote();
    PrintText("Hello caller");
    // Drops the first sending of the text, so finding it later proves that it was sent again.
    Taken();
    pc::PushKey(kBiosEsc);
    EXPECT_EQ(SysopKey(kKeyF10), 0);
    std::string caller = Taken();
    size_t chat = caller.find("Chat");
    size_t clear = caller.find("\x1b[2J");
    ASSERT_NE(chat, std::string::npos) << caller;
    ASSERT_NE(clear, std::string::npos) << caller;
    // The order matters: a clear ahead of the chat would not be the repaint, and the old text must
    // follow the clear.
    EXPECT_LT(chat, clear);
    EXPECT_NE(caller.find("Hello caller", clear), std::string::npos) << "the screen before the chat, again";
    EXPECT_EQ(screenStack.count, 0);

    // A full stack: the chat runs and nothing is repainted.
    for (int i = 0; i < kSavedScreenSlots; ++i) ASSERT_TRUE(PushScreen(0x07));
    pc::PushKey(kBiosEsc);
    EXPECT_EQ(SysopKey(kKeyF10), 0);
    caller = Taken();
    EXPECT_NE(caller.find("Chat"), std::string::npos);
    EXPECT_EQ(caller.find("\x1b[2J"), std::string::npos) << caller;
    // The slots filled above are all still there: a chat that could not push must not pop a screen
    // saved by someone else.
    EXPECT_EQ(screenStack.count, kSavedScreenSlots);
    ResetScreenStack();
}

}  // namespace
