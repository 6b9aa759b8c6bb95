// Shared utility library: numbers in text, MBF reals and bit arrays.
// No routine allocates or reports errors other than through its result.
#pragma once
#include <cstdint>

// Signed decimal number (leading white space and a sign allowed, as strtol
// base 10 with a 32-bit long), returned as its low 16 bits. *bad (may be
// null) is 1 and the result 0 when the character after the number is neither
// a space nor the end of the text; else *bad is 0. Text without digits is
// accepted (as 0) only when it is empty or starts with a space.
int16_t ParseInt(const char* text, int* bad);
// Value of the run of decimal digits at the start of text (0 if none),
// wrapping at 32 bits; stops at the first non-digit.
int32_t LeadingNumber(const char* text);
// Value 0..15 of one hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
// Value of the hexadecimal digits in text, wrapping at 16 bits; every other
// character is skipped.
uint16_t HexValue(const char* text);
// value in decimal with comma groups ("1,234,567", "-12,345"); buf needs 15
// bytes for any value. Returns buf.
char* FormatThousands(char* buf, int32_t value);

// MBF single: byte 3 exponent (0 = value 0, else 1.m * 2^(exp-129)), bit 7 of
// byte 2 the sign, mantissa bits 6..0 of byte 2, then bytes 1 and 0.
// Integer part, truncated toward zero (0 below magnitude 1; saturates at the
// int32_t limits for magnitudes of 2^31 and more).
int32_t MbfToLong(const uint8_t* p);
// Stores value in the 4 bytes at out (all zero for 0); exact below 2^24,
// larger magnitudes lose their low bits (truncated toward zero).
void LongToMbf(uint8_t* out, int32_t value);

// Bit arrays: bit n lives in byte n / 8 at bit n mod 8 (0 = least
// significant). TestBit gives 0 or 1.
int TestBit(const uint8_t* bits, uint16_t n);
void SetBit(uint8_t* bits, uint16_t n);
void ClearBit(uint8_t* bits, uint16_t n);

// Little-endian 16- and 32-bit values in file bytes, whatever the host.
inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
