// Screen and input statements: the field entry editor.
// PROMPT asks for one field in the flow of text on any terminal; ACCEPT draws
// the entry at a row and column of an ANSI screen and edits the value in place.
#pragma once
#include <cstdint>

struct Field;

// The line prompt: the prompt in the current colour, then the field's cells,
// edited until Enter (long enough) or Escape (when allowed). No new line.
void LinePrompt(const char* prompt, Field* f);
// The placed entry: the prompt at row, column (1-based), then the field's
// value edited in place; Escape (when allowed) gives the old value back.
void PlacedEntry(int row, int col, const char* prompt, Field* f);
// The next key from the caller or the local keyboard; sleeps between polls.
// kKeyLost when the carrier went and the door kit let the call go on.
int WaitEntryKey();
