// Emulated PC: the DOS environment block.
#include "platform/environment.h"
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Works straight on the process's live environment, so a change by EnvPut shows in the next EnvGet
// or EnvBlock, and EnvGet's pointer should not be kept across such a change.
extern char** environ;

namespace pc {

const char* EnvGet(const char* name) {
    if (!name || !*name) return nullptr;
    if (const char* v = std::getenv(name)) return v;
    size_t len = std::strlen(name);
    for (char** e = environ; e && *e; ++e) {
        // The '=' test stops PAT from matching PATH=.
        if (strncasecmp(*e, name, len) == 0 && (*e)[len] == '=') return *e + len + 1;
    }
    return nullptr;
}

bool EnvPut(const char* assignment) {
    if (!assignment) return false;
    const char* eq = std::strchr(assignment, '=');
    if (!eq || eq == assignment) return false;
    std::string name(assignment, size_t(eq - assignment));
    if (eq[1] == '\0') return unsetenv(name.c_str()) == 0;
    return setenv(name.c_str(), eq + 1, 1) == 0;
}

size_t EnvBlock(char* buf, size_t size) {
    size_t need = 0, copied = 0;
    bool full = false;
    for (char** e = environ; e && *e; ++e) {
        size_t len = std::strlen(*e) + 1;
        // Strictly less keeps a byte for the closing NUL: with A=1 and B=2, size 9 holds both,
        // size 8 only the first; 9 is returned either way.
        if (!full && buf && copied + len < size) {
            std::memcpy(buf + copied, *e, len);
            copied += len;
        } else {
            full = true;   // a block cut short keeps whole strings only
        }
        need += len;
    }
    if (buf && size > 0) buf[copied < size ? copied : size - 1] = '\0';
    return need + 1;
}

bool ProgramFile(char* out, size_t size) {
    if (size < 2) return false;
    ssize_t n = readlink("/proc/self/exe", out, size - 1);
    // readlink truncates silently, so a result filling all size - 1 bytes counts as cut.
    if (n <= 0 || size_t(n) >= size - 1) return false;
    out[n] = 0;
    return true;
}

}  // namespace pc
