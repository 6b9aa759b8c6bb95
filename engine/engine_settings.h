// Script engine: the output and entry settings every screen statement shares.
// One record for the whole run, set to its defaults by the run routine.
#pragma once
#include <cstdint>

struct EngineSettings {
    uint16_t currentColour;   // PC attribute of script text (low 8 bits used)
    bool colourSwitch;        // copied from the caller's graphics indication; off: no colours
    bool bellSwitch;          // entry editors ring the bell for a refused key
    int16_t indent;           // blanks before each TEXT line
    char entryMinChar;        // fill character of the required part of an entry
    char entryMaxChar;        // fill character of the optional part
    uint8_t entryMinAttr;     // attribute of the required part
    uint8_t entryMaxAttr;     // attribute of the optional part
    uint8_t entryAnsAttr;     // attribute of the answer
    bool escPressed;          // the last entry was left with Escape (@ESC_PRESSED@)
    int16_t lastEntryLength;  // length of the last entry (NULL_ENTRY)
};

extern EngineSettings engineSettings;

// The start-of-run defaults (colour 0, colour switch off; the run routine
// then applies the caller's graphics indication and BRIGHT CYAN BLACK).
void SetEngineDefaults();
