// Screen and input statements: the text window editor (GETMSG).
#include "statements/screen/text_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/caller_input.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "statements/data/formats.h"
#include "statements/screen/field_entry.h"
#include "statements/screen/text_output.h"
#include "util/tracked_memory.h"

TextWindow textWindow;

namespace {

constexpr uint16_t kWindowLevel = 6;
constexpr char kBox = char(196);
constexpr char kTagOff[] = "[Ins=OFF]";
constexpr char kTagOn[] = "[Ins=ON]\xC4";   // the ninth column keeps the frame

enum : int {
    kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlG = 7, kCtrlH = 8, kCtrlL = 12,
    kEnter = 13, kCtrlN = 14, kCtrlP = 16, kCtrlR = 18, kCtrlS = 19, kCtrlV = 22, kCtrlW = 23,
    kCtrlX = 24, kCtrlY = 25, kEscape = 27,
};

// Extended keys of the local keyboard and the control keys they stand for.
struct ScanKey { int scan; int key; };
constexpr ScanKey kScanKeys[] = {
    {71, kCtrlW}, {72, kCtrlE}, {73, kCtrlR}, {75, kCtrlS}, {77, kCtrlD},
    {79, kCtrlP}, {80, kCtrlX}, {81, kCtrlC}, {82, kCtrlV}, {83, kCtrlG},
};
constexpr int kScanCtrlEnd = 117, kScanCtrlHome = 119;

struct Editor {
    TextWindow& w;
    int dirtyFirst = -1, dirtyLast = -1;   // lines changed by the last key

    int W() const { return w.width; }
    char* Line(int i) const { return w.text + i * (w.width + 1); }
    int Cur() const { return w.firstShown + (w.row - w.top); }
    int Col() const { return w.column - w.left; }
    bool CanScrollDown() const { return w.firstShown + w.lines < w.lineCount; }

    void Mark(int a, int b) {
        if (dirtyFirst < 0 || a < dirtyFirst) dirtyFirst = a;
        if (b > dirtyLast) dirtyLast = b;
    }

    bool Blank(int i) const {
        const char* l = Line(i);
        for (int c = 0; c <= W(); ++c)
            if (l[c] != ' ') return false;
        return true;
    }
    // The paragraph: the run of non-blank lines from line i (at least line i).
    int ParagraphEnd(int i) const {
        int p = i;
        while (p + 1 < w.lineCount && !Blank(p + 1)) ++p;
        return p;
    }

    // --- drawing ---
    void DrawNumber(int r) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d:", w.firstShown + r + 1);
        WriteTextAt(w.top + r, w.left - 3, num);
    }
    void DrawLine(int r) {
        std::string s(Line(w.firstShown + r), size_t(W()));
        // Control characters a field may hold are shown as blanks, never sent.
        for (char& c : s)
            if (uint8_t(c) < 32) c = ' ';
        CursorTo(w.top + r, w.left);
        WriteRaw(s.c_str());
    }
    void DrawAll() {
        for (int r = 0; r < w.lines; ++r) {
            DrawNumber(r);
            DrawLine(r);
        }
    }
    void DrawLines(int from, int to) {
        for (int i = std::max(from, w.firstShown); i <= to && i < w.firstShown + w.lines; ++i)
            DrawLine(i - w.firstShown);
    }
    void DrawTag() { WriteTextAt(w.top + w.lines, w.right - 12, w.insert ? kTagOn : kTagOff); }
    void DrawFrame() {
        std::string rule(size_t(W() + 3), kBox);
        WriteTextAt(w.top - 1, w.left - 3, rule.c_str());
        WriteTextAt(w.top + w.lines, w.left - 3, rule.c_str());
        DrawTag();
    }

    // --- text operations ---
    // Opens a blank line after line i; the text's last line is lost.
    void OpenLineAfter(int i) {
        if (i + 1 >= w.lineCount) return;
        int n = W() + 1;
        std::memmove(Line(i + 2), Line(i + 1), size_t((w.lineCount - i - 2) * n));
        std::memset(Line(i + 1), ' ', size_t(n));
        Mark(i + 1, w.lineCount - 1);
    }
    // Deletes line i; the text's last line becomes blank.
    void DeleteLine(int i) {
        int n = W() + 1;
        std::memmove(Line(i), Line(i + 1), size_t((w.lineCount - i - 1) * n));
        std::memset(Line(w.lineCount - 1), ' ', size_t(n));
        Mark(i, w.lineCount - 1);
    }
    // Ctrl+G: the rest of the line moves left, its last column becomes blank.
    void DeleteAt(int i, int c) {
        char* l = Line(i);
        if (c >= W()) {
            l[W()] = ' ';
        } else {
            std::memmove(l + c, l + c + 1, size_t(W() - 1 - c));
            l[W() - 1] = ' ';
        }
        Mark(i, i);
    }
    // Room for one character at line i, column c (insert mode and word wrap).
    void MakeRoom(int i, int c) {
        char* l = Line(i);
        if (l[W() - 1] == ' ' && l[W()] == ' ') {
            std::memmove(l + c + 1, l + c, size_t(W() - c));
            Mark(i, i);
            return;
        }
        // The text up to the paragraph's last column moves right, running
        // through each line's overflow column into the next line.
        int p = ParagraphEnd(i);
        if (Line(p)[W() - 1] != ' ' && p != w.lineCount - 1) {
            OpenLineAfter(p);
            ++p;
        }
        int start = i * (W() + 1) + c;
        int end = p * (W() + 1) + W() - 1;   // its character goes into p's overflow column
        if (end >= start) std::memmove(w.text + start + 1, w.text + start, size_t(end - start + 1));
        Mark(i, p);
    }
    // Word wrap from line i to the end of its paragraph: a word reaching
    // into a line's overflow column moves to the start of the next line.
    // Returns the column at which line i's moved part began (W() + 1 when
    // nothing of line i moved), so the cursor can follow its character.
    int Wrap(int i) {
        int movedFrom = W() + 1;
        for (int k = i; k < w.lineCount && k <= ParagraphEnd(i); ++k) {
            char* l = Line(k);
            if (l[W()] == ' ') continue;
            if (k == w.lineCount - 1) {
                // Nowhere to go: the text is full, the overflow character is dropped.
                l[W()] = ' ';
                continue;
            }
            int b = W() - 1;
            while (b >= 0 && l[b] != ' ') --b;
            int from = b < 0 ? W() : b + 1;   // a line with no blank moves only its overflow character
            std::string word(l + from, size_t(W() + 1 - from));
            std::memset(l + from, ' ', word.size());
            Mark(k, k);
            // A word moved in front of text keeps a blank between them, so
            // that the two words do not run together.
            if (Line(k + 1)[0] != ' ') word += ' ';
            for (size_t j = word.size(); j-- > 0;) {
                MakeRoom(k + 1, 0);
                Line(k + 1)[0] = word[j];
            }
            Mark(k + 1, k + 1);
            if (k == i) movedFrom = from;
        }
        return movedFrom;
    }

    // --- cursor movement ---
    void ScrollTo(int first) {
        if (first == w.firstShown) return;
        w.firstShown = first;
        DrawAll();
    }
    void Down() {
        int r = w.row - w.top;
        if (r >= w.lines - 2 && CanScrollDown())
            ScrollTo(w.firstShown + 1);
        else if (r < w.lines - 1)
            ++w.row;
    }
    void Up() {
        if (w.row > w.top)
            --w.row;
        else if (w.firstShown > 0)
            ScrollTo(w.firstShown - 1);
    }
    void PageDown() {
        int first = w.firstShown + w.lines;
        if (first + w.lines - 1 >= w.lineCount - 1) first = w.lineCount - w.lines;
        w.firstShown = first;
        DrawAll();
    }
    void PageUp() {
        w.firstShown = std::max(0, w.firstShown - w.lines);
        DrawAll();
    }

    // Ctrl+B: runs of blanks from the cursor to the paragraph's end become
    // one blank and the words are filled again into the window's width.
    // Each line's end counts as a blank between words, so the last word of
    // one line and the first of the next never join.
    void Reformat() {
        int i = Cur(), c = std::min(Col(), W());
        int p = ParagraphEnd(i);
        std::vector<std::string> words;
        std::string word;
        for (int k = i; k <= p; ++k) {
            const char* l = Line(k);
            for (int col = (k == i ? c : 0); col <= W(); ++col) {
                if (l[col] == ' ' || col == W()) {
                    if (l[col] != ' ') word += l[col];
                    if (!word.empty()) words.push_back(word);
                    word.clear();
                } else {
                    word += l[col];
                }
            }
        }
        // The cursor's line keeps what stands before the cursor; a blank
        // follows that text unless the cursor stood inside a word.
        bool insideWord = c > 0 && Line(i)[c - 1] != ' ' && Line(i)[c] != ' ';
        bool textBefore = c > 0 && Line(i)[c - 1] != ' ';
        for (int k = i; k <= p; ++k) {
            char* l = Line(k);
            std::memset(l + (k == i ? c : 0), ' ', size_t(W() + 1 - (k == i ? c : 0)));
        }
        Mark(i, p);
        int k = i, col = c;
        if (textBefore && !insideWord && !words.empty()) ++col;
        // Next line: within the old paragraph, or a line opened for it; false
        // when the window has no line left.
        auto nextLine = [&]() {
            ++k;
            if (k > p) {
                if (k >= w.lineCount) return false;
                OpenLineAfter(k - 1);
                p = k;
            }
            col = 0;
            return true;
        };
        for (size_t n = 0; n < words.size() && k < w.lineCount; ++n) {
            std::string wd = words[n];
            int need = int(wd.size());
            if (col > 0 && col + need > W() && !nextLine()) break;
            while (!wd.empty() && k < w.lineCount) {
                int room = W() - col;
                int take = std::min(room, int(wd.size()));   // a word wider than the window breaks at the edge
                std::memcpy(Line(k) + col, wd.data(), size_t(take));
                col += take;
                wd.erase(0, size_t(take));
                if (!wd.empty() && !nextLine()) break;
            }
            ++col;   // the blank after the word
        }
        Mark(i, p);
    }

    // A printable key at the cursor.
    void Type(char ch) {
        int i = Cur(), c = Col();
        dirtyFirst = dirtyLast = -1;
        if (w.insert) MakeRoom(i, c);
        Line(i)[c] = ch;
        Mark(i, i);
        bool shifted = dirtyLast > i || w.insert;
        int movedFrom = Wrap(i);
        bool wrapped = dirtyLast > i;
        int first = w.firstShown;
        if (c >= movedFrom) {
            // The character went on to the next line with its word.
            i += 1;
            c -= movedFrom;
            int r = i - w.firstShown;
            while (CanScrollDown() && (r > w.lines - 1 || (r == w.lines - 1 && r > 0))) {
                ++w.firstShown;
                --r;
            }
            w.row = w.top + r;
        }
        // The cursor moves right; from the overflow column to the next line's start.
        if (c + 1 <= W()) {
            w.column = w.left + c + 1;
        } else if (i + 1 < w.lineCount) {
            w.column = w.left;
            Down();
        } else {
            w.column = w.left + W();
        }
        if (w.firstShown != first) {
            DrawAll();
        } else if (!wrapped && !shifted) {
            if (c < W()) {
                char s[2] = {ch, 0};
                WriteRaw(s);
            }
        } else {
            DrawLines(dirtyFirst, dirtyLast);
        }
    }

    void Backspace() {
        int r = w.row - w.top, c = Col();
        if (c == 0 && r == 0) return;
        if (c == 0) {
            --w.row;
            w.column = w.right;
            DeleteAt(Cur(), W() - 1);
        } else {
            if (w.column == w.right && r == w.lines - 1) Line(Cur())[W() - 1] = ' ';
            --w.column;
            DeleteAt(Cur(), Col());
        }
        DrawLine(w.row - w.top);
    }

    // One key; false for Escape.
    bool Key(int key) {
        if (key >= 1000) {
            int scan = key - 1000;
            if (scan == kScanCtrlEnd) {
                w.row = w.lines >= 2 ? w.bottom - 1 : w.top;
                return true;
            }
            if (scan == kScanCtrlHome) {
                w.row = w.top;
                return true;
            }
            key = 0;
            for (const ScanKey& s : kScanKeys)
                if (s.scan == scan) key = s.key;
            if (key == 0) return true;
        }
        if (key >= 32 && key <= 126) {
            Type(char(key));
            return true;
        }
        dirtyFirst = dirtyLast = -1;
        switch (key) {
            case kCtrlB:
                Reformat();
                DrawLines(Cur(), w.lineCount - 1);
                break;
            case kCtrlC: PageDown(); break;
            case kCtrlD:
                if (w.column < w.right) ++w.column;
                break;
            case kCtrlE: Up(); break;
            case kCtrlG:
                DeleteAt(Cur(), Col());
                DrawLine(w.row - w.top);
                break;
            case kCtrlH: Backspace(); break;
            case kCtrlL: DrawAll(); break;
            case kEnter:
                if (Cur() < w.lineCount - 1) {
                    Down();
                    w.column = w.left;
                }
                break;
            case kCtrlN:
                if (w.row < w.bottom) {
                    OpenLineAfter(Cur());
                    DrawLines(Cur(), w.lineCount - 1);
                }
                break;
            case kCtrlP: w.column = w.right; break;
            case kCtrlR: PageUp(); break;
            case kCtrlS:
                if (w.column > w.left) --w.column;
                break;
            case kCtrlV:
                w.insert = !w.insert;
                DrawTag();
                break;
            case kCtrlW: w.column = w.left; break;
            case kCtrlX: Down(); break;
            case kCtrlY:
                DeleteLine(Cur());
                DrawLines(Cur(), w.lineCount - 1);
                break;
            case kEscape: return false;
            default: break;   // other control codes and codes above 126 do nothing
        }
        return true;
    }
};

}  // namespace

void RunTextWindow(const Format& layout, int top, int left, int lines, int width) {
    int count = int(layout.fields.size());
    if (lines > count) lines = count;
    if (lines < 1 || width < 1) return;
    CursorPos noted = LocalCursor();

    TextWindow& w = textWindow;
    w = TextWindow{};
    w.top = top;
    w.left = left;
    w.lines = lines;
    w.width = width;
    w.bottom = top + lines - 1;
    w.right = left + width - 1;
    w.lineCount = count;
    int32_t bytes = int32_t(count) * (width + 1);
    if (bytes > 0xFFFF) ScriptError("Out of memory.");
    w.text = static_cast<char*>(TrackedAlloc(uint16_t(bytes), kWindowLevel));
    if (!w.text) ScriptError("Out of memory.");
    w.row = top;
    w.column = left;

    Editor e{w};
    e.DrawFrame();
    for (int r = 0; r < lines; ++r) e.DrawNumber(r);
    std::string blanks(size_t(width), ' ');
    for (int r = 0; r < lines; ++r) {
        CursorTo(top + r, left);
        WriteRaw(blanks.c_str());
    }
    std::memset(w.text, ' ', size_t(bytes));
    for (int i = 0; i < count; ++i) {
        Field* f = FormatField(layout.fields[size_t(i)]);
        if (!f || !f->value) continue;
        size_t n = std::min(std::strlen(f->value), size_t(width));
        std::memcpy(e.Line(i), f->value, n);
    }
    for (int r = 0; r < lines; ++r) e.DrawLine(r);

    for (;;) {
        CursorTo(w.row, w.column);
        int key = WaitEntryKey();
        // A lost caller ends the window as Escape does, keeping what was written.
        if (key == kKeyLost || !e.Key(key)) break;
    }

    for (int i = 0; i < count; ++i) {
        Field* f = FormatField(layout.fields[size_t(i)]);
        if (!f) continue;   // released since its FORMAT
        int n = std::min(int(f->length), width);
        std::string line(e.Line(i), size_t(std::max(n, 0)));
        StoreInField(f, line.c_str());
    }
    TrackedFree(w.text);
    w.text = nullptr;
    CursorTo(noted.row + 1, noted.col + 1);
}

void ResetTextWindow() {
    if (textWindow.text) TrackedFree(textWindow.text);
    textWindow = TextWindow{};
}

// GETMSG layout top left lines width. A layout name that no FORMAT defined
// is the error the LUN statements give for it; names are compared exactly.
int16_t GetmsgStatement(int16_t) {
    std::string name = ReadValue();
    int top = ReadNumber();
    int left = ReadNumber();
    int lines = ReadNumber();
    int width = ReadNumber();
    const Format* layout = FindFormat(name.c_str());
    if (!layout) ScriptError("'%s' Format not defined.", name.c_str());
    RunTextWindow(*layout, top, left, lines, width);
    return 1;
}
