// pagemill on a real terminal: a detached tmux session of 80 x 25 on a
// private server runs it on its local console (TV_CONSOLE=tty); keys go in
// with send-keys, and the pane is read back as the text memory it shows:
// CP437 characters and PC attributes (bright backgrounds, since pagemill
// switches blinking off).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace pmtest {

// The pane as text memory: for each row 80 characters and 80 attributes.
struct PaneScreen {
    std::vector<std::string> chars, attrs;
    // The characters of a row from a 1-based column.
    std::string Text(int row, int col, size_t n) const { return chars[size_t(row - 1)].substr(size_t(col - 1), n); }
    uint8_t Attr(int row, int col) const { return uint8_t(attrs[size_t(row - 1)][size_t(col - 1)]); }
    // A row's attributes in the letters of AttrLetters.
    std::string AttrRow(int row) const;
};

// One letter per attribute pagemill uses: . 08h background, B B0h banner,
// T 3Fh text, H 70h highlight and edit, M E0h message, D 1Fh accepted
// field; ? anything else.
inline char AttrLetter(uint8_t a) {
    switch (a) {
        case 0x08: return '.';
        case 0xB0: return 'B';
        case 0x3F: return 'T';
        case 0x70: return 'H';
        case 0xE0: return 'M';
        case 0x1F: return 'D';
        default: return '?';
    }
}

inline std::string PaneScreen::AttrRow(int row) const {
    std::string s;
    for (char a : attrs[size_t(row - 1)]) s += AttrLetter(uint8_t(a));
    return s;
}

// Reads what capture-pane -e gives: SGR colours (30-37, 90-97, 40-47,
// 100-107; 0, 39 and 49 for the defaults) before UTF-8 characters.
inline PaneScreen ParsePane(const std::string& coloured) {
    static const int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    static uint8_t glyphs[0x10000] = {};
    static bool built = false;
    if (!built) {
        for (int c = 0xFF; c >= 1; c--) {
            uint32_t g = pc::Cp437Glyph(uint8_t(c));
            if (g < 0x10000) glyphs[g] = uint8_t(c);
        }
        built = true;
    }
    PaneScreen s;
    std::stringstream ss(coloured);
    std::string line;
    int fg = 7, bg = 0;   // colours carry on from row to row
    while (std::getline(ss, line) && s.chars.size() < 25) {
        std::string chars, attrs;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                size_t end = line.find('m', i);
                if (end == std::string::npos) break;
                std::string params = line.substr(i + 2, end - i - 2);
                std::stringstream ps(params);
                std::string p;
                while (std::getline(ps, p, ';')) {
                    int n = p.empty() ? 0 : std::atoi(p.c_str());
                    if (n == 0) fg = 7, bg = 0;
                    else if (n >= 30 && n <= 37) fg = kPcOfAnsi[n - 30];
                    else if (n >= 90 && n <= 97) fg = kPcOfAnsi[n - 90] + 8;
                    else if (n == 39) fg = 7;
                    else if (n >= 40 && n <= 47) bg = kPcOfAnsi[n - 40];
                    else if (n >= 100 && n <= 107) bg = kPcOfAnsi[n - 100] + 8;
                    else if (n == 49) bg = 0;
                }
                i = end + 1;
                continue;
            }
            uint32_t cp = 0;
            size_t n = pc::Utf8Decode(reinterpret_cast<const uint8_t*>(line.data() + i), line.size() - i, cp);
            if (n == 0) n = 1;
            i += n;
            chars += char(cp < 0x10000 && glyphs[cp] ? glyphs[cp] : (cp < 0x80 ? char(cp) : '?'));
            attrs += char(uint8_t(fg | (bg << 4)));
        }
        chars.resize(80, ' ');
        attrs.resize(80, '\0');
        s.chars.push_back(chars);
        s.attrs.push_back(attrs);
    }
    while (s.chars.size() < 25) {
        s.chars.emplace_back(80, ' ');
        s.attrs.emplace_back(80, '\0');
    }
    return s;
}

class PagemillTerminal {
public:
    explicit PagemillTerminal(const std::string& server) : tmux_(server) {}

    // Starts pagemill with the arguments in dir; the shell writes its pid
    // into pm.pid first and says how it ended after.
    void Start(const std::string& dir, const std::string& args, const std::string& env = "") {
        dir_ = dir;
        std::string inner = "cd " + tvtest::Quote(dir) + " && env TERM=xterm-256color TV_CONSOLE=tty " + env +
                            " sh -c 'echo $$ > pm.pid; exec " + std::string(TV_BIN_DIR) + "/pagemill " + args +
                            "'; echo PAGEMILL-EXIT=$?; sleep 600";
        tmux_.Run("new-session -d -x 80 -y 25 -s pm " + tvtest::Quote(inner));
    }
    int Pid() const { return std::atoi(tvtest::ReadBytes(dir_ + "/pm.pid").c_str()); }
    std::string Plain() const { return tmux_.Pane("pm"); }
    PaneScreen Screen() const { return ParsePane(tmux_.Run("capture-pane -e -p -t pm")); }
    // tmux key names ("Down", "Escape", "F") or, with literal, text to type.
    void Keys(const std::string& keys) const { tmux_.Run("send-keys -t pm " + keys); }
    void Type(const std::string& text) const { tmux_.Run("send-keys -l -t pm " + tvtest::Quote(text)); }
    bool Shows(const std::string& text, int ms = 10000) const {
        return tvtest::WaitFor([&] { return Plain().find(text) != std::string::npos; }, ms);
    }
    // Waits until the screen satisfies done (which sees it in text memory terms).
    template <typename F>
    bool WaitScreen(F done, int ms = 10000) const {
        return tvtest::WaitFor([&] { return done(Screen()); }, ms);
    }
    // The exit code once the program has ended, -1 when it does not end in time.
    int ExitCode(int ms = 10000) const {
        std::string plain;
        if (!tvtest::WaitFor([&] { return (plain = Plain()).find("PAGEMILL-EXIT=") != std::string::npos; }, ms))
            return -1;
        return std::atoi(plain.c_str() + plain.find("PAGEMILL-EXIT=") + 14);
    }
    const tvtest::TmuxServer& tmux() const { return tmux_; }

private:
    tvtest::TmuxServer tmux_;
    std::string dir_;
};

}  // namespace pmtest
