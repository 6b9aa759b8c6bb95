// Number routines: ParseInt, LeadingNumber, HexValue, FormatThousands, MBF
// reals and bit arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "util/numbers.h"

namespace {

// Table-driven checks of the conversions between text, integers, four-byte MBF reals and bit
// arrays. The routines work on their arguments alone, so the tests share no state and can run in
// any order. The tables lean on the edges: where a value wraps, where it saturates, and which
// character ends or spoils a number. Output buffers are often filled with a marker beforehand, so
// that a byte left unwritten, or one written too far, shows up. The MBF tests first pin the exact
// bytes and then convert back, so an error made the same way in both directions cannot hide.
TEST(ParseInt, FlagRulesAndSixteenBitWrap) {
    struct Case { const char* text; int16_t value; int bad; };
    // The result is the low 16 bits of a 32-bit value: 70000 - 65536 = 4464, and -32769 ends in
    // 7FFFh, which is 32767. Saturation comes first, so 99999999999 becomes 7FFFFFFFh, whose low
    // half FFFFh reads as -1, while 80000000h leaves 0. Neither wrapping nor saturating raises the
    // flag.
    const Case cases[] = {
        {"12", 12, 0},
        {"12 x", 12, 0},
        {"12x", 0, 1},
        {"12\t", 0, 1},          // only a space may follow
        {"  -7", -7, 0},
        {"\t+5 ", 5, 0},         // white space before the number, as strtol
        {"", 0, 0},
        {" ", 0, 0},
        {" x", 0, 0},            // no digits but starts with a space
        {"x", 0, 1},
        {"-", 0, 1},
        {"\tx", 0, 1},
        {"32767", 32767, 0},
        {"32768", -32768, 0},    // low 16 bits
        {"65535", -1, 0},
        {"65536", 0, 0},
        {"70000", 4464, 0},
        {"-32769", 32767, 0},
        {"99999999999", -1, 0},  // saturates at the 32-bit long's maximum 7FFFFFFFh
        {"-99999999999", 0, 0},  // and minimum 80000000h
    };
    for (const Case& c : cases) {
        // 42 is neither flag value, so the check below also proves that ParseInt stores 0 on
        // success.
        int bad = 42;
        EXPECT_EQ(ParseInt(c.text, &bad), c.value) << '"' << c.text << '"';
        EXPECT_EQ(bad, c.bad) << '"' << c.text << '"';
    }
    // The flag pointer may be null when the caller does not want the answer.
    EXPECT_EQ(ParseInt("9", nullptr), 9);
}

TEST(TextNumbers, LeadingNumberAndHexValue) {
    struct Lead { const char* text; int32_t value; };
    // Digits count only from the very first character: unlike ParseInt, a leading space or sign
    // already gives 0. 4294967297 is 2^32 + 1, so 1 remains.
    const Lead leads[] = {
        {"123abc", 123}, {"abc", 0}, {"", 0}, {" 12", 0}, {"-5", 0},
        {"2147483647", 2147483647}, {"4294967297", 1},   // wraps at 32 bits
    };
    for (const Lead& l : leads) EXPECT_EQ(LeadingNumber(l.text), l.value) << l.text;

    struct Hex { const char* text; uint16_t value; };
    // Characters that are no hex digits are skipped instead of ending the number: "2-F:8" reads as
    // 2F8h, and in "0x3F8" the x drops out while the leading 0 adds nothing.
    const Hex hexes[] = {
        {"1F", 0x1F}, {"ff", 0xFF}, {"0x3F8", 0x3F8}, {"2-F:8", 0x2F8}, {"", 0},
        {"zz", 0}, {"12345", 0x2345},   // wraps at 16 bits
    };
    for (const Hex& h : hexes) EXPECT_EQ(HexValue(h.text), h.value) << h.text;

    struct Digit { char c; int value; };
    // The rejected characters include the direct neighbours of the three ranges, '/' and ':'
    // around the digits, '@' and 'G', '`' and 'g' around the letters, where an off-by-one
    // comparison would show.
    const Digit digits[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1},
    };
    for (const Digit& d : digits) EXPECT_EQ(HexDigitValue(d.c), d.value) << int(d.c);
}

TEST(TextNumbers, FormatThousands) {
    struct Case { int32_t value; const char* want; };
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {-1000, "-1,000"}, {-999, "-999"},
        {12345, "12,345"}, {-12345, "-12,345"}, {100000, "100,000"}, {1234567, "1,234,567"},
        {INT32_MAX, "2,147,483,647"}, {INT32_MIN, "-2,147,483,648"},
    };
    for (const Case& c : cases) {
        // The longest text, "-2,147,483,648", has 14 characters and needs 15 bytes with its NUL;
        // the other four are there to catch an overrun.
        char buf[15 + 4];
        memset(buf, 0x7E, sizeof buf);
        EXPECT_EQ(FormatThousands(buf, c.value), buf);
        EXPECT_STREQ(buf, c.want);
        // Starts right behind the terminator, so even the unused part of the 15 bytes must stay
        // untouched for a short number.
        for (size_t i = strlen(c.want) + 1; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 0x7E);
    }
}

// The bytes in memory order: the mantissa from its lowest byte up, the sign in the top bit of
// b[2], the exponent in b[3].
struct Mbf { uint8_t b[4]; };

TEST(Mbf, LongToMbfAndBack) {
    struct Case { int32_t value; Mbf bytes; };
    // An exponent of 81h stands for 2^0, and the leading 1 of the mantissa is not stored. So 10 =
    // 1.25 * 2^3 has exponent 84h and only the quarter bit, 20h, in b[2]; for -10 the sign bit
    // makes that A0h.
    const Case cases[] = {
        {0, {{0x00, 0x00, 0x00, 0x00}}},
        {1, {{0x00, 0x00, 0x00, 0x81}}},
        {-1, {{0x00, 0x00, 0x80, 0x81}}},
        {2, {{0x00, 0x00, 0x00, 0x82}}},
        {3, {{0x00, 0x00, 0x40, 0x82}}},
        {10, {{0x00, 0x00, 0x20, 0x84}}},
        {-10, {{0x00, 0x00, 0xA0, 0x84}}},
        {100, {{0x00, 0x00, 0x48, 0x87}}},
        {1000, {{0x00, 0x00, 0x7A, 0x8A}}},
        {65535, {{0x00, 0xFF, 0x7F, 0x90}}},
        {8388608, {{0x00, 0x00, 0x00, 0x98}}},      // 2^23
        {8388609, {{0x01, 0x00, 0x00, 0x98}}},      // the lowest mantissa bit
        {16777215, {{0xFF, 0xFF, 0x7F, 0x98}}},     // 2^24 - 1
        {-16777215, {{0xFF, 0xFF, 0xFF, 0x98}}},
        {12582912, {{0x00, 0x00, 0x40, 0x98}}},     // 1.5 * 2^23
    };
    for (const Case& c : cases) {
        // Zero is encoded as four zero bytes, so the buffer must not start out as zeros, or a
        // routine that wrote nothing would pass.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        LongToMbf(out, c.value);
        EXPECT_EQ(0, memcmp(out, c.bytes.b, 4)) << c.value << ": " << std::hex << int(out[0]) << ' '
                                               << int(out[1]) << ' ' << int(out[2]) << ' ' << int(out[3]);
        EXPECT_EQ(MbfToLong(c.bytes.b), c.value);
    }
    // every value across 2^23..2^24-1 edges and a sweep round-trips exactly
    for (int32_t v = 8388600; v < 8388620; ++v) {
        uint8_t out[4];
        LongToMbf(out, v);
        EXPECT_EQ(MbfToLong(out), v);
        LongToMbf(out, -v);
        EXPECT_EQ(MbfToLong(out), -v);
    }
    // The steps 1, 4, 13, 40 and so on give mixed bit patterns at many magnitudes. The loop stops
    // below 2^24 because the mantissa holds 24 bits, and above that not every integer survives.
    for (int32_t v = 1; v < (1 << 24); v = v * 3 + 1) {
        uint8_t out[4];
        LongToMbf(out, v);
        EXPECT_EQ(MbfToLong(out), v);
    }
}

TEST(Mbf, MbfToLongTruncatesFractionsTowardZero) {
    struct Case { Mbf bytes; int32_t value; };
    // 82h with 60h is 1.75 * 2 = 3.5 and gives 3. The negative rows tell truncation from rounding
    // down, since -1.5 must give -1 and not -2. From exponent A0h on the value no longer fits, and
    // the sign picks the limit; -2^31 is the one such value that is exact.
    const Case cases[] = {
        {{{0x00, 0x00, 0x00, 0x80}}, 0},            // 0.5
        {{{0x00, 0x00, 0x80, 0x80}}, 0},            // -0.5
        {{{0x12, 0x34, 0x56, 0x00}}, 0},            // exponent 0 is zero whatever the mantissa
        {{{0x00, 0x00, 0x7F, 0x81}}, 1},            // 1.99...
        {{{0x00, 0x00, 0x40, 0x81}}, 1},            // 1.5
        {{{0x00, 0x00, 0xC0, 0x81}}, -1},           // -1.5
        {{{0x00, 0x00, 0x60, 0x82}}, 3},            // 3.5
        {{{0x00, 0x00, 0xE0, 0x82}}, -3},           // -3.5
        {{{0x00, 0x00, 0x64, 0x87}}, 114},          // 114.0
        {{{0x00, 0x00, 0x65, 0x87}}, 114},          // 114.5
        {{{0x00, 0x00, 0x00, 0x01}}, 0},            // tiny
        {{{0x00, 0x00, 0x00, 0x9F}}, 1073741824},   // 2^30
        {{{0x00, 0x00, 0x00, 0xA0}}, INT32_MAX},    // 2^31 saturates
        {{{0x00, 0x00, 0x80, 0xA0}}, INT32_MIN},    // -2^31
        {{{0x00, 0x00, 0x00, 0xFF}}, INT32_MAX},
        {{{0x00, 0x00, 0x80, 0xFF}}, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MbfToLong(c.bytes.b), c.value)
            << std::hex << int(c.bytes.b[0]) << ' ' << int(c.bytes.b[1]) << ' ' << int(c.bytes.b[2]) << ' '
            << int(c.bytes.b[3]);
}

TEST(Mbf, LargeMagnitudesKeepTheirHighBits) {
    uint8_t out[4];
    // The magnitude 2^31 has no positive int32_t counterpart, so this value breaks a conversion
    // that simply negates its argument.
    LongToMbf(out, INT32_MIN);
    EXPECT_EQ(out[3], 0xA0);
    EXPECT_EQ(out[2], 0x80);
    EXPECT_EQ(MbfToLong(out), INT32_MIN);
    LongToMbf(out, (1 << 24) + 1);   // the lowest bit does not fit
    EXPECT_EQ(MbfToLong(out), 1 << 24);
}

TEST(BitArrays, BitNIsInByteNDiv8) {
    uint8_t bits[4] = {};
    // Bit n has the mask 1 << (n % 8) in its byte: 0 and 7 make 81h, 8 and 13 are bits 0 and 5 of
    // the second byte and make 21h, and 31 is the top bit of the fourth.
    const uint16_t set[] = {0, 7, 8, 13, 31};
    for (uint16_t n : set) SetBit(bits, n);
    EXPECT_EQ(bits[0], 0x81);
    EXPECT_EQ(bits[1], 0x21);
    EXPECT_EQ(bits[2], 0x00);
    EXPECT_EQ(bits[3], 0x80);
    for (uint16_t n = 0; n < 32; ++n) {
        bool want = n == 0 || n == 7 || n == 8 || n == 13 || n == 31;
        EXPECT_EQ(TestBit(bits, n), want ? 1 : 0) << n;
    }
    ClearBit(bits, 7);
    ClearBit(bits, 9);   // clearing a clear bit changes nothing
    EXPECT_EQ(bits[0], 0x01);
    EXPECT_EQ(bits[1], 0x21);
    // 8192 bytes hold 65536 bits, the whole range of a uint16_t index; 65535 lands in the last
    // byte as its top bit, so the index must not be narrowed or treated as signed.
    uint8_t big[8192] = {};
    SetBit(big, 65535);
    EXPECT_EQ(big[8191], 0x80);
    EXPECT_EQ(TestBit(big, 65535), 1);
}

}  // namespace
