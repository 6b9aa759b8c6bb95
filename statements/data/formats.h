// Data and file statements: record layouts (FORMAT).
// A Format names a list of script fields that make up a record, in order,
// and the fields of its key; GETMSG edits a Format's fields as its lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Field;

constexpr int kFormatMax = 9;        // formats of one run
constexpr int kFormatKeyMax = 10;    // key fields of one format

struct Format {
    std::string name;                    // as written after FORMAT (letter case counts)
    std::vector<std::string> fields;     // the record's field names, upper case, in order
    std::vector<std::string> keyFields;  // the key's field names, upper case, in order
};

struct FormatTable {
    Format formats[kFormatMax];          // the first count are defined
    int16_t count;
};

extern FormatTable formatTable;

// The format of that name (compared exactly), or null.
const Format* FindFormat(const char* name);
// The script field a format refers to; null once RELEASE has removed it.
// Formats keep names rather than records so that a released field is
// passed over instead of being read through a stale reference.
Field* FormatField(const std::string& name);

void ResetFormats();
