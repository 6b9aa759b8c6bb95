// Document printer: one run of the document through the layout commands.
// The run state, the printing loop's steps and the sending of the printer
// stream to an output file or a printer port. The passes of prompts around
// a run are in pagemill.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pagemill/printer_families.h"

constexpr int kLineMax = 254;          // characters of an input line
constexpr int kLineBuffer = 511;       // bytes of an emitted line with its NUL: margin + line + expanded codes
constexpr int kHeaderLines = 5;        // stored header (and footer) lines
constexpr int kCommandWordMax = 32;    // the first word of a line
constexpr int kRuleWordMax = 7;        // each argument of {shade} and {box}

// What the printer check asks when the printer is in trouble. Returns 'Y'
// to check again; anything else gives up.
using PrinterQuestion = int (*)(const char* question);

struct PrintRun {
    int16_t handle;           // output file, or -1 when printing to a port
    int port;                 // printer port 0-2, or -1 when printing to a file
    int family;               // 0-4
    bool convert;             // box-drawing characters become ASCII
    int16_t input;            // the document's handle
    int line;                 // line on the current page, from 1; every emitted line counts
    int page;                 // page number, from 1
    int section;              // section number, from 1
    int pageLength;           // lines per page
    int bodyLimit;            // page length - footer lines
    char header[kHeaderLines][kLineMax + 1];
    int headerCount;
    char footer[kHeaderLines][kLineMax + 1];
    int footerCount;
    int rowOffset;            // header lines, added to {row} targets
    int leftMargin;           // spaces before each text line
    bool noHeader;            // {newpage} noheader: the next page has no header
    bool failed;              // sending failed (operator gave up, or the file could not be written)
    PrinterQuestion ask;      // the printer check's question; null gives up at once
    uint8_t lastStatus;       // printer status at the last give-up (for messages)
};

extern PrintRun printRun;

// Sets up a run to the file handle (port -1) or the port (handle -1) and
// sends the family's reset string. False, with nothing sent, when the
// printer port does not report ready.
bool StartRun(int16_t input, int16_t handle, int port, int family, bool convert, PrinterQuestion ask);
// One input line of at most kLineMax characters: a layout command or text.
// Commands that read further lines ({header}, {footer}, {comment}) read
// them from the run's input. False once sending has failed.
bool ProcessLine(const char* line);
// Ends the page as {newpage} does (blank lines, footer unless noFooter,
// form feed).
bool EndPage(bool noFooter);
// After the run: a printer is sent the family's reset string.
void FinishRun();

// Sends bytes to the run's destination; a printer in trouble goes through
// the printer check, and a byte that did not go is sent again after Y.
bool SendBytes(const char* data, size_t len);
// The printer check: true once the port is fine, false when the operator
// gives up.
bool PrinterCheck(int port, PrinterQuestion ask);
// The question for a printer status, or null when the status passes.
const char* PrinterTrouble(uint8_t status);

// The line as emitted: {shade} lines become the rule, otherwise box
// characters are converted (when asked) and the inline codes replaced;
// then CR LF. out needs kLineBuffer + 3 bytes.
void BuildLine(const char* text, char* out);

void ResetPrintRun();
