// Shared utility library: small routines on raw handles and paths.
#include "util/simple_file.h"

#include <cstdlib>
#include <cstring>

#include "util/dos_file.h"
#include "util/strings.h"

int16_t CreateFile(const char* path) { return DosCreateOpen(path, kOpenReadWrite | kDenyNone, 0); }

int16_t OpenFile(const char* path) { return DosOpen(path, kOpenReadWrite | kDenyNone); }

int16_t OpenCreateFile(const char* path) { return DosOpenCreate(path, kOpenReadWrite | kDenyNone, 0); }

int WriteText(int16_t handle, const char* text) {
    size_t n = std::strlen(text);
    return DosWrite(handle, text, uint16_t(n > 0xFFFF ? 0xFFFF : n));
}

int WriteLine(int16_t handle, const char* text) {
    WriteText(handle, text);
    DosWrite(handle, "\n", 1);
    return 1;
}

int ReadTextLine(int16_t handle, char* buf, int max) {
    if (max <= 0) return -1;
    buf[0] = 0;
    int32_t at = DosSeek(handle, 0, 1);
    if (at < 0) return -1;
    int got = DosRead(handle, buf, uint16_t(max > 0xFFFF ? 0xFFFF : max));
    if (got <= 0) return -1;
    int len = 0, skip = 0;
    while (len < got) {
        char c = buf[len];
        if (c == '\r') {
            skip = 1;
            if (len + 1 < got) {
                if (buf[len + 1] == '\n') skip = 2;
            } else {
                // The CR was the last byte taken: an LF right after it belongs to it.
                char next;
                if (DosRead(handle, &next, 1) == 1 && next == '\n') skip = 2;
            }
            break;
        }
        if (c == '\n') {
            skip = 1;
            break;
        }
        if (c == 0) buf[len] = ' ';
        len++;
    }
    if (skip == 0 && len == got) {
        // A full piece without a line end: swallow a line end that follows at
        // once, so a line of exactly max characters gives no extra empty line.
        char next[2];
        int more = DosRead(handle, next, 2);
        if (more >= 1 && next[0] == '\r') skip = (more == 2 && next[1] == '\n') ? 2 : 1;
        else if (more >= 1 && next[0] == '\n') skip = 1;
    }
    buf[len] = 0;
    DosSeek(handle, at + len + skip, 0);
    return len;
}

int FileExists(const char* path) { return FindFirst(path) != kNoMatch ? 1 : 0; }

char* ChangeExtension(const char* path, char* out, const char* ext) {
    size_t n = std::strlen(path);
    size_t base = 0;   // first character of the name (after drive and directory)
    for (size_t i = 0; i < n; i++)
        if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) base = i + 1;
    size_t keep = n;
    for (size_t i = n; i > base; i--)
        if (path[i - 1] == '.') {
            keep = i - 1;
            break;
        }
    std::memmove(out, path, keep);
    out[keep] = 0;
    std::strcat(out, ext);
    return out;
}

namespace {

// dir + separator + name into out when it fits a DOS path and exists.
bool TryDirectory(const char* dir, const char* name, char* out) {
    if (!*dir) return false;
    size_t d = std::strlen(dir), n = std::strlen(name);
    bool host = dir[0] == '/';
    char sep = host ? '/' : '\\';
    bool hasSep = dir[d - 1] == sep;
    if (d + (hasSep ? 0 : 1) + n > size_t(kHandleNameSize - 1)) return false;
    char candidate[kHandleNameSize];
    std::memcpy(candidate, dir, d);
    size_t at = d;
    if (!hasSep) candidate[at++] = sep;
    std::memcpy(candidate + at, name, n + 1);
    if (!FileExists(candidate)) return false;
    std::memcpy(out, candidate, std::strlen(candidate) + 1);
    return true;
}

}  // namespace

// out needs kHandleNameSize bytes: candidates longer than a DOS path are not tried.
// PATH entries are separated by ";"; an entry that is a host directory list
// ("/usr/bin:/bin", the form the host's PATH takes) is split again at ":".
const char* SearchPath(const char* name, char* out) {
    if (std::strlen(name) < size_t(kHandleNameSize) && FileExists(name)) {
        CopyBounded(out, name, kHandleNameSize);
        return name;
    }
    const char* env = std::getenv("PATH");
    if (!env) return nullptr;
    char list[1024];
    CopyBounded(list, env, sizeof list);
    char entry[1024];
    for (const char* p = list; *p;) {
        p = CopyUntilAny(entry, p, ";");
        if (entry[0] == '/') {
            char part[1024];
            for (const char* q = entry; *q;) {
                q = CopyUntilAny(part, q, ":");
                if (TryDirectory(part, name, out)) return out;
            }
        } else if (TryDirectory(entry, name, out)) {
            return out;
        }
    }
    return nullptr;
}
