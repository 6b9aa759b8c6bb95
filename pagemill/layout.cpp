// Document printer: the layout commands, page and line counting, headers,
// footers and the lines as they are emitted.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pagemill/document_printer.h"
#include "util/dos_file.h"
#include "util/lpt.h"
#include "util/simple_file.h"
#include "util/strings.h"
#include "util/tokens.h"

PrintRun printRun;

namespace {

// ";" ends the words; space, tab and both quotes separate them.
constexpr char kWordDelims[] = "; \t\"'";

// An expanded line is built here before it is cut to the line buffer: a
// 510-character line holds at most 170 codes, none longer than 17 bytes.
constexpr int kExpandRoom = 4096;

const PrinterFamily& Family() { return kPrinterFamilies[printRun.family]; }

// A number argument, as a 16-bit int takes it (atol's value, low 16 bits).
int NumberOf(const char* word) { return int16_t(std::strtol(word, nullptr, 10)); }

int NextArg(char* buf, int max = kCommandWordMax) { return NextWord(nullptr, buf, kWordDelims, max); }

char BoxCharacter(unsigned char c) {
    switch (c) {
        case 0xDA: case 0xBF: case 0xC0: case 0xD9: case 0xC9: case 0xBB: case 0xC8: case 0xBC: return '+';
        case 0xB3: case 0xBA: return '|';
        case 0xC4: return '-';
        case 0xCD: return '=';
        case 0x18: return '^';
        case 0x19: return 'v';
        case 0x1A: return '>';
        case 0x1B: return '<';
        default: return char(c);
    }
}

// The rule format with its five texts; "" for a family without rules.
void FormatRule(char* out, size_t size, const char* y, const char* x, const char* h, const char* w, const char* s) {
    out[0] = 0;
    if (!*Family().ruleFormat) return;
    // The families' rule formats are literals of printer_families.cpp, each
    // with its five %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, size, Family().ruleFormat, y, x, h, w, s);
#pragma GCC diagnostic pop
}

void ReplaceCodes(char* buf, int size) {
    const PrinterFamily& f = Family();
    ReplaceAll(buf, "{b}", f.bold, size);
    ReplaceAll(buf, "{n}", f.normal, size);
    ReplaceAll(buf, "{i}", f.italic, size);
    ReplaceAll(buf, "{r}", f.reset, size);
    // The line, page and section numbers, right-aligned ("r", in a field of
    // width characters) or left ("l", width 0).
    struct Number {
        const char* code;
        int width;
        int value;
    };
    const Number numbers[] = {
        {"{lr}", 2, printRun.line}, {"{pr}", 3, printRun.page}, {"{sr}", 3, printRun.section},
        {"{ll}", 0, printRun.line}, {"{pl}", 0, printRun.page}, {"{sl}", 0, printRun.section},
    };
    for (const Number& n : numbers) {
        char num[16];
        std::snprintf(num, sizeof num, "%*d", n.width, n.value);
        ReplaceAll(buf, n.code, num, size);
    }
}

bool Send(const char* text) { return SendBytes(text, std::strlen(text)); }

bool EmitLine(const char* text) {
    char out[kLineBuffer + 3];
    BuildLine(text, out);
    if (!Send(out)) return false;
    printRun.line++;
    return true;
}

bool EmitBody(const char* text) {
    if (printRun.line == 1) {
        if (!printRun.noHeader)
            for (int i = 0; i < printRun.headerCount; i++)
                if (!EmitLine(printRun.header[i])) return false;
        printRun.noHeader = false;
    }
    return EmitLine(text);
}

bool FormFeed() {
    if (!Send("\f")) return false;
    printRun.line = 1;
    printRun.page++;
    return true;
}

bool IsCommand(const char* line, const char* command) {
    char word[kCommandWordMax + 1];
    NextWord(line, word, kWordDelims, kCommandWordMax);
    return StrEqual(word, command);
}

// Reads the lines of a {header} or {footer} block into store; returns the
// count. The block ends after its fifth line; the closing line right after
// a fifth line still belongs to the block (a full block would otherwise
// open a new one with its own closing line), while any other line there is
// left for the document.
int ReadBlock(char store[][kLineMax + 1], const char* closing) {
    int count = 0;
    char line[kLineMax + 1];
    while (count < kHeaderLines && ReadTextLine(printRun.input, line, kLineMax) >= 0) {
        if (IsCommand(line, closing)) return count;
        CopyBounded(store[count++], line, kLineMax + 1);
    }
    if (count == kHeaderLines) {
        int32_t at = DosSeek(printRun.input, 0, 1);
        if (at >= 0 && ReadTextLine(printRun.input, line, kLineMax) >= 0 && !IsCommand(line, closing))
            DosSeek(printRun.input, at, 0);
    }
    return count;
}

void SkipComment() {
    char line[kLineMax + 1];
    while (ReadTextLine(printRun.input, line, kLineMax) >= 0)
        if (IsCommand(line, "{comment}")) return;
}

bool ShadeCommand() {
    char w[5][kRuleWordMax + 1];
    for (auto& word : w) NextArg(word, kRuleWordMax);
    char rule[kLineBuffer + 1];
    FormatRule(rule, sizeof rule, w[0], w[1], w[2], w[3], w[4]);
    return Send(rule);
}

bool BoxCommand() {
    if (!*Family().ruleFormat) return true;
    int v[7];
    for (int& n : v) {
        char word[kRuleWordMax + 1];
        NextArg(word, kRuleWordMax);
        n = NumberOf(word);
    }
    const int y = v[0], x = v[1], height = v[2], width = v[3], thick = v[4], lineShade = v[5], fillShade = v[6];
    const int rules[5][5] = {
        {y, x, height, thick, lineShade},                                        // left side
        {y, x + width, height, thick, lineShade},                                // right side
        {y, x, thick, width, lineShade},                                         // top
        {y + height, x, thick, width, lineShade},                                // bottom
        {y + thick, x + thick, height - 2 * thick, width - 2 * thick, fillShade} // inside
    };
    for (int r = 0; r < (fillShade != 0 ? 5 : 4); r++) {
        char t[5][16];
        for (int i = 0; i < 5; i++) std::snprintf(t[i], sizeof t[i], "%d", rules[r][i]);
        char rule[kLineBuffer + 1];
        FormatRule(rule, sizeof rule, t[0], t[1], t[2], t[3], t[4]);
        if (!Send(rule)) return false;
    }
    return true;
}

bool TextLine(const char* line) {
    if (printRun.bodyLimit < printRun.line && !EndPage(false)) return false;
    char text[kLineBuffer + 1];
    FillChar(text, ' ', printRun.leftMargin);
    AppendBounded(text, line, sizeof text);
    return EmitBody(text);
}

}  // namespace

void BuildLine(const char* text, char* out) {
    if (FindSub(text, "{shade}")) {
        char w[6][kRuleWordMax + 1];
        NextWord(text, w[0], kWordDelims, kRuleWordMax);
        for (int i = 1; i < 6; i++) NextArg(w[i], kRuleWordMax);
        FormatRule(out, kLineBuffer + 1, w[1], w[2], w[3], w[4], w[5]);
    } else {
        static char buf[kExpandRoom];
        CopyBounded(buf, text, kLineBuffer);
        if (printRun.convert)
            for (char* p = buf; *p; p++) *p = BoxCharacter(static_cast<unsigned char>(*p));
        if (std::strchr(buf, '{')) ReplaceCodes(buf, sizeof buf);
        CopyBounded(out, buf, kLineBuffer);   // expanded lines are cut at the line buffer
    }
    std::strcat(out, "\r\n");
}

bool EndPage(bool noFooter) {
    while (printRun.line <= printRun.bodyLimit)
        if (!EmitBody("")) return false;
    if (!noFooter)
        for (int i = 0; i < printRun.footerCount; i++)
            if (!EmitLine(printRun.footer[i])) return false;
    return FormFeed();
}

bool ProcessLine(const char* line) {
    char word[kCommandWordMax + 1];
    NextWord(line, word, kWordDelims, kCommandWordMax);
    char arg[kCommandWordMax + 1];
    if (StrEqual(word, "{pagesize}")) {
        NextArg(arg);
        int n = NumberOf(arg);
        if (n != 0) {
            printRun.pageLength = n;
            printRun.bodyLimit = n - printRun.footerCount;
        }
    } else if (StrEqual(word, "{header}")) {
        printRun.headerCount = ReadBlock(printRun.header, "{header}");
        printRun.rowOffset = printRun.headerCount;
    } else if (StrEqual(word, "{footer}")) {
        printRun.footerCount = ReadBlock(printRun.footer, "{footer}");
        printRun.bodyLimit = printRun.pageLength - printRun.footerCount;
    } else if (StrEqual(word, "{newpage}")) {
        bool noHeader = false, noFooter = false;
        for (int i = 0; i < 2; i++) {
            NextArg(arg);
            if (StrIEqual(arg, "noheader")) noHeader = true;
            if (StrIEqual(arg, "nofooter")) noFooter = true;
        }
        if (!EndPage(noFooter)) return false;
        if (noHeader) printRun.noHeader = true;
    } else if (StrEqual(word, "{leftmargin}")) {
        NextArg(arg);
        int n = NumberOf(arg);
        // The margin and a whole input line must fit the line buffer.
        printRun.leftMargin = n < 0 ? 0 : (n > kLineBuffer - kLineMax - 1 ? kLineBuffer - kLineMax - 1 : n);
    } else if (StrEqual(word, "{setpage}")) {
        NextArg(arg);
        printRun.page = NumberOf(arg);
    } else if (StrEqual(word, "{comment}")) {
        SkipComment();
    } else if (StrEqual(word, "{row}")) {
        NextArg(arg);
        int target = NumberOf(arg) + printRun.rowOffset;
        while (printRun.line < target)
            if (!EmitBody("")) return false;
    } else if (StrEqual(word, "{ff}")) {
        return FormFeed();
    } else if (StrEqual(word, "{section}")) {
        printRun.section++;
        printRun.page = 1;
    } else if (StrEqual(word, "{shade}")) {
        return ShadeCommand();
    } else if (StrEqual(word, "{box}")) {
        return BoxCommand();
    } else {
        return TextLine(line);
    }
    return !printRun.failed;
}

bool StartRun(int16_t input, int16_t handle, int port, int family, bool convert, PrinterQuestion ask) {
    ResetPrintRun();
    printRun.input = input;
    printRun.handle = handle;
    printRun.port = port;
    printRun.family = family;
    printRun.convert = convert;
    printRun.ask = ask;
    if (port >= 0 && LptNotReady(port)) return false;
    printRun.pageLength = Family().pageLength;
    printRun.bodyLimit = printRun.pageLength;
    return Send(Family().reset);
}

void FinishRun() {
    if (printRun.port >= 0 && !printRun.failed) Send(Family().reset);
}

void ResetPrintRun() {
    printRun = PrintRun{};
    printRun.handle = -1;
    printRun.port = -1;
    printRun.input = -1;
    printRun.line = printRun.page = printRun.section = 1;
    printRun.pageLength = printRun.bodyLimit = 66;
}
