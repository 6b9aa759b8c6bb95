// Emulated PC: DOS names.
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/settings.h"

namespace pc {

namespace {

// Shared by the whole file and unlocked. Resolution reads the current drive and directories from
// here, and only SelectDrive, ChangeDir and ResetDosNames write them. Until ResetDosNames runs,
// the record says drive C, every directory at its root and "/" as the base for relative drive
// settings.
DosNameState names{2, {}, -1, "/"};

// Folds ASCII letters only, whatever the locale; bytes above 127 come back unchanged, so accented
// names must match exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (Upper(*a) != Upper(*b)) return false;
    // The loop stops at the shorter string's end, so both must be at their NUL here; otherwise
    // "CON" would equal "CONFIG".
    return *a == *b;
}

// Empty pieces are dropped, so "/a//b/" gives a, b, and "/" gives an empty list, which is how a
// drive root is stored.
std::vector<std::string> SplitHost(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

bool IsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves symbolic links so that two spellings of one directory compare equal. A path that
// realpath can't resolve, such as a missing one, comes back as given.
std::string Canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

// The entry of dir that is name without regard to case: the exact spelling
// when it exists, else the first case-blind match in byte order.
bool FindCaseBlind(const std::string& dir, const std::string& name, std::string& real) {
    struct stat st;
    // The exact name wins without scanning the directory. lstat doesn't follow links, so a link
    // whose target is gone still counts as an entry.
    if (lstat(JoinHostPath(dir, name).c_str(), &st) == 0) {
        real = name;
        return true;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (!SameNoCase(e->d_name, name.c_str())) continue;
        // readdir gives no fixed order, so the smallest name is kept: with "Readme" and "readme"
        // on the host, README finds "Readme" every time.
        if (!found || std::strcmp(e->d_name, real.c_str()) < 0) real = e->d_name;
        found = true;
    }
    closedir(d);
    return found;
}

// DOS drops the blanks that pad a name and its extension (a name built
// from a fixed-width field): "NAME    .TXT" is NAME.TXT, "NUL  " is NUL.
std::string WithoutPadding(std::string part) {
    // Splits at the last dot and keeps the dot with the extension, so the two halves can simply be
    // joined again after trimming.
    size_t dot = part.rfind('.');
    std::string name = dot == std::string::npos ? part : part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return name + ext;
}

DosDevice DeviceNamed(const std::string& component) {
    // Cuts at the first dot, unlike the padding code, so "NUL.TAR.GZ" is still NUL. The whole base
    // must match: "CONFIG.SYS" is an ordinary file.
    std::string base = component.substr(0, component.find('.'));
    static const struct { const char* name; DosDevice device; } kDevices[] = {
        {"NUL", DosDevice::Nul},   {"CON", DosDevice::Con},   {"AUX", DosDevice::Aux},
        {"PRN", DosDevice::Lpt1},  {"LPT1", DosDevice::Lpt1}, {"LPT2", DosDevice::Lpt2},
        {"LPT3", DosDevice::Lpt3},
    };
    for (const auto& d : kDevices)
        if (SameNoCase(base.c_str(), d.name)) return d.device;
    return DosDevice::None;
}

// The drive whose root holds the host path (longest root wins); -1 none.
// rest receives the components below that root.
int DriveOfHost(const std::string& hostPath, std::vector<std::string>& rest) {
    std::string canon = Canonical(hostPath);
    int best = -1;
    size_t bestLen = 0;
    for (int d = 0; d < 26; d++) {
        std::string root = DriveRoot(d);
        if (root.empty()) continue;
        std::string c = Canonical(root);
        // The added slash makes the match end at a component: root "/dos" holds "/dos/bbs" but not
        // "/dos2". "/" is tested apart because adding a slash to it would match nothing.
        bool inside = c == "/" || canon == c || canon.compare(0, c.size() + 1, c + "/") == 0;
        // With C on "/" and D on "/srv/bbs", "/srv/bbs/node1" belongs to D with rest node1. Two
        // drives on the same root go to the lower letter, since a tie doesn't replace the best.
        if (inside && (best < 0 || c.size() > bestLen)) {
            best = d;
            bestLen = c.size();
        }
    }
    rest.clear();
    if (best >= 0) {
        std::string c = Canonical(DriveRoot(best));
        rest = SplitHost(c == "/" ? canon : canon.substr(c.size()));
    }
    return best;
}

// Moves the whole process's working directory. Relative drive settings don't shift with it,
// because DriveRoot joins them to startDir.
void FollowOnHost() {
    std::string host = DriveRoot(names.currentDrive);
    for (const auto& c : names.dir[names.currentDrive]) host = JoinHostPath(host, c);
    if (chdir(host.c_str()) != 0) {
        // The directory may have gone; DOS keeps its notion regardless.
    }
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Resolution with the components below the drive root (for ChangeDir).
uint16_t Resolve(const char* p, DosName& out, bool wildcardLast, std::vector<std::string>* below) {
    out = DosName{};
    if (!p) return 3;
    size_t n = strnlen(p, PATH_MAX);
    // The length is bounded before anything is copied, and n is at least 1 from here on, so
    // reading p[1] below stays within the string or its NUL.
    if (n == 0 || n >= PATH_MAX) return 3;

    if (p[0] == '/') {   // a host path, taken as it is
        out.host = p;
        size_t slash = out.host.rfind('/');
        out.hostDir = slash == 0 ? "/" : out.host.substr(0, slash);
        out.last = out.host.substr(slash + 1);
        std::vector<std::string> inside;
        // The drive is judged by the containing directory, so a file about to be created gets one
        // too. This branch fills neither device nor below; ChangeDir works out the components
        // itself.
        int d = DriveOfHost(out.hostDir, inside);
        out.drive = d < 0 ? 2 : d;
        struct stat st;
        out.dirExists = IsDir(out.hostDir);
        out.exists = !HasWildcard(out.last) && stat(out.host.c_str(), &st) == 0;
        return 0;
    }
    if (n > size_t(kDosMaxPath)) return 3;

    int drive = names.currentDrive;
    const char* rest = p;
    if (p[1] == ':') {
        char letter = Upper(p[0]);
        if (letter < 'A' || letter > 'Z') return 15;
        drive = letter - 'A';
        rest = p + 2;
    }
    std::string root = DriveRoot(drive);
    if (root.empty()) return 15;
    out.drive = drive;

    std::vector<std::string> comps;
    // Without a leading separator the path starts from that drive's own current directory: with D
    // in GAMES, "D:SAVE" becomes GAMES, SAVE even while C is current.
    if (*rest != '\\' && *rest != '/') comps = names.dir[drive];
    std::vector<std::string> parts;
    {
        std::string cur;
        for (const char* c = rest;; c++) {
            if (*c == '\\' || *c == '/' || *c == 0) {
                // Empty pieces are kept here, so "*.*\" ends in an empty last part and its
                // wildcard is refused as not being last.
                parts.push_back(cur);
                cur.clear();
                if (*c == 0) break;
            } else {
                cur += *c;
            }
        }
    }
    for (size_t i = 0; i < parts.size(); i++) {
        std::string part = WithoutPadding(parts[i]);
        bool isLast = i + 1 == parts.size();
        // An empty piece from a doubled or trailing separator is skipped further on, but one that
        // became empty only through trimming is an error.
        if (part.empty() && !parts[i].empty()) return 3;   // a name of blanks only
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (comps.empty()) return 3;   // DOS has no parent of the root
            // ".." is resolved on the text, before the host is consulted, so it undoes the
            // component before it even if that one doesn't exist or is a symbolic link.
            comps.pop_back();
            continue;
        }
        // "." and ".." are dealt with by now, so this refuses names of three or more dots.
        if (part.find_first_not_of('.') == std::string::npos) return 3;
        if (HasWildcard(part) && !(wildcardLast && isLast)) return 3;
        while (part.size() > 1 && part.back() == '.') part.pop_back();   // "NAME." is NAME
        comps.push_back(part);
    }

    // Walk the host tree: each existing component in its host spelling.
    std::string host = root;
    bool present = IsDir(root);
    out.dirExists = present;
    // For a path with no components, such as "C:\", these values stand: the root is its own
    // hostDir and last stays empty.
    out.hostDir = host;
    for (size_t i = 0; i < comps.size(); i++) {
        bool isLast = i + 1 == comps.size();
        if (isLast) {
            // host doesn't yet include the last component here, so this is its parent.
            out.hostDir = host;
            out.dirExists = present && IsDir(host);
        }
        std::string name = comps[i];
        // A wildcard is never looked up, which leaves exists false. Once a component is missing,
        // the later ones are appended as written, so a new file's host path is still complete.
        if (present && !(isLast && wildcardLast && HasWildcard(name))) {
            std::string real;
            if (FindCaseBlind(host, name, real)) name = real;
            else present = false;
        } else {
            present = false;
        }
        // Stored back so that ChangeDir, which receives comps through below, remembers the host
        // spelling.
        comps[i] = name;
        host = JoinHostPath(host, name);
    }
    out.host = host;
    out.exists = present;
    if (!comps.empty()) {
        out.last = comps.back();
        // Decided by name alone, so a device can be reported while exists is false.
        if (!HasWildcard(out.last)) out.device = DeviceNamed(out.last);
    }
    if (below) *below = comps;
    return 0;
}

}  // namespace

std::string JoinHostPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == "/") return "/" + name;
    return dir + "/" + name;
}

std::string DriveRoot(int drive) {
    if (drive < 0 || drive > 25) return "";
    std::string root = GetSettings().drive[drive];
    if (!root.empty()) {
        // Relative roots hang on the directory at reset. Trailing slashes go so that joined paths
        // get no double slash and DriveOfHost compares clean lengths.
        if (root[0] != '/') root = JoinHostPath(names.startDir, root);
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }
    // Reached only when the letter has no setting: C is therefore valid even unmapped, standing
    // for the host root.
    if (drive == 2 || drive == names.hostRootDrive) return "/";
    return "";
}

uint16_t ResolveDosName(const char* dosPath, DosName& out, bool wildcardLast) {
    return Resolve(dosPath, out, wildcardLast, nullptr);
}

bool DosPathToHost(const char* dosPath, std::string& hostPath) {
    if (!dosPath) return false;
    // A bare program name is left to the search along PATH, unless it is
    // in the current directory (DOS looks there first).
    if (!std::strpbrk(dosPath, "\\/:")) {
        DosName n;
        // Returns true either way; a name not found in the current directory is passed on
        // unchanged for the PATH search.
        hostPath = (Resolve(dosPath, n, false, nullptr) == 0 && n.exists) ? n.host : dosPath;
        return true;
    }
    DosName n;
    if (Resolve(dosPath, n, false, nullptr) != 0) return false;
    hostPath = n.host;
    return true;
}

int CurrentDrive() { return names.currentDrive; }

bool SelectDrive(int drive) {
    if (DriveRoot(drive).empty()) return false;
    names.currentDrive = drive;
    FollowOnHost();
    return true;
}

uint16_t GetCurrentDir(int drive, char out[64]) {
    if (DriveRoot(drive).empty()) return 15;
    std::string text;
    // The root gives an empty string. Components come out in host spelling, not upper-cased.
    for (const auto& c : names.dir[drive]) {
        if (!text.empty()) text += '\\';
        text += c;
    }
    // DOS directories are at most 63 characters; a deeper host directory is cut.
    size_t n = text.size() < 63 ? text.size() : 63;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return 0;
}

uint16_t ChangeDir(const char* dosPath) {
    DosName n;
    std::vector<std::string> below;
    uint16_t err = Resolve(dosPath, n, false, &below);
    if (err) return err;
    if (!n.exists || !IsDir(n.host)) return 3;
    int drive = n.drive;
    if (dosPath[0] == '/') {
        // Resolve would report C for a path outside every drive, so the drive is found again from
        // the directory itself, and -1 becomes error 3.
        drive = DriveOfHost(n.host, below);
        if (drive < 0) return 3;
    }
    names.dir[drive] = below;
    // Changing another drive's directory only records it; the host process moves when SelectDrive
    // picks that drive.
    if (drive == names.currentDrive) FollowOnHost();
    return 0;
}

bool DosWildcardMatch(const char* pattern, const char* name) {
    // "*" accepts the rest of its field and ignores any pattern text after it. "?" may also match
    // nothing at the end, so "PCB?" matches both PCB1 and PCB, but not PCB12.
    auto field = [](const char* p, const char* pe, const char* t, const char* te) {
        while (p < pe) {
            if (*p == '*') return true;
            if (*p == '?') {
                if (t < te) t++;
            } else {
                if (t >= te || Upper(*p) != Upper(*t)) return false;
                t++;
            }
            p++;
        }
        return t == te;
    };
    const char* pe = pattern + std::strlen(pattern);
    const char* ne = name + std::strlen(name);
    const char* pdot = std::strrchr(pattern, '.');
    const char* ndot = std::strrchr(name, '.');
    const char* pBaseEnd = pdot ? pdot : pe;
    const char* pExt = pdot ? pdot + 1 : pe;
    const char* nBaseEnd = ndot ? ndot : ne;
    const char* nExt = ndot ? ndot + 1 : ne;
    // Base and extension are matched apart, split at the last dot. "*.*" matches README because
    // its "*" accepts an empty extension; "*" fails on A.TXT because its empty extension doesn't
    // match TXT.
    return field(pattern, pBaseEnd, name, nBaseEnd) && field(pExt, pe, nExt, ne);
}

void ResetDosNames() {
    char buf[PATH_MAX];
    std::string cwd = getcwd(buf, sizeof buf) ? buf : "/";
    // startDir and hostRootDrive must be set before DriveOfHost runs, because DriveRoot reads
    // both.
    names.startDir = cwd;
    names.hostRootDrive = -1;
    for (auto& d : names.dir) d.clear();
    std::vector<std::string> rest;
    int drive = DriveOfHost(cwd, rest);
    if (drive < 0) {
        // The working directory is outside every mapped drive: the lowest
        // free letter from C on stands for the host root, so the current
        // directory still has a DOS name (and a saved one can be restored).
        for (int d = 2; d < 26 && drive < 0; d++)
            if (DriveRoot(d).empty()) drive = d;
        // With every letter from C on taken, C becomes current. Its own mapping still wins in
        // DriveRoot, so hostRootDrive has no effect then.
        if (drive < 0) drive = 2;
        names.hostRootDrive = drive;
        rest = SplitHost(Canonical(cwd));
    }
    names.currentDrive = drive;
    names.dir[drive] = rest;
}

}  // namespace pc
