/*
 * Reads and writes the emulated PC's text screen straight in its memory. Every function goes
 * through ScreenCell, which turns a row and column into a pointer to the character byte, with the
 * attribute byte right behind it.
 */
#include "tests/support/local_screen.h"

#include "platform/memory.h"

namespace tvtest {

// Nothing checks the range. Row 2, column 5 lies 2 * 160 + 5 * 2 = 330 bytes in.
uint8_t* ScreenCell(int row, int col) { return pc::Memory() + pc::kTextMemory + row * 160 + col * 2; }

std::string ScreenRow(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(*ScreenCell(row, c));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string ScreenAt(int row, int col, size_t n) {
    std::string s;
    for (int c = col; c < 80 && s.size() < n; ++c) s += char(*ScreenCell(row, c));
    return s;
}

uint8_t ScreenAttr(int row, int col) { return ScreenCell(row, col)[1]; }

void PutScreenCell(int row, int col, char ch, uint8_t attr) {
    ScreenCell(row, col)[0] = uint8_t(ch);
    ScreenCell(row, col)[1] = attr;
}

std::string ScreenText(int rows) {
    std::string s;
    for (int row = 0; row < rows; ++row) s += ScreenRow(row) + "\n";
    return s;
}

}  // namespace tvtest
