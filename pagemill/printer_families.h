// Document printer: the five printer families.
// Menu order is the family number the rest of pagemill uses; do not reorder.
#pragma once
#include <cstdint>

constexpr int kFamilyCount = 5;
constexpr int kFamilyGeneric = 0, kFamilyEpson = 1, kFamilyPanasonic = 2, kFamilyIbm = 3, kFamilyHp = 4;

// The control strings of one family; "" sends nothing.
struct PrinterFamily {
    const char* menuText;   // the family menu's line, trailing spaces included
    const char* name;       // the --family option's word
    const char* normal;     // {n}
    const char* bold;       // {b}
    const char* italic;     // {i}
    const char* reset;      // {r}, also sent at the start and end of a run
    const char* ruleFormat; // five %s: vertical, horizontal, height, width, shade; "" = no rules
    int16_t pageLength;     // lines per page
};

extern const PrinterFamily kPrinterFamilies[kFamilyCount];

// The family whose option word is name (any case), or -1.
int FamilyByName(const char* name);
