// Emulated PC: DOS names.
// Drive letters, backslashes and case-blind names become host paths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// DOS character devices that a name can stand for (in any directory, with
// any extension, in any case: "lpt1", "C:\X\NUL.TXT").
enum class DosDevice : uint8_t { None, Nul, Con, Aux, Lpt1, Lpt2, Lpt3 };

// A DOS path taken apart and found on the host.
struct DosName {
    std::string host;         // the host path (existing components in their host spelling)
    std::string hostDir;      // host directory that holds the last component
    std::string last;         // last component (host spelling when it exists, else as written)
    DosDevice device = DosDevice::None;
    int drive = 2;            // 0 = A: the drive the path lies on (C for host paths outside every drive)
    bool exists = false;      // the whole path exists on the host
    bool dirExists = false;   // the directory holding the last component exists
};

// Current drive and directories (one record per process).
struct DosNameState {
    int currentDrive;                  // 0 = A:
    std::vector<std::string> dir[26];  // current directory of each drive: host components below its root
    int hostRootDrive;                 // letter standing for the host root "/" when the host's
                                       // working directory lies outside every mapped drive; -1 none
    std::string startDir;              // host working directory at reset (base of a relative TV_DRIVE_X)
};

constexpr int kDosMaxPath = 127;       // longest DOS path text (a 128-byte buffer with its NUL)

// The host path of name in host directory dir ("/" and "" are the root).
std::string JoinHostPath(const std::string& dir, const std::string& name);

// Host directory behind drive 0..25 ("" = invalid drive). Read from the
// settings at every call, so a changed TV_DRIVE_X takes effect at once.
std::string DriveRoot(int drive);

// Maps a DOS path (or a host path starting with "/") to the host. With
// wildcardLast the last component may hold "*" and "?" (kept as written).
// Returns 0 or a DOS error code: 3 path not found (too long, empty, wildcards,
// ".." above the root), 15 invalid drive.
uint16_t ResolveDosName(const char* dosPath, DosName& out, bool wildcardLast = false);

// The same for a caller that only wants the host path (exec's program name).
bool DosPathToHost(const char* dosPath, std::string& hostPath);

int CurrentDrive();
// Selects drive 0..25; false when it is invalid. The host process follows
// (chdir) so child programs start where DOS says they are.
bool SelectDrive(int drive);
// Current directory of drive 0..25 without drive and leading backslash
// ("BBS\NODE1"), at most 63 characters; 15 for an invalid drive.
uint16_t GetCurrentDir(int drive, char out[64]);
// Changes the current directory of the drive the path names (3 when it is
// not an existing directory, 15 for an invalid drive).
uint16_t ChangeDir(const char* dosPath);

// Case-blind DOS wildcard match of one name against a pattern ("*.*",
// "PCB?.DAT", "*" matches names without an extension only, as in DOS).
bool DosWildcardMatch(const char* pattern, const char* name);

// Current drive from the host's working directory, every drive at its root.
void ResetDosNames();

}  // namespace pc
