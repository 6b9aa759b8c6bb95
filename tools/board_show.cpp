// PCBoard stand-in: `boardkit show`, what the door wrote back, in plain words.
// Every file is decoded with the same layouts the door kit reads and writes.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "door/caller_log.h"
#include "door/pcboard_files.h"
#include "tools/boardkit.h"
#include "util/dates.h"
#include "util/numbers.h"

namespace {

// The format attribute makes the compiler check each call's arguments against its format string,
// which varargs otherwise leaves unchecked. It needs a declaration of its own, ahead of the
// definition.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The result holds at most 511 characters, since vsnprintf stops at the end of the buffer and
// still terminates the string.
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

const char* YesNo(bool v) { return v ? "yes" : "no"; }

// Bytes as readable text, one item a space apart: runs of printable
// characters quoted, CR and LF by name, other bytes as <xx>.
std::string Visible(const uint8_t* p, size_t n) {
    auto printable = [](uint8_t c) { return c >= 0x20 && c < 0x7F; };
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (!s.empty()) s += ' ';
        uint8_t c = p[i];
        if (c == '\r') {
            s += "CR";
        } else if (c == '\n') {
            s += "LF";
        } else if (printable(c)) {
            s += '"';
            for (; i < n && printable(p[i]); ++i) s += char(p[i]);
            // The inner loop stops on the first byte that is not printable, or at n. Stepping back
            // one lets the outer ++i land on that byte; without it the byte after every run would
            // be skipped.
            --i;
            s += '"';
        } else {
            s += Format("<%02X>", c);
        }
    }
    return s;
}

// Numbers of the set bits of a field, as ranges ("0-3, 7").
std::string BitList(const uint8_t* bits, uint16_t count) {
    std::string s;
    for (uint16_t n = 0; n < count; ++n) {
        if (!TestBit(bits, n)) continue;
        uint16_t end = n;
        while (end + 1 < count && TestBit(bits, uint16_t(end + 1))) ++end;
        if (!s.empty()) s += ", ";
        s += end == n ? std::to_string(n) : std::to_string(n) + "-" + std::to_string(end);
        // Continues after the range just written, so its bits are not listed again.
        n = end;
    }
    return s.empty() ? "none" : s;
}

std::string DateOf(uint16_t day) {
    // Day 0 stands for no date here and never reaches DaysToDate.
    if (day == 0) return "none";
    char date[9];
    return DaysToDate(day, date);
}

// A password is never printed: only whether one is set, its length, and a
// 16-bit tag of it, so that a change still shows without the text itself.
std::string Secret(const char* text) {
    // Trailing spaces are padding, so a padded and an unpadded copy of the same text give the same
    // length and tag. A text of spaces alone counts as none.
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    if (n == 0) return "none";
    uint32_t h = 2166136261u;   // FNV-1a
    // The multiplication is meant to wrap at 32 bits, which unsigned arithmetic guarantees. The
    // cast to uint8_t keeps characters above 7F from being sign-extended into the upper bits.
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(text[i])) * 16777619u;
    char out[48];
    // The upper half of the hash is folded onto the lower one: 12345678 hex gives 1234 xor 5678,
    // tag 444C.
    std::snprintf(out, sizeof out, "set (%zu characters, tag %04X)", n, unsigned((h ^ (h >> 16)) & 0xFFFF));
    return out;
}

using FieldList = std::vector<std::pair<std::string, std::string>>;

// The file's bytes as the door kit decodes them (at most the 146 it knows).
PcboardSys DecodeSysBytes(const Bytes& bytes) {
    PcboardSys s;
    DecodePcboardSys(bytes.data(), int(bytes.size() > kPcboardSysWritten ? kPcboardSysWritten : bytes.size()), s);
    return s;
}

// USERS.SYS's header and fixed record; false when the file is too short for them.
bool DecodeUsersBytes(const Bytes& bytes, UsersSysHeader& h, UserRecord& r) {
    // This size check covers both copies below. When it fails, h and r are left as the caller
    // passed them, so they may be used only after a true result.
    if (bytes.size() < size_t(kUsersHeaderBytes + kUserRecordBytes)) return false;
    h = UsersSysHeader{};
    // The raw bytes go in first because the decode call takes nothing but the header itself; the
    // record below works the same way.
    std::memcpy(h.raw, bytes.data(), kUsersHeaderBytes);
    DecodeUsersHeader(h);
    r = UserRecord{};
    std::memcpy(r.raw, bytes.data() + kUsersHeaderBytes, kUserRecordBytes);
    DecodeUserRecord(r);
    return true;
}
// Offset of the last-read table: after the header and the record as the file sizes it.
size_t LastReadOffset(const UsersSysHeader& h) {
    // A record size smaller than the fixed record is raised to it, so the table can never start
    // inside bytes already decoded as the record. A larger size moves the table back by the extra
    // bytes.
    return size_t(kUsersHeaderBytes) + (h.recordSize > kUserRecordBytes ? h.recordSize : kUserRecordBytes);
}

// Gives every value as text so that two versions of the file can be compared by Differences. The
// names are the keys of that comparison and have to stay distinct within the list.
FieldList SysFieldsOf(const Bytes& bytes) {
    PcboardSys s = DecodeSysBytes(bytes);
    auto q = [](const char* t) { return "\"" + std::string(t) + "\""; };
    FieldList f = {
        {"display", YesNo(s.display)},
        {"printer", YesNo(s.printer)},
        {"page bell", YesNo(s.pageBell)},
        {"sysop flag", q(std::string(1, s.sysopFlag).c_str())},
        {"error corrected", YesNo(s.errorCorrected)},
        {"graphics", std::string(1, s.graphics)},
        {"port speed", std::to_string(s.portSpeed)},
        {"connect", s.connectLocal ? "Local" : std::to_string(s.connectSpeed)},
        {"user record", std::to_string(s.userRecord)},
        {"first name", q(s.firstName)},
        {"password", Secret(s.password)},
        {"logon time", s.logonTime},
        {"logon minute", std::to_string(s.logonMinuteWord)},
        {"conference byte", std::to_string(s.conferenceByte)},
        {"conference add minutes", std::to_string(s.confAddMinutes)},
        {"credit minutes", std::to_string(s.creditMinutes)},
        {"language", q(s.languageExt)},
        {"full name", q(s.fullName)},
        {"minutes left", std::to_string(s.minutesLeft)},
        {"node byte", std::to_string(s.nodeByte)},
        {"event time", s.eventTime},
        {"comm port", std::string(1, char(s.commPortDigit))},
    };
    // Fields of the longer layouts are listed only when the file is long enough to hold them. If
    // the kept copy lacks the last one and the door added it, the change reads "node number (none)
    // -> 3".
    if (bytes.size() >= size_t(kPcboardSysLong)) {
        f.push_back({"ANSI positioning", YesNo(s.ansiPositioning)});
        f.push_back({"byte 140", std::to_string(s.flag140)});
        f.push_back({"conference word", std::to_string(s.conferenceWord)});
    }
    if (bytes.size() >= size_t(kPcboardSysWritten)) f.push_back({"node number", std::to_string(s.nodeExtension)});
    return f;
}

// "unchanged" or the fields whose values differ, as "name old -> new".
std::string Differences(const FieldList& was, const FieldList& now) {
    std::string d;
    for (const auto& [name, value] : now) {
        std::string old = "(none)";
        for (const auto& [n, v] : was)
            if (n == name) old = v;
        if (old == value) continue;
        d += (d.empty() ? "" : ", ") + name + " " + old + " -> " + value;
    }
    return d;
}

// What changed since `boardkit caller` wrote the file (nothing when there is no copy).
void ShowChanges(const BoardSite& site, const char* name, const Bytes& now, FieldList (*fields)(const Bytes&),
                 std::string& out) {
    Bytes kept;
    if (!ReadBoardFile(site.dir + "/" + kKeptDir + "/" + name, kept)) return;
    // Whole files are compared before the fields, so "unchanged" means equal to the byte. Past
    // this point something differs, even if no field shows it.
    if (kept == now) {
        out += "  unchanged since boardkit caller\n";
        return;
    }
    std::string d = Differences(fields(kept), fields(now));
    // A new size is put in front of the field changes. This also keeps d from being empty, so the
    // wording for unused bytes appears only when the sizes match and every listed field is equal.
    if (kept.size() != now.size()) d = std::to_string(kept.size()) + " -> " + std::to_string(now.size()) + " bytes" +
                                       (d.empty() ? "" : ", " + d);
    out += "  changed since boardkit caller: " + (d.empty() ? std::string("bytes the door does not use") : d) + "\n";
}

void ShowPcboardSys(const BoardSite& site, std::string& out) {
    Bytes bytes;
    if (!ReadBoardFile(site.dir + "/PCBOARD.SYS", bytes)) {
        out += "PCBOARD.SYS: none\n";
        return;
    }
    size_t n = bytes.size();
    // The label depends on the exact size alone. A file of an odd size that is at least the short
    // layout is still decoded below, in spite of the label.
    const char* state = n == kPcboardSysWritten ? " (written back by the door)"
                        : n == kPcboardSysShort || n == kPcboardSysLong ? " (as the board wrote it)"
                                                                         : " (not a size the door reads)";
    out += Format("PCBOARD.SYS: %zu bytes%s\n", n, state);
    if (n < kPcboardSysShort) return;
    // Runs before the check for a caller, so changes are listed even when the file now holds no
    // caller and the rest of the report is cut off.
    ShowChanges(site, "PCBOARD.SYS", bytes, SysFieldsOf, out);
    PcboardSys s = DecodeSysBytes(bytes);
    out += Format("  display %s, printer %s, page bell %s, sysop flag \"%c\"\n", s.display ? "on" : "off",
                  s.printer ? "on" : "off", s.pageBell ? "on" : "off", s.sysopFlag);
    if (!PcboardSysHasCaller(s)) {
        out += "  no caller\n";
        return;
    }
    // A local call has no connect speed to show, so the text takes its place. The temporary string
    // behind c_str() lives until the whole statement ends, after Format has copied it.
    out += Format("  graphics %c, error corrected %s, port speed %ld, connect %s\n", s.graphics,
                  YesNo(s.errorCorrected), long(s.portSpeed),
                  s.connectLocal ? "Local (a local call)" : std::to_string(s.connectSpeed).c_str());
    out += Format("  user record %u, first name \"%s\", full name \"%s\", password %s\n", s.userRecord,
                  s.firstName, s.fullName, Secret(s.password).c_str());
    // The conference comes from the word once the file is long enough to have one, and from the
    // single byte otherwise.
    out += Format("  logon time %s (minute %u), conference %u, language \"%s\"\n", s.logonTime,
                  s.logonMinuteWord, n >= size_t(kPcboardSysLong) ? s.conferenceWord : s.conferenceByte,
                  s.languageExt);
    out += Format("  minutes left %d, credit minutes %d, conference add minutes %d\n", s.minutesLeft,
                  s.creditMinutes, s.confAddMinutes);
    // A node byte of 255 refers the reader to the extension, whose number is added at the end of
    // this line if the file has the full written size.
    std::string node = s.nodeByte == 255 ? "255 (in the extension)" : std::to_string(s.nodeByte);
    // No newline yet: the two optional parts below continue this same line, and the newline
    // follows them.
    out += Format("  node %s, event time %s, comm port %c", node.c_str(), s.eventTime, char(s.commPortDigit));
    if (n >= size_t(kPcboardSysLong))
        out += Format(", ANSI positioning %s, byte 140 %u", YesNo(s.ansiPositioning), s.flag140);
    if (n >= size_t(kPcboardSysWritten)) out += Format(", node number %u", s.nodeExtension);
    out += "\n";
}

// The order is that of the flag fields in the file, because the index here also counts the fields
// from the end of the last-read table. Swapping two names would put the wrong label on their bits.
const char* const kFlagNames[kConfFlagFields] = {"REGISTERED", "EXPIRED", "SCANMAIL", "SYSOP",
                                                 "HASMAIL",    "JOINED",  "SCANNED"};

// A file too short for the fixed record gives an empty list. If that is the kept copy, Differences
// reports every current field as coming from "(none)".
FieldList UsersFieldsOf(const Bytes& bytes) {
    FieldList f;
    UsersSysHeader h;
    UserRecord r;
    if (!DecodeUsersBytes(bytes, h, r)) return f;
    auto q = [](const char* t) { return "\"" + std::string(t) + "\""; };
    auto n = [](long v) { return std::to_string(v); };
    // A protocol byte of zero becomes a space, which keeps a NUL character out of the text.
    f = {
        {"written back", YesNo(h.written)},
        {"name", q(r.name)},
        {"city", q(r.city)},
        {"password", Secret(r.password)},
        {"data phone", q(r.dataPhone)},
        {"home phone", q(r.homePhone)},
        {"last date on", DateOf(r.lastDateOn)},
        {"last time on", r.lastTimeOn},
        {"expert mode", n(r.expertMode)},
        {"protocol", std::string(1, r.protocol ? r.protocol : ' ')},
        {"security", n(r.securityLevel)},
        {"calls", n(r.timesOn)},
        {"page length", n(r.pageLength)},
        {"files up", n(r.filesUploaded)},
        {"files down", n(r.filesDownloaded)},
        {"bytes today", n(r.bytesToday)},
        {"comment 1", q(r.comment1)},
        {"comment 2", q(r.comment2)},
        {"minutes today", n(r.minutesToday)},
        {"expires", DateOf(r.expiryDay)},
        {"security after expiry", n(r.expiredSecurity)},
        {"bytes down", n(r.bytesDownloaded)},
        {"bytes up", n(r.bytesUploaded)},
        {"messages read", n(r.messagesRead)},
        {"messages left", n(r.messagesLeft)},
    };
    size_t at = LastReadOffset(h);
    // An entry takes 4 bytes, so entry 2 needs at + 12 bytes in the file. The loop ends at the
    // first entry that does not fit, and a table cut short yields fewer fields instead of a read
    // past the end.
    for (uint16_t c = 0; c < h.conferences && at + 4 * (size_t(c) + 1) <= bytes.size(); ++c) {
        f.push_back({"last read " + std::to_string(c), n(int32_t(GetLe32(&bytes[at + 4 * size_t(c)])))});
    }
    // Steps over the table at the size the header gives, not by the entries found, since the flag
    // fields are placed by the header's count.
    at += size_t(h.conferences) * 4;
    uint16_t fieldBytes = ConfFlagBytesFor(h.conferences);
    // The offset moves on whether or not a field fits, which keeps each name tied to its place.
    // All bits of a field are examined: 5 bytes cover numbers 0 to 39.
    for (int k = 0; k < kConfFlagFields; ++k, at += fieldBytes)
        if (at + fieldBytes <= bytes.size())
            f.push_back({kFlagNames[k], BitList(&bytes[at], uint16_t(fieldBytes * 8))});
    return f;
}

void ShowUsersSys(const BoardSite& site, std::string& out) {
    Bytes bytes;
    if (!ReadBoardFile(site.dir + "/USERS.SYS", bytes)) {
        out += "USERS.SYS: none\n";
        return;
    }
    UsersSysHeader h;
    UserRecord r;
    if (!DecodeUsersBytes(bytes, h, r)) {
        out += Format("USERS.SYS: %zu bytes, too short for a user record\n", bytes.size());
        return;
    }
    out += Format("USERS.SYS: %zu bytes, version %u, record size %u, %u conferences, written back: %s\n",
                  bytes.size(), h.version, h.recordSize, h.conferences, YesNo(h.written));
    ShowChanges(site, "USERS.SYS", bytes, UsersFieldsOf, out);
    out += Format("  name \"%s\", city \"%s\", password %s\n", r.name, r.city, Secret(r.password).c_str());
    out += Format("  security %d (after expiry %d, expires %s), calls %d, last on %s %s\n", r.securityLevel,
                  r.expiredSecurity, DateOf(r.expiryDay).c_str(), r.timesOn, DateOf(r.lastDateOn).c_str(),
                  r.lastTimeOn);
    out += Format("  phones \"%s\" / \"%s\", expert %u, protocol %c, page length %u\n", r.dataPhone, r.homePhone,
                  r.expertMode, r.protocol ? r.protocol : ' ', r.pageLength);
    out += Format("  files up %d down %d, bytes up %ld down %ld today %ld, minutes today %d\n", r.filesUploaded,
                  r.filesDownloaded, long(r.bytesUploaded), long(r.bytesDownloaded), long(r.bytesToday),
                  r.minutesToday);
    out += Format("  messages read %ld left %ld, comments \"%s\" / \"%s\"\n", long(r.messagesRead),
                  long(r.messagesLeft), r.comment1, r.comment2);
    // Same position as in UsersFieldsOf; the two have to change together. The last-read numbers
    // are skipped here and appear only when ShowChanges finds them different.
    size_t at = LastReadOffset(h) + size_t(h.conferences) * 4;
    uint16_t fieldBytes = ConfFlagBytesFor(h.conferences);
    for (int f = 0; f < kConfFlagFields; ++f, at += fieldBytes) {
        // A field outside the file is reported as missing, so it cannot be mistaken for one with
        // no bits set, which BitList shows as "none".
        if (at + fieldBytes > bytes.size()) {
            out += Format("  %s: missing\n", kFlagNames[f]);
            continue;
        }
        out += Format("  %s: %s\n", kFlagNames[f], BitList(&bytes[at], uint16_t(fieldBytes * 8)).c_str());
    }
}

void ShowStuffFile(const BoardSite& site, std::string& out) {
    Bytes bytes;
    if (!ReadBoardFile(site.dir + "/PCBSTUFF.KBD", bytes)) {
        out += "PCBSTUFF.KBD: none\n";
        return;
    }
    out += Format("PCBSTUFF.KBD: %zu bytes: %s\n", bytes.size(), Visible(bytes.data(), bytes.size()).c_str());
}

void ShowCallerLog(const std::string& name, const Bytes& log, std::string& out) {
    // Only whole entries are counted and shown. A log of 3 entries and 10 further bytes gives "3
    // entries and a partial one", and those 10 bytes are not printed.
    size_t entries = log.size() / kLogEntryBytes;
    out += Format("Caller log %s: %zu entries%s\n", name.c_str(), entries,
                  log.size() % kLogEntryBytes ? " and a partial one" : "");
    for (size_t e = 0; e < entries; ++e) {
        const uint8_t* p = &log[e * kLogEntryBytes];
        // The last two bytes of an entry are the place of CR LF, so they stay out of the text; the
        // spaces that pad the entry are then dropped.
        std::string text(reinterpret_cast<const char*>(p), kLogEntryBytes - 2);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // An entry without its CR LF is still printed, with a remark. Since entries are found by
        // position alone, a lost or extra byte shows as this remark on the entries after it.
        bool ends = p[kLogEntryBytes - 2] == '\r' && p[kLogEntryBytes - 1] == '\n';
        out += Format("  \"%s\"%s\n", text.c_str(), ends ? "" : " (not ended by CR LF)");
    }
}

// The log of a single-node board, or each node's log that exists; each read once.
void ShowCallerLogs(const BoardSite& site, std::string& out) {
    std::string base = site.board.callerLog;
    Bytes log;
    if (!site.board.multiNode) {
        if (ReadBoardFile(base, log)) ShowCallerLog(base, log, out);
        else out += Format("Caller log %s: none\n", base.c_str());
        return;
    }
    // The node number is added straight to the configured path, so node 7 uses the base name
    // followed by "7". Nodes without a log are passed over in silence, unlike the single log
    // above, whose absence is reported.
    for (int node = 1; node <= 255; ++node) {
        std::string name = base + std::to_string(node);
        if (ReadBoardFile(name, log)) ShowCallerLog(name, log, out);
    }
}

void ShowMessageBases(const BoardSite& site, std::string& out) {
    Bytes names;
    std::string path = std::string(site.board.confNamesFile) + ".@@@";
    if (!ReadBoardFile(path, names)) {
        out += "Conference names file: none\n";
        return;
    }
    // The highest conference is itself included, hence <=. The 32-bit counter can go past 65535,
    // so the loop would end even at that limit.
    for (uint32_t n = 0; n <= site.board.highestConference; ++n) {
        // The records follow a 2-byte start of the file: conference 3 begins at 2 + 3 *
        // kConferenceRecordBytes. A record that is not wholly there ends the list, as none after
        // it can be whole either.
        size_t at = 2 + size_t(n) * kConferenceRecordBytes;
        if (at + kConferenceRecordBytes > names.size()) break;
        ConferenceRecord c{};
        std::memcpy(c.raw, &names[at], kConferenceRecordBytes);
        DecodeConference(c);
        Bytes base;
        // The order of the tests matters: an empty path is never opened, and the size is looked at
        // only after a successful read. A base shorter than one block has no complete header to
        // decode, so it is reported like an absent one.
        if (!c.messageBase[0] || !ReadBoardFile(c.messageBase, base) || base.size() < size_t(kMsgBlock)) {
            out += Format("Conference %u \"%s\": no message base\n", n, c.name);
            continue;
        }
        BaseHeader h = DecodeBaseHeader(base.data());
        std::vector<Message> messages = DecodeMessages(base);
        // The number of messages comes from decoding the base, while highest, lowest and active
        // come from its header; side by side, a disagreement between the two can be seen.
        out += Format("Conference %u \"%s\" (%s): %zu message%s, highest %ld, lowest %ld, active %ld\n", n, c.name,
                      c.messageBase, messages.size(), messages.size() == 1 ? "" : "s", long(h.highest), long(h.lowest), long(h.active));
        for (const Message& m : messages) {
            // Any status other than the two tested here is shown as public.
            const char* kind = m.status == '*' ? "private" : m.status == '~' ? "comment" : "public";
            out += Format("  #%ld %s %s from %s to %s, \"%s\", %s%s, %d blocks, %zu line%s\n", long(m.number),
                          m.date.c_str(), m.time.c_str(), m.from.c_str(), m.to.c_str(), m.subject.c_str(), kind,
                          m.active ? "" : ", killed", m.blocks, m.lines.size(), m.lines.size() == 1 ? "" : "s");
            // Message lines are appended directly and not through Format, so its length limit does
            // not cut them. Visible makes control and high bytes in them readable.
            for (const std::string& line : m.lines)
                out += "    | " + Visible(reinterpret_cast<const uint8_t*>(line.data()), line.size()) + "\n";
        }
    }
}

void ShowMailFlags(const BoardSite& site, std::string& out) {
    Bytes users, inf;
    if (!ReadBoardFile(site.board.usersFile, users)) {
        out += "Users file: none\n";
        return;
    }
    // An index file shorter than its header is treated as absent, since the header decoded below
    // supplies the offsets for every lookup.
    bool haveInf = ReadBoardFile(std::string(site.board.usersFile) + ".INF", inf) && inf.size() >= size_t(kInfHeader);
    InfHeader ih{};
    if (haveInf) ih = DecodeInfHeader(inf.data());
    // Conferences are numbered from 0, so their count is the highest number plus one.
    uint16_t fieldBytes = ConfFlagBytesFor(uint32_t(site.board.highestConference) + 1);
    out += "Mail waiting:\n";
    // Walks whole records only; an incomplete one at the end is ignored.
    for (size_t r = 0; r + kUsersFileRecord <= users.size(); r += kUsersFileRecord) {
        BoardUser u = DecodeBoardUser(&users[r]);
        // This text stays when there is no usable index file, when the user's record number in it
        // is 0, or when the flags would lie past its end.
        std::string confs = "no USERS.INF record";
        if (haveInf && u.infRecord) {
            size_t at = InfRecordOffset(ih, u.infRecord) + ih.mailOffset;
            if (at + fieldBytes <= inf.size()) confs = "conferences " + BitList(&inf[at], uint16_t(fieldBytes * 8));
        }
        // Users are numbered from 1, so the record at offset 0 is user 1. The flag from the users
        // file stands next to the conference bits from the index file, two separate records of
        // waiting mail.
        out += Format("  %u %s: flag %s, %s\n", unsigned(r / kUsersFileRecord + 1), u.name.c_str(),
                      (u.flags & kMailWaitingBit) ? "set" : "clear", confs.c_str());
    }
}

}  // namespace

// Returns -1 with the reason in error and leaves out untouched if the board cannot be attached.
// After that the result is 0 whatever files are absent, because each section writes its own note
// about that and returns.
int BoardShow(const std::string& dir, std::string& out, std::string& error) {
    BoardSite site;
    // Has to come first: it loads the configured paths the later sections use and sets up the
    // drive letter in them.
    if (AttachBoard(dir, site, error) < 0) return -1;
    out = Format("Board %s: \"%s\", %u conferences, node %u%s\n", site.dir.c_str(), site.board.boardName,
                 unsigned(site.board.highestConference) + 1, site.board.nodeNumber,
                 site.board.multiNode ? " (multi-node)" : "");
    ShowPcboardSys(site, out);
    ShowUsersSys(site, out);
    ShowStuffFile(site, out);
    ShowCallerLogs(site, out);
    ShowMessageBases(site, out);
    ShowMailFlags(site, out);
    return 0;
}
