// Script engine: the interpreter loop.
// Takes statement lines from the current script one after another, handles
// IF lines itself and runs every other line's handler from the statement table.
#pragma once
#include <cstdint>

struct Interpreter {
    int16_t statement;        // position of the statement being run, -1 none
    uint64_t linesRun;        // statement lines run (the benchmark reads it)
};

extern Interpreter interpreter;

// next statement line: the next line of the current script that is not a
// label line, its first word in the current word as written; false at the end.
bool NextStatementLine();
// previous statement line: the same backwards; false at the top.
bool PreviousStatementLine();
// Runs until a handler says stop or the script ends.
void RunInterpreterLoop();
void ResetInterpreter();
