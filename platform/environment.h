// Emulated PC: the DOS environment block.
// It is the process environment: what ESET puts there, children inherit.
#pragma once
#include <cstddef>

namespace pc {

// The value of NAME, or null when it is not set. DOS names are upper case;
// a name that is not found as written is looked up without regard to case.
const char* EnvGet(const char* name);
// "NAME=VALUE" sets or replaces NAME; "NAME=" removes it. False (nothing
// changed) for a text without "=" after at least one character.
bool EnvPut(const char* assignment);
// The environment as a DOS block: "NAME=VALUE" strings, each NUL-ended, then
// one more NUL. Copies at most size bytes (always NUL-terminating when size
// > 0) and returns the size the whole block needs.
size_t EnvBlock(char* buf, size_t size);

// The running program's own file (the executable the host started, whatever
// name it was started by), NUL-terminated in out; false when the host cannot
// tell or it does not fit.
bool ProgramFile(char* out, size_t size);

}  // namespace pc
