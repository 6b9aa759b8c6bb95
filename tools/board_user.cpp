// PCBoard stand-in: `boardkit user add`, a new user in the board's users
// file, USERS.INF and the name index, as PCBoard's new-user logon leaves it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tools/boardkit.h"
#include "tools/board_text.h"
#include "util/dos_file.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

constexpr size_t kNameMax = 25;      // the users file's name field

std::string TodayNow() {
    char time[9];
    TimeText(time);
    return std::string(time, 5);     // HH:MM
}

// Writes data at offset of an existing file, leaving the rest of it alone:
// doors on other nodes write their records of the same file meanwhile.
bool WriteAt(const std::string& path, size_t offset, const Bytes& data) {
    int16_t h = DosOpen(path.c_str(), kOpenReadWrite | kDenyNone);
    if (h < 0) return false;
    bool ok = DosSeek(h, int32_t(offset), 0) == int32_t(offset);
    for (size_t done = 0; ok && done < data.size();) {
        uint16_t take = uint16_t(std::min<size_t>(data.size() - done, 32768));
        ok = DosWrite(h, data.data() + done, take) == take;
        done += take;
    }
    return DosClose(h) == 0 && ok;
}

// One boardkit at a time adds users to a board (nodes of `serve` and
// `door`, a sysop's `user add`): the lock is held until the process ends or
// the object goes.
struct AddLock {
    int fd = -1;
    explicit AddLock(const std::string& dir) {
        std::string kept = dir + "/" + kKeptDir;
        mkdir(kept.c_str(), 0777);
        fd = open((kept + "/users.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~AddLock() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int BoardAddUser(const std::string& dir, const UserOptions& o, std::string& error) {
    BoardSite site;
    if (AttachBoard(dir, site, error) < 0) return -1;
    std::string name = Upper(Trimmed(o.name));
    if (name.empty() || name.size() > kNameMax) {
        error = "a user name is 1 to 25 characters";
        return -1;
    }
    if (name == "SYSOP" && o.existingOk) return 1;
    if (name == "SYSOP") {
        error = "SYSOP names record 1 and cannot be added";
        return -1;
    }
    if (o.security < 0 || o.security > 255) {
        error = "--security must be 0 to 255";
        return -1;
    }
    AddLock lock(site.driveDir);
    const std::string usersPath = site.board.usersFile;
    Bytes users, inf;
    if (!ReadBoardFile(usersPath, users)) {
        error = usersPath + ": cannot be read";
        return -1;
    }
    size_t count = users.size() / kUsersFileRecord;
    for (size_t r = 0; r < count; ++r) {
        if (Upper(Trimmed(DecodeBoardUser(&users[r * kUsersFileRecord]).name)) == name) {
            if (o.existingOk) return int(r + 1);
            error = "\"" + name + "\" is a user of this board already (record " + std::to_string(r + 1) + ")";
            return -1;
        }
    }
    if (count >= 65535) {
        error = usersPath + ": full (65535 users)";
        return -1;
    }
    const std::string infPath = SitePath(site, "USERS.INF");
    if (!ReadBoardFile(infPath, inf) || inf.size() < size_t(kInfHeader)) {
        error = infPath + ": cannot be read";
        return -1;
    }
    InfHeader h = DecodeInfHeader(inf.data());
    uint16_t record = uint16_t(count + 1);

    BoardUser u;
    u.name = name;
    u.city = Upper(o.city);
    u.password = Upper(o.password);
    u.dataPhone = u.homePhone = o.phone;
    u.lastDateOn = TodayDays();
    u.lastTimeOn = TodayNow();
    u.security = int16_t(o.security);
    u.pageLength = 23;
    u.comment1 = "Added by boardkit";
    u.infRecord = record;
    // A torn last record is written over.
    Bytes r = EncodeBoardUser(u);

    // USERS.INF: one record per user, in the users file's order, the name in
    // its first 25 bytes; a file shorter than that gets blank records first.
    size_t infAt = InfRecordOffset(h, record);
    Bytes infTail(infAt > inf.size() ? infAt - inf.size() : 0, 0);
    Bytes infRecord(h.recordSize, 0);
    for (size_t i = 0; i < kNameMax && i < infRecord.size(); ++i) infRecord[i] = i < name.size() ? uint8_t(name[i]) : ' ';
    infTail.insert(infTail.end(), infRecord.begin(), infRecord.end());
    size_t infFrom = infAt > inf.size() ? inf.size() : infAt;

    // The name index of the name's letter stays in name order.
    const std::string indexPath = SitePath(site, std::string("PCBNDX.") + IndexLetter(name));
    Bytes index;
    ReadBoardFile(indexPath, index);   // a missing index starts empty
    index.resize(index.size() / kIndexEntry * kIndexEntry);
    Bytes entry = EncodeIndexEntry(record, name);
    size_t at = 0;
    while (at < index.size() && std::memcmp(&index[at + 2], &entry[2], kNameMax) < 0) at += kIndexEntry;
    index.insert(index.begin() + long(at), entry.begin(), entry.end());

    if (!WriteAt(usersPath, size_t(count) * kUsersFileRecord, r) || !WriteAt(infPath, infFrom, infTail) ||
        !WriteBoardFile(indexPath, index)) {
        error = "cannot write the users files of " + site.dir;
        return -1;
    }
    return int(record);
}
