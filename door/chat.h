// Door kit: the sysop's two-way chat (F10).
// Sysop and caller type into one conversation that both screens show; the
// local keys print in bright green, the caller's in the default colour, and
// a word that runs past column 77 moves to the next line on both sides.
// The time spent chatting is given back to the caller's limit.
#pragma once
#include <cstdint>

constexpr int kChatLineMax = 100;       // characters the current line holds
constexpr int kChatWrapColumn = 78;     // a character typed here wraps the line
constexpr uint8_t kChatLocalColour = 0x0A;
constexpr int kChatIgnored = -1;        // ChatCharacter: the key is dropped

// What the chat makes of a key code: the character (8 for backspace and
// DEL, 13 for Enter, 27 for ESC), or kChatIgnored. Codes 128-168, 224-246
// and 251-253 count only when PCBOARD.DAT allows high ASCII.
int ChatCharacter(int key, bool highAscii);
// The chat: nothing during a chat or without a call. Ends with ESC on the
// local keyboard or a lost carrier (which sets outputAborted).
void SysopChat();
