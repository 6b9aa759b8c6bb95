// Screen and input statements: the field entry editor (PROMPT, ACCEPT).
#include "statements/screen/field_entry.h"

#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "statements/screen/entry_settings.h"
#include "statements/screen/masks.h"
#include "statements/screen/text_output.h"
#include "util/strings.h"

// Fields longer than 80 positions: every position of the field gets its
// cell (up to the longest field), so a long entry simply runs on along the
// caller's line; nothing of the value is cut off.
//
// Extended keys of the local keyboard (1000 and above) count as key 0, a
// key no cell takes: an arrow key must not type the character its scan
// code's low byte happens to spell.

namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kBackspace = 8;

// Code 0 (also a fill set by ENTRY_MIN_CHAR "") shows as a blank, so that
// every cell still takes one column and the cursor moves stay right.
void Put(uint8_t ch, uint8_t colour) { WriteCharInColour(ch ? ch : uint8_t(' '), colour); }

// The fill of an empty position: the required fill within the field's
// minimum length, the optional fill after it.
void PutFill(bool required) {
    if (required)
        Put(uint8_t(engineSettings.entryMinChar), engineSettings.entryMinAttr);
    else
        Put(uint8_t(engineSettings.entryMaxChar), engineSettings.entryMaxAttr);
}

uint8_t EntryKey(int key) { return key >= 256 ? 0 : uint8_t(key); }

uint8_t Answer() { return engineSettings.entryAnsAttr; }

int FirstEntryCell(const EntryCells& ec) {
    for (int i = 0; i < ec.count; ++i)
        if (IsEntryCell(ec.cells[i])) return i;
    return -1;
}

int LastEntryCell(const EntryCells& ec) {
    for (int i = ec.count - 1; i >= 0; --i)
        if (IsEntryCell(ec.cells[i])) return i;
    return -1;
}

// Erases the character left of the cursor: back one, a blank, back one.
void EraseLeft() {
    CursorLeft(1);
    WriteRaw(" ");
    CursorLeft(1);
}

// Stores an accepted entry: the text filled with blanks to the cell count,
// through the store rule (a numeric field is formatted as its VAR says).
void StoreEntry(Field* f, std::string text, int cellCount, int length) {
    if (int(text.size()) < cellCount) text.append(size_t(cellCount) - text.size(), ' ');
    StoreInField(f, text.c_str());
    engineSettings.lastEntryLength = int16_t(length);
}

// --- line prompt ---

struct LineEditor {
    Field* f;
    EntryCells& ec;
    int first, last;    // first and last entry cells, -1 when there is none
    int pos;            // cell under the cursor
    bool after;         // the cursor stands after the last entry cell

    void DrawCell(int i) {
        const EntryCell& c = ec.cells[i];
        if (c.kind == kCellFixed || c.ch != ' ')
            Put(CellShown(c), Answer());
        else
            PutFill(i < f->minEntry);
    }

    // Enter: accepted when the joined text, less trailing blanks, is long enough.
    bool TryAccept() {
        std::string text;
        for (int i = 0; i < ec.count; ++i) text += char(ec.cells[i].ch ? ec.cells[i].ch : ' ');
        int n = SignificantLength(text.c_str(), ' ');
        if (n < f->minEntry) {
            RingBell();
            return false;
        }
        text.resize(size_t(n));
        StoreEntry(f, text, ec.count, n);
        return true;
    }

    // Backspace: clears the entry cell left of the cursor; fixed cells on the
    // way are erased on the screen but keep their character.
    void Backspace() {
        int i = after ? last + 1 : pos;
        while (i > 0) {
            --i;
            EraseLeft();
            if (IsEntryCell(ec.cells[i])) {
                ec.cells[i].ch = ' ';
                break;
            }
        }
        pos = i;
        after = false;
    }

    // A typed key for the cell under the cursor (past the end: the last cell).
    bool Type(uint8_t key) {
        int i = after ? last : pos;
        if (!CellAdmits(ec.cells[i], key, nullptr)) {
            RingBell();
            return false;
        }
        if (after) EraseLeft();
        OfferKey(&ec.cells[i], key);
        Put(CellShown(ec.cells[i]), Answer());
        if (i == last) {
            pos = last;
            after = true;
            return true;
        }
        pos = i + 1;
        while (pos < ec.count && !IsEntryCell(ec.cells[pos])) Put(ec.cells[pos++].ch, Answer());
        return true;
    }
};

// --- placed entry ---

struct PlacedEditor {
    Field* f;
    EntryCells& ec;
    int row, col;       // screen row and column (1-based) of cell 0

    void Clear(int i) {
        f->value[i] = ' ';
        ec.cells[i].ch = ' ';
        CursorTo(row, col + i);
        PutFill(i < f->minEntry);
    }

    // Enter: accepted when the value, less trailing blanks, is long enough;
    // otherwise the value is filled again and editing goes on (no bell).
    bool TryAccept() {
        int n = SignificantLength(f->value, ' ');
        if (n >= f->minEntry) {
            StoreEntry(f, std::string(f->value, size_t(n)), ec.count, n);
            return true;
        }
        for (int i = n; i < ec.count; ++i) f->value[i] = ' ';
        f->value[n > ec.count ? n : ec.count] = 0;
        return false;
    }
};

}  // namespace

int WaitEntryKey() {
    for (;;) {
        int key = GetKey();   // without a key the door kit gives the time slice away
        if (key != kKeyNone) return key;
    }
}

void LinePrompt(const char* prompt, Field* f) {
    engineSettings.escPressed = false;
    EntryCells& ec = entryCells;
    BuildEntryCells(f, &ec);
    LineEditor e{f, ec, FirstEntryCell(ec), LastEntryCell(ec), 0, false};

    WriteCurrent(prompt);
    for (int i = 0; i < ec.count; ++i) e.DrawCell(i);
    CursorLeft(ec.count);
    // Step over the fixed cells in front of the first entry cell.
    int start = e.first < 0 ? ec.count : e.first;
    for (int i = 0; i < start; ++i) Put(ec.cells[i].ch, Answer());
    e.pos = start;

    for (;;) {
        int key = WaitEntryKey();
        if (key == kKeyLost) {
            // The call went on without its caller: nothing was accepted.
            engineSettings.lastEntryLength = 0;
            break;
        }
        uint8_t k = EntryKey(key);
        if (k == 0) {
            RingBell();
        } else if (k == kEscape) {
            if (entrySettings.escCheck) {
                engineSettings.escPressed = true;
                engineSettings.lastEntryLength = 0;
                break;
            }
            RingBell();
        } else if (k == kEnter) {
            if (e.TryAccept()) break;
        } else if (k == kBackspace) {
            if (e.first < 0 || (e.pos == e.first && !e.after)) {
                RingBell();
                continue;
            }
            e.Backspace();
            if (entrySettings.autoEnter && e.TryAccept()) break;
        } else {
            if (e.first < 0) {
                RingBell();
                continue;
            }
            if (e.Type(k) && entrySettings.autoEnter && e.TryAccept()) break;
        }
    }
    FreeEntryCells(&ec);
}

void PlacedEntry(int row, int col, const char* prompt, Field* f) {
    engineSettings.escPressed = false;
    std::string saved = f->value;
    EntryCells& ec = entryCells;
    BuildEntryCells(f, &ec);

    if (engineSettings.colourSwitch) SetColour(uint8_t(engineSettings.currentColour));
    CursorTo(row, col);
    WriteCurrent(prompt);
    CursorPos at = LocalCursor();
    PlacedEditor e{f, ec, at.row + 1, at.col + 1};

    // The value less its trailing blanks, then optional fill to the field's length.
    int n = SignificantLength(f->value, ' ');
    for (int i = 0; i < n; ++i) {
        uint8_t ch = uint8_t(f->value[i]);
        // A password cell never shows a value it already holds.
        if (i < ec.count && ec.cells[i].kind == 'P' && ch != ' ') ch = '.';
        Put(ch, Answer());
    }
    for (int i = n; i < f->length; ++i) PutFill(false);

    int first = FirstEntryCell(ec);
    if (n < f->minEntry && first >= 0) {
        for (int i = first; i < f->minEntry && i < ec.count; ++i) {
            if (!IsEntryCell(ec.cells[i]) || f->value[i] != ' ') continue;
            CursorTo(e.row, e.col + i);
            PutFill(true);
        }
    }
    if (first < 0) ScriptError("No displayable characters in field");

    int pos = first;
    bool lastWasBackspace = false;
    int lastEntry = LastEntryCell(ec);
    for (;;) {
        CursorTo(e.row, e.col + pos);
        int key = WaitEntryKey();
        if (key == kKeyLost) {
            // The call went on without its caller: the old value stays.
            memcpy(f->value, saved.c_str(), saved.size() + 1);
            engineSettings.lastEntryLength = 0;
            break;
        }
        uint8_t k = EntryKey(key);
        bool backspace = k == kBackspace;
        if (k == 0) {
            // ignored
        } else if (k == kEscape) {
            if (entrySettings.escCheck) {
                memcpy(f->value, saved.c_str(), saved.size() + 1);
                engineSettings.escPressed = true;
                engineSettings.lastEntryLength = 0;
                break;
            }
        } else if (k == kEnter) {
            if (e.TryAccept()) break;
        } else if (backspace) {
            if (pos == 0) {
                RingBell();
            } else if (pos == lastEntry && !lastWasBackspace && ec.cells[pos].ch != ' ') {
                e.Clear(pos);
            } else {
                int j = pos - 1;
                while (j >= 0 && !IsEntryCell(ec.cells[j])) --j;
                if (j >= 0) {
                    pos = j;
                } else {
                    RingBell();
                }
                e.Clear(pos);
            }
        } else if (OfferKey(&ec.cells[pos], k)) {
            f->value[pos] = char(ec.cells[pos].ch);
            Put(CellShown(ec.cells[pos]), Answer());
            if (pos == ec.count - 1) {
                if (entrySettings.autoEnter && e.TryAccept()) break;
            } else {
                int j = pos + 1;
                while (j < ec.count && !IsEntryCell(ec.cells[j])) ++j;
                if (j < ec.count)
                    pos = j;
                else
                    RingBell();
            }
        }
        lastWasBackspace = backspace;
    }
    FreeEntryCells(&ec);
}

namespace {

// The prompt (value argument) and the field (word) of PROMPT and ACCEPT.
Field* ReadPromptAndField(std::string* prompt) {
    *prompt = ReadValue();
    ReadWord();
    Field* f = FindField(args.word);
    if (!f) FieldNotDefined(args.word);
    return f;
}

}  // namespace

int16_t PromptStatement(int16_t) {
    std::string prompt;
    Field* f = ReadPromptAndField(&prompt);
    LinePrompt(prompt.c_str(), f);
    WriteNewLine();
    FollowEscapeLabel();
    return 1;
}

int16_t AcceptStatement(int16_t) {
    int row = ReadNumber();
    int col = ReadNumber();
    std::string prompt;
    Field* f = ReadPromptAndField(&prompt);
    if (CallerHasAnsi()) {
        PlacedEntry(row, col, prompt.c_str(), f);
    } else {
        LinePrompt(prompt.c_str(), f);
        WriteNewLine();
    }
    FollowEscapeLabel();
    return 1;
}
