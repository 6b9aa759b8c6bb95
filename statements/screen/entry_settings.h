// Screen and input statements: the entry settings.
// One set for the run shared by the entry editors and the ENTRY_ statements.
//
// The fill characters, their colours, the answer colour, the last entry
// length and the Escape flag live in the engine's settings record
// (engineSettings in engine/engine_settings.h: entryMinChar, entryMaxChar,
// entryMinAttr, entryMaxAttr, entryAnsAttr, lastEntryLength, escPressed),
// where @ESC_PRESSED@ reads them; the switches and the Escape label are here.
#pragma once
#include <cstdint>

// Characters of the Escape label kept. Labels longer than 32 characters are
// kept whole (up to the longest word a line can hold) so that the jump finds
// the label the script named rather than a cut-off name.
constexpr int kEscLabelMax = 255;

struct EntrySettings {
    bool autoEnter;                      // AUTOENTER: an entry ends when it is long enough after a key
    bool escCheck;                       // ESC_CHK: Escape ends an entry (off: refused like a bad key)
    char escLabel[kEscLabelMax + 1];     // ESC_TO: label jumped to after Escape; empty: no jump
};

extern EntrySettings entrySettings;

// After an entry: when it was ended by Escape and an Escape label is set,
// jumps to that label ("'%s' Label not found." when there is none).
void FollowEscapeLabel();
// The start values: both switches off, no label (the engine's record keeps
// the rest; SetEngineDefaults resets those).
void ResetEntrySettings();
