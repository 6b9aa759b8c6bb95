// Script engine: loaded scripts and the cursor.
// A Script is a doubly linked list of ScriptLine nodes behind a head node; the
// cursor is the node last read, and lineText is that node's text.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int kLineMax = 512;             // characters of one stored line

// What a search found from a given line, remembered so that a loop or a
// GOTO costs the same however long the script is. Lines never change once
// loaded, so a result stays valid until the lines are freed.
constexpr int32_t kPartnerUnknown = -3;   // not searched yet
constexpr int32_t kPartnerRanOff = -2;    // the search ran off the script
constexpr int16_t kKeywordUnknown = -3;   // first word not looked up yet

// One word as the argument reader split it from a line: where it starts and
// where reading goes on, its kind and its text after escapes. The same text
// from the same place always gives the same word, so it is kept with the line
// until the line is freed. ref is what the word resolved to (a field), valid
// while refGen equals the generation of what it was resolved against.
constexpr size_t kShortWord = 16;   // a word shorter than this is kept in the entry itself

struct CachedWord {
    uint16_t from;          // offset in the line where the reading started
    uint16_t to;            // offset where the next reading starts
    int16_t kind;           // word kind (plain, quoted, none)
    uint16_t size;          // characters of the word
    // The word, escapes translated: a short one in shortText, zero-filled
    // after it (copied whole), a longer one in longText.
    char shortText[kShortWord];
    std::string longText;
    void* ref;              // resolved reference (null: none)
    uint32_t refGen;        // generation ref belongs to; 0 not resolved yet

    const char* Text() const { return size < kShortWord ? shortText : longText.c_str(); }
};

// Where a jump from a line went last: the label text it was given (as
// written, before upper-casing) and the line found. Lines and labels never
// change once loaded, so the same text from the same line finds the same line.
struct LabelJump {
    std::string name;
    int32_t to;             // ordinal of the label line
};

struct ScriptLine {
    char* text;             // the line as stored (NUL-terminated copy)
    uint16_t length;        // its length
    ScriptLine* prev;       // previous node (the head node for the first line)
    ScriptLine* next;       // next line, null for the last
    int32_t ordinal;        // 0 for the first line; -1 for the head node
    int16_t keyword;        // statement number of the first word once looked up (kKeywordUnknown)
    int8_t label;           // -1 not yet known, 0 statement line, 1 label line
    int8_t firstUpper;      // first word: -1 not yet known, 1 has no small letters, 0 has some
    int32_t partner;        // result of this line's block search (kPartnerUnknown)
    std::vector<CachedWord>* words;   // words read from this line so far (null: none yet)
    LabelJump* jump;        // the last label found from this line (null: none yet; never on the head node)
};

struct Script {
    ScriptLine head;                    // no text; head.next is the first line
    ScriptLine* last;                   // last line, or &head when empty
    ScriptLine* cursor;                 // node last read
    int32_t lineCount;                  // lines stored
    uint32_t serial;                    // unique per load (GOSUB entries name their script)
    bool inUse;                         // loaded or waiting on the CALL stack
    // Indexes built on first use, dropped with the lines.
    std::vector<ScriptLine*> byOrdinal;                           // line of each ordinal
    std::unordered_map<std::string, std::vector<int32_t>> labels; // upper-case label -> its lines
    bool labelsBuilt;
    std::unordered_map<int32_t, std::vector<int32_t>> switchStops; // SWITCH line -> CASE/OTHERWISE/ENDSWITCH lines
};

struct ScriptStore {
    // The text of the line last read through the cursor: the stored line's
    // own text (bufferLine), or lineBuffer, which holds the text of a line
    // since freed or of a line the loader reads.
    const char* lineText;
    char lineBuffer[kLineMax + 1];
    ScriptLine* bufferLine;             // the line whose text lineText is (null: other text)
    std::vector<Script*> scripts;       // every head node made so far (reused once released)
    int16_t current;                    // index of the current script, -1 none
    uint32_t nextSerial;                // serial of the next load
    Script* currentScript;              // scripts[current], null when none
    // Where the last word read from bufferLine sits among its cached words,
    // and where the next one is likely to (words are mostly read in order).
    // Hints only: a word is always checked before it is used.
    uint16_t lastWord;
    uint16_t nextWord;
};

extern ScriptStore scriptStore;

// The current script (null before the first load).
inline Script* CurrentScript() { return scriptStore.currentScript; }
int16_t CurrentScriptIndex();
Script* ScriptAt(int16_t index);
void MakeCurrent(int16_t index);
// A fresh, empty script (a released head node is reused); -1 without memory.
int16_t NewScript();
// Appends a line (text of length n); false without memory.
bool AppendLine(Script* s, const char* text, int n);
// Releases every line; the head node stays, empty, and may be reused.
void FreeLines(Script* s);

// Cursor operations on the current script.
bool NextLine();
bool PreviousLine();
void Rewind();
// Positions are 4-byte values: 0 the head node, n the line of ordinal n - 1.
uint32_t SavePosition();
void RestorePosition(uint32_t position);
uint32_t PositionOf(const ScriptLine* line);
// The line of an ordinal in the current script (null when out of range).
ScriptLine* LineAt(int32_t ordinal);
// Moves the cursor onto a line of the current script and makes its text lineText.
void SetCursor(ScriptLine* line);

// The cache entry of the word read from offset from of the line of
// lineText, or null when there is none yet.
CachedWord* CachedWordAt(ScriptLine* line, uint16_t from);
// Keeps a word read from the line (its reference unresolved).
CachedWord* KeepWord(ScriptLine* line, uint16_t from, uint16_t to, int16_t kind, const char* text);
// Whether a cached word's text is exactly text (words are short: compared
// here rather than through the library).
inline bool SameWord(const CachedWord& w, const char* text) {
    const char* a = w.Text();
    while (*a && *a == *text) ++a, ++text;
    return *a == *text;
}
// A word of the line of lineText with exactly this text, or null.
CachedWord* FindWordWithText(const char* text);
inline CachedWord* CachedWordWithText(const char* text) {
    ScriptLine* line = scriptStore.bufferLine;
    if (!line || !line->words) return nullptr;
    // Mostly the name is the word just read.
    std::vector<CachedWord>& words = *line->words;
    if (scriptStore.lastWord < words.size() && SameWord(words[scriptStore.lastWord], text))
        return &words[scriptStore.lastWord];
    return FindWordWithText(text);
}
// lineText becomes lineBuffer, which is about to hold other text (the loader
// reads into it).
void ForgetBufferLine();

// Frees every script and empties the line text.
void ResetScripts();
