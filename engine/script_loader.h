// Script engine: loading scripts, and RUN, CALL and EXIT.
// A script file and every file it INCLUDEs become one list of lines; comment
// and empty lines are dropped, the rest stored trimmed of spaces.
#pragma once
#include <cstdint>

constexpr int kMaxOpenScriptFiles = 10;   // the script and 9 nested INCLUDEs

// Loads the file as a new script, which becomes current with its cursor on
// the head node. Errors ("Can't load script file", "Too many nested INCLUDE
// files", "Out of memory.") end the program.
void LoadScript(const char* path);
