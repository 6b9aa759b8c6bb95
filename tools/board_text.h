// PCBoard stand-in: the text helpers its commands share for names and fields.
#pragma once
#include <string>

// s with a-z in capitals (names and passwords are kept so).
std::string Upper(std::string s);
// s without the blanks (characters of blanks) it begins and ends with.
std::string Trimmed(const std::string& s, const char* blanks = " ");
