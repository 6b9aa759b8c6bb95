// The local screen against a real terminal: whatever the door writes, the
// bytes the caller receives, fed to libvterm, must draw the same characters
// in the same colours as the local text memory shows.
#include <vterm.h>

#include <functional>

#include "door_io_fixture.h"

namespace {

class TerminalRenderTest : public DoorIoTest {
protected:
    void SetUp() override {
        DoorIoTest::SetUp();
        vt_ = vterm_new(25, 80);
        vterm_set_utf8(vt_, 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        Remote(true, true);
    }
    void TearDown() override {
        vterm_free(vt_);
        DoorIoTest::TearDown();
    }

    // The terminal's cell as a PC attribute: colour index, bold as bright,
    // blink, reverse swapping the colours; default colours are white on black.
    uint8_t TerminalAttr(const VTermScreenCell& cell) const {
        auto index = [](const VTermColor& c, int fallback) {
            if (VTERM_COLOR_IS_INDEXED(&c)) return int(c.indexed.idx);
            return fallback;
        };
        int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : index(cell.fg, 7);
        int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : index(cell.bg, 0);
        bool bright = cell.attrs.bold || fg > 7;
        fg &= 7;
        bg &= 7;
        if (cell.attrs.reverse) std::swap(fg, bg);
        int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return uint8_t(ansiToPc[fg] | (bright ? 8 : 0) | (ansiToPc[bg] << 4) | (cell.attrs.blink ? 0x80 : 0));
    }

    // Feeds the caller's bytes to the terminal and compares every cell: the
    // character, and its colour where it shows (the background alone for a
    // space). Returns the differences, at most a few.
    std::string Compare() {
        std::string bytes = Taken();
        vterm_input_write(vt_, bytes.data(), bytes.size());
        std::string diffs;
        int shown = 0;
        for (int row = 0; row < 25; ++row) {
            for (int col = 0; col < 80; ++col) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
                char termCh = cell.chars[0] == 0 ? ' ' : char(cell.chars[0]);
                uint8_t termAttr = TerminalAttr(cell);
                char localCh = char(*Cell(row, col));
                uint8_t localAttr = Attr(row, col);
                bool same = termCh == localCh &&
                            (localCh == ' ' ? (termAttr & 0x70) == (localAttr & 0x70) : termAttr == localAttr);
                if (!same && shown++ < 4) {
                    char line[120];
                    std::snprintf(line, sizeof line, "(%d,%d) terminal '%c' %02X, local '%c' %02X\n", row, col,
                                  termCh, termAttr, localCh, localAttr);
                    diffs += line;
                }
            }
        }
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
        if (cursor.row != LocalCursor().row || cursor.col != LocalCursor().col)
            diffs += "cursor: terminal " + std::to_string(cursor.row) + "," + std::to_string(cursor.col) +
                     ", local " + std::to_string(LocalCursor().row) + "," + std::to_string(LocalCursor().col) +
                     "\n";
        return diffs;
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

struct RenderCase { const char* name; std::function<void()> draw; };

TEST_F(TerminalRenderTest, CallerAndLocalScreenShowTheSame) {
    const RenderCase cases[] = {
        {"every colour change",
         [] {
             const uint8_t colours[] = {0x0E, 0x07, 0x1F, 0x00, 0x07, 0x70, 0x74, 0x7F, 0x1E, 0x1F, 0x0E, 0x0B,
                                        0x17, 0x8F, 0x0F, 0x8E, 0x4E, 0x47, 0x0C, 0x0A, 0x70, 0x07, 0x79, 0x3F,
                                        0xF0, 0x71, 0x07};
             for (uint8_t c : colours) {
                 SetColour(c);
                 PrintText("Ab");
             }
         }},
        {"every foreground on every background",
         [] {
             for (int bg = 0; bg < 16; ++bg) {
                 for (int fg = 0; fg < 16; ++fg) {
                     SetColour(uint8_t(bg << 4 | fg));
                     PrintText("x");
                 }
                 SetColour(0x07);
                 NewLine();
             }
         }},
        {"colour macros",
         [] {
             PrintMacros("@X1FHello @X00@X4EWorld@XFF back@X0A green @X70rev@X74red@X07 grey");
         }},
        {"clear screen and line end",
         [] {
             PrintMacros("@X1Fjunk on the screen");
             NewLine();
             PrintMacros("@X2E@CLS@top line@X47 tail");
             GotoRowCol(0, 4);
             PrintMacros("@CLREOL@!");
         }},
        {"cursor moves",
         [] {
             GotoRowCol(10, 20);
             PrintText("abcdef");
             CursorLeft(3);
             PrintText("X");
             CursorRight(5);
             PrintText("Y");
             EraseBack(2);
             PrintText("Z");
             GotoRowCol(3, 70);
             SetColour(0x1E);
             PrintText("near the end");
             ClearToLineEnd();
             GotoRowCol(24, 0);
             PrintText("bottom");
         }},
        {"scrolling",
         [] {
             for (int i = 0; i < 40; ++i) {
                 SetColour(uint8_t(i % 2 == 0 ? 0x0E : 0x0B));
                 PrintLine(("line " + std::to_string(i)).c_str());
             }
         }},
        {"tab, backspace and a long line",
         [] {
             PrintText("a\tb\tc\bd\r\n");
             PrintText(std::string(79, '=').c_str());
             NewLine();
             PrintText(std::string(100, '-').c_str());
             NewLine();
         }},
        {"bracketed input field",
         [] {
             Push("abc\x1b[D\x1b[DZ\r");
             char buf[20] = "";
             PromptText(buf, "@X0EName", 0x0E, 10, kInEditKeys | kInBreakAfter, 0, kEmptySet);
             PrintText(buf);
         }},
        {"sequences written into the text",
         [] {
             // (CSI s and u are left out: this terminal takes CSI s for its margins.
             // Nor is the last cell of the screen written: a PC screen scrolls
             // there at once, this terminal only at the next character.)
             PrintText("\x1b[5;10Hxy\x1b[3Azw\x1b[2Bq\x1b[0Cr\x1b[0Ds\x1b[C\x1b[2Dt\x1b[Au\x1b[0Bv\x1b[;5Hh");
             PrintText("\x1b[1;33;44mcolour\x1b[K\x1b[mreset \x1b[1;37;41mwhite\x1b[0;32mgreen\x1b[99;99H\x1b[D!");
             PrintText("\x1b[20;1H\x1b[0;7mreversed\x1b[0m\x1b[40;37m plain \x1b[5;36mblink");
         }},
        {"more prompt",
         [] {
             SetPaging(0);
             Push("\r");
             for (int i = 0; i < 30; ++i) PrintLine(("row " + std::to_string(i)).c_str());
         }},
    };
    bool first = true;
    for (const RenderCase& c : cases) {
        if (!first) {   // a clean machine, screen and terminal for each case
            TearDown();
            SetUp();
        }
        first = false;
        c.draw();
        EXPECT_EQ(Compare(), "") << c.name;
    }
}

}  // namespace
