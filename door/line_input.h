// Door kit: line input with word wrap.
// A one-line editor for the caller and the local keyboard: a table of
// accepted characters, WordStar editing keys when the caller's terminal can
// position the cursor, hidden input, and word wrap into the next input.
#pragma once
#include <cstdint>

enum InputFlags : uint16_t {
    kInHidden = 0x0001,         // echo "."
    kInEditKeys = 0x0002,       // editing keys and the bracketed field (with ansiPositioning)
    kInLowerCase = 0x0004,      // lower case accepted, answer upper-cased
    kInStacked = 0x0008,        // space and ";" accepted, not as the first character
    kInEraseAfter = 0x0010,     // EraseBack over the prompt line after Enter
    kInBreakAfter = 0x0020,     // NewLine after Enter
    kInBreakBefore = 0x0040,    // NewLine before the prompt
    kInSecondBreak = 0x0080,    // another NewLine after Enter
    kInShowValue = 0x0400,      // without ansiPositioning: the value on a line of its own first
    kInWordWrap = 0x0800,       // start with wrapCarry; the last position wraps the word
    kInKeepText = 0x1000,       // the first typed character does not clear the default
    kInHighChars = 0x4000,      // 80h..FFh when PCBOARD.DAT allows them
    kInAutoContinue = 0x8000,   // Enter by itself after 10 seconds without a key
};

// Accepted-character sets: a length byte (bytes that follow), then items; an item is one
// character, or 0 followed by the first and last character of a range.
extern const uint8_t kMoreAnswerSet[];   // G N S Y
extern const uint8_t kDigitSet[];        // 0-9
extern const uint8_t kEmptySet[];

constexpr int kMaxLine = 80;             // longest input line (maximum length + wrap)

struct LineInputState {
    char wrapCarry[kMaxLine + 2];  // word cut off by word wrap, starts the next wrapping input
    uint8_t acceptTable[256];      // built for each input: code a key produces, 0 refused
};
extern LineInputState lineInput;

// Builds lineInput.acceptTable for the flags and set.
void BuildAcceptTable(uint16_t flags, int helpNumber, const uint8_t* set);
// What LineInput returns.
enum LineInputResult : int { kInputAnswered = 0, kInputHelp = 1, kInputInterrupted = 2 };
// buf holds the default text in and the answer out; it needs maxLength + 2
// bytes. Returns a LineInputResult: interrupted means ask again.
int LineInput(char* buf, int maxLength, uint16_t flags, int helpNumber, const uint8_t* set);
// Show a PCBTEXT record / a literal prompt (macros expanded) and read until answered.
void PromptRecord(char* buf, int record, int maxLength, uint16_t flags, int helpNumber,
                  const uint8_t* set);
void PromptText(char* buf, const char* prompt, uint8_t colour, int maxLength, uint16_t flags,
                int helpNumber, const uint8_t* set);
int32_t PromptNumber(int32_t value, const char* prompt, uint8_t colour, int maxLength,
                     uint16_t flags, int helpNumber);

void ResetLineInput();
