// Shared utility library: routines on NUL-terminated CP437 byte strings.
// Every routine works on buffers the caller owns and sizes; none allocates.
//
// Characters compare as bytes; case folding touches ASCII letters only. A
// count below 0 is taken as 0. A *string list* is strings stored back to
// back, each with its NUL, ended by an empty string (two NULs in a row).
#pragma once
#include <cstdint>

// --- copying and comparison ---

// Copies the first min(n, strlen(src)) characters, fills dst[0..n-1] after
// them with NULs and stores NUL at dst[n] (dst needs n+1 bytes). Returns dst.
char* CopyPadded(char* dst, const char* src, int n);
// Copies at most size-1 characters and terminates; size 0 stores nothing.
char* CopyBounded(char* dst, const char* src, int size);
// Appends as much of src as fits a dst of size bytes (terminated); a dst
// already size-1 long or longer is left alone. Returns dst.
char* AppendBounded(char* dst, const char* src, int size);
// CopyPadded of the text that begins at src+start (start is clamped to the
// end of src). Returns dst.
char* SubCopy(char* dst, const char* src, int start, int n);
// 1 when the strings are identical (StrIEqual: ignoring ASCII case), else 0.
int StrEqual(const char* a, const char* b);
int StrIEqual(const char* a, const char* b);
// Appends one character and a NUL. Returns s.
char* AppendChar(char* s, char ch);
// Writes n copies of ch and a NUL (buf needs n+1 bytes). Returns buf.
char* FillChar(char* buf, char ch, int n);
// The first ch among the n bytes at buf (NULs included), or null.
char* FindChar(char* buf, char ch, int n);
const char* FindChar(const char* buf, char ch, int n);

// --- trimming, filling and removing (all in place, all return s) ---

// Removes leading spaces (tolvane's trim).
char* TrimLeft(char* s);
// Removes every leading byte 01h..20h, spaces and control bytes (pagemill's trim).
char* TrimLeftControls(char* s);
// Removes trailing spaces (not tabs).
char* TrimRight(char* s);
// TrimLeft then TrimRight.
char* Trim(char* s);
// Cuts s at n or appends spaces up to n; always terminates at n.
char* PadTo(char* s, int n);
// Appends ch until s is exactly width long; a longer s is left alone.
char* PadWith(char* s, char ch, int width);
// Length of s without its trailing run of ch.
int SignificantLength(const char* s, char ch);
// Removes the trailing run of ch.
char* StripTrailing(char* s, char ch);
// Removes the leading run of ch (when s begins with ch).
char* StripLeading(char* s, char ch);
// Copies src to dst leaving out every ch; dst may be src. Returns dst.
char* RemoveChar(char* dst, const char* src, char ch);
// Copies only the decimal digits of src into dst and terminates. Returns dst.
char* KeepDigits(char* dst, const char* src);

// --- searching and replacing ---

// Copies src into dst up to the first character found in delims and
// terminates dst. Returns the position in src just past that delimiter, or
// src's terminating NUL when there is none, so repeated calls walk a list.
const char* CopyUntilAny(char* dst, const char* src, const char* delims);
// The first occurrence of pattern in text, or null (also for an empty text
// or an empty pattern).
char* FindSub(char* text, const char* pattern);
const char* FindSub(const char* text, const char* pattern);
// Removes the first occurrence of pattern; returns text, or null when none.
char* DeleteSub(char* text, const char* pattern);
// The inserting and replacing routines work in a text buffer of size bytes:
// a result longer than size-1 characters is cut there and terminated (size
// 0 or less changes nothing).
// Inserts ins before offset pos (clamped to the end) of text. Returns text.
char* InsertAt(char* text, int pos, const char* ins, int size);
// Replaces the first occurrence of from by to; returns text, or null when
// from does not occur.
char* ReplaceFirst(char* text, const char* from, const char* to, int size);
// Replaces every occurrence; text a replacement produced is never searched
// again. Returns text, or null when from did not occur at all (an empty from
// replaces nothing).
char* ReplaceAll(char* text, const char* from, const char* to, int size);
// 0-based index of the list entry equal to key; -1 when key is empty or absent.
int ListIndex(const char* list, const char* key);

// Upper-cases the ASCII letters of s in place (CP437 letters above 7Fh stay).
// Returns s.
char* UpperCase(char* s);
// Lower-cases the ASCII letters A to Z of s in place. Returns s.
char* LowerCase(char* s);

// Capitalises a person's name in place: "jean de la fontaine" becomes
// "Jean de La Fontaine", "john smith iii" "John Smith III", "mary mcdonald
// o'brien-smith" "Mary McDonald O'Brien-Smith". Returns s.
char* CapitalizeName(char* s);
