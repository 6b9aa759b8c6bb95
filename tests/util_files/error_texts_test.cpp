// The error texts and the error state's text form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/dos_file.h"

TEST(ErrorTexts, KnownCodes) {
    // 89 is the first code above the named ones and 65535 the largest the type holds; both give
    // the fallback text, and so does 37 in the middle of the range.
    struct Case { uint16_t code; const char* text; } cases[] = {
        {0, "Error 0"}, {1, "Invalid function number"}, {2, "File not found"},
        {4, "Too many open files"}, {5, "Access denied"}, {13, "Invalid data"},
        {15, "Invalid drive"}, {16, "Attempted to remove current directory"},
        {19, "Write protect fault"}, {21, "Drive not ready"}, {31, "General failure"},
        {32, "Sharing violation"}, {33, "Lock violation"}, {36, "Sharing buffer overflow"},
        {37, "unknown error"}, {38, "Unable to complete file operation"},
        {39, "Possible disk full condition"}, {40, "Possible read past eof"},
        {41, "Insufficient memory for file operation"}, {50, "Network Error"},
        {72, "Network Error"}, {80, "File Exists"}, {82, "Cannot make directory entry"},
        {83, "Fail on INT 24h"}, {84, "Network Error"}, {88, "Network Error"},
        {89, "unknown error"}, {200, "unknown error"}, {65535, "unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ErrorTextOf(c.code), c.text) << "code " << c.code;
}

TEST(ErrorTexts, CodesWithoutText) {
    for (int code : {14, 42, 45, 49, 73, 76, 79, 81}) EXPECT_STREQ(ErrorTextOf(uint16_t(code)), "") << code;
    // Everything else from 0 to 88 has a text.
    for (int code = 0; code <= 88; code++) {
        // Compared both ways: a code listed here must be empty and every other one must not be. 80
        // lies between two empty stretches and has a text.
        bool empty = code == 14 || (code >= 42 && code <= 49) || (code >= 73 && code <= 79) || code == 81;
        EXPECT_EQ(std::strlen(ErrorTextOf(uint16_t(code))) == 0, empty) << code;
    }
}

TEST(ErrorTexts, ErrorTextOfCurrentCodeWithAndWithoutPrefix) {
    // These tests have no fixture, so the error state is reset by hand before a code is set.
    ResetDosFile();
    fileError.code = 32;
    // A null prefix gives the bare text; otherwise the prefix, a colon and a space come first.
    // Each result is checked before the next call, which may reuse the static buffer.
    EXPECT_STREQ(ErrorText(nullptr), "Sharing violation");
    EXPECT_STREQ(ErrorText("USERS"), "USERS: Sharing violation");
    fileError.code = 99;
    EXPECT_STREQ(ErrorText("X"), "X: unknown error");
    // A very long prefix is cut, never overruns the static buffer.
    std::string longPrefix(500, 'p');
    EXPECT_LT(std::strlen(ErrorText(longPrefix.c_str())), 160u);
}
