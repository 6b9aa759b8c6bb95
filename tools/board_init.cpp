// PCBoard stand-in: `boardkit init`, a consistent PCBoard 14.5 node from nothing.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/pcboard_files.h"
#include "platform/settings.h"
#include "tools/boardkit.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

// Builds a whole board directory in one pass. BoardInit checks the options, makes the directory
// and fills in a BoardSite; MakeConfig then makes the settings, and the helpers after it encode
// each file in memory and hand it whole to WriteBoardFile. The site is the shared state: its
// directory and drive letter must be set before the first SitePath call, because the paths in
// PCBOARD.DAT and the files written come from the same function. The first failure ends the run
// with error set, and files already written stay.
constexpr int kStringLine = 31;     // capacity of the path lines 27..31 (30 characters)

struct SeedUser {
    const char* name;
    const char* city;
    const char* password;
    int16_t security;
    int expiresInDays;      // 0: no expiry; negative: already expired
    // Copied to the user only when expiresInDays is not 0.
    int16_t expiredSecurity;
};

// Record 1 is the sysop.
const SeedUser kUsers[] = {
    {"MIRA LINDQVIST", "UPPSALA, SE", "ORCHID", 110, 0, 0},
    {"JOHN DOE", "SPRINGFIELD, IL", "SECRET", 20, 0, 0},
    {"ANNA KARLSSON", "GOTHENBURG, SE", "LINDEN", 30, -10, 10},
    {"LEE MCDONALD", "ABERDEEN, UK", "HEATHER", 20, 365, 10},
};

const char* const kConferenceNames[] = {"Main Board", "Support", "Questionnaires", "Sysop"};

// Numbers 0 to 3 have names of their own; from 4 on the number makes the name, so 4 gives
// "Conference 4".
std::string ConferenceName(int n) {
    if (n < int(sizeof kConferenceNames / sizeof kConferenceNames[0])) return kConferenceNames[n];
    return "Conference " + std::to_string(n);
}

// A path that exists already counts as made, so init can run again over the same tree.
bool MakeDir(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// The directory and every missing parent, as mkdir -p.
bool MakeDirs(const std::string& path) {
    // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
    // name. "/a/b/c" makes "/a" and "/a/b" here, and the last part below.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        if (!MakeDir(path.substr(0, at))) return false;
    }
    return MakeDir(path);
}

// Each call passes sizeof its destination, so the bound follows the field when a field's size
// changes.
void Copy(char* dst, const std::string& src, size_t size) { CopyBounded(dst, src.c_str(), int(size)); }

std::string Today() {
    // Eight characters, as in 07-04-94, and the NUL.
    char date[9];
    return DateText(date);
}
std::string Now() {
    char time[6];
    return TimeTextShort(time);
}

BoardConfig MakeConfig(const BoardSite& site, const InitOptions& o) {
    BoardConfig b{};
    Copy(b.version, "PCBoard Version 14.5 (boardkit)", sizeof b.version);
    Copy(b.sysopName, "Mira", sizeof b.sysopName);
    b.sysopOwnName = false;
    std::string prefix = SitePath(site, "");
    Copy(b.textPrefix, prefix, sizeof b.textPrefix);
    Copy(b.usersFile, SitePath(site, "USERS"), sizeof b.usersFile);
    Copy(b.callerLog, SitePath(site, "CALLER"), sizeof b.callerLog);
    Copy(b.confNamesFile, SitePath(site, "CNAMES"), sizeof b.confNamesFile);
    Copy(b.tcanFile, SitePath(site, "TCAN"), sizeof b.tcanFile);
    Copy(b.logoffScreen, SitePath(site, "LOGOFF"), sizeof b.logoffScreen);
    Copy(b.commPortText, "COM1", sizeof b.commPortText);
    b.bpsValue = 38400;
    b.expiredLevels = true;
    b.keyboardTimeout = 10;
    // The same test decides the caller log names in BoardInit, so the two must change together.
    b.multiNode = o.nodes > 1;
    b.nodeNumber = 1;
    b.busyFileSeconds = 10;
    Copy(b.boardName, "Boardkit Test Board", sizeof b.boardName);
    // Conferences count from 0: 4 of them give 3 here. BoardInit's limit of 65535 keeps this
    // within 16 bits.
    b.highestConference = uint16_t(o.conferences - 1);
    b.defaultColourAnsi = 37;
    b.defaultBright = 0;
    Copy(b.eventTime, "04:30", sizeof b.eventTime);
    // The door's lines here are sockets and PTYs, not modems: no modem delay
    // (each unit would hold every call's start by 9 ticks, half a second).
    b.modemDelay = 0;
    b.sysopShellKey = true;
    Copy(b.sysopIn, "08:00", sizeof b.sysopIn);
    Copy(b.sysopOut, "22:00", sizeof b.sysopOut);
    ApplyCommPortRule(b);
    return b;
}

}  // namespace

// A setting is known by its line's position, so every line from 1 to kBoardLines is written in
// order, an empty one as a bare CR LF. Leaving one out would shift all those after it.
Bytes EncodeBoardDat(const BoardConfig& b) {
    Bytes out;
    char text[80];
    for (int line = 1; line <= kBoardLines; ++line) {
        EncodeBoardLine(b, line, text);
        out.insert(out.end(), text, text + std::strlen(text));
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

namespace {

// Each entry ends in CR LF, the last one too, and an empty entry becomes a blank line.
Bytes TextFile(const std::vector<std::string>& lines) {
    Bytes out;
    for (const std::string& l : lines) {
        out.insert(out.end(), l.begin(), l.end());
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// Writes a message base and its index for each conference, gathering the conference records on the
// way. The names file goes out last, when the bases it points to exist. The MSGS directory must be
// there already.
bool WriteBases(const BoardSite& site, int conferences, std::string& error) {
    Bytes names(2, 0);
    // The names file opens with the size of one record in two bytes; the records follow in
    // conference order from 0.
    PutLe16(names.data(), kConferenceRecordBytes);
    for (int n = 0; n < conferences; ++n) {
        ConferenceRecord c{};
        Copy(c.name, ConferenceName(n), sizeof c.name);
        std::string base = SitePath(site, "MSGS\\CONF" + std::to_string(n));
        Copy(c.messageBase, base, sizeof c.messageBase);
        // Must follow the name and path above: the raw bytes appended next are what goes into the
        // file.
        EncodeConference(c);
        names.insert(names.end(), c.raw, c.raw + kConferenceRecordBytes);

        // One welcome message per base: number 1 in block 2.
        Message m;
        m.number = 1;
        m.date = Today();
        m.time = Now();
        m.from = "SYSOP";
        m.to = "ALL";
        m.subject = "Welcome";
        m.lines = {"Welcome to the " + ConferenceName(n) + " conference.", "", "The sysop"};
        // Highest number, lowest number and active count, all 1 for the single message.
        Bytes file = EncodeBaseHeader({1, 1, 1});
        // For "Main Board" the three lines take 38 + 1 + 10 = 49 bytes with their line ends, so
        // one text block. The base is then 3 blocks, 384 bytes: base header, message header, text.
        Bytes msg = EncodeMessage(m);
        file.insert(file.end(), msg.begin(), msg.end());
        // One four-byte entry per message, holding its header's block number counted from 1. Block
        // 2 starts at byte 128.
        Bytes index(4, 0);
        LongToMbf(index.data(), 2);
        if (!WriteBoardFile(base, file) || !WriteBoardFile(base + ".NDX", index)) {
            error = "cannot write the message base " + base;
            return false;
        }
    }
    if (!WriteBoardFile(SitePath(site, "CNAMES.@@@"), names)) {
        error = "cannot write the conference names file";
        return false;
    }
    return true;
}

// Builds the users file, USERS.INF and the name indexes together. One record number, from 1 in the
// order of kUsers, ties the three, so each loop pass must append exactly one record to each.
bool WriteUsers(const BoardSite& site, int conferences, std::string& error) {
    uint16_t fieldBytes = ConfFlagBytesFor(uint16_t(conferences));
    // A record is a 25-byte name followed by the conference flag bytes, so the mail-waiting field
    // starts at 25. With no applications the first record follows the 16-byte header directly.
    InfHeader inf{25, 0, uint32_t(25 + fieldBytes)};
    Bytes users, infFile = EncodeInfHeader(inf);
    std::vector<Bytes> index(26);
    uint16_t today = TodayDays();
    uint16_t record = 0;
    for (const SeedUser& s : kUsers) {
        ++record;
        BoardUser u;
        u.name = s.name;
        u.city = s.city;
        u.password = s.password;
        u.dataPhone = "555-0100";
        // Record 1 gets 555-0111, record 2 gets 555-0112.
        u.homePhone = "555-01" + std::to_string(10 + record);
        u.lastDateOn = uint16_t(today - 1);
        u.lastTimeOn = "20:15";
        u.protocol = 'Z';
        u.security = s.security;
        u.timesOn = int16_t(10 * record);
        u.pageLength = 23;
        u.comment1 = "Seeded by boardkit";
        // With 0 the expiry day stays 0, meaning none. For -10 the day lies ten days back, so that
        // user is expired from the start.
        if (s.expiresInDays) {
            u.expiryDay = uint16_t(today + s.expiresInDays);
            u.expiredSecurity = s.expiredSecurity;
        }
        u.infRecord = record;
        Bytes r = EncodeBoardUser(u);
        users.insert(users.end(), r.begin(), r.end());

        // Zeros leave every mail-waiting flag off; only the name part is padded with blanks.
        Bytes infRecord(inf.recordSize, 0);
        for (size_t i = 0; i < 25; ++i) infRecord[i] = i < u.name.size() ? uint8_t(u.name[i]) : ' ';
        infFile.insert(infFile.end(), infRecord.begin(), infRecord.end());

        Bytes entry = EncodeIndexEntry(record, u.name);
        // IndexLetter returns A to Z only, so the position is 0 to 25: MIRA LINDQVIST goes to list
        // 12, written as PCBNDX.M.
        Bytes& list = index[size_t(IndexLetter(u.name) - 'A')];
        list.insert(list.end(), entry.begin(), entry.end());
    }
    bool ok = WriteBoardFile(SitePath(site, "USERS"), users) && WriteBoardFile(SitePath(site, "USERS.INF"), infFile);
    // Letters without a user get an empty file too: the four seeded users fill A, J, L and M, the
    // other 22 are empty.
    for (int l = 0; ok && l < 26; ++l)
        ok = WriteBoardFile(SitePath(site, std::string("PCBNDX.") + char('A' + l)), index[size_t(l)]);
    if (!ok) error = "cannot write the users files";
    return ok;
}

// Returns the text of door.sh. Both forms find the board from the script's own place; with a drive
// letter the variables name that drive, otherwise the door is started inside the board directory.
std::string DoorScript(const BoardSite& site) {
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Starts the door for the caller of this board, as the board's door batch\n";
    s += "# file does: PCBoard's variables set, the caller's drop files in the board\n";
    s += "# directory. Usage: door.sh SCRIPT [NOSTOP]   (boardkit caller writes the\n";
    s += "# drop files; TV_TOLVANE names the door program, else tolvane on PATH).\n";
    s += "BOARD=\"$(cd \"$(dirname \"$0\")\" && pwd)\"\n";
    if (site.drive) {
        std::string d(1, site.drive);
        s += "export TV_DRIVE_" + d + "=\"$BOARD\"\n";
        // Single quotes make the shell take the backslashes as they are.
        s += "export PCBDAT='" + d + ":\\PCBOARD.DAT' PCBDRIVE='" + d + ":' PCBDIR='\\'\n";
    } else {
        // Host paths cannot be put together from PCBDRIVE and PCBDIR: the door
        // runs in the board directory and finds PCBOARD.DAT there.
        s += "export PCBDAT=\"$BOARD/PCBOARD.DAT\"\n";
        // A relative script name is made absolute before the cd, which would otherwise change its
        // meaning: "x/a" started from /home becomes "/home/x/a". The arguments after it keep their
        // order.
        s += "if [ -n \"$1\" ] && [ \"${1#/}\" = \"$1\" ]; then s=\"$PWD/$1\"; shift; set -- \"$s\" \"$@\"; fi\n";
        s += "cd \"$BOARD\" || exit 99\n";
    }
    // exec replaces the shell, so the door's exit code is the script's own.
    s += "exec \"${TV_TOLVANE:-tolvane}\" \"$@\"\n";
    return s;
}

}  // namespace

int BoardInit(const std::string& dir, const InitOptions& o, std::string& error) {
    if (o.conferences < 1 || o.conferences > 65535) {
        error = "the number of conferences must be 1 to 65535";
        return -1;
    }
    if (!o.hostPaths && !((o.drive >= 'A' && o.drive <= 'Z') && o.drive != 'C')) {
        error = "the drive letter must be A to Z, not C (the host root)";
        return -1;
    }
    // Comes before realpath, which fails on a path that does not exist.
    if (!MakeDirs(dir)) {
        error = dir + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (!o.force && stat((dir + "/PCBOARD.DAT").c_str(), &st) == 0) {
        error = dir + " is a node already (it has PCBOARD.DAT); --force makes its files again";
        return -1;
    }
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) {
        error = dir + ": " + std::strerror(errno);
        return -1;
    }
    BoardSite site;
    site.dir = real;
    if (o.hostPaths) {
        // The longest path line: the conference names file and the users file.
        if (SitePath(site, "CNAMES").size() >= size_t(kStringLine)) {
            // "/CNAMES" takes 7 of the 30 characters a path line holds, leaving 23 for the
            // directory: 31 - 8.
            error = site.dir + ": too long for host paths in PCBOARD.DAT (at most " +
                    std::to_string(kStringLine - 8) + " characters); use a drive letter";
            return -1;
        }
    } else {
        site.drive = o.drive;
        std::string name = std::string("TV_DRIVE_") + o.drive;
        // The drive is mapped to the directory in this process too, and the settings are loaded
        // after that, before any file is written through a drive path.
        setenv(name.c_str(), site.dir.c_str(), 1);
        pc::LoadSettings();
    }
    // Made by its host path, and before WriteBases, which puts the CONF files in it.
    if (!MakeDir(site.dir + "/MSGS")) {
        error = site.dir + "/MSGS: " + std::strerror(errno);
        return -1;
    }
    site.board = MakeConfig(site, o);
    // Once PCBOARD.DAT is written the directory counts as a node, so a run that fails further on
    // needs --force the next time.
    if (!WriteBoardFile(SitePath(site, "PCBOARD.DAT"), EncodeBoardDat(site.board)) ||
        !WriteBoardFile(SitePath(site, "PCBTEXT"), BuildPcbText())) {
        error = "cannot write PCBOARD.DAT or PCBTEXT in " + site.dir;
        return -1;
    }
    // Each function sets error itself, and the users are not written when the bases fail.
    if (!WriteBases(site, o.conferences, error) || !WriteUsers(site, o.conferences, error)) return -1;
    // The caller log starts empty; a multi-node board has one per node.
    for (int node = 1; node <= o.nodes; ++node) {
        std::string log = SitePath(site, "CALLER");
        // One node writes CALLER; three write CALLER1, CALLER2 and CALLER3.
        if (o.nodes > 1) log += std::to_string(node);
        if (!WriteBoardFile(log, {})) {
            error = "cannot write the caller log " + log;
            return -1;
        }
    }
    Bytes logoff = TextFile({"", "Thank you for calling @FIRST@.  Come back soon!", ""});
    std::string script = DoorScript(site);
    if (!WriteBoardFile(SitePath(site, "LOGOFF"), logoff) ||
        !WriteBoardFile(SitePath(site, "door.sh"), Bytes(script.begin(), script.end()))) {
        error = "cannot write the logoff screen or door.sh";
        return -1;
    }
    // Lets door.sh be started by its name; the call takes the host path, not the SitePath one.
    chmod((site.dir + "/door.sh").c_str(), 0755);
    return 0;
}
