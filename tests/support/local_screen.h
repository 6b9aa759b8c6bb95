// The local screen as the tests read it: the emulated PC's colour text
// memory, 80 columns of character and attribute bytes.
#pragma once
#include <cstdint>
#include <string>

namespace tvtest {

uint8_t* ScreenCell(int row, int col);
// A row's characters, trailing blanks dropped.
std::string ScreenRow(int row);
// Up to n characters of a row from a column on.
std::string ScreenAt(int row, int col, size_t n);
uint8_t ScreenAttr(int row, int col);
void PutScreenCell(int row, int col, char ch, uint8_t attr);
// The first `rows` rows, each without trailing blanks and ended by "\n".
std::string ScreenText(int rows = 25);

}  // namespace tvtest
