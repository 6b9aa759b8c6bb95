// PCBoard stand-in: the text helpers its commands share.
#include "tools/board_text.h"

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string Trimmed(const std::string& s, const char* blanks) {
    size_t a = s.find_first_not_of(blanks), b = s.find_last_not_of(blanks);
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}
