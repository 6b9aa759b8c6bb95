// Door kit: display files and their security, graphics and language variants.
#include <cstdio>
#include <cstring>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "util/buf_file.h"
#include "util/simple_file.h"
#include "util/strings.h"

namespace {

constexpr int kNameSize = 67;          // names of at most 66 characters
constexpr int kLineSize = 2048;        // lines of at most 2047 characters
constexpr int kMaxNesting = 8;         // "%FILE" lines within "%FILE" lines

// The last part of a path (after a backslash, a drive colon, or the slash of
// a host path) must be a DOS 8.3 name: 1..12 characters, at most 8 before a
// dot and 3 after it.
const char* LastPart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') name = p + 1;
    return name;
}

bool ValidDosName(const char* path) {
    const char* name = LastPart(path);
    size_t len = std::strlen(name);
    if (len < 1 || len > 12) return false;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return len <= 8;
    return dot - name <= 8 && std::strlen(dot + 1) <= 3 && std::strchr(name, '.') == dot;
}

bool Exists(const char* path) { return FileExists(path) == 1; }

}  // namespace

void ResolveDisplayName(char* name, uint16_t flags) {
    TrimRight(name);
    if (*name == 0) return;
    if (std::strchr(LastPart(name), '.') != nullptr) {
        // A name with an extension is taken as it is (a host path's
        // directories may hold dots: only the last part counts).
        if (!Exists(name)) *name = 0;
        return;
    }
    char security[8] = "";
    if (flags & kDispSecurity) std::snprintf(security, sizeof security, "%u", unsigned(door.security));
    const char* graphics = (flags & kDispGraphics) && door.graphics ? "G" : "";
    char language[8] = "";
    if ((flags & kDispLanguage) && door.languageExt[0] == '.')
        CopyBounded(language, door.languageExt, sizeof language);
    // ORDER: security+G+language, security+language, security+G, security,
    // G+language, language, G. A candidate is tried only when each part it
    // names is there.
    enum : uint8_t { kS = 1, kG = 2, kL = 4 };
    constexpr uint8_t kVariants[] = {kS | kG | kL, kS | kL, kS | kG, kS, kG | kL, kL, kG};
    for (uint8_t v : kVariants) {
        if (((v & kS) && !*security) || ((v & kG) && !*graphics) || ((v & kL) && !*language)) continue;
        char candidate[kNameSize + 16];
        std::snprintf(candidate, sizeof candidate, "%s%s%s%s", name, v & kS ? security : "",
                      v & kG ? graphics : "", v & kL ? language : "");
        // A candidate that would not fit the 66-character name is skipped:
        // cut short it would name some other file.
        if (std::strlen(candidate) >= size_t(kNameSize) || !ValidDosName(candidate) || !Exists(candidate))
            continue;
        CopyBounded(name, candidate, kNameSize);
        return;
    }
    if (!Exists(name)) *name = 0;
}

namespace {

// Shows a file whose name is already resolved (it exists); 0 shown whole,
// -1 aborted by the caller, -2 when it cannot be opened.
int ShowFile(const char* path, uint16_t flags) {
    BufFile file{};
    if (BufOpen(path, kBufRead | kBufDenyNone, &file) != 0) return -2;
    file.flags |= kBufHostLines;   // display files made on the host end their lines in LF
    SetDefaultColour();
    door.stopAllowed = true;
    door.outputAborted = false;
    // The depth is the call's (a call that ends inside a file leaves it to
    // the door kit's reset); the line buffers are only room, one a depth.
    int16_t& nesting = door.displayNesting;
    ++nesting;
    static char lines[kMaxNesting][kLineSize];
    char* line = lines[nesting - 1];
    bool aborted = false;
    for (;;) {
        int result = BufReadLine(line, kLineSize, &file);
        if (result < 0) break;
        // An endless device shows nothing the output would look at: the
        // host's signal still ends the call here.
        CheckCallGone(false);
        if (line[0] == '%') {
            char inner[kNameSize];
            CopyBounded(inner, line + 1, 66);
            ResolveDisplayName(inner, kDispGraphics | kDispSecurity | kDispLanguage);
            // A missing file is skipped silently; a file nested too deeply too.
            if (inner[0] != 0 && nesting < kMaxNesting &&
                ShowFile(inner, uint16_t(kDispGraphics | kDispSecurity | kDispLanguage | (flags & 8))) == -1)
                door.outputAborted = true;   // the caller stopped the listing, not just the inner file
        } else {
            PrintMacros(line);
            if (result == 0) NewLine();
        }
        if (door.outputAborted) {
            aborted = true;
            break;
        }
    }
    --nesting;
    BufClose(&file);
    door.stopAllowed = true;
    ClearAbort();
    return aborted ? -1 : 0;
}

}  // namespace

int DisplayFile(const char* name, uint16_t flags) {
    if (door.displayNesting >= kMaxNesting) return -2;
    char path[kNameSize];
    CopyBounded(path, name != nullptr ? name : "", sizeof path);
    ResolveDisplayName(path, flags);
    if (path[0] == 0) {
        if (name != nullptr && *name != 0 && door.userRecordNumber == 1) {
            CopyBounded(door.opText, name, sizeof door.opText);
            PrintTextRecord(326, kRecBeep | kRecLogIndented | kRecBreakAfter);
        }
        return -2;
    }
    return ShowFile(path, flags);
}
