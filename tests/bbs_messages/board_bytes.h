// The tests' own picture of PCBoard's message and user files: a generator
// and readers written from the file layouts alone, sharing no code with the
// door kit or boardkit, so that a misreading in one is caught by the other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bbs {

using Bytes = std::string;   // file contents, byte for byte

// --- MBF single reals of whole numbers (exact below 2^24) ---

// Exponent byte 3 (bias 129 for 1.m), the sign in bit 7 of byte 2, the
// 23 mantissa bits below the hidden leading 1 in bytes 2, 1, 0.
inline Bytes Mbf(int32_t v) {
    Bytes b(4, '\0');
    if (v == 0) return b;
    uint32_t m = uint32_t(v < 0 ? -v : v);
    int bits = 0;
    while ((m >> bits) > 1) ++bits;          // position of the leading 1
    uint32_t mant = (bits <= 23 ? m << (23 - bits) : m >> (bits - 23)) & 0x7FFFFF;
    b[0] = char(mant & 0xFF);
    b[1] = char((mant >> 8) & 0xFF);
    b[2] = char(((mant >> 16) & 0x7F) | (v < 0 ? 0x80 : 0));
    b[3] = char(129 + bits);
    return b;
}
inline int32_t MbfAt(const Bytes& b, size_t at) {
    uint8_t e = uint8_t(b[at + 3]);
    if (e == 0) return 0;
    uint32_t mant = (uint32_t(uint8_t(b[at + 2]) & 0x7F) << 16) | (uint32_t(uint8_t(b[at + 1])) << 8) |
                    uint8_t(b[at]);
    int bits = e - 129;
    uint32_t m = bits <= 23 ? (mant | 0x800000) >> (23 - bits) : (mant | 0x800000) << (bits - 23);
    return (uint8_t(b[at + 2]) & 0x80) ? -int32_t(m) : int32_t(m);
}

inline void Le16(Bytes& b, size_t at, uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void Le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
inline uint16_t Le16At(const Bytes& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}
inline Bytes Padded(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// A byte pattern that tells every position apart, for "unchanged" checks.
inline char Filler(size_t i, int salt) { return char('a' + (i * 7 + size_t(salt)) % 26); }

// --- message base: 128-byte blocks ---

constexpr size_t kBlock = 128;

// A base whose block 1 holds the three numbers and filler elsewhere, and
// `blocks` blocks in all (the rest filler: the test only checks they stay).
inline Bytes Base(int32_t highest, int32_t lowest, int32_t active, size_t blocks) {
    Bytes b(blocks * kBlock, ' ');
    for (size_t i = 0; i < b.size(); ++i) b[i] = Filler(i, 3);
    b.replace(0, 4, Mbf(highest));
    b.replace(4, 4, Mbf(lowest));
    b.replace(8, 4, Mbf(active));
    return b;
}
// An index of entries for numbers lowest..highest (entry k holds block k + 2).
inline Bytes Index(int32_t count) {
    Bytes b;
    for (int32_t k = 0; k < count; ++k) b += Mbf(k + 2);
    return b;
}

struct Header {
    char status;
    int32_t number, reference;
    int blocks;
    std::string date, time, to, dateNumberTime, from, subject, password;
    int32_t dateNumber;
    uint8_t active;
};
inline Header HeaderAt(const Bytes& base, size_t block) {
    size_t at = (block - 1) * kBlock;
    Header h;
    h.status = base[at];
    h.number = MbfAt(base, at + 1);
    h.reference = MbfAt(base, at + 5);
    h.blocks = uint8_t(base[at + 9]);
    h.date = base.substr(at + 10, 8);
    h.time = base.substr(at + 18, 5);
    h.to = base.substr(at + 23, 25);
    h.dateNumber = MbfAt(base, at + 48);
    h.dateNumberTime = base.substr(at + 52, 6);   // the time again and a space
    h.from = base.substr(at + 58, 25);
    h.subject = base.substr(at + 83, 25);
    h.password = base.substr(at + 108, 12);
    h.active = uint8_t(base[at + 120]);
    return h;
}
// The text stream of a message: its text blocks as one string.
inline Bytes TextOf(const Bytes& base, size_t headerBlock, int blocks) {
    return base.substr(headerBlock * kBlock, size_t(blocks - 1) * kBlock);
}
const char kTag[] = "\xe3\xfe\xfe\xfe via Tolvane v3.3 \xfe\xfe\xfe\xe3";
// What the text blocks of a message of these lines hold, padded.
inline Bytes TextFor(const std::vector<std::string>& lines) {
    Bytes t;
    for (const std::string& l : lines) t += l + "\xe3";
    t += kTag;
    t.resize((t.size() + kBlock - 1) / kBlock * kBlock, ' ');
    return t;
}

// --- users file (400-byte records), USERS.INF, name indexes ---

constexpr size_t kUserRecord = 400;
struct InfLayout {
    uint16_t mailOffset;      // F
    uint16_t applications;    // A
    uint32_t recordSize;      // R
};
inline size_t InfRecordAt(const InfLayout& l, uint32_t record) {
    return 16 + size_t(l.applications) * 34 + size_t(record - 1) * l.recordSize;
}
// Users file records with filler; record r's byte 100 is flags[r-1] and its
// offset 385 names USERS.INF record infRecords[r-1].
inline Bytes UsersFile(const std::vector<uint8_t>& flags, const std::vector<uint32_t>& infRecords) {
    Bytes b(flags.size() * kUserRecord, ' ');
    for (size_t i = 0; i < b.size(); ++i) b[i] = Filler(i, 11);
    for (size_t r = 0; r < flags.size(); ++r) {
        b[r * kUserRecord + 100] = char(flags[r]);
        Le32(b, r * kUserRecord + 385, infRecords[r]);
    }
    return b;
}
inline Bytes InfFile(const InfLayout& l, uint32_t records) {
    Bytes b(InfRecordAt(l, records + 1), '\0');
    for (size_t i = 0; i < b.size(); ++i) b[i] = Filler(i, 5);
    Bytes h(16, '\0');
    Le16(h, 4, l.mailOffset);
    Le16(h, 10, l.applications);
    Le32(h, 12, l.recordSize);
    h[0] = 'H';
    h[8] = 'h';
    b.replace(0, 16, h);
    // Every mail field starts clear.
    for (uint32_t r = 1; r <= records; ++r)
        for (size_t k = 0; k < l.recordSize - l.mailOffset && k < 5; ++k) b[InfRecordAt(l, r) + l.mailOffset + k] = 0;
    return b;
}
inline Bytes IndexEntry(uint16_t record, const std::string& name) {
    Bytes e(2, '\0');
    Le16(e, 0, record);
    return e + Padded(name, 25);
}

}  // namespace bbs
