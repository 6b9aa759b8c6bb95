// Makes the man page of the script language, tolvane-script(5), from the
// manual's source TV.DOT, so that the printed manual and the man page are
// one text. Usage: manpage_maker TV.DOT tolvane-script.5 VERSION
//
// What it reads of the layout language: the text before the first
// section heading ("1. ...") is the printed title page and is left out; {header}, {footer}
// and {comment} blocks and the other layout commands are dropped; a line
// that is wholly bold is a heading ("N. Title" a section, anything else a
// subsection); lines indented by four blanks are shown as they are (code,
// tables); other lines are filled text, a blank line ends a paragraph and
// "- " starts a list item. Box characters become + | - =.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

std::string FirstWord(const std::string& line) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = line.find_first_of(" \t", b);
    return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// CP437 box characters as pagemill's conversion makes them; the accented
// letters 80h-9Ah and the square FEh in UTF-8; other bytes above 7Fh as '?'.
std::string Ascii(const std::string& s) {
    std::string out;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0xDA: case 0xBF: case 0xC0: case 0xD9: case 0xC9: case 0xBB: case 0xC8: case 0xBC:
        case 0xC2: case 0xC1: case 0xC3: case 0xB4: case 0xC5: case 0xCB: case 0xCA: case 0xCC:
        case 0xB9: case 0xCE:
            out += '+';
            break;
        case 0xB3: case 0xBA: out += '|'; break;
        case 0xC4: out += '-'; break;
        case 0xCD: out += '='; break;
        default:
            if (c < 0x80) {
                out += char(c);
            } else if (c <= 0x9A) {
                static const char* const kLetters[] = {
                    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
                    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü"};
                out += kLetters[c - 0x80];
            } else if (c == 0xFE) {
                out += "■";
            } else {
                out += '?';
            }
        }
    }
    return out;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Roff escapes for a text line, then the inline codes as fonts.
std::string Roff(const std::string& text) {
    std::string s = Ascii(text);
    ReplaceAll(s, "\\", "\\e");
    ReplaceAll(s, "{b}", "\\fB");
    ReplaceAll(s, "{i}", "\\fI");
    ReplaceAll(s, "{n}", "\\fR");
    ReplaceAll(s, "{r}", "\\fR");
    if (!s.empty() && (s[0] == '.' || s[0] == '\'')) s = "\\&" + s;
    return s;
}

// A line that is one bold text and nothing else: the text, else empty.
std::string BoldLine(const std::string& line) {
    if (!StartsWith(line, "{b}") || line.size() < 7 || line.compare(line.size() - 3, 3, "{n}") != 0) return "";
    std::string inner = line.substr(3, line.size() - 6);
    return inner.find('{') == std::string::npos ? inner : "";
}

// "N. Title": a section of its own in the man page.
bool IsSectionHeading(const std::string& bold) {
    size_t dot = bold.find(". ");
    return !bold.empty() && dot != std::string::npos && dot > 0 && bold.find_first_not_of("0123456789") == dot;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: manpage_maker TV.DOT OUTPUT VERSION\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "manpage_maker: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }

    std::ostringstream man;
    man << ".\\\" Made from TV.DOT by manpage_maker; edit TV.DOT, not this page.\n"
        << ".TH TOLVANE-SCRIPT 5 \"\" \"tolvane " << argv[3] << "\" \"File Formats\"\n"
        << ".nh\n.ad l\n.SH NAME\ntolvane-script \\- the script language of the tolvane door\n"
        << ".SH SYNOPSIS\n.B tolvane\n.I script\n.RB [ NOSTOP ]\n"
        << ".SH DESCRIPTION\nThis page holds the same text as the printed manual TV.DOC "
        << "(made from TV.DOT by pagemill).\n";

    bool started = false, code = false, pendingPara = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& l = lines[n];
        std::string word = FirstWord(l);
        if (word == "{comment}" || word == "{header}" || word == "{footer}") {
            for (++n; n < lines.size() && FirstWord(lines[n]) != word; ++n) {}
            continue;
        }
        if (word == "{pagesize}" || word == "{newpage}" || word == "{leftmargin}" || word == "{setpage}" ||
            word == "{row}" || word == "{ff}" || word == "{section}" || word == "{shade}" || word == "{box}")
            continue;
        if (!started && !IsSectionHeading(BoldLine(l))) continue;

        bool indented = StartsWith(l, "    ");
        if (code && !indented) {
            // A blank line between two code lines stays in the block.
            if (l.empty()) {
                size_t k = n + 1;
                while (k < lines.size() && lines[k].empty()) ++k;
                if (k < lines.size() && StartsWith(lines[k], "    ")) {
                    man << "\n";
                    continue;
                }
            }
            man << ".fi\n.RE\n";
            code = false;
        }
        if (indented) {
            if (!code) {
                man << ".PP\n.RS 4\n.nf\n";
                code = true;
                pendingPara = false;
            }
            man << Roff(l.substr(4)) << "\n";
            continue;
        }
        if (l.empty()) {
            pendingPara = true;
            continue;
        }
        std::string bold = BoldLine(l);
        if (!bold.empty()) {
            bool section = IsSectionHeading(bold);
            started = true;
            size_t dot = bold.find(". ");
            man << (section ? ".SH " + Upper(Roff(bold.substr(dot + 2))) : ".SS " + Roff(bold)) << "\n";
            pendingPara = false;
            continue;
        }
        std::string text = l.substr(l.find_first_not_of(' '));
        if (StartsWith(text, "- ")) {
            man << ".IP \\(bu 2\n" << Roff(text.substr(2)) << "\n";
            pendingPara = false;
            continue;
        }
        if (pendingPara) man << ".PP\n";
        pendingPara = false;
        man << Roff(text) << "\n";
    }
    if (code) man << ".fi\n.RE\n";
    man << ".SH SEE ALSO\n.BR tolvane (1),\n.BR pagemill (1),\n.BR boardkit (1)\n";

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << man.str();
    if (!out) {
        std::cerr << "manpage_maker: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
