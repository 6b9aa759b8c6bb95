// Emulated PC: the console's key decoder, terminal bytes to BIOS key words.
// Every terminal's modifier forms (Shift/Ctrl/Alt-F keys) map the same way,
// whatever its description says; the description's key strings come first.
#include "platform/tty_key_decoder.h"

#include "platform/cp437.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kEscKeyWord = 0x011B;   // the Esc key: scan code 01h, character 1Bh

// US keyboard scan codes of the printable ASCII characters 20h-7Eh.
constexpr uint8_t kScan[0x80] = {
    // 00h-1Fh: controls (handled separately)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    //  sp     !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    //  0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    //  @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    //  `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    //  p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~    DEL
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};

enum Mod { kShift = 1, kAlt = 2, kCtrl = 4 };

// Keys without a character. ORDER: kNav below follows Home..Del.
enum Named {
    kF1 = 0, kF12 = 11,
    kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
    kCenter, kBackTab,
};

// Scan codes of the grey cursor and editing keys: plain, Ctrl, Alt.
constexpr uint8_t kNav[10][3] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

uint16_t NamedWord(int key, int mods) {
    if (key >= kF1 && key <= kF12) {
        int i = key - kF1;
        if (i < 10) {
            uint8_t base = (mods & kAlt) ? 0x68 : (mods & kCtrl) ? 0x5E : (mods & kShift) ? 0x54 : 0x3B;
            return uint16_t((base + i) << 8);
        }
        uint8_t base = (mods & kAlt) ? 0x8B : (mods & kCtrl) ? 0x89 : (mods & kShift) ? 0x87 : 0x85;
        return uint16_t((base + i - 10) << 8);
    }
    if (key >= kHome && key <= kDel) {
        const uint8_t* s = kNav[key - kHome];
        if (mods & kAlt) return uint16_t(s[2] << 8);
        return uint16_t((((mods & kCtrl) ? s[1] : s[0]) << 8) | 0xE0);
    }
    if (key == kCenter) return (mods & kCtrl) ? 0x8F00 : 0x4C00;
    if (key == kBackTab) return (mods & kAlt) ? 0xA500 : (mods & kCtrl) ? 0x9400 : 0x0F00;
    return 0;
}

// A character typed alone.
uint16_t PlainWord(uint8_t c) {
    switch (c) {
        case 0x00: return 0x0300;             // Ctrl-@ / Ctrl-Space
        case 0x08: case 0x7F: return 0x0E08;  // Backspace (either convention)
        case 0x09: return 0x0F09;
        case 0x0D: return 0x1C0D;
        case 0x1B: return kEscKeyWord;
        case 0x1C: return 0x2B1C;
        case 0x1D: return 0x1B1D;
        case 0x1E: return 0x071E;
        case 0x1F: return 0x0C1F;
        default: break;
    }
    if (c <= 0x1A) return uint16_t((kScan['a' + c - 1] << 8) | c);   // Ctrl-letter
    if (c < 0x80) return uint16_t((kScan[c] << 8) | c);
    return c;                                 // CP437 character: scan code 0
}

// The character with Alt held (ESC prefix).
uint16_t AltWord(uint8_t c) {
    switch (c) {
        case 0x0D: return 0x1C00;
        case 0x08: case 0x7F: return 0x0E00;
        case 0x09: return 0xA500;
        case 0x1B: return 0x0100;
        case 0x20: return 0x3920;
        default: break;
    }
    if (c >= 0x01 && c <= 0x1A) return uint16_t(kScan['a' + c - 1] << 8);
    if (c > 0x20 && c < 0x7F) {
        uint8_t scan = kScan[c];
        if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);   // digit row
        return uint16_t(scan << 8);
    }
    return PlainWord(c);
}

// The tilde-terminated codes (VT220 / xterm / rxvt).
int TildeKey(int code) {
    switch (code) {
        case 1: case 7: return kHome;
        case 2: return kIns;
        case 3: return kDel;
        case 4: case 8: return kEnd;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11: case 12: case 13: case 14: case 15: return kF1 + code - 11;
        case 17: case 18: case 19: case 20: case 21: return kF1 + 5 + code - 17;
        case 23: return kF1 + 10;
        case 24: return kF1 + 11;
        default: return -1;
    }
}

// xterm modifier parameter (1 + bits: shift 1, alt 2, ctrl 4, meta 8).
int ModsFrom(int param) {
    if (param < 2) return 0;
    int bits = param - 1, mods = 0;
    if (bits & 1) mods |= kShift;
    if (bits & (2 | 8)) mods |= kAlt;
    if (bits & 4) mods |= kCtrl;
    return mods;
}

// Keypad in application mode (ESC O p..y and friends): character + keypad scan.
uint16_t KeypadWord(uint8_t final) {
    static constexpr uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final >= 'p' && final <= 'y') return uint16_t((kDigitScan[final - 'p'] << 8) | ('0' + final - 'p'));
    switch (final) {
        case 'M': return 0x1C0D;
        case 'j': return 0x372A;
        case 'k': return 0x4E2B;
        case 'm': return 0x4A2D;
        case 'n': return 0x532E;
        case 'o': return 0xE02F;
        case 'X': return 0x0D3D;
        default: return 0;
    }
}

enum class Step { kMore, kDone };

// A control sequence at s[at] (ESC, then '[' or 'O'). On kDone, used is its
// length and word its key (0 for sequences that are not keys); extraMods
// are modifiers known from outside (Alt for an ESC in front).
Step ParseSequence(const std::string& s, size_t at, int extraMods, size_t& used, uint16_t& word) {
    const size_t n = s.size();
    const char intro = s[at + 1];
    size_t i = at + 2;
    word = 0;
    if (intro == '[' && i < n && s[i] == '[') {   // Linux console F1-F5: ESC [ [ A..E
        if (i + 1 >= n) return Step::kMore;
        char f = s[i + 1];
        if (f >= 'A' && f <= 'E') word = NamedWord(kF1 + (f - 'A'), extraMods);
        used = i + 2 - at;
        return Step::kDone;
    }
    size_t paramStart = i;
    while (i < n && uint8_t(s[i]) >= 0x30 && uint8_t(s[i]) <= 0x3F) ++i;
    std::string params = s.substr(paramStart, i - paramStart);
    if (i >= n) return Step::kMore;
    char final = s[i];
    if (final != '$') {   // rxvt ends shifted keys with '$'; otherwise skip intermediates
        while (i < n && uint8_t(s[i]) >= 0x20 && uint8_t(s[i]) <= 0x2F) ++i;
        if (i >= n) return Step::kMore;
        final = s[i];
    }
    used = i + 1 - at;
    if ((uint8_t(final) < 0x40 || uint8_t(final) > 0x7E) && final != '$') {   // broken sequence: drop what we have
        used = i - at;
        return Step::kDone;
    }
    if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
        return Step::kDone;   // private reports (mouse, device attributes): not keys

    int p[2] = {-1, -1};
    {
        int k = 0;
        for (char ch : params) {
            if (ch == ';') {
                if (++k >= 2) break;
            } else if (ch >= '0' && ch <= '9') {
                int v = p[k] < 0 ? 0 : p[k];
                p[k] = v > 10000 ? v : v * 10 + (ch - '0');
            }
        }
    }
    int mods = (intro == 'O' ? ModsFrom(p[0]) : ModsFrom(p[1])) | extraMods;
    int key = -1;
    switch (final) {
        case 'A': key = kUp; break;
        case 'B': key = kDown; break;
        case 'C': key = kRight; break;
        case 'D': key = kLeft; break;
        case 'H': key = kHome; break;
        case 'F': key = kEnd; break;
        case 'E': case 'G': key = kCenter; break;
        case 'P': key = kF1; break;
        case 'Q': key = kF1 + 1; break;
        case 'R': key = kF1 + 2; break;
        case 'S': key = kF1 + 3; break;
        case 'Z': key = kBackTab; break;
        case '~': case '^': case '@': case '$':
            if (intro != '[') break;
            key = TildeKey(p[0]);
            if (final == '^') mods |= kCtrl;
            if (final == '@') mods |= kCtrl | kShift;
            if (final == '$') mods |= kShift;
            break;
        case 'a': case 'b': case 'c': case 'd':   // rxvt: CSI = Shift, SS3 = Ctrl arrows
            key = final == 'a' ? kUp : final == 'b' ? kDown : final == 'c' ? kRight : kLeft;
            mods |= intro == '[' ? kShift : kCtrl;
            break;
        case 'u':   // CSI codepoint ; modifiers u
            if (intro == '[' && p[0] > 0 && p[0] < 0x80) {
                uint8_t c = uint8_t(p[0]);
                int m = ModsFrom(p[1]);
                if ((m & kCtrl) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = uint8_t(c & 0x1F);
                word = (m & kAlt) ? AltWord(c) : PlainWord(c);
            }
            return Step::kDone;
        default:
            break;
    }
    if (intro == 'O' && key < 0) {
        word = KeypadWord(uint8_t(final));
        return Step::kDone;
    }
    if (key >= 0) word = NamedWord(key, mods);
    return Step::kDone;
}

// One character (not ESC) at s[at]: ASCII, or a UTF-8 sequence that becomes
// its CP437 byte.
Step ParseChar(const std::string& s, size_t at, bool flush, bool alt, size_t& used, uint16_t& word) {
    uint8_t c = uint8_t(s[at]);
    if (c < 0x80) {
        used = 1;
        word = alt ? AltWord(c) : PlainWord(c);
        return Step::kDone;
    }
    uint32_t cp;
    size_t len = Utf8Decode(reinterpret_cast<const uint8_t*>(s.data()) + at, s.size() - at, cp);
    if (len == 0) {
        if (!flush) return Step::kMore;
        used = s.size() - at;   // a truncated character: drop it
        word = 0;
        return Step::kDone;
    }
    used = len;
    int b = UnicodeToCp437(cp);
    word = b < 0 ? 0 : b < 0x80 ? PlainWord(uint8_t(b)) : uint16_t(b);
    return Step::kDone;
}

}  // namespace

void TtyKeyDecoder::Feed(const uint8_t* data, size_t n) {
    buf_.append(reinterpret_cast<const char*>(data), n);
}

void TtyKeyDecoder::AddSequence(const std::string& seq, uint16_t word) {
    if (seq.size() < 2 || uint8_t(seq[0]) != kEsc || word == 0) return;
    extra_.emplace_back(seq, word);
}

uint16_t TtyKeyDecoder::Next(bool flush) {
    while (!buf_.empty()) {
        size_t used = 0;
        uint16_t word = 0;
        if (uint8_t(buf_[0]) != kEsc) {
            if (ParseChar(buf_, 0, flush, false, used, word) == Step::kMore) return 0;
        } else {
            bool matched = false, prefix = false;
            for (const auto& [seq, w] : extra_) {
                if (buf_.compare(0, seq.size(), seq) == 0) {
                    used = seq.size();
                    word = w;
                    matched = true;
                    break;
                }
                if (seq.size() > buf_.size() && seq.compare(0, buf_.size(), buf_) == 0) prefix = true;
            }
            if (!matched) {
                if (prefix && !flush) return 0;
                if (buf_.size() == 1) {
                    if (!flush) return 0;
                    used = 1;
                    word = kEscKeyWord;
                } else if (buf_[1] == '[' || buf_[1] == 'O') {
                    if (ParseSequence(buf_, 0, 0, used, word) == Step::kMore) {
                        if (!flush) return 0;
                        // Nothing more came: ESC [ alone is Alt-[, longer scraps are dropped.
                        used = buf_.size();
                        word = used == 2 ? AltWord(uint8_t(buf_[1])) : 0;
                    }
                } else if (uint8_t(buf_[1]) == kEsc) {
                    // ESC ESC [ ... is Alt with a cursor or function key.
                    if (buf_.size() == 2 && !flush) return 0;
                    if (buf_.size() > 2 && (buf_[2] == '[' || buf_[2] == 'O')) {
                        if (ParseSequence(buf_, 1, kAlt, used, word) == Step::kMore) {
                            if (!flush) return 0;
                            used = buf_.size();
                            word = 0;
                        } else {
                            used += 1;
                        }
                    } else {
                        used = 1;
                        word = kEscKeyWord;
                    }
                } else {
                    if (ParseChar(buf_, 1, flush, true, used, word) == Step::kMore) return 0;
                    used += 1;
                }
            }
        }
        buf_.erase(0, used);
        if (word) return word;
    }
    return 0;
}

}  // namespace pc
