// BBS statements: the message base writer.
// Appends one message to a PCBoard message base (128-byte blocks with MBF
// numbers), adds its entry to the base's .NDX index and updates the base
// header, all under the byte-range lock on bytes 16-21 of the base. It knows
// nothing of scripts: failures come back as the message text to show.
#pragma once
#include <cstdint>
#include <vector>

constexpr int kMsgBlockBytes = 128;
constexpr int kMsgNameMax = 25;           // recipient, sender, subject
constexpr int kMsgLineMax = 78;           // one text line, without its E3h
constexpr int kMsgMaxBlocks = 255;        // the header's 8-bit block count
constexpr uint8_t kMsgLineEnd = 0xE3;
constexpr uint8_t kMsgActive = 0xE1;
constexpr int32_t kMsgLockOffset = 16;    // the base header's lock area
constexpr uint32_t kMsgLockBytes = 6;
constexpr int kMsgErrorMax = 200;

// The last line of every message; its leading E3h leaves an empty line before it.
extern const char kMsgTagLine[];
constexpr int kMsgTagLineBytes = 26;

struct MessagePost {
    char status;                          // '*' private, ' ' public, '~' comment
    char to[kMsgNameMax + 1];             // upper-case
    char from[kMsgNameMax + 1];           // upper-case
    char subject[kMsgNameMax + 1];        // as written
    char date[9];                         // MM-DD-YY
    char time[6];                         // HH:MM
    std::vector<uint8_t> text;            // the text blocks' bytes, each line ended by E3h
};

// Appends a text line (at most kMsgLineMax bytes) and its E3h.
void AddMessageLine(MessagePost& post, const char* line);
// Appends the tag line, which ends the text.
void AddMessageTag(MessagePost& post);
// Blocks the message takes, its header included.
uint32_t MessageBlocks(const MessagePost& post);

// The 128-byte header block of a message of this number and block count.
void BuildMessageHeader(const MessagePost& post, int32_t number, uint8_t blocks, uint8_t* block);

struct PostResult {
    int32_t number;                       // the message number given
    int32_t headerBlock;                  // its header's block number (from 1)
    char error[kMsgErrorMax + 1];         // the failure, when PostMessage returns -1
};

// Posts the message into the base at basePath (and basePath + ".NDX"),
// waiting up to lockWaitMs emulated milliseconds for another node's lock.
// 0, or -1 with result.error set: nothing is written unless a write itself
// fails part-way, and then the order below keeps the base consistent.
//
// Writing order, so that a program stopped part-way leaves a base whose
// header block describes only whole messages: the message's header (block
// count 1) and text blocks at the end of the file, its index entry, its
// header again with the final block count, and block 1 last.
int PostMessage(const char* basePath, const MessagePost& post, int32_t lockWaitMs, PostResult& result);
