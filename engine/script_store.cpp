// Script engine: loaded scripts and the cursor.
#include "engine/script_store.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/argument_reader.h"
#include "util/tokens.h"

// Keeps scripts as linked lines in reusable slots and moves one cursor through the current one.
// Loading takes a slot with NewScript, selects it with MakeCurrent and fills it with AppendLine;
// NextLine and PreviousLine then step the cursor and point lineText at the line's own text,
// without copying. Words and jumps cached on a line die with it in FreeLines, which first rescues
// the text if the reader is still on that line. The shared scriptStore starts with lineText on its
// own empty lineBuffer, so it is readable before any load.
ScriptStore scriptStore = {scriptStore.lineBuffer, {0}, nullptr, {}, -1, 1, nullptr, 0, 0};

namespace {

void InitHead(Script* s) {
    s->head = {};
    s->head.ordinal = -1;
    s->head.keyword = kKeywordUnknown;
    s->head.label = 0;
    s->head.firstUpper = -1;
    s->head.partner = kPartnerUnknown;
    s->last = &s->head;
    s->cursor = &s->head;
    s->lineCount = 0;
    s->byOrdinal.clear();
    s->labels.clear();
    s->labelsBuilt = false;
    s->switchStops.clear();
}

// Reading restarts at the line's first word, so nextWord goes back to 0. lastWord may stay stale
// because its users check it against the word list first.
void LoadLineBuffer(ScriptLine* line) {
    scriptStore.lineText = line->text;
    scriptStore.bufferLine = line;
    scriptStore.nextWord = 0;
}

// The line whose text is lineText is being freed: its text is kept in
// lineBuffer (an error report shows it, and a statement that freed its own
// line may still read its words), and the reader follows it there.
void KeepLineText(const ScriptLine* line) {
    // The extra byte takes the terminator along, so the line may hold at most kLineMax characters
    // to fit lineBuffer.
    const size_t n = size_t(line->length) + 1;
    memcpy(scriptStore.lineBuffer, line->text, n);
    const char* from = line->text;
    const char* end = from + n;
    // Only pointers into the dying text move, keeping their offset: one at character 7 ends up at
    // lineBuffer + 7. One resting on the terminator counts as inside.
    auto follow = [&](const char*& p) {
        if (p && p >= from && p < end) p = scriptStore.lineBuffer + (p - from);
    };
    follow(args.pos);
    follow(tokenSource.pos);
    scriptStore.lineText = scriptStore.lineBuffer;
    scriptStore.bufferLine = nullptr;
}

}  // namespace

int16_t CurrentScriptIndex() { return scriptStore.current; }

Script* ScriptAt(int16_t index) {
    if (index < 0 || size_t(index) >= scriptStore.scripts.size()) return nullptr;
    return scriptStore.scripts[size_t(index)];
}

// An index outside the list leaves no current script, and the cursor functions then do nothing or
// report failure.
void MakeCurrent(int16_t index) {
    scriptStore.current = index;
    scriptStore.currentScript = ScriptAt(index);
}

int16_t NewScript() {
    int16_t found = -1;
    for (size_t i = 0; i < scriptStore.scripts.size(); ++i) {
        if (!scriptStore.scripts[i]->inUse) {
            found = int16_t(i);
            break;
        }
    }
    if (found < 0) {
        // Indexes are int16_t and -1 means failure, so the highest slot handed out is 32766.
        if (scriptStore.scripts.size() >= 0x7FFF) return -1;
        auto* s = new (std::nothrow) Script();
        if (!s) return -1;
        scriptStore.scripts.push_back(s);
        found = int16_t(scriptStore.scripts.size() - 1);
    }
    Script* s = scriptStore.scripts[size_t(found)];
    InitHead(s);
    s->inUse = true;
    s->serial = scriptStore.nextSerial++;
    // Serial 0 is skipped when the counter wraps.
    if (scriptStore.nextSerial == 0) scriptStore.nextSerial = 1;
    return found;
}

bool AppendLine(Script* s, const char* text, int n) {
    auto* line = new (std::nothrow) ScriptLine();
    if (!line) return false;
    line->text = new (std::nothrow) char[size_t(n) + 1];
    if (!line->text) {
        delete line;
        return false;
    }
    memcpy(line->text, text, size_t(n));
    line->text[n] = 0;
    line->length = uint16_t(n);
    line->prev = s->last;
    line->next = nullptr;
    // The count before the increment is the ordinal: the third line appended gets 2.
    line->ordinal = s->lineCount++;
    line->keyword = kKeywordUnknown;
    line->label = -1;
    line->firstUpper = -1;
    line->partner = kPartnerUnknown;
    line->words = nullptr;
    line->jump = nullptr;
    s->last->next = line;
    s->last = line;
    return true;
}

void FreeLines(Script* s) {
    ScriptLine* line = s->head.next;
    while (line) {
        ScriptLine* next = line->next;
        // Must come before the deletes, since it copies from the text about to be freed.
        if (line == scriptStore.bufferLine) KeepLineText(line);
        delete line->words;
        delete line->jump;
        delete[] line->text;
        delete line;
        line = next;
    }
    // Also puts the cursor back on the head, so it doesn't point at a freed line.
    InitHead(s);
    s->inUse = false;
}

bool NextLine() {
    Script* s = CurrentScript();
    if (!s || !s->cursor->next) return false;
    s->cursor = s->cursor->next;
    LoadLineBuffer(s->cursor);
    return true;
}

// Stepping back from the first line leaves the cursor on the head but lineText unchanged; NextLine
// then yields the first line again.
bool PreviousLine() {
    Script* s = CurrentScript();
    if (!s || s->cursor == &s->head) return false;
    s->cursor = s->cursor->prev;
    if (s->cursor == &s->head) return false;
    LoadLineBuffer(s->cursor);
    return true;
}

void Rewind() {
    Script* s = CurrentScript();
    if (s) s->cursor = &s->head;
}

uint32_t PositionOf(const ScriptLine* line) { return uint32_t(line->ordinal + 1); }

uint32_t SavePosition() {
    Script* s = CurrentScript();
    return s ? PositionOf(s->cursor) : 0;
}

ScriptLine* LineAt(int32_t ordinal) {
    Script* s = CurrentScript();
    if (!s || ordinal < 0 || ordinal >= s->lineCount) return nullptr;
    // A size that differs from lineCount means the index is unbuilt or lines were appended since,
    // so it is rebuilt whole.
    if (int32_t(s->byOrdinal.size()) != s->lineCount) {
        s->byOrdinal.clear();
        s->byOrdinal.reserve(size_t(s->lineCount));
        for (ScriptLine* l = s->head.next; l; l = l->next) s->byOrdinal.push_back(l);
    }
    return s->byOrdinal[size_t(ordinal)];
}

// Moves only the cursor; lineText keeps its old text until a line is next loaded. Position 5
// selects ordinal 4, and one past the end falls back to the head.
void RestorePosition(uint32_t position) {
    Script* s = CurrentScript();
    if (!s) return;
    ScriptLine* line = position == 0 ? nullptr : LineAt(int32_t(position - 1));
    s->cursor = line ? line : &s->head;
}

void SetCursor(ScriptLine* line) {
    Script* s = CurrentScript();
    if (!s) return;
    s->cursor = line;
    if (line != &s->head) LoadLineBuffer(line);
}

void ResetScripts() {
    for (Script* s : scriptStore.scripts) {
        FreeLines(s);
        delete s;
    }
    scriptStore.scripts.clear();
    scriptStore.current = -1;
    scriptStore.currentScript = nullptr;
    scriptStore.lineBuffer[0] = 0;
    scriptStore.lineText = scriptStore.lineBuffer;
    scriptStore.bufferLine = nullptr;
    scriptStore.nextSerial = 1;
}

CachedWord* CachedWordAt(ScriptLine* line, uint16_t from) {
    if (!line->words) return nullptr;
    for (CachedWord& w : *line->words)
        if (w.from == from) return &w;
    return nullptr;
}

// Adding a word can move the vector's storage, so CachedWord pointers taken earlier from this line
// must not be used afterwards.
CachedWord* KeepWord(ScriptLine* line, uint16_t from, uint16_t to, int16_t kind, const char* text) {
    if (!line->words) {
        line->words = new (std::nothrow) std::vector<CachedWord>;
        if (!line->words) return nullptr;
    }
    CachedWord w{from, to, kind, 0, {}, {}, nullptr, 0};
    const size_t n = strlen(text);
    w.size = uint16_t(n);
    // 15 characters still fit in shortText with their terminating zero; 16 go to longText.
    if (n < kShortWord)
        memcpy(w.shortText, text, n);
    else
        w.longText = text;
    line->words->push_back(std::move(w));
    return &line->words->back();
}

CachedWord* FindWordWithText(const char* text) {
    ScriptLine* line = scriptStore.bufferLine;
    if (!line || !line->words) return nullptr;
    for (CachedWord& w : *line->words)
        if (SameWord(w, text)) return &w;
    return nullptr;
}

void ForgetBufferLine() {
    scriptStore.bufferLine = nullptr;
    scriptStore.lineText = scriptStore.lineBuffer;
}
