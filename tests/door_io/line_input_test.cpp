// The line editor: echo, editing keys, word wrap, limits and result codes.
#include "door_io_fixture.h"

namespace {

// These tests type keys at the line editor and check three things: the answer left in the buffer,
// the bytes echoed to the caller, and the result code. Type() loads the default, queues the keys
// and runs LineInput, which works on one buffer for both the default and the answer. Most cases
// end with Enter; others end by word wrap, a time warning, Ctrl-X, a lost carrier or a timeout.
// Text carried over by word wrap stays in the global lineInput and opens the next input, so the
// order of calls matters in those tests.
const uint8_t kPrintable[] = {3, 0, 0x20, 0x7E};
// A count comes first, then the characters themselves. Only capitals are listed; a typed "n"
// passes where kInLowerCase is set.
const uint8_t kYesNo[] = {2, 'Y', 'N'};

class LineInputTest : public DoorIoTest {
protected:
    // Types keys as the caller and returns the result; the answer is in answer_.
    int Type(const std::string& keys, int max, uint16_t flags, int help = 0, const uint8_t* set = kPrintable,
             const char* initial = "") {
        std::strcpy(answer_, initial);
        // The keys must be queued before the call, because LineInput does not return until
        // something ends the input.
        Push(keys);
        return LineInput(answer_, max, flags, help, set);
    }
    char answer_[kMaxLine + 2];
};

struct EditCase {
    const char* name;
    // Built from literals, so the keys of a case stop at the first zero byte and cannot contain
    // one.
    std::string keys;
    int max;
    uint16_t flags;
    const char* initial;
    const char* answer;
    const char* bytes;   // what the caller saw
};

// With editing keys and ANSI the field is drawn first: for a width of 5, "(", 5 steps right, ")",
// then 6 steps left to the first place inside. A default such as Joe is shown with the cursor back
// on its start, and the first typed character blanks it out unless kInKeepText is set. Typing
// overwrites until Ctrl-V (16h) turns on inserting. In "one two", two words left and one right
// land on the "t", which X replaces.
TEST_F(LineInputTest, EchoAndEditing) {
    const EditCase cases[] = {
        {"plain", "abc\r", 10, 0, "", "abc", "? abc"},
        {"maximum length", "abcdef\r", 3, 0, "", "abc", "? abc"},
        {"backspace and DEL", "abc\b\x7f" "d\r", 10, 0, "", "ad", "? abc\b \b\b \bd"},
        {"backspace at the start", "\bx\r", 10, 0, "", "x", "? x"},
        {"hidden", "pw d\r", 10, kInHidden, "", "pw d", "? ...."},
        {"trailing spaces go", "ab  \r", 10, 0, "", "ab", "? ab  "},
        {"upper-cased", "yes\r", 10, kInLowerCase, "", "YES", "? yes"},
        {"refused keys", "a\x18\x05" "b\r", 10, 0, "", "ab", "? ab"},
        {"default dropped without ANSI", "x\r", 10, kInEditKeys, "Joe", "x", "? x"},
        {"bracketed field", "Al\r", 5, kInEditKeys, "Joe", "Al",
         "? (\x1b[5C)\x1b[6DJoe\x1b[3D   \x1b[3DAl"},
        {"insert and cursor keys", "abc\x1b[D\x1b[D\x16X\r", 8, kInEditKeys, "", "aXbc",
         "? (\x1b[8C)\x1b[9Dabc\x1b[D\x1b[DXbc\x1b[2D"},
        {"home and delete", "abc\x1b[H\x07\r", 8, kInEditKeys, "", "bc",
         "? (\x1b[8C)\x1b[9Dabc\x1b[3Dbc \x1b[3D"},
        {"erase to end", "abcd\x1b[D\x1b[D\x0b\r", 6, kInEditKeys, "", "ab",
         "? (\x1b[6C)\x1b[7Dabcd\x1b[D\x1b[D    \x1b[4D"},
        {"overwrite", "abc\x1b[D\x1b[DX\r", 8, kInEditKeys, "", "aXc",
         "? (\x1b[8C)\x1b[9Dabc\x1b[D\x1b[DX"},
        {"keep the default", "!\r", 8, kInEditKeys | kInKeepText, "Joe", "!oe",
         "? (\x1b[8C)\x1b[9DJoe\x1b[3D!"},
        {"end key", "ab\x1b[H\x1b[K" "c\r", 8, kInEditKeys, "", "abc", "? (\x1b[8C)\x1b[9Dab\x1b[2D\x1b[2Cc"},
        {"word left and right", "one two\x01\x01\x06" "X\r", 10, kInEditKeys, "", "one Xwo",
         "? (\x1b[10C)\x1b[11Done two\x1b[3D\x1b[4D\x1b[4CX"},
        {"tab to the next stop, none past the last", "ab\tc\t\r", 20, kInEditKeys, "", "ab      c",
         "? (\x1b[20C)\x1b[21Dab\x1b[6Cc"},
        {"backspace inside the text closes the gap", "abc\x1b[D\x1b[D\b\r", 8, kInEditKeys, "", "bc",
         "? (\x1b[8C)\x1b[9Dabc\x1b[D\x1b[D\bbc \x1b[3D"},
        {"DEL deletes under the cursor with editing keys", "abc\x1b[H\x7f\r", 8, kInEditKeys, "", "bc",
         "? (\x1b[8C)\x1b[9Dabc\x1b[3Dbc \x1b[3D"},
        {"cursor keys stop at the field's ends", "\x1b[Dab\x1b[C\x1b[Cc\r", 3, kInEditKeys, "", "abc",
         "? (\x1b[3C)\x1b[4Dabc"},
        {"right moves over the text", "ab\x1b[H\x1b[CX\r", 5, kInEditKeys, "", "aX",
         "? (\x1b[5C)\x1b[6Dab\x1b[2D\x1b[CX"},
        {"hidden with editing keys", "ab\x1b[D\x16X\r", 5, kInEditKeys | kInHidden, "", "aXb",
         "? (\x1b[5C)\x1b[6D..\x1b[D..\x1b[1D"},
    };
    for (const EditCase& c : cases) {
        // ANSI is on except for the one case picked out by its name, so renaming that case means
        // changing this string too.
        Remote(false, c.flags & kInEditKeys ? std::strcmp(c.name, "default dropped without ANSI") != 0 : true);
        EXPECT_EQ(Type(c.keys, c.max, c.flags, 0, kPrintable, c.initial), 0) << c.name;
        EXPECT_STREQ(answer_, c.answer) << c.name;
        EXPECT_EQ(Taken(), c.bytes) << c.name;
    }
}

// A set that takes control characters: the editing codes act even without
// the editing keys, the other controls do nothing.
TEST_F(LineInputTest, ControlsInTheSetEditOrDoNothing) {
    const uint8_t controlsToo[] = {3, 0, 0x01, 0x7E};
    Remote(false, false);
    // The literal is split before "c" because c is a hexadecimal digit and would otherwise become
    // part of the \x15 escape.
    EXPECT_EQ(Type("ab\x02\x03\x05\x0a\x0c\x0e\x0f\x11\x12\x14\x15" "c\r", 10, 0, 0, controlsToo), 0);
    EXPECT_STREQ(answer_, "abc");
    EXPECT_EQ(Taken(), "? abc");
    // Ctrl-A goes back over the three letters of "two", and X then overwrites the "t".
    EXPECT_EQ(Type("one two\x01X\r", 10, 0, 0, controlsToo), 0);
    EXPECT_STREQ(answer_, "one Xwo");
    EXPECT_EQ(Taken(), "? one two\b\b\bX") << "without ANSI the cursor moves back by backspaces";
}

// What Enter leaves behind: the prompt line erased, one or two line breaks.
TEST_F(LineInputTest, FlagsAfterEnterEraseTheLineOrBreakIt) {
    Remote(false, true);
    EXPECT_EQ(Type("ab\r", 5, kInEraseAfter), 0);
    EXPECT_STREQ(answer_, "ab");
    EXPECT_EQ(Taken(), "? ab\x1b[4D\x1b[K") << "back over the question mark too";
    EXPECT_EQ(Type("ab\r", 5, kInBreakAfter | kInSecondBreak), 0);
    EXPECT_EQ(Taken(), "? ab\r\n\r\n");
}

// Characters 80h..FFh are typed only where the prompt and the board allow them.
TEST_F(LineInputTest, HighCharactersNeedThePromptAndTheBoard) {
    Remote(false, true);
    // Only the row with both permissions keeps 82h; either one missing drops the character and
    // leaves "ab".
    struct { uint16_t flags; bool board; const char* answer; } cases[] = {
        {kInHighChars, true, "a\x82" "b"},
        {kInHighChars, false, "ab"},
        {0, true, "ab"},
    };
    for (const auto& c : cases) {
        door.board.highAsciiAllowed = c.board;
        EXPECT_EQ(Type("a\x82" "b\r", 5, c.flags), 0);
        EXPECT_STREQ(answer_, c.answer) << c.flags << "/" << c.board;
        Taken();
    }
}

// Ctrl-S while output waits pauses it until the next key (which only
// resumes it); the input goes on instead of being asked again.
TEST_F(LineInputTest, CtrlSWhileOutputWaitsPausesWithoutInterrupting) {
    Remote(false, true);
    // The line must be stalled before the text is sent, or nothing would be waiting when Ctrl-S
    // arrives. The "a" is used up as the key that resumes, so the answer is "b".
    LoopbackStallOutput(true);
    SendToCaller("queued output");
    Push("\x13" "ab\r");
    std::strcpy(answer_, "");
    EXPECT_EQ(LineInput(answer_, 5, 0, 0, kPrintable), 0);
    EXPECT_STREQ(answer_, "b");
    LoopbackStallOutput(false);
}

// The echo shows the "n" as typed while the answer holds "N". In a field of one place the new
// character simply covers the old, so no blanks are sent first.
TEST_F(LineInputTest, OneCharacterDefaultIsReplaced) {
    Remote(false, true);
    EXPECT_EQ(Type("n\r", 1, kInEditKeys | kInLowerCase, 0, kYesNo, "Y"), 0);
    EXPECT_STREQ(answer_, "N");
    EXPECT_EQ(Taken(), "? (\x1b[1C)\x1b[2DY\x1b[1Dn");
}

// The set lists only Y and N, yet kInStacked lets separators through once an answer has begun; the
// blank and ";" before it are neither stored nor echoed.
TEST_F(LineInputTest, StackedAnswersRefuseALeadingSeparator) {
    Remote(false, true);
    EXPECT_EQ(Type(" ;Y;N\r", 5, kInStacked | kInLowerCase, 0, kYesNo), 0);
    EXPECT_STREQ(answer_, "Y;N");
    EXPECT_EQ(Taken(), "? Y;N");
}

// The first 20 characters end in "foxe". The "s" is one too many, so the input ends without Enter,
// the 4 letters are erased from the line, and the whole word with its "s" is carried to the next
// input, which shows it before any new key.
TEST_F(LineInputTest, WordWrapCarriesTheLastWord) {
    Remote(false, true);
    EXPECT_EQ(Type("the quick brown foxes", 20, kInWordWrap), 0);
    EXPECT_STREQ(answer_, "the quick brown");
    EXPECT_STREQ(lineInput.wrapCarry, "foxes");
    EXPECT_EQ(Taken(), "? the quick brown foxe\x1b[4D\x1b[K");
    EXPECT_EQ(Type(" jump\r", 20, kInWordWrap), 0);
    EXPECT_STREQ(answer_, "foxes jump");
    EXPECT_EQ(Taken(), "? foxes jump");
    EXPECT_STREQ(lineInput.wrapCarry, "");
}

// With no blank to break at, the full line stays and just the character that did not fit moves on.
TEST_F(LineInputTest, WordWrapWithoutASpaceCarriesOneCharacter) {
    Remote(false, true);
    EXPECT_EQ(Type(std::string(10, 'a') + "b", 10, kInWordWrap), 0);
    EXPECT_STREQ(answer_, "aaaaaaaaaa");
    EXPECT_STREQ(lineInput.wrapCarry, "b");
    Taken();
    // The carried "b" and nine "c" fill the 10 places; the blank that follows ends the line and is
    // dropped, not carried.
    EXPECT_EQ(Type(std::string(9, 'c') + " ", 10, kInWordWrap), 0) << "a space in the last position";
    EXPECT_STREQ(answer_, "bccccccccc");
    EXPECT_STREQ(lineInput.wrapCarry, "");
}

// Result 0 is an answer, 1 a request for help and 2 an interruption. "?" or a lone "h" asks for
// help where a help number is given; "Hi" is an ordinary answer.
TEST_F(LineInputTest, HelpAndResultCodes) {
    Remote(false, true);
    EXPECT_EQ(Type("?\r", 5, 0, 3), 1);
    EXPECT_EQ(Type("h\r", 5, kInLowerCase, 3), 1);
    EXPECT_EQ(Type("?\r", 5, 0, 0, kYesNo), 0) << "no help: ? is refused";
    EXPECT_STREQ(answer_, "");
    EXPECT_EQ(Type("Hi\r", 5, 0, 3), 0);
    door.callMode = kCallLocal;
    SetTimeLimit(100);
    door.warningMinute = '2';
    std::strcpy(answer_, "");
    EXPECT_EQ(LineInput(answer_, 5, 0, 0, kPrintable), 2) << "a time warning interrupts the input";
    EXPECT_EQ(door.warningMinute, 0);
}

TEST_F(LineInputTest, CtrlXWhileOutputWaitsInterrupts) {
    Remote(false, true);
    LoopbackStallOutput(true);
    SendToCaller("queued output");
    // The same key is merely refused when no output is waiting, as in the editing cases above.
    // Here it ends the input with 2, and the abort is already cleared on return, so later output
    // is not swallowed.
    Push("\x18");
    std::strcpy(answer_, "");
    EXPECT_EQ(LineInput(answer_, 5, 0, 0, kPrintable), 2);
    EXPECT_FALSE(door.outputAborted);
    LoopbackStallOutput(false);
}

TEST_F(LineInputTest, LostCarrierEndsTheInputAsEnter) {
    Remote(false, true);
    door.keepOnCarrierLoss = true;
    Push("ab");
    std::strcpy(answer_, "");
    int polls = 0;
    (void)polls;
    LoopbackSetCarrier(true);
    // The carrier drops once the typed keys are read.
    static int keysLeft;
    // Static so that the lambda can use it without a capture, and set here because a static
    // initialiser would run only once. It serves as a flag: the carrier is dropped a single time,
    // when both typed keys have been read.
    keysLeft = 2;
    int poller = pc::AddPoller([] {
        if (keysLeft > 0 && InputCount() == 0) {
            keysLeft = 0;
            LoopbackSetCarrier(false);
        }
    });
    EXPECT_EQ(LineInput(answer_, 5, 0, 0, kPrintable), 0);
    // The poller is removed as soon as the input returns, so that it cannot run on into later
    // tests.
    pc::RemovePoller(poller);
    EXPECT_STREQ(answer_, "ab");
    EXPECT_TRUE(door.carrierLost);
}

TEST_F(LineInputTest, LocalKeyboardTypesAndEdits) {
    door.callMode = kCallLocal;
    // The bracketed field needs positioning even on a local call. Left puts the cursor on "b" and
    // Ins turns on inserting, so "c" goes between the two letters.
    door.ansiPositioning = true;
    for (uint16_t key : {0x1E61, 0x3062, 0x4B00, 0x5200, 0x2E63, 0x1C0D}) pc::PushKey(key);   // a b Left Ins c Enter
    std::strcpy(answer_, "");
    EXPECT_EQ(LineInput(answer_, 8, kInEditKeys, 0, kPrintable), 0);
    EXPECT_STREQ(answer_, "acb");
    EXPECT_EQ(Row(0), "? (acb     )");
}

// No key is pushed. The wait is measured on the emulated clock, with some slack around ten
// seconds, and the timeout gives the same result as Enter.
TEST_F(LineInputTest, AutoContinueAnswersAfterTenSeconds) {
    Remote(false, true);
    pc::SetClockForTest(100, 0, 0, 0, 0, 0, 0);
    int64_t start = pc::EmulatedMillis();
    std::strcpy(answer_, "");
    EXPECT_EQ(LineInput(answer_, 5, kInAutoContinue, 0, kPrintable), 0);
    int64_t waited = pc::EmulatedMillis() - start;
    EXPECT_GE(waited, 9500);
    EXPECT_LT(waited, 13000);
}

// Without ANSI the current value goes on a line of its own, padded to the field's width of 3. Four
// blanks and "(" take 5 columns, as does "Age? ", so the value stands right above the answer.
TEST_F(LineInputTest, PromptsShowTheQuestionAndTheValue) {
    Remote(false, false);
    Push("17\r");
    EXPECT_EQ(PromptNumber(42, "Age", 0x07, 3, kInShowValue | kInBreakAfter, 0), 17);
    EXPECT_EQ(Taken(), "    (42 )\r\nAge? 17\r\n");
    Push("\r");
    EXPECT_EQ(PromptNumber(42, "Age", 0x07, 3, 0, 0), 0) << "no ANSI: the default is not taken";
    Taken();
    // The "?" shows the help and the question is asked again within the same call, so the second
    // answer is the one that ends up in the buffer.
    Push("?\rok\r");
    char buf[10] = "";
    PromptRecord(buf, 196, 5, 0, 1, kPrintable);
    EXPECT_STREQ(buf, "ok");
    std::string out = Taken();
    EXPECT_NE(out.find("\r\nHelp one\r\nHelp two\r\nHelp three\r\nHelp four\r\nMore? ok"), std::string::npos) << out;
}

}  // namespace
