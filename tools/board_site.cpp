// PCBoard stand-in: a board directory, its drive letter and whole-file access.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "door/pcboard_files.h"
#include "platform/dos_names.h"
#include "platform/settings.h"
#include "util/strings.h"
#include "tools/boardkit.h"
#include "util/dos_file.h"

namespace {
// Small enough for the 16-bit count that WriteBoardFile passes to DosWrite.
constexpr uint16_t kChunk = 32768;
}  // namespace

// With drive C, "MAIN\MSGS" becomes "C:\MAIN\MSGS"; with no drive set it becomes a host path below
// site.dir, with the separators turned round. AttachBoard sets the drive, so it has to run before
// this.
std::string SitePath(const BoardSite& site, const std::string& sub) {
    if (site.drive) return std::string(1, site.drive) + ":\\" + sub;
    std::string host = sub;
    for (char& c : host)
        if (c == '\\') c = '/';
    return site.dir + "/" + host;
}

int AttachBoard(const std::string& dir, BoardSite& site, std::string& error, const std::string& driveDir) {
    char real[PATH_MAX];
    struct stat st;
    if (!realpath(dir.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + ": no such directory";
        return -1;
    }
    site = BoardSite{};
    site.dir = real;
    // The drive stands for the board's own directory unless driveDir or the link file names
    // another. An explicit driveDir wins, and the link file is then not read.
    site.driveDir = site.dir;
    // A node directory names its board in .boardkit/BOARD.
    std::string board = driveDir;
    if (board.empty()) {
        Bytes named;
        if (ReadBoardFile(site.dir + "/" + kKeptDir + "/" + kBoardLink, named)) board.assign(named.begin(), named.end());
        while (!board.empty() && (board.back() == '\n' || board.back() == '\r')) board.pop_back();
    }
    if (!board.empty()) {
        if (!realpath(board.c_str(), real)) {
            error = board + ": no such directory";
            return -1;
        }
        site.driveDir = real;
    }
    std::string dat = site.dir + "/PCBOARD.DAT";
    int r = LoadBoardConfig(dat.c_str(), site.board);
    if (r == -1) {
        error = dat + ": cannot be read (make the board with boardkit init)";
        return -1;
    }
    if (r == -2) {
        error = dat + ": not a PCBoard 14.5 file";
        return -1;
    }
    // The users file's path tells which drive letter the board's paths use.
    const char* users = site.board.usersFile;
    // Testing the first character keeps an empty path from being read further. A path without a
    // drive leaves site.drive at 0, and no mapping is made.
    if (users[0] && users[1] == ':') {
        char letter = users[0];
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') {
            error = dat + ": line 29 names no drive";
            return -1;
        }
        site.drive = letter;
        std::string name = std::string("TV_DRIVE_") + letter;
        // The variable is set before the settings are loaded again, so that the reload can see it.
        // It belongs to the whole process: attaching another board with the same letter replaces
        // the mapping.
        setenv(name.c_str(), site.driveDir.c_str(), 1);
        pc::LoadSettings();
    }
    return 0;
}

// An empty file is a success with no bytes. After a read error out may hold the part read so far,
// so it counts only when the result is true.
bool ReadBoardFile(const std::string& path, Bytes& out) {
    out.clear();
    int16_t h = DosOpen(path.c_str(), kOpenRead | kDenyNone);
    if (h < 0) return false;
    uint8_t buf[kChunk];
    for (;;) {
        int n = DosRead(h, buf, kChunk);
        if (n < 0) {
            DosClose(h);
            return false;
        }
        out.insert(out.end(), buf, buf + n);
        // A short read marks the end. A file of exactly 65536 bytes takes a third read, which
        // returns 0.
        if (n < kChunk) break;
    }
    DosClose(h);
    return true;
}

bool WriteBoardFile(const std::string& path, const Bytes& data) {
    int16_t h = DosCreateOpen(path.c_str(), kOpenReadWrite | kDenyWrite, 0);
    if (h < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        // 70000 bytes go out as 32768, 32768 and 4464. A write that takes fewer bytes than asked
        // ends the loop as a failure.
        uint16_t take = data.size() - done > kChunk ? kChunk : uint16_t(data.size() - done);
        ok = DosWrite(h, data.data() + done, take) == take;
        done += take;
    }
    // DosClose stands first so that the handle is closed even after a failed write.
    ok = DosClose(h) == 0 && ok;
    // The users file and the drop files hold passwords in the clear (their
    // format has no other way): readable by the owner and the group only.
    size_t slash = path.find_last_of("/\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string host;
    if (ok && (StrIEqual(name.c_str(), "USERS") || StrIEqual(name.c_str(), "USERS.SYS") ||
               StrIEqual(name.c_str(), "PCBOARD.SYS")) &&
        pc::DosPathToHost(path.c_str(), host))
        chmod(host.c_str(), 0640);
    return ok;
}
