// Emulated PC: code page 437 and UTF-8.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pc {
namespace {

// The code page as the PC draws it, one entry per byte (00h shows blank).
constexpr uint16_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes that other code pages and fonts use for the same glyphs.
constexpr std::pair<uint16_t, uint8_t> kAlternates[] = {
    {0x03B2, 0xE1},   // Greek beta for sharp s
    {0x03BC, 0xE6},   // Greek mu for micro
    {0x2126, 0xEA},   // Ohm sign for Omega
    {0x2205, 0xED},   // empty set for phi
    {0x03D5, 0xED},   // phi symbol
    {0x2208, 0xEE},   // element of for epsilon
    {0x2211, 0xE4},   // n-ary sum for Sigma
};

using ReverseTable = std::array<std::pair<uint16_t, uint8_t>,
                                128 + 32 + 1 + std::size(kAlternates)>;

// Builds the reverse table on the first call and keeps it for the rest of the run. Code points are
// the sort key because UnicodeToCp437 finds them by binary search.
const ReverseTable& Reverse() {
    static const ReverseTable table = [] {
        ReverseTable t{};
        size_t n = 0;
        // Bytes 20h-7Eh are left out because UnicodeToCp437 answers code points below 80h before
        // it searches. Byte 00h is left out as well: its glyph is the plain space, which belongs
        // to 20h.
        for (int b = 0x80; b < 0x100; ++b) t[n++] = {kGlyphs[b], uint8_t(b)};
        for (int b = 0x01; b < 0x20; ++b) t[n++] = {kGlyphs[b], uint8_t(b)};
        t[n++] = {kGlyphs[0x7F], 0x7F};
        for (const auto& a : kAlternates) t[n++] = a;
        // One slot is still {0, 0} here, as the loop above starts at 01h. It sorts to the front,
        // where no search matches it, since a searched code point is at least 80h.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

uint32_t Cp437ToUnicode(uint8_t b) {
    // 0Dh stays U+000D here, while Cp437Glyph turns the same byte into the note U+266A.
    if (b < 0x20 || b == 0x7F) return b;
    return kGlyphs[b];
}

uint32_t Cp437Glyph(uint8_t b) { return kGlyphs[b]; }

int UnicodeToCp437(uint32_t cp) {
    if (cp < 0x80) return int(cp);
    // The table's keys are 16 bits wide, so nothing above U+FFFF can be in it.
    if (cp > 0xFFFF) return -1;
    const auto& t = Reverse();
    // Pairs compare by code point and then by byte, so byte 0 in the key lands on the first entry
    // for cp. U+00E9 finds 82h; U+20AC has no entry and gives -1.
    auto it = std::lower_bound(t.begin(), t.end(), std::pair<uint16_t, uint8_t>{uint16_t(cp), 0});
    if (it != t.end() && it->first == cp) return it->second;
    return -1;
}

size_t Utf8Encode(uint32_t cp, char* out) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    // U+2588, the full block, becomes E2 96 88. No CP437 glyph needs more than these three bytes.
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// When this returns 0, cp is left unset, so callers must test the result before they use it.
size_t Utf8Decode(const uint8_t* s, size_t n, uint32_t& cp) {
    if (n == 0) return 0;
    uint8_t b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Well-formed sequences only: the second byte's range excludes overlong
    // forms, surrogates and values past U+10FFFF.
    size_t len;
    uint32_t v;
    uint8_t lo = 0x80, hi = 0xBF;
    // C0h and C1h are not accepted as lead bytes: they could only spell values below 80h, as C1 BF
    // would spell 7Fh.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        v = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        v = b0 & 0x0F;
        // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 would spell the
        // surrogate U+D800. The limits for F0h and F4h work the same way at U+10000 and U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        v = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        cp = kReplacementChar;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        // The bytes present are checked before more are asked for, so E0 80 is reported as bad at
        // once instead of waiting for a third byte.
        if (i >= n) return 0;
        uint8_t b = s[i];
        if (b < lo || b > hi) {
            cp = kReplacementChar;   // the well-formed part so far is one bad character
            // The byte that failed is not consumed. E2 82 41 gives U+FFFD for two bytes, and the
            // next call reads 41h as "A".
            return i;
        }
        // Only the second byte has a narrowed range; later ones may be anything from 80h to BFh.
        lo = 0x80;
        hi = 0xBF;
        v = (v << 6) | (b & 0x3F);
    }
    cp = v;
    return len;
}

int Utf8Decoder::Feed(uint8_t b, uint32_t out[2]) {
    int count = 0;
    // There is room for this byte: what stays pending between calls is an unfinished sequence, at
    // most three bytes long.
    pending[have++] = b;
    while (have > 0) {
        uint32_t cp;
        size_t used = Utf8Decode(pending, have, cp);
        // The unfinished start stays in pending for the next call.
        if (used == 0) break;
        out[count++] = cp;
        // Moves the unread bytes to the front. With E2 82 pending, a 41h yields U+FFFD first, then
        // moves down and yields "A" on the next round.
        for (size_t i = used; i < have; ++i) pending[i - used] = pending[i];
        have = uint8_t(have - used);
    }
    return count;
}

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string out;
    // This is only the least size needed, as one byte can become up to three.
    out.reserve(cp437.size());
    char buf[4];
    for (char c : cp437) out.append(buf, Utf8Encode(Cp437ToUnicode(uint8_t(c)), buf));
    return out;
}

std::string Utf8ToCp437(std::string_view utf8, char missing) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    size_t n = utf8.size(), i = 0;
    while (i < n) {
        uint32_t cp;
        // Malformed input comes back as U+FFFD, which the code page lacks, so it ends up as
        // `missing` too.
        size_t used = Utf8Decode(s + i, n - i, cp);
        if (used == 0) {   // truncated at the end
            // An unfinished tail gives one `missing` however many bytes it has.
            out.push_back(missing);
            break;
        }
        int b = UnicodeToCp437(cp);
        out.push_back(b < 0 ? missing : char(b));
        i += used;
    }
    return out;
}

}  // namespace pc
