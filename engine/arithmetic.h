// Script engine: INC, DEC, MUL, DIV, ADD and SUB.
// INC and DEC step a field in 16-bit integers; the four others compute in
// doubles and store the result formatted to the target field.
#pragma once
#include <cstdint>

// The operand syntax: blanks, an optional sign, the number, then the end of
// the text or a blank (what follows that blank is ignored); text with no
// number reads as 0 only when it is all blanks. False for anything else.
bool ReadIntegerOperand(const char* text, int16_t* value);
bool ReadDecimalOperand(const char* text, double* value);
