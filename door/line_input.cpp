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

constexpr int kCtrlK = 11, kCtrlS = 19, kCtrlX = 24;

// PCBOARD.DAT line 71: characters 80h..FFh may be typed where a prompt allows them.
bool HighCharsAllowed() { return door.board.highAsciiAllowed; }

bool EditingKeys(uint16_t flags) { return (flags & kInEditKeys) && door.ansiPositioning; }

bool IsSeparator(char c) { return c != 0 && std::strchr(" ,.;:!?", c) != nullptr; }

// The editor of one input.
struct Editor {
    char* buf;
    int max;              // positions 0..max-1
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
        case kKeyHome: return 23;
        case kKeyUp: return 5;
        case kKeyPgUp: return 18;
        case kKeyLeft: return 19;
        case kKeyRight: return 4;
        case kKeyEnd: return 16;
        case kKeyDown: return 24;
        case kKeyPgDn: return 3;
        case kKeyIns: return 22;
        case kKeyDel: return 7;
        case kKeyCtrlLeft: return 1;
        case kKeyCtrlRight: return 6;
        case kKeyCtrlEnd: return 11;
        default: return key >= 256 ? 0 : key;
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

}  // namespace

void BuildAcceptTable(uint16_t flags, int helpNumber, const uint8_t* set) {
    uint8_t* t = lineInput.acceptTable;
    std::memset(t, 0, 256);
    t[8] = 8;
    t[13] = 13;
    t[127] = 8;
    if (EditingKeys(flags)) {
        for (int c : {1, 4, 6, 7, 8, 9, 11, 16, 19, 22, 23}) t[c] = uint8_t(c);
        t[127] = 7;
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

    if (maxLength < 1) maxLength = 1;
    if (maxLength > kMaxLine - 1) maxLength = kMaxLine - 1;
    Editor e;
    e.buf = buf;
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

    PrintText("?");
    int len = int(std::strlen(buf));
    if (e.edit) {
        PrintText(" (");
        CursorRight(e.max);
        PrintText(")");
        CursorLeft(e.max + 1);
        SetDefaultColour();
        e.Show(0, len);
        if (!e.wrap) CursorLeft(len);
        e.pos = e.wrap ? len : 0;
        for (int i = len; i < e.max; ++i) buf[i] = ' ';
    } else {
        PrintText(" ");
        SetDefaultColour();
        if (e.wrap) {
            e.Show(0, len);
            e.pos = len;
        } else {
            len = 0;
        }
        for (int i = len; i <= e.max; ++i) buf[i] = 0;
    }

    bool autoContinue = flags & kInAutoContinue;
    if (autoContinue) {
        WaitOutputDrain(182);
        StartTimer(kTimerShort, 182);
    }
    bool warned = false;
    for (;;) {
        if (InputCount() != 0) HoldOutput();
        if (OutputCount() != 0) {
            int c = PeekControlKey();
            if (c == kCtrlK || c == kCtrlS || c == kCtrlX) {
                CheckOutputKeys();
                if (door.outputAborted) {
                    door.outputAborted = false;
                    NewLineIfNeeded();
                    door.inactivityActive = savedInactivity;
                    return 2;
                }
            }
        }
        int key = RemoteKey();
        if (key == 0) key = LocalKey();
        int code = key == kKeyLost ? 13 : MapLocalKey(key);
        if (code > 0 && code < 256 && key != kKeyLost) code = lineInput.acceptTable[code];
        if (code != 0 && autoContinue) StartTimer(kTimerShort, 182);   // ten seconds without a key
        bool enter = false;
        switch (code) {
            case 0:
                if (autoContinue && TimerExpired(kTimerShort)) enter = true;
                else if (door.warningMinute != 0 && ShowTimeWarning()) enter = warned = true;
                break;
            case 1: e.clearOnType = false; WordLeft(e); break;
            case 4:
                e.clearOnType = false;
                if (e.pos < e.max - 1) {
                    PrintText("\x1b[C");
                    ++e.pos;
                }
                break;
            case 6: e.clearOnType = false; WordRight(e); break;
            case 7: e.DeleteAtCursor(); break;
            case 8:
                if (e.pos == 0) break;
                e.clearOnType = false;
                if (e.pos >= e.TextLength()) {
                    PrintText("\b \b");
                    --e.pos;
                    buf[e.pos] = e.fill;
                } else {
                    PrintText("\b");
                    --e.pos;
                    e.DeleteAtCursor();
                }
                break;
            case 9: {
                e.clearOnType = false;
                int next = (e.pos / 8 + 1) * 8;
                if (e.pos < (e.max / 8) * 8 - 8) e.MoveTo(next);
                break;
            }
            case 11: {
                int n = e.max - e.pos;
                std::string blanks(size_t(n), ' ');
                PrintText(blanks.c_str());
                CursorLeft(n);
                for (int i = e.pos; i < e.max; ++i) buf[i] = ' ';
                break;
            }
            case 13: enter = true; break;
            case 16: e.clearOnType = false; e.MoveTo(e.TextLength()); break;
            case 19:
                e.clearOnType = false;
                if (e.pos > 0) {
                    PrintText("\x1b[D");
                    --e.pos;
                }
                break;
            case 22: e.insert = !e.insert; break;
            case 23: e.clearOnType = false; e.MoveTo(0); break;
            case 2: case 3: case 5: case 10: case 12: case 14: case 15: case 17: case 18: case 20: case 21:
                break;
            default:
                if ((code == ' ' || code == ';') && (flags & kInStacked) && e.pos == 0) break;
                enter = TypeCharacter(e, char(code)) == Typed::Enter;
                break;
        }
        if (enter) break;
    }

    TrimRight(buf);
    if (flags & kInLowerCase) UpperCase(buf);
    if (flags & kInEraseAfter) EraseBack(LocalCursor().col);
    if (flags & kInBreakAfter) NewLine();
    if (flags & kInSecondBreak) NewLine();
    door.inactivityActive = savedInactivity;
    if (helpNumber != 0 && (std::strcmp(buf, "H") == 0 || std::strcmp(buf, "?") == 0)) return 1;
    return warned ? 2 : 0;
}

namespace {

void ShowHelp(int helpNumber) {
    if (helpNumber != 1) {
        SetPaging(2);
        return;
    }
    bool paging = door.pagingOn;
    PrintTextRecord(340, kRecBreakBefore | kRecBreakAfter);
    for (int record = 341; record <= 343; ++record) PrintTextRecord(record, kRecBreakAfter);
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
                char text[81];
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
        if (result == 0) return;
        if (result == 1) {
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
