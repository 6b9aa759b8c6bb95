// Data and file statements: strings (PARSE, GETWORD, UCASE, LCASE, TRIM,
// TRIML, TRIMR, SUBSTR, RANDOM_STR, PARSEPHONE, VALIDCREDITCARD).
// The handlers are declared in engine/statements.h; this is their state.
#pragma once
#include <cstdint>

#include "engine/argument_reader.h"

struct StringStatements {
    char parseText[kLineTextMax + 1];   // PARSE's text, the whole line text (empty before the first)
    int16_t parsePos;                   // offset of GETWORD's next word in parseText
    bool randomCodeMade;                // a RANDOM_STR has run: the next one pauses a second first
};

extern StringStatements stringStatements;

void ResetStringStatements();
