// Door kit: the one-line editor and the prompts built on it.
#include "door/line_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "util/strings.h"

LineInputState lineInput;

const uint8_t kMoreAnswerSet[] = {4, 'G', 'N', 'S', 'Y'};
const uint8_t kDigitSet[] = {3, 0, '0', '9'};
const uint8_t kEmptySet[] = {0};

namespace {

constexpr int kDelete = 0x7F;               // DEL: backspace, or delete with the editing keys
constexpr uint16_t kAutoContinueTicks = 182;   // ten seconds without a key answers Enter
constexpr int kTabWidth = 8;

// The editing codes: WordStar's control keys. The local keyboard's cursor
// keys become these (MapLocalKey); the accept table lets through the ones a
// prompt allows.
enum EditCode : int {
    kEdNone = 0,            // no key, or a refused one
    kEdWordLeft = 0x01,     // Ctrl-A
    kEdRight = 0x04,        // Ctrl-D
    kEdWordRight = 0x06,    // Ctrl-F
    kEdDelete = 0x07,       // Ctrl-G: the character under the cursor
    kEdBackspace = 0x08,    // Ctrl-H
    kEdTab = 0x09,          // Ctrl-I: to the next tab stop
    kEdEraseToEnd = 0x0B,   // Ctrl-K
    kEdEnter = 0x0D,        // Ctrl-M
    kEdEnd = 0x10,          // Ctrl-P: after the text
    kEdLeft = 0x13,         // Ctrl-S
    kEdInsert = 0x16,       // Ctrl-V: insert mode on and off
    kEdHome = 0x17,         // Ctrl-W
    // Mapped from the local keyboard, but nothing in a one-line editor.
    kEdPgDn = 0x03, kEdUp = 0x05, kEdPgUp = 0x12, kEdDown = 0x18,
};
// The codes the editing keys let through.
constexpr int kEditingCodes[] = {kEdWordLeft, kEdRight, kEdWordRight, kEdDelete, kEdBackspace,
                                 kEdTab, kEdEraseToEnd, kEdEnd, kEdLeft, kEdInsert, kEdHome};

// PCBOARD.DAT line 71: characters 80h..FFh may be typed where a prompt allows them.
bool HighCharsAllowed() { return door.board.highAsciiAllowed; }

bool EditingKeys(uint16_t flags) { return (flags & kInEditKeys) && door.ansiPositioning; }

bool IsSeparator(char c) { return c != 0 && std::strchr(" ,.;:!?", c) != nullptr; }

// The editor of one input.
struct Editor {
    char* buf;
    int max;              // positions 0..max-1
    uint16_t flags;       // InputFlags
    bool edit;            // editing keys and the bracketed field
    bool hidden;
    bool wrap;
    bool insert = false;
    bool clearOnType = false;
    char fill;            // what an empty position holds: space (edit) or NUL
    int pos = 0;

    int TextLength() const {
        return edit ? SignificantLength(buf, ' ') : int(std::strlen(buf));
    }
    char Shown(char c) const { return hidden ? (c == ' ' ? ' ' : '.') : c; }

    // A typed character's echo: "." for every one in hidden input.
    void Echo(char c) const {
        char s[2] = {hidden ? '.' : c, 0};
        PrintText(s);
    }
    // Prints positions from..to-1 as shown; the cursor ends after them.
    void Show(int from, int to) const {
        if (to <= from) return;
        std::string text;
        for (int i = from; i < to; ++i) text += buf[i] != 0 ? Shown(buf[i]) : ' ';
        PrintText(text.c_str());
    }
    // Redraws positions from..to-1 and puts the cursor back at from.
    void Redraw(int from, int to) const {
        if (to <= from) return;
        Show(from, to);
        CursorLeft(to - from);
    }
    void MoveTo(int target) {
        if (target > pos) CursorRight(target - pos);
        else if (target < pos) CursorLeft(pos - target);
        pos = target;
    }
    // Closes the gap at pos, redraws the rest and fills the freed end.
    void DeleteAtCursor() {
        int len = TextLength();
        if (pos >= len) return;
        std::memmove(buf + pos, buf + pos + 1, size_t(max - pos - 1));
        buf[max - 1] = fill;
        Redraw(pos, len);
    }
};

// Local keys without a character become the editing codes.
int MapLocalKey(int key) {
    switch (key) {
        case kKeyHome: return kEdHome;
        case kKeyUp: return kEdUp;
        case kKeyPgUp: return kEdPgUp;
        case kKeyLeft: return kEdLeft;
        case kKeyRight: return kEdRight;
        case kKeyEnd: return kEdEnd;
        case kKeyDown: return kEdDown;
        case kKeyPgDn: return kEdPgDn;
        case kKeyIns: return kEdInsert;
        case kKeyDel: return kEdDelete;
        case kKeyCtrlLeft: return kEdWordLeft;
        case kKeyCtrlRight: return kEdWordRight;
        case kKeyCtrlEnd: return kEdEraseToEnd;
        default: return key >= 256 ? kEdNone : key;
    }
}

enum class Typed { Continue, Enter };

// A character typed in the last position of a wrapping input: the word it
// ends is carried into the next input and this one ends.
void WrapWord(Editor& e, char c) {
    char* carry = lineInput.wrapCarry;
    e.buf[e.pos] = c;
    int lastSpace = -1;
    for (int i = e.pos; i >= 0; --i)
        if (e.buf[i] == ' ') {
            lastSpace = i;
            break;
        }
    if (lastSpace < 0) {
        carry[0] = c;
        carry[1] = 0;
        e.buf[e.pos] = e.fill;
    } else if (lastSpace != e.pos) {
        int n = e.pos - lastSpace;
        std::memcpy(carry, e.buf + lastSpace + 1, size_t(n));
        carry[n] = 0;
        for (int i = lastSpace + 1; i <= e.pos; ++i) e.buf[i] = e.fill;
        EraseBack(n - 1);   // the letters already on the screen
    }
}

Typed TypeCharacter(Editor& e, char c) {
    if (e.pos >= e.max) return Typed::Continue;
    if (e.clearOnType) {
        e.clearOnType = false;
        if (e.edit) {
            int len = e.TextLength();
            std::string blanks(size_t(len), ' ');
            PrintText(blanks.c_str());
            CursorLeft(len);
        }
        std::memset(e.buf, e.fill, size_t(e.max));
    }
    if (e.wrap && e.pos == e.max - 1) {
        WrapWord(e, c);
        return Typed::Enter;
    }
    int len = e.TextLength();
    if (e.insert && e.pos < len) {
        std::memmove(e.buf + e.pos + 1, e.buf + e.pos, size_t(e.max - e.pos - 1));
        e.buf[e.pos] = c;
        e.Echo(c);
        ++e.pos;
        e.Redraw(e.pos, len + 1 > e.max ? e.max : len + 1);
        return Typed::Continue;
    }
    e.buf[e.pos] = c;
    ++e.pos;
    e.Echo(c);
    return Typed::Continue;
}

void WordLeft(Editor& e) {
    int p = e.pos;
    while (p > 0 && IsSeparator(e.buf[p - 1])) --p;
    while (p > 0 && !IsSeparator(e.buf[p - 1])) --p;
    e.MoveTo(p);
}

void WordRight(Editor& e) {
    int end = e.TextLength();
    int p = e.pos;
    while (p < end && !IsSeparator(e.buf[p])) ++p;
    while (p < end && IsSeparator(e.buf[p])) ++p;
    e.MoveTo(p);
}

// The cursor keys; false for a code that is not one. Moving keeps the
// default text (typing no longer replaces it).
bool MoveCursor(Editor& e, int code) {
    switch (code) {
        case kEdWordLeft: e.clearOnType = false; WordLeft(e); return true;
        case kEdWordRight: e.clearOnType = false; WordRight(e); return true;
        case kEdHome: e.clearOnType = false; e.MoveTo(0); return true;
        case kEdEnd: e.clearOnType = false; e.MoveTo(e.TextLength()); return true;
        case kEdRight:
            e.clearOnType = false;
            if (e.pos < e.max - 1) {
                PrintText("\x1b[C");
                ++e.pos;
            }
            return true;
        case kEdLeft:
            e.clearOnType = false;
            if (e.pos > 0) {
                PrintText("\x1b[D");
                --e.pos;
            }
            return true;
        case kEdTab: {
            e.clearOnType = false;
            int next = (e.pos / kTabWidth + 1) * kTabWidth;
            if (e.pos < (e.max / kTabWidth) * kTabWidth - kTabWidth) e.MoveTo(next);
            return true;
        }
        default: return false;
    }
}

void Backspace(Editor& e) {
    if (e.pos == 0) return;
    e.clearOnType = false;
    if (e.pos >= e.TextLength()) {
        PrintText("\b \b");
        --e.pos;
        e.buf[e.pos] = e.fill;
    } else {
        PrintText("\b");
        --e.pos;
        e.DeleteAtCursor();
    }
}

void EraseToEnd(Editor& e) {
    int n = e.max - e.pos;
    std::string blanks(size_t(n), ' ');
    PrintText(blanks.c_str());
    CursorLeft(n);
    for (int i = e.pos; i < e.max; ++i) e.buf[i] = ' ';
}

// The keys that change the text without typing; false for a code that is not one.
bool EditText(Editor& e, int code) {
    switch (code) {
        case kEdDelete: e.DeleteAtCursor(); return true;
        case kEdBackspace: Backspace(e); return true;
        case kEdEraseToEnd: EraseToEnd(e); return true;
        case kEdInsert: e.insert = !e.insert; return true;
        default: return false;
    }
}

// Control characters a set may let through that do nothing here.
bool IgnoredControl(int code) {
    switch (code) {
        case 0x02: case kEdPgDn: case kEdUp: case 0x0A: case 0x0C: case 0x0E: case 0x0F:
        case 0x11: case kEdPgUp: case 0x14: case 0x15:
            return true;
        default: return false;
    }
}

// One accepted code; Enter when it ends the input.
Typed TakeCode(Editor& e, int code) {
    if (code == kEdEnter) return Typed::Enter;
    if (MoveCursor(e, code) || EditText(e, code) || IgnoredControl(code)) return Typed::Continue;
    // Stacked answers: a separator does not start the answer.
    if ((code == ' ' || code == ';') && (e.flags & kInStacked) && e.pos == 0) return Typed::Continue;
    return TypeCharacter(e, char(code));
}

// The editor over buf: the length clamped, a wrapping input's carried word
// as its default.
Editor OpenEditor(char* buf, int maxLength, uint16_t flags) {
    if (maxLength < 1) maxLength = 1;
    if (maxLength > kMaxLine - 1) maxLength = kMaxLine - 1;
    Editor e;
    e.buf = buf;
    e.flags = flags;
    e.edit = EditingKeys(flags);
    e.hidden = flags & kInHidden;
    e.wrap = flags & kInWordWrap;
    e.fill = e.edit ? ' ' : 0;
    e.max = maxLength;
    buf[maxLength] = 0;
    if (e.wrap) {
        ++e.max;
        if (buf[0] == 0) CopyBounded(buf, lineInput.wrapCarry, e.max + 1);
        lineInput.wrapCarry[0] = 0;
    }
    buf[e.max] = 0;
    // The first typed character replaces the default text, unless the flags
    // keep it, one character is all there is, or there is none. A wrapping
    // input's default is the carried word, which the typing goes on from.
    bool blank = SignificantLength(buf, ' ') == 0;
    e.clearOnType = !(flags & kInKeepText) && e.max != 1 && !blank && !e.wrap;
    return e;
}

// "?", then the bracketed field with the default in it (editing keys), or
// a space and, for a wrapping input, the carried word; the rest of buf is
// filled with what an empty position holds.
void DrawField(Editor& e) {
    PrintText("?");
    int len = int(std::strlen(e.buf));
    if (e.edit) {
        PrintText(" (");
        CursorRight(e.max);
        PrintText(")");
        CursorLeft(e.max + 1);
        SetDefaultColour();
        e.Show(0, len);
        if (!e.wrap) CursorLeft(len);
        e.pos = e.wrap ? len : 0;
        for (int i = len; i < e.max; ++i) e.buf[i] = ' ';
    } else {
        PrintText(" ");
        SetDefaultColour();
        if (e.wrap) {
            e.Show(0, len);
            e.pos = len;
        } else {
            len = 0;
        }
        for (int i = len; i <= e.max; ++i) e.buf[i] = 0;
    }
}

// While output waits, the caller's Ctrl-K, Ctrl-S or Ctrl-X is handled
// first; true when it aborted the output (the input is asked again).
bool OutputKeyAborts() {
    if (InputCount() != 0) HoldOutput();
    if (OutputCount() == 0) return false;
    int c = PeekControlKey();
    if (c != kCtrlK && c != kCtrlS && c != kCtrlX) return false;
    CheckOutputKeys();
    if (!door.outputAborted) return false;
    door.outputAborted = false;
    NewLineIfNeeded();
    return true;
}

// The next key, caller's first, as an accepted editing code or character
// (kEdNone for none or a refused one); a lost carrier is Enter.
int NextCode() {
    int key = RemoteKey();
    if (key == 0) key = LocalKey();
    if (key == kKeyLost) return kEdEnter;
    int code = MapLocalKey(key);
    if (code > 0 && code < 256) code = lineInput.acceptTable[code];
    return code;
}

// No key: the auto-continue time or a time warning ends the input.
bool IdleEnds(bool autoContinue, bool& warned) {
    if (autoContinue && TimerExpired(kTimerShort)) return true;
    if (door.warningMinute != 0 && ShowTimeWarning()) return warned = true;
    return false;
}

// After Enter: the answer trimmed (and upper-cased), the line ended as the
// flags ask.
int CloseInput(char* buf, uint16_t flags, int helpNumber, bool warned) {
    TrimRight(buf);
    if (flags & kInLowerCase) UpperCase(buf);
    if (flags & kInEraseAfter) EraseBack(LocalCursor().col);
    if (flags & kInBreakAfter) NewLine();
    if (flags & kInSecondBreak) NewLine();
    if (helpNumber != 0 && (std::strcmp(buf, "H") == 0 || std::strcmp(buf, "?") == 0))
        return kInputHelp;
    return warned ? kInputInterrupted : kInputAnswered;
}

}  // namespace

void BuildAcceptTable(uint16_t flags, int helpNumber, const uint8_t* set) {
    uint8_t* t = lineInput.acceptTable;
    std::memset(t, 0, 256);
    t[kEdBackspace] = kEdBackspace;
    t[kEdEnter] = kEdEnter;
    t[kDelete] = kEdBackspace;
    if (EditingKeys(flags)) {
        for (int c : kEditingCodes) t[c] = uint8_t(c);
        t[kDelete] = kEdDelete;
    }
    if (helpNumber != 0) {
        t[uint8_t('?')] = '?';
        t[uint8_t('H')] = 'H';
    }
    if (flags & kInStacked) {
        t[uint8_t(' ')] = ' ';
        t[uint8_t(';')] = ';';
    }
    if (set != nullptr) {
        int len = set[0];
        for (int i = 1; i <= len;) {
            if (set[i] == 0 && i + 2 <= len) {
                for (int c = set[i + 1]; c <= set[i + 2]; ++c) t[c] = uint8_t(c);
                i += 3;
            } else {
                t[set[i]] = set[i];
                ++i;
            }
        }
    }
    if (flags & kInLowerCase)
        for (int c = 'a'; c <= 'z'; ++c)
            if (t[c - 'a' + 'A'] != 0) t[c] = uint8_t(c);
    if ((flags & kInHighChars) && HighCharsAllowed())
        for (int c = 0x80; c <= 0xFF; ++c) t[c] = uint8_t(c);
}

int LineInput(char* buf, int maxLength, uint16_t flags, int helpNumber, const uint8_t* set) {
    if (door.outputAborted) ClearAbort();
    BuildAcceptTable(flags, helpNumber, set);
    door.lineCount = 0;
    bool savedInactivity = door.inactivityActive;
    RestartInactivity();

    Editor e = OpenEditor(buf, maxLength, flags);
    DrawField(e);
    bool autoContinue = flags & kInAutoContinue;
    if (autoContinue) {
        WaitOutputDrain(kAutoContinueTicks);
        StartTimer(kTimerShort, kAutoContinueTicks);
    }
    bool warned = false;
    for (bool enter = false; !enter;) {
        if (OutputKeyAborts()) {
            door.inactivityActive = savedInactivity;
            return kInputInterrupted;
        }
        int code = NextCode();
        if (code != kEdNone && autoContinue) StartTimer(kTimerShort, kAutoContinueTicks);
        if (code == kEdNone) enter = IdleEnds(autoContinue, warned);
        else enter = TakeCode(e, code) == Typed::Enter;
    }
    int result = CloseInput(buf, flags, helpNumber, warned);
    door.inactivityActive = savedInactivity;
    return result;
}

namespace {

// PCBTEXT's help for the prompts of help number 1.
constexpr int kPromptHelpFirst = 340, kPromptHelpLast = 343;

void ShowHelp(int helpNumber) {
    if (helpNumber != 1) {
        SetPaging(2);
        return;
    }
    bool paging = door.pagingOn;
    PrintTextRecord(kPromptHelpFirst, kRecBreakBefore | kRecBreakAfter);
    for (int record = kPromptHelpFirst + 1; record <= kPromptHelpLast; ++record)
        PrintTextRecord(record, kRecBreakAfter);
    door.pagingOn = paging;
}

void Prompt(char* buf, int record, const char* prompt, uint8_t colour, int maxLength,
            uint16_t flags, int helpNumber, const uint8_t* set) {
    if (door.outputAborted) ClearAbort();
    door.lineCount = 0;
    if (door.warningMinute != 0) ShowTimeWarning();
    for (;;) {
        if (flags & kInBreakBefore) NewLine();
        if (!door.ansiPositioning && (flags & kInShowValue)) {
            int promptLength;
            if (record >= 0) {
                char text[kTextRecordBytes + 1];
                promptLength = ReadTextRecord(record, text) - 2;
            } else {
                promptLength = int(std::strlen(prompt));
            }
            std::string line(size_t(promptLength + 1), ' ');
            line += '(';
            int valueLength = int(std::strlen(buf));
            for (int i = 0; i < maxLength; ++i) {
                if (valueLength == 0 || (flags & kInHidden)) line += '-';
                else line += i < valueLength ? buf[i] : ' ';
            }
            line += ')';
            PrintText(line.c_str());
            NewLine();
        }
        if (record >= 0) {
            PrintTextRecord(record, 0);
        } else {
            SetColour(colour);
            PrintMacros(prompt);
        }
        int result = LineInput(buf, maxLength, flags, helpNumber, set);
        if (result == kInputAnswered) return;
        if (result == kInputHelp) {
            ShowHelp(helpNumber);
            buf[0] = 0;
        }
    }
}

}  // namespace

void PromptRecord(char* buf, int record, int maxLength, uint16_t flags, int helpNumber,
                  const uint8_t* set) {
    Prompt(buf, record < 0 ? 0 : record, "", 0, maxLength, flags, helpNumber, set);
}

void PromptText(char* buf, const char* prompt, uint8_t colour, int maxLength, uint16_t flags,
                int helpNumber, const uint8_t* set) {
    Prompt(buf, -1, prompt != nullptr ? prompt : "", colour, maxLength, flags, helpNumber, set);
}

int32_t PromptNumber(int32_t value, const char* prompt, uint8_t colour, int maxLength,
                     uint16_t flags, int helpNumber) {
    char buf[kMaxLine + 2];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    PromptText(buf, prompt, colour, maxLength, flags, helpNumber, kDigitSet);
    return int32_t(std::strtol(buf, nullptr, 10));
}

void ResetLineInput() { lineInput = LineInputState{}; }
