// Shared utility library: numbers in text, MBF reals and bit arrays.
#include "util/numbers.h"

#include <cstdio>

namespace {

// Converts between text, 32-bit integers and 4-byte MBF reals, and handles single bits in byte
// arrays. Nothing is kept between calls, so their order does not matter. The decimal readers stop
// at the first character that cannot continue the number, while the hexadecimal one runs to the
// NUL. FormatThousands and LongToMbf split a value into sign and unsigned magnitude first, so
// INT32_MIN needs no special case.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C library's strtol skips it.
bool IsStrtolSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int16_t ParseInt(const char* text, int* bad) {
    // strtol base 10 with the 32-bit long of the original programs: white
    // space, a sign, digits; a value beyond the long's range saturates.
    const char* p = text;
    while (IsStrtolSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* end = text;   // no digits: the number "ends" at the start
    int64_t magnitude = 0;
    if (IsDigit(*p)) {
        while (IsDigit(*p)) {
            // Once past INT32_MAX the magnitude stops growing, so it cannot overflow 64 bits
            // however many digits follow; the rest are still consumed so that end lands after the
            // number.
            if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (*p - '0');
            ++p;
        }
        end = p;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    int ok = *end == 0 || *end == ' ';
    if (bad) *bad = ok ? 0 : 1;
    // Saturation is to 32 bits, not 16: "70000" gives 4464, and "9999999999" becomes 7FFFFFFFh and
    // so gives -1.
    return ok ? int16_t(uint16_t(uint32_t(int32_t(value)) & 0xFFFF)) : int16_t(0);
}

int32_t LeadingNumber(const char* text) {
    uint32_t v = 0;
    for (; IsDigit(*text); ++text) v = v * 10 + uint32_t(*text - '0');
    return int32_t(v);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint16_t HexValue(const char* text) {
    uint16_t v = 0;
    for (; *text; ++text) {
        int d = HexDigitValue(*text);
        if (d >= 0) v = uint16_t((v << 4) | d);
    }
    return v;
}

char* FormatThousands(char* buf, int32_t value) {
    char digits[12];
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    int n = snprintf(digits, sizeof digits, "%u", unsigned(magnitude));
    char* out = buf;
    if (value < 0) *out++ = '-';
    for (int i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left form whole groups of three: with n = 7, before
        // i = 1 and i = 4.
        if (i > 0 && (n - i) % 3 == 0) *out++ = ',';
        *out++ = digits[i];
    }
    *out = 0;
    return buf;
}

int32_t MbfToLong(const uint8_t* p) {
    int exponent = p[3];
    if (exponent == 0) return 0;
    bool negative = (p[2] & 0x80) != 0;
    int power = exponent - 129;   // value is 1.m * 2^power
    if (power < 0) return 0;
    if (power >= 31) return negative ? INT32_MIN : INT32_MAX;
    uint32_t mantissa = 0x800000u | (uint32_t(p[2] & 0x7F) << 16) | (uint32_t(p[1]) << 8) | p[0];
    // The mantissa is an integer scaled by 2^23. For 5, exponent 131 gives power 2, and A00000h >>
    // 21 is 5.
    uint32_t magnitude = power >= 23 ? mantissa << (power - 23) : mantissa >> (23 - power);
    return negative ? int32_t(0u - magnitude) : int32_t(magnitude);
}

void LongToMbf(uint8_t* out, int32_t value) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (value == 0) return;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    int high = 31;
    while (!(magnitude & (1u << high))) --high;
    // The top bit is implied by the exponent and not stored; its place in byte 2 holds the sign.
    uint32_t below = magnitude & ~(1u << high);
    uint32_t mantissa = high <= 23 ? below << (23 - high) : below >> (high - 23);
    out[3] = uint8_t(high + 129);
    out[2] = uint8_t(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
    out[1] = uint8_t(mantissa >> 8);
    out[0] = uint8_t(mantissa);
}

// Bit 10 is in byte 1 under mask 04h; the caller's array must reach byte n / 8.
int TestBit(const uint8_t* bits, uint16_t n) { return (bits[n / 8] >> (n % 8)) & 1; }

void SetBit(uint8_t* bits, uint16_t n) { bits[n / 8] = uint8_t(bits[n / 8] | (1u << (n % 8))); }

void ClearBit(uint8_t* bits, uint16_t n) { bits[n / 8] = uint8_t(bits[n / 8] & ~(1u << (n % 8))); }
