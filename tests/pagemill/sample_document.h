// A document that uses every layout command and inline code, and the
// printer stream each family must make of it, written out by hand: page
// length 12 with five header and two footer lines, so the body is lines
// 6-10 and the footer lines 11-12.
#pragma once
#include <string>

#include "tests/support/host_files.h"

namespace pmtest {

// The family's strings, as the printers' manuals give them.
struct FamilyBytes {
    const char* name;      // the --family word
    std::string normal, bold, italic, reset;
    bool rules;            // HP: {shade} and {box} draw rules
};

inline const FamilyBytes kFamilies[] = {
    {"generic", "", "", "", "", false},
    {"epson", std::string("\x1b" "x1" "\x1b" "F" "\x1b" "5"), std::string("\x1b" "E" "\x1b" "x\x01", 5),
     std::string("\x1b" "4" "\x1b" "x\x01", 5), "\x1b" "x0", false},
    {"panasonic", std::string("\x1b" "x1" "\x1b" "F" "\x1b" "5"), std::string("\x1b" "E" "\x1b" "x\x01", 5),
     std::string("\x1b" "4" "\x1b" "x\x01", 5), "\x1b" "x0", false},
    {"ibm", std::string("\x1b" "I" "\x10" "\x1b" "F"), "\x1b" "E", "", std::string("\x1b" "I" "\x08"), false},
    {"hp", "\x1b(s0T\x1b(10U\x1b(s0b0S", "\x1b(s3B", "\x1b(s1S", "", true},
};

inline std::string Rule(const char* y, const char* x, const char* h, const char* w, const char* s) {
    return std::string("\x1b&f0S\x1b*p") + y + "y" + x + "X\x1b*c" + h + "b" + w + "a" + s + "g2P\x1b&f1S";
}

inline std::string SampleDocument() {
    return tvtest::DosLines(
        "{comment} this line and the next are skipped\n"
        "{b} not printed\n"
        "{comment}\n"
        "{pagesize} 0\n"
        "{pagesize} 12\n"
        "{header}\n"
        "{b}Manual{n} {pr}\n"
        "Section {sl} page {pl}\n"
        "H3\n"
        "H4\n"
        "H5\n"
        "{header}\n"
        "{footer}\n"
        "{lr}:{ll} {i}end{r}\n"
        "{sr}/{pr}\n"
        "{footer}\n"
        "; a semicolon line is text\n"
        "{leftmargin} 2\n"
        "\xDA\xC4\xC4\xBF \xB3 \xC9\xCD\xBB \xC8\xBC \xC0\xD9 \xBA \x18\x19\x1A\x1B\n"
        "{row} 4\n"
        "row nine\n"
        "{shade} 100 200 30 40 25\n"
        "{box} 10 20 300 400 5 100 10\n"
        "last body\n"
        "spill\n"
        "{newpage} noheader\n"
        "no header here\n"
        "{newpage} NOFOOTER\n"
        "{setpage} 7\n"
        "{section}\n"
        "{leftmargin} 0\n"
        "{ff}\n"
        "{header}\n"
        "six 1\n"
        "six 2\n"
        "six 3\n"
        "six 4\n"
        "six 5\n"
        "six 6\n"
        "{header}\n"
        "new head\n"
        "{header}\n"
        "after\n"
        "{newpage}\n");
}

// What the family prints of SampleDocument(); convert: box characters as ASCII.
inline std::string SampleOutput(const FamilyBytes& f, bool convert) {
    const std::string crlf = "\r\n", ff = "\f";
    const std::string footer1 = "11:11 " + f.italic + "end" + f.reset + crlf;
    std::string out = f.reset;
    // Page 1: the header, then the body lines 6-10.
    out += f.bold + "Manual" + f.normal + "   1" + crlf;
    out += "Section 1 page 1" + crlf + "H3" + crlf + "H4" + crlf + "H5" + crlf;
    out += "; a semicolon line is text" + crlf;
    out += "  " + std::string(convert ? "+--+ | +=+ ++ ++ | ^v><" : "\xDA\xC4\xC4\xBF \xB3 \xC9\xCD\xBB \xC8\xBC \xC0\xD9 \xBA \x18\x19\x1A\x1B") + crlf;
    out += crlf;                                   // {row} 4: up to line 4 + 5 header lines
    out += "  row nine" + crlf;
    if (f.rules) {
        out += Rule("100", "200", "30", "40", "25");
        out += Rule("10", "20", "300", "5", "100");    // left
        out += Rule("10", "420", "300", "5", "100");   // right
        out += Rule("10", "20", "5", "400", "100");    // top
        out += Rule("310", "20", "5", "400", "100");   // bottom
        out += Rule("15", "25", "290", "390", "10");   // inside
    }
    out += "  last body" + crlf;                   // line 10, the body limit
    out += footer1 + "  1/  1" + crlf + ff;        // "spill" does not fit: the page ends
    // Page 2.
    out += f.bold + "Manual" + f.normal + "   2" + crlf;
    out += "Section 1 page 2" + crlf + "H3" + crlf + "H4" + crlf + "H5" + crlf;
    out += "  spill" + crlf;
    out += crlf + crlf + crlf + crlf;              // {newpage}: blank lines 7-10
    out += footer1 + "  1/  2" + crlf + ff;
    // Page 3: no header, and {newpage} nofooter.
    out += "  no header here" + crlf;
    for (int i = 2; i <= 10; i++) out += crlf;
    out += ff;
    // {setpage} 7, {section} (page 1 of section 2), {ff} (page 2).
    out += ff;
    out += "six 1" + crlf + "six 2" + crlf + "six 3" + crlf + "six 4" + crlf + "six 5" + crlf;
    out += "six 6" + crlf;                         // a sixth header line is text
    out += "after" + crlf;                         // the next block's header waits for the next page
    out += crlf + crlf + crlf;                     // {newpage}: lines 8-10
    out += footer1 + "  2/  2" + crlf + ff;
    return out;
}

}  // namespace pmtest
