// PCBoard stand-in: message bases, users file, USERS.INF and name indexes.
#include "tools/board_layouts.h"

#include <cstdlib>
#include <cstring>

#include "util/dates.h"
#include "util/numbers.h"
#include "tools/board_text.h"
#include "util/strings.h"

namespace {

// Text space-padded (or cut) to n bytes.
void PutPadded(uint8_t* p, const std::string& s, int n) {
    // No NUL is written: a text as long as the field fills it, and a longer one loses its end.
    for (int i = 0; i < n; ++i) p[i] = i < int(s.size()) ? uint8_t(s[size_t(i)]) : ' ';
}
// n bytes up to a NUL, trailing spaces removed.
std::string GetText(const uint8_t* p, int n) {
    std::string s;
    // The bound n ends a field that is full and so has no NUL.
    for (int i = 0; i < n && p[i]; ++i) s += char(p[i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// The stand-in's users file record. Dates are kept as "YYMMDD" texts, as
// the board's own files keep them.
namespace usr {
// Each offset is the one before plus that field's width: the city is 24 bytes at 25, so the
// password starts at 49. Encoder and decoder share these, with the widths repeated in both.
constexpr int kName = 0, kCity = 25, kPassword = 49, kDataPhone = 61, kHomePhone = 74;
constexpr int kLastDate = 87, kLastTime = 93, kExpert = 98, kProtocol = 99, kFlags = 100;
constexpr int kSecurity = 107, kTimesOn = 108, kPageLength = 110, kFilesUp = 111, kFilesDown = 113;
constexpr int kBytesToday = 115, kComment1 = 123, kComment2 = 153, kMinutesToday = 183;
constexpr int kExpiry = 185, kExpiredSecurity = 191, kBytesDown = 193, kBytesUp = 197;
// The counters end at byte 208; from there up to 385 the record stays blank.
constexpr int kMsgsRead = 201, kMsgsLeft = 205, kInfRecord = 385;
}  // namespace usr

// Day number <-> "YYMMDD" (0 <-> "000000").
std::string DayToYymmdd(uint16_t day) {
    char date[9];
    DaysToDate(day, date);   // MM-DD-YY
    // "07-04-94" becomes "940704". The empty string in front makes the pluses join characters
    // instead of adding their codes.
    return std::string() + date[6] + date[7] + date[0] + date[1] + date[3] + date[4];
}
uint16_t YymmddToDay(const uint8_t* p) {
    // The way back: "940704" is put together as "07-04-94" with its NUL, nine bytes in all.
    char text[9] = {char(p[2]), char(p[3]), '-', char(p[4]), char(p[5]), '-', char(p[0]), char(p[1]), 0};
    return DateToDays(text);
}

}  // namespace

Bytes EncodeBaseHeader(const BaseHeader& h) {
    // Only the first 12 bytes carry numbers; the rest of the block is blanks.
    Bytes b(kMsgBlock, ' ');
    LongToMbf(&b[0], h.highest);
    LongToMbf(&b[4], h.lowest);
    LongToMbf(&b[8], h.active);
    return b;
}

BaseHeader DecodeBaseHeader(const uint8_t* block) {
    return {MbfToLong(block), MbfToLong(block + 4), MbfToLong(block + 8)};
}

Bytes EncodeMessage(Message& m) {
    // The text is built before the header because the header holds the block count. Each line ends
    // in kMsgLineEnd, the last one too, which lets DecodeMessages tell trailing blank lines from
    // padding.
    Bytes text;
    for (const std::string& line : m.lines) {
        text.insert(text.end(), line.begin(), line.end());
        text.push_back(kMsgLineEnd);
    }
    // Rounds up: 300 bytes give (300 + 127) / 128 = 3 text blocks, 4 with the header. A message
    // without lines has the header alone.
    size_t textBlocks = (text.size() + kMsgBlock - 1) / kMsgBlock;
    text.resize(textBlocks * kMsgBlock, ' ');
    m.blocks = int(textBlocks + 1);

    Bytes b(kMsgBlock, ' ');
    b[0] = uint8_t(m.status);
    LongToMbf(&b[1], m.number);
    LongToMbf(&b[5], m.reference);
    // The count has one byte, so it can state at most 255 blocks: the header and 254 of text,
    // 32512 bytes.
    b[9] = uint8_t(m.blocks);
    PutPadded(&b[10], m.date, 8);
    PutPadded(&b[18], m.time, 5);
    PutPadded(&b[23], Upper(m.to), 25);
    // The date again as the number YYMMDD.
    int32_t yymmdd = 0;
    // "07-04-94" gives 94 x 10000 + 7 x 100 + 4 = 940704. A date of another length leaves 0.
    if (m.date.size() == 8)
        yymmdd = std::atoi(m.date.substr(6, 2).c_str()) * 10000 + std::atoi(m.date.substr(0, 2).c_str()) * 100 +
                 std::atoi(m.date.substr(3, 2).c_str());
    LongToMbf(&b[48], yymmdd);
    PutPadded(&b[52], m.time, 5);
    PutPadded(&b[58], Upper(m.from), 25);
    PutPadded(&b[83], m.subject, 25);
    b[120] = m.active ? kMsgActive : ' ';
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::vector<Message> DecodeMessages(const Bytes& base) {
    std::vector<Message> out;
    // A part block at the end of the file is not counted.
    size_t blocks = base.size() / kMsgBlock;
    // Block 0 is the base header, so messages start at 1; a file of one block or none gives an
    // empty list.
    for (size_t i = 1; i < blocks;) {
        const uint8_t* h = &base[i * kMsgBlock];
        Message m;
        m.status = char(h[0]);
        m.number = MbfToLong(h + 1);
        m.reference = MbfToLong(h + 5);
        // A count of 0 is read as 1, or the loop would stay on the same block for ever.
        m.blocks = h[9] ? h[9] : 1;
        m.date = GetText(h + 10, 8);
        m.time = GetText(h + 18, 5);
        m.to = GetText(h + 23, 25);
        m.from = GetText(h + 58, 25);
        m.subject = GetText(h + 83, 25);
        // Messages that are not active are returned as well; the caller must look at this flag.
        m.active = h[120] == kMsgActive;
        std::string text;
        // The second bound stops at the end of the file when the header claims more blocks than
        // there are.
        for (size_t k = i + 1; k < i + size_t(m.blocks) && k < blocks; ++k)
            text.append(reinterpret_cast<const char*>(&base[k * kMsgBlock]), kMsgBlock);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        size_t start = 0;
        for (size_t at; (at = text.find(char(kMsgLineEnd), start)) != std::string::npos; start = at + 1)
            m.lines.push_back(text.substr(start, at - start));
        // Text after the last line end is kept as a line of its own.
        if (start < text.size()) m.lines.push_back(text.substr(start));
        out.push_back(std::move(m));
        // The count is read from the stored copy, since m has been moved from.
        i += size_t(out.back().blocks);
    }
    return out;
}

Bytes EncodeBoardUser(const BoardUser& u) {
    using namespace usr;
    // Bytes no field covers stay blanks, not zeros.
    Bytes b(kUsersFileRecord, ' ');
    PutPadded(&b[kName], Upper(u.name), 25);
    PutPadded(&b[kCity], u.city, 24);
    PutPadded(&b[kPassword], u.password, 12);
    PutPadded(&b[kDataPhone], u.dataPhone, 13);
    PutPadded(&b[kHomePhone], u.homePhone, 13);
    PutPadded(&b[kLastDate], DayToYymmdd(u.lastDateOn), 6);
    PutPadded(&b[kLastTime], u.lastTimeOn, 5);
    b[kExpert] = u.expertMode ? 'Y' : 'N';
    b[kProtocol] = uint8_t(u.protocol);
    b[kFlags] = u.flags;
    // One byte holds the level, so only 0 to 255 come back from DecodeBoardUser as they were; the
    // same goes for the expired level.
    b[kSecurity] = uint8_t(u.security);
    PutLe16(&b[kTimesOn], uint16_t(u.timesOn));
    b[kPageLength] = u.pageLength;
    PutLe16(&b[kFilesUp], uint16_t(u.filesUploaded));
    PutLe16(&b[kFilesDown], uint16_t(u.filesDownloaded));
    PutLe32(&b[kBytesToday], uint32_t(u.bytesToday));
    PutPadded(&b[kComment1], u.comment1, 30);
    PutPadded(&b[kComment2], u.comment2, 30);
    PutLe16(&b[kMinutesToday], uint16_t(u.minutesToday));
    PutPadded(&b[kExpiry], DayToYymmdd(u.expiryDay), 6);
    b[kExpiredSecurity] = uint8_t(u.expiredSecurity);
    PutLe32(&b[kBytesDown], uint32_t(u.bytesDownloaded));
    PutLe32(&b[kBytesUp], uint32_t(u.bytesUploaded));
    PutLe32(&b[kMsgsRead], uint32_t(u.messagesRead));
    PutLe32(&b[kMsgsLeft], uint32_t(u.messagesLeft));
    PutLe32(&b[kInfRecord], u.infRecord);
    return b;
}

// Reads what EncodeBoardUser writes, so offsets, widths and number sizes must change in both at
// once. Texts come back without trailing blanks, and the name in capitals.
BoardUser DecodeBoardUser(const uint8_t* p) {
    using namespace usr;
    BoardUser u;
    u.name = GetText(p + kName, 25);
    u.city = GetText(p + kCity, 24);
    u.password = GetText(p + kPassword, 12);
    u.dataPhone = GetText(p + kDataPhone, 13);
    u.homePhone = GetText(p + kHomePhone, 13);
    u.lastDateOn = YymmddToDay(p + kLastDate);
    u.lastTimeOn = GetText(p + kLastTime, 5);
    u.expertMode = p[kExpert] == 'Y';
    u.protocol = char(p[kProtocol]);
    u.flags = p[kFlags];
    u.security = p[kSecurity];
    u.timesOn = int16_t(GetLe16(p + kTimesOn));
    u.pageLength = p[kPageLength];
    u.filesUploaded = int16_t(GetLe16(p + kFilesUp));
    u.filesDownloaded = int16_t(GetLe16(p + kFilesDown));
    u.bytesToday = int32_t(GetLe32(p + kBytesToday));
    u.comment1 = GetText(p + kComment1, 30);
    u.comment2 = GetText(p + kComment2, 30);
    u.minutesToday = int16_t(GetLe16(p + kMinutesToday));
    u.expiryDay = YymmddToDay(p + kExpiry);
    u.expiredSecurity = p[kExpiredSecurity];
    u.bytesDownloaded = int32_t(GetLe32(p + kBytesDown));
    u.bytesUploaded = int32_t(GetLe32(p + kBytesUp));
    u.messagesRead = int32_t(GetLe32(p + kMsgsRead));
    u.messagesLeft = int32_t(GetLe32(p + kMsgsLeft));
    u.infRecord = GetLe32(p + kInfRecord);
    return u;
}

uint16_t FindBoardUser(const Bytes& users, const std::string& name, BoardUser& found) {
    std::string want = Upper(Trimmed(name));
    size_t count = users.size() / kUsersFileRecord;
    for (size_t r = 0; r < count; ++r) {
        BoardUser u = DecodeBoardUser(&users[r * kUsersFileRecord]);
        // SYSOP takes record 1 whatever name it holds, so a later user with that very name is not
        // reached.
        if (Upper(Trimmed(u.name)) == want || (want == "SYSOP" && r == 0)) {
            found = u;
            return uint16_t(r + 1);
        }
    }
    // found is left as it was when nobody matches.
    return 0;
}

Bytes EncodeInfHeader(const InfHeader& h) {
    Bytes b(kInfHeader, 0);
    PutLe16(&b[4], h.mailOffset);
    PutLe16(&b[10], h.applications);
    PutLe32(&b[12], h.recordSize);
    return b;
}

// The values are given by position, so their order must follow the fields of InfHeader.
InfHeader DecodeInfHeader(const uint8_t* p) { return {GetLe16(p + 4), GetLe16(p + 10), GetLe32(p + 12)}; }

uint32_t InfRecordOffset(const InfHeader& h, uint32_t i) {
    // With 2 applications and 30-byte records, record 2 is at 16 + 68 + 30 = 114. i must be 1 or
    // more, as the subtraction is unsigned.
    return kInfHeader + uint32_t(h.applications) * kInfApplication + (i - 1) * h.recordSize;
}

char IndexLetter(const std::string& name) {
    // The letter is not raised to a capital here: "john" and an empty name both go to A. Pass the
    // name in capitals, as EncodeIndexEntry stores it.
    char c = name.empty() ? 0 : name[0];
    return (c >= 'A' && c <= 'Z') ? c : 'A';
}

Bytes EncodeIndexEntry(uint16_t record, const std::string& name) {
    // Two bytes of record number and 25 of name make the 27.
    Bytes b(kIndexEntry, ' ');
    PutLe16(&b[0], record);
    PutPadded(&b[2], Upper(name), 25);
    return b;
}
