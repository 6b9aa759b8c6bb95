// Script engine: conditions of IF, WHILE and UNTIL.
// Read from the rest of the line: X; X DEFINED / !DEFINED / EXIST / !EXIST /
// ALLCAPS; X op Y; LEN X op Y. Numbers compare as signed 16-bit values.
#pragma once
#include <cstdint>

// Evaluates the condition that starts at the next word of the line.
bool EvaluateCondition();

// The comparison operators in their fixed order ("==" is 0 ... "!?" is 7), -1 for none.
int ComparisonOperator(const char* word);
// Text "wholly an integer": optional blanks, sign, digits and nothing else
// (an empty text counts, as 0). Sets *value to the low 16 bits.
bool WhollyInteger(const char* text, int16_t* value);
