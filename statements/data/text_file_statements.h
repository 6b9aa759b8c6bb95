// Data and file statements: text files (OPENTXT, READTXT, CLOSETXT, WRITETXT,
// SRCHTXTFILE, ERASE). One text file at a time is open; the handlers are
// declared in engine/statements.h, this is their state.
#pragma once
#include "engine/argument_reader.h"
#include "util/buf_file.h"

struct TextFileStatements {
    bool open;                      // the text-file switch: OPENTXT opened file
    BufFile file;                   // the open text file, read through the file layer
    char name[kWordMax + 1];        // its name as OPENTXT was given it (WRITETXT appends there)
};

extern TextFileStatements textFiles;

// Closes the text file if one is open (tests; the program's end closes it too).
void ResetTextFileStatements();
