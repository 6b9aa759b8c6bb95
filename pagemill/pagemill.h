// Document printer: the program. Options, the screen, the passes of
// prompts and menus around each run, and the run without prompts that the
// presetting options ask for.
#pragma once
#include <cstdint>

constexpr int kNameSize = 66;   // input and output names: 65 characters

// Screen attributes; the first entry is not used.
enum SchemeEntry { kUnused, kBackground, kBanner, kText, kHighlight, kMessage, kSchemeSize };
extern const uint8_t kColourScheme[kSchemeSize];
extern const uint8_t kMonoScheme[kSchemeSize];
// Monochrome on MDA and Hercules (adapter code 1 or less), else colour.
const uint8_t* SchemeFor(int adapter);

struct PagemillOptions {
    char input[kNameSize];    // -I, default "TV.DOT"
    char output[kNameSize];   // -O, default "TV.DOC"
    bool help;                // --help
    bool version;             // --version
    bool batch;               // a presetting option was given: no prompts
    int family;               // --family (batch), 0-4
    int printer;              // --lpt N (batch): 1-3; 0 prints to the output file
    bool convert;             // --convert-boxes (batch)
};

struct PagemillState {
    PagemillOptions options;
    const uint8_t* scheme;    // colour or monochrome
    uint8_t* savedScreen;     // the screen as the program found it
    int16_t input;            // the document's handle
};

extern PagemillState pagemill;

// Reads the command line into pagemill.options; false (with a message on
// standard error) for a presetting option with a bad value.
bool ReadOptions(int argc, char** argv);
// The program after the emulated PC is on; does not return.
[[noreturn]] void PagemillMain(int argc, char** argv);
extern const char kPagemillUsage[];
