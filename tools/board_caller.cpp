// PCBoard stand-in: `boardkit caller`, the drop files PCBoard writes before a door.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "tools/boardkit.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

void Copy(char* dst, const std::string& src, size_t size) { CopyBounded(dst, src.c_str(), int(size)); }

// "HH:MM" with hours 00-23 and minutes 00-59.
bool ValidTime(const std::string& t) {
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // The length is tested first; the digit checks index up to t[4] and rely on it.
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
    // Only the tens digit of the minutes needs a limit: "23:59" passes, "24:00" fails on the hours
    // and "12:60" on the '6'.
    return (t[0] - '0') * 10 + (t[1] - '0') < 24 && t[3] < '6';
}

UserRecord ToUserRecord(const BoardUser& u) {
    UserRecord r{};
    Copy(r.name, u.name, sizeof r.name);
    Copy(r.city, u.city, sizeof r.city);
    Copy(r.password, u.password, sizeof r.password);
    Copy(r.dataPhone, u.dataPhone, sizeof r.dataPhone);
    Copy(r.homePhone, u.homePhone, sizeof r.homePhone);
    r.lastDateOn = u.lastDateOn;
    Copy(r.lastTimeOn, u.lastTimeOn, sizeof r.lastTimeOn);
    r.expertMode = u.expertMode;
    r.protocol = u.protocol;
    r.securityLevel = u.security;
    r.timesOn = u.timesOn;
    r.pageLength = u.pageLength;
    r.filesUploaded = u.filesUploaded;
    r.filesDownloaded = u.filesDownloaded;
    r.bytesToday = u.bytesToday;
    Copy(r.comment1, u.comment1, sizeof r.comment1);
    Copy(r.comment2, u.comment2, sizeof r.comment2);
    r.minutesToday = u.minutesToday;
    r.expiryDay = u.expiryDay;
    r.expiredSecurity = u.expiredSecurity;
    r.bytesDownloaded = u.bytesDownloaded;
    r.bytesUploaded = u.bytesUploaded;
    r.messagesRead = u.messagesRead;
    r.messagesLeft = u.messagesLeft;
    // Packs the fields into r.raw, the bytes BoardCaller copies into USERS.SYS. A field assigned
    // after this call would not reach the file.
    EncodeUserRecord(r);
    return r;
}

// The caller's mail-waiting bits from USERS.INF (empty when unreadable).
Bytes MailBits(const BoardSite& site, const BoardUser& u, uint16_t fieldBytes) {
    Bytes inf;
    Bytes bits(fieldBytes, 0);
    if (!ReadBoardFile(SitePath(site, "USERS.INF"), inf) || inf.size() < size_t(kInfHeader)) return bits;
    InfHeader h = DecodeInfHeader(inf.data());
    // Record 0 means the user has no record in USERS.INF, so the bits stay clear.
    if (u.infRecord == 0) return bits;
    size_t at = InfRecordOffset(h, u.infRecord) + h.mailOffset;
    // Stops at the end of a short file; the bits not read stay 0, and the result is fieldBytes
    // long in every case.
    for (size_t i = 0; i < fieldBytes && at + i < inf.size(); ++i) bits[i] = inf[at + i];
    return bits;
}

}  // namespace

// Builds both drop files in memory and writes them only after the options and the user have passed
// their checks, so a refused call leaves the earlier drop files as they were. Returns 0, or -1
// with the reason in error.
int BoardCaller(const std::string& dir, const CallerOptions& o, std::string& error) {
    BoardSite site;
    if (AttachBoard(dir, site, error, o.boardDir) < 0) return -1;
    const BoardConfig& b = site.board;
    if (o.size != kPcboardSysShort && o.size != kPcboardSysLong) {
        error = "--size must be 128 or 144";
        return -1;
    }
    if (o.graphics != 'Y' && o.graphics != 'N' && o.graphics != '7') {
        error = "--graphics must be Y, N or 7";
        return -1;
    }
    // The lower limit also keeps the padding computed below, recordSize - kUserRecordBytes, from
    // going negative and becoming a huge size.
    if (o.recordSize < kUserRecordBytes || o.recordSize > 4096) {
        error = "--record-size must be 218 to 4096";
        return -1;
    }
    if (o.conference < 0 || o.conference > b.highestConference) {
        error = "--conference must be 0 to " + std::to_string(b.highestConference);
        return -1;
    }
    if (!o.logon.empty() && !ValidTime(o.logon)) {
        error = "--logon must be a time HH:MM";
        return -1;
    }
    // A negative node option means the board's own node number.
    int node = o.node < 0 ? b.nodeNumber : o.node;
    if (node > 65535 || (node >= 255 && o.size == kPcboardSysShort)) {
        error = "--node: nodes from 255 need a 144-byte PCBOARD.SYS (and at most 65535)";
        return -1;
    }
    Bytes users;
    if (!ReadBoardFile(b.usersFile, users)) {
        error = std::string(b.usersFile) + ": cannot be read";
        return -1;
    }
    BoardUser u;
    // Record numbers start at 1, as 0 means not found. The number goes into PCBOARD.SYS and also
    // decides below whether the caller is shown as SYSOP.
    uint16_t record = FindBoardUser(users, o.user, u);
    if (record == 0) {
        error = "no user named \"" + o.user + "\" in " + b.usersFile + "; add one with: boardkit user add " + dir +
                " \"" + o.user + "\"";
        return -1;
    }
    // The host's level for this call (the users file keeps its own).
    if (o.security >= 0) u.security = int16_t(o.security > 255 ? 255 : o.security);

    // USERS.SYS: header, the fixed record, last-read table, the seven
    // conference fields; no TPA.
    uint16_t confs = uint16_t(b.highestConference + 1);
    uint16_t fieldBytes = ConfFlagBytesFor(confs);
    UsersSysHeader h{};
    h.version = kUsersSysVersion;
    h.recordSize = uint16_t(o.recordSize);
    h.conferences = confs;
    EncodeUsersHeader(h);
    UserRecord r = ToUserRecord(u);
    // Copied in place: GCC 12 misreads a vector insert here when optimising.
    Bytes sys(size_t(kUsersHeaderBytes) + kUserRecordBytes);
    std::memcpy(sys.data(), h.raw, kUsersHeaderBytes);
    std::memcpy(sys.data() + kUsersHeaderBytes, r.raw, kUserRecordBytes);
    // Zeros fill the record up to the size the header announces: 218 adds nothing, 400 adds 182
    // bytes. The last-read table must start right after them.
    sys.resize(sys.size() + size_t(o.recordSize - kUserRecordBytes), 0);
    sys.resize(sys.size() + size_t(confs) * 4, 0);
    Bytes fields[kConfFlagFields];
    for (Bytes& f : fields) f.assign(fieldBytes, 0);
    // The caller is registered in every conference and scans mail in each. The sysop bits follow
    // u.security, which by now may be the host's level and not the one in the users file.
    for (uint16_t c = 0; c < confs; ++c) {
        SetBit(fields[kConfRegistered].data(), c);
        SetBit(fields[kConfScanMail].data(), c);
        if (u.security >= 100) SetBit(fields[kConfSysop].data(), c);
    }
    SetBit(fields[kConfJoined].data(), uint16_t(o.conference));
    // Replaces the cleared field with one of the same length, so the fields after it keep their
    // place.
    fields[kConfHasMail] = MailBits(site, u, fieldBytes);
    // The fields are written in index order, so the values of the kConf constants decide the
    // layout of the file.
    for (const Bytes& f : fields) sys.insert(sys.end(), f.begin(), f.end());

    // PCBOARD.SYS as PCBoard leaves it: texts space-padded.
    PcboardSys s{};
    std::memset(s.raw, ' ', sizeof s.raw);
    s.display = true;
    s.sysopFlag = ' ';
    s.graphics = o.graphics;
    if (o.local) {
        s.portSpeed = o.speed;
        s.connectLocal = true;
    } else {
        s.portSpeed = o.portSpeed;
        s.connectSpeed = o.speed;
        // Error correction is reported only from 9600 up, even when the option asks for it.
        s.errorCorrected = o.errorCorrected && o.speed >= 9600;
    }
    s.userRecord = record;
    // Without a space, find gives npos and substr takes the whole name.
    std::string first = u.name.substr(0, u.name.find(' '));
    Copy(s.firstName, first, sizeof s.firstName);
    Copy(s.password, u.password, sizeof s.password);
    char now[6];
    TimeTextShort(now);
    // The minute word and the text below both come from this one string, so they cannot disagree.
    std::string logon = o.logon.empty() ? std::string(now) : o.logon;
    s.logonMinuteWord = uint16_t(HhmmToMinutes(logon.c_str()));
    Copy(s.logonTime, logon, sizeof s.logonTime);
    s.creditMinutes = int16_t(o.creditMinutes);
    s.confAddMinutes = int16_t(o.addMinutes);
    // The byte stops at 255 and conferenceWord carries the full number: conference 300 is stored
    // as 255 here and as 300 there.
    s.conferenceByte = uint8_t(o.conference > 255 ? 255 : o.conference);
    Copy(s.languageExt, o.language, sizeof s.languageExt);
    // User record 1 is the sysop, shown under that title unless the board is set to use the real
    // name. The first name above stays the user's own either way.
    bool alias = record == 1 && !b.sysopOwnName;
    Copy(s.fullName, alias ? std::string("SYSOP") : u.name, sizeof s.fullName);
    s.minutesLeft = int16_t(o.minutes);
    s.nodeByte = uint8_t(node >= 255 ? 255 : node);
    Copy(s.eventTime, b.eventTime, sizeof s.eventTime);
    s.flag117 = b.line112;
    s.flag119 = b.line116;
    // The port the door takes from line 52, so that a door that changes
    // nothing writes the same digit back.
    s.commPortDigit = uint8_t('0' + CommPortFromText(b.commPortText));
    // Only 'Y' turns positioning on; '7' counts as off here, like 'N'.
    s.ansiPositioning = o.graphics == 'Y' ? 1 : 0;
    s.flag140 = 0;
    s.conferenceWord = uint16_t(o.conference);
    // Packs the fields into s.raw, so all of them must be set before this line. The copy below
    // then takes the first 128 or 144 bytes, as the size option says.
    EncodePcboardSys(s, SysFields::All);
    Bytes pcb(s.raw, s.raw + o.size);
    if (node >= 255) {
        // The node number's extension where the door looks for it.
        size_t at = 2 * size_t(fieldBytes) + kNodeExtensionBase;
        // The place moves with the number of conferences, since fieldBytes grows with them, and
        // can lie past the end of the file; the gap is filled with zeros.
        if (pcb.size() < at + 2) pcb.resize(at + 2, 0);
        // Low byte first: node 300 is stored as 44 and 1, while nodeByte holds 255.
        pcb[at] = uint8_t(node);
        pcb[at + 1] = uint8_t(node >> 8);
    }
    // In the directory the door runs in (a node directory's own, not its board's).
    if (!WriteBoardFile(site.dir + "/USERS.SYS", sys) || !WriteBoardFile(site.dir + "/PCBOARD.SYS", pcb)) {
        error = "cannot write the drop files in " + site.dir;
        return -1;
    }
    // A new call: what a door stuffed for the last one is gone.
    unlink((site.dir + "/PCBSTUFF.KBD").c_str());
    // Copies for `show`: what the door changed is what differs from these.
    std::string kept = site.dir + "/" + kKeptDir;
    mkdir(kept.c_str(), 0777);
    // The same buffers as the files the door gets, so a comparison shows no difference until the
    // door writes.
    WriteBoardFile(kept + "/USERS.SYS", sys);
    WriteBoardFile(kept + "/PCBOARD.SYS", pcb);
    return 0;
}
