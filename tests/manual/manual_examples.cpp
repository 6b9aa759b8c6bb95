/*
 * Turns the marked-up manual into runnable examples, and the bytes a caller received into text
 * that can be compared with them. ReadManualExamples goes through the lines once; a marker
 * redirects a pointer to the string that the indented lines after it are added to.
 * ManualOutputText replays the bytes on a screen held in memory and passes the result through
 * TidyLines, which expected text must pass through as well before the two can match. An option
 * that cannot be read is noted in the example's error field and reading goes on.
 */
#include "tests/manual/manual_examples.h"

#include <cstdlib>
#include <sstream>


namespace {

// Line ends go, LF and CR LF alike, but blank lines stay in the list, so an index is the line's
// number in the text less one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The marker words of a "{comment} ..." line, quoted values unescaped.
std::vector<std::string> MarkerWords(const std::string& line, std::string& error) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::string w;
        // A quoted piece joins whatever stands before it, blanks included: wait="Your name: "
        // becomes a single word that still ends in a blank.
        while (i < line.size() && line[i] != ' ') {
            if (line[i] != '"') {
                w += line[i++];
                continue;
            }
            ++i;
            while (i < line.size() && line[i] != '"') {
                char c = line[i++];
                // The escaped character is consumed here, outside the loop's own test, so \" gives
                // a quote without ending the value. Characters other than r, n and e stand for
                // themselves.
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 'e' ? '\x1b' : e;
                }
                w += c;
            }
            if (i >= line.size()) error = "unclosed quote";
            ++i;
        }
        words.push_back(w);
    }
    return words;
}

// An s shorter than p compares unequal, so callers need no length check.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

// Blanks at line ends go first, so a line of blanks counts as empty when the top and bottom are
// cut. "\n  a  \n\n" becomes "  a\n", with its indentation kept; blank lines alone give an empty
// string.
std::string TidyLines(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    std::string out;
    for (size_t i = first; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

std::string ManualOutputText(const std::string& callerBytes) {
    // The caller's screen after the run, as an ANSI terminal of 25 rows of
    // 80 columns leaves it: text wraps at the right edge and scrolls at the
    // bottom; CR, LF, backspace, tab and the cursor, erase and save/restore
    // sequences act; colours and the bell show nothing.
    constexpr int kRows = 25, kCols = 80;
    std::vector<std::string> screen(kRows, std::string(kCols, ' '));
    // At the start of each pass of the loop row is 0 to 24 and col 0 to 79. The writes into screen
    // rely on it, so a branch that moves the cursor must restore that range.
    int row = 0, col = 0, savedRow = 0, savedCol = 0;
    auto lineFeed = [&] {
        if (++row < kRows) return;
        screen.erase(screen.begin());
        screen.push_back(std::string(kCols, ' '));
        row = kRows - 1;
    };
    auto clampCursor = [&] {
        row = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
        col = col < 0 ? 0 : col >= kCols ? kCols - 1 : col;
    };
    for (size_t i = 0; i < callerBytes.size(); ++i) {
        char c = callerBytes[i];
        if (c == '\x1b' && i + 1 < callerBytes.size() && callerBytes[i + 1] == '[') {
            size_t j = i + 2;
            while (j < callerBytes.size() && !isalpha((unsigned char)callerBytes[j])) ++j;
            // A sequence cut off by the end of the bytes has no final letter to act on, so playing
            // stops and the screen is taken as it stands.
            if (j >= callerBytes.size()) break;
            std::string params = callerBytes.substr(i + 2, j - i - 2);
            int p1 = std::atoi(params.c_str());
            size_t semi = params.find(';');
            int p2 = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1);
            int n = p1 < 1 ? 1 : p1;
            switch (callerBytes[j]) {
            // Positions in the sequence count from 1, and a missing or zero number means 1. With
            // 5;18H row becomes 4 and col 17; a bare H goes to the top left corner.
            case 'H': case 'f': row = (p1 < 1 ? 1 : p1) - 1; col = (p2 < 1 ? 1 : p2) - 1; break;
            case 'A': row -= n; break;
            case 'B': row += n; break;
            case 'C': col += n; break;
            case 'D': col -= n; break;
            case 'J':
                if (p1 == 2) {
                    for (std::string& r : screen) r.assign(kCols, ' ');
                    row = col = 0;
                }
                break;
            case 'K': screen[row].replace(col, kCols - col, kCols - col, ' '); break;
            case 's': savedRow = row; savedCol = col; break;
            case 'u': row = savedRow; col = savedCol; break;
            default: break;
            }
            // Cursor moves stop at the edge and do not scroll, unlike a line feed: 10A from row 4
            // gives -6, which becomes 0.
            clampCursor();
            i = j;
        } else if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            lineFeed();
        } else if (c == '\b') {
            if (col > 0) --col;
        } else if (c == '\t') {
            // On to the next multiple of 8: column 10 goes to 16, while 75 would give 80 and is
            // held at 79 instead of wrapping.
            col = col / 8 * 8 + 8;
            if (col >= kCols) col = kCols - 1;
        } else if (c != '\a' && c != '\x1b') {
            screen[row][col] = c;
            // The wrap happens as soon as the 80th column is filled, so a CR LF sent right after a
            // full line leaves an empty row.
            if (++col == kCols) {
                col = 0;
                lineFeed();
            }
        }
    }
    std::string text;
    for (const std::string& r : screen) text += r + "\n";
    return TidyLines(text);
}

std::vector<ManualExample> ReadManualExamples(const std::string& text) {
    std::vector<ManualExample> examples;
    std::vector<std::string> lines = SplitLines(text);
    ManualExample* ex = nullptr;
    std::string part;      // script, file, output, shows
    std::string* into = nullptr;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (StartsWith(line, "{comment}")) {
            std::string error;
            // Drops the nine characters of the tag. The next line is passed over as well if it
            // starts with the same tag, whatever follows it, so a marker needs its bare closing
            // line before another marker can come.
            std::vector<std::string> w = MarkerWords(line.substr(9), error);
            // The block's closing line.
            if (n + 1 < lines.size() && StartsWith(lines[n + 1], "{comment}")) ++n;
            if (w.empty()) continue;
            if (w[0] == "example") {
                // Growing the vector can move the earlier examples, so ex and into are both
                // pointed into the new one before they are used again.
                examples.emplace_back();
                ex = &examples.back();
                ex->line = int(n);
                ex->name = w.size() > 1 ? w[1] : "";
                if (ex->name.empty()) ex->error = "example without a name";
                // wait= opens a step and keys= fills the latest one, so a keys= ahead of any wait=
                // ends up among the unknown options.
                for (size_t k = 2; k < w.size(); ++k) {
                    if (StartsWith(w[k], "exit=")) ex->exitCode = std::atoi(w[k].c_str() + 5);
                    else if (StartsWith(w[k], "rate=")) ex->clockRate = std::atoi(w[k].c_str() + 5);
                    else if (StartsWith(w[k], "caller=")) ex->callerOptions = w[k].substr(7);
                    else if (StartsWith(w[k], "wait=")) ex->steps.push_back({w[k].substr(5), ""});
                    else if (StartsWith(w[k], "keys=") && !ex->steps.empty()) ex->steps.back().second = w[k].substr(5);
                    else ex->error = "unknown option " + w[k];
                }
                if (!error.empty()) ex->error = error;
                into = &ex->script;
                continue;
            }
            if (!ex) continue;
            if (w[0] == "file" && w.size() > 1) {
                ex->files.push_back({w[1], ""});
                into = &ex->files.back().second;
            } else if (w[0] == "shows" && w.size() > 1) {
                ex->shows.push_back({w[1], ""});
                into = &ex->shows.back().second;
            } else if (w[0] == "board") {
                into = &ex->board;
            } else if (w[0] == "output") {
                into = &ex->output;
            } else if (w[0] == "end") {
                ex = nullptr;
                into = nullptr;
            }
            continue;
        }
        if (!into) continue;
        // Exactly four blanks are taken off, so deeper indentation survives: six leave two. A
        // blank line ahead of the part's first text is dropped.
        if (StartsWith(line, "    ")) *into += line.substr(4) + "\n";
        else if (line.empty() && !into->empty()) *into += "\n";
    }
    if (ex) ex->error = "example without its end marker";
    // Blank lines before the next marker are the manual's spacing.
    auto trim = [](std::string& part) {
        while (part.size() >= 2 && part.compare(part.size() - 2, 2, "\n\n") == 0) part.pop_back();
    };
    // Just the texts that get written to the board are trimmed here; output, shows and board go
    // through TidyLines when they are compared.
    for (ManualExample& e : examples) {
        trim(e.script);
        for (auto& f : e.files) trim(f.second);
    }
    return examples;
}
