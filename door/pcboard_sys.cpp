// Door kit: PCBOARD.SYS, the state of the call PCBoard hands to the door.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/caller_input.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "door/pcboard_text.h"
#include "door/sysop_keys.h"
#include "util/dates.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/numbers.h"
#include "util/strings.h"

// PCBoard writes 128 bytes, or 144 with the long-file fields; the door writes
// 146, the 2-byte node extension at 144 added.
static_assert(kPcboardSysShort == 128 && kPcboardSysLong == 144 && kPcboardSysWritten == kPcboardSysLong + 2);
static_assert(sizeof(PcboardSys::raw) == kPcboardSysWritten);


namespace {

bool GetFlag(const uint8_t* p) { return p[0] == '-' && p[1] == '1'; }
void PutFlag(uint8_t* p, bool v) { std::memcpy(p, v ? "-1" : " 0", 2); }
// The two flags PCBoard writes as "-1" or "0 ".
void PutFlagZeroFirst(uint8_t* p, bool v) { std::memcpy(p, v ? "-1" : "0 ", 2); }

// n bytes of text up to a NUL, trailing spaces removed, into out (n + 1 bytes).
void GetText(const uint8_t* p, int n, char* out) {
    TrimRight(CopyBounded(out, reinterpret_cast<const char*>(p), n + 1));
}
// Text padded with spaces to n bytes.
void PutPadded(uint8_t* p, const char* text, int n) {
    int i = 0;
    for (; i < n && text[i]; ++i) p[i] = uint8_t(text[i]);
    for (; i < n; ++i) p[i] = ' ';
}
// The text's characters only (at most n); the bytes after them stay.
void PutChars(uint8_t* p, const char* text, int n) {
    for (int i = 0; i < n && text[i]; ++i) p[i] = uint8_t(text[i]);
}
void PutSpeed(uint8_t* p, int32_t speed) {
    char text[16];
    std::snprintf(text, sizeof text, "%-5ld", long(speed));
    std::memcpy(p, text, 5);
}

void SysPath(char* out80) {
    std::snprintf(out80, 80, "%s%s", door.pcbDir, "PCBOARD.SYS");
}

}  // namespace

int32_t SpeedFromText(const uint8_t* five) {
    char text[6];
    std::memcpy(text, five, 5);
    text[5] = 0;
    if (std::strcmp(text, "11520") == 0) return 115200;
    return int32_t(std::strtol(text, nullptr, 10));
}

void DecodePcboardSys(const uint8_t* bytes, int n, PcboardSys& s) {
    s = PcboardSys{};
    if (n < 0) n = 0;
    if (n > kPcboardSysWritten) n = kPcboardSysWritten;
    std::memcpy(s.raw, bytes, size_t(n));
    s.size = uint16_t(n);
    const uint8_t* r = s.raw;
    s.display = GetFlag(r + 0);
    s.printer = GetFlag(r + 2);
    s.pageBell = GetFlag(r + 6);
    s.sysopFlag = char(r[8]);
    s.errorCorrected = GetFlag(r + 9);
    s.graphics = char(r[11]);
    s.portSpeed = SpeedFromText(r + 13);
    s.connectLocal = r[18] == 'L';
    s.connectSpeed = s.connectLocal ? 0 : SpeedFromText(r + 18);
    s.userRecord = GetLe16(r + 23);
    GetText(r + 25, 15, s.firstName);
    GetText(r + 40, 12, s.password);
    s.logonMinuteWord = GetLe16(r + 52);
    GetText(r + 56, 5, s.logonTime);
    s.conferenceByte = r[65];
    s.confAddMinutes = int16_t(GetLe16(r + 76));
    s.creditMinutes = int16_t(GetLe16(r + 78));
    GetText(r + 80, 4, s.languageExt);
    GetText(r + 84, 25, s.fullName);
    s.minutesLeft = int16_t(GetLe16(r + 109));
    s.nodeByte = r[111];
    GetText(r + 112, 5, s.eventTime);
    s.flag117 = GetFlag(r + 117);
    s.flag119 = GetFlag(r + 119);
    s.commPortDigit = r[125];
    if (n >= kPcboardSysLong) {
        s.ansiPositioning = r[128];
        s.flag140 = r[140];
        s.conferenceWord = GetLe16(r + 142);
    }
    if (n >= kPcboardSysWritten) s.nodeExtension = GetLe16(r + 144);
}

bool PcboardSysHasCaller(const PcboardSys& s) {
    return s.raw[11] != ' ' && s.raw[11] != 0 && s.raw[25] != ' ' && s.raw[25] != 0;
}

void EncodePcboardSys(PcboardSys& s, SysFields which) {
    uint8_t* r = s.raw;
    PutFlag(r + 0, s.display);
    PutFlag(r + 2, s.printer);
    PutFlag(r + 6, s.pageBell);
    r[8] = uint8_t(s.sysopFlag);
    r[140] = s.flag140;
    PutLe16(r + 144, s.nodeExtension);
    if (which == SysFields::NoCaller) return;
    PutFlag(r + 9, s.errorCorrected);
    r[11] = uint8_t(s.graphics);
    PutSpeed(r + 13, s.portSpeed);
    if (s.connectLocal)
        std::memcpy(r + 18, "Local", 5);
    else
        PutSpeed(r + 18, s.connectSpeed);
    PutLe16(r + 23, s.userRecord);
    // Padded in both directions: a shorter first name written over a longer
    // one must not leave the old name's end behind it.
    PutPadded(r + 25, s.firstName, 15);
    PutPadded(r + 40, s.password, 12);
    PutLe16(r + 52, s.logonMinuteWord);
    PutLe16(r + 54, 0);
    PutPadded(r + 56, s.logonTime, 5);
    r[65] = s.conferenceByte;
    PutLe16(r + 76, uint16_t(s.confAddMinutes));
    PutLe16(r + 78, uint16_t(s.creditMinutes));
    if (which == SysFields::All)
        PutPadded(r + 80, s.languageExt, 4);
    else
        PutChars(r + 80, s.languageExt, 4);
    PutPadded(r + 84, s.fullName, 25);
    PutLe16(r + 109, uint16_t(s.minutesLeft));
    if (which == SysFields::All) r[111] = s.nodeByte;
    PutPadded(r + 112, s.eventTime, 5);
    PutFlagZeroFirst(r + 117, s.flag117);
    PutFlagZeroFirst(r + 119, s.flag119);
    r[125] = s.commPortDigit;
    r[128] = s.ansiPositioning;
    PutLe16(r + 142, s.conferenceWord);
}

void ReadPcboardSys() {
    char path[80];
    SysPath(path);
    if (FindFirst(path) == kNoMatch) return;
    int16_t h = OpenRetry(path, kOpenRead | kDenyNone);
    if (h < 0) return;
    // A size the host never writes is a file cut short (a crashed host):
    // rewriting it with a made-up caller would lose the call, so the door
    // stops with the file and its size named and leaves the file alone.
    uint32_t size = 0;
    if (DosSeekPos(h, 0, 2, &size) < 0 || DosSeek(h, 0, 0) != 0) size = 0;
    if (size != kPcboardSysShort && size != kPcboardSysShort + 2 && size < uint32_t(kPcboardSysLong)) {
        DosClose(h);
        char message[120];
        std::snprintf(message, sizeof message, "%.70s is damaged (%lu bytes)", path, static_cast<unsigned long>(size));
        FatalExit(message);
    }
    uint8_t bytes[kPcboardSysLong];
    int n = ReadRetry(h, bytes, sizeof bytes);
    if (n > kPcboardSysShort && n < kPcboardSysLong) n = kPcboardSysShort;   // 130: the short form and its node number
    if (n != kPcboardSysLong && n != kPcboardSysShort) {
        DosClose(h);
        return;
    }
    PcboardSys s;
    DecodePcboardSys(bytes, n, s);

    door.displayOn = s.display;
    door.printerOn = s.printer && door.board.printerPort != 0;
    door.pageBell = s.pageBell;
    door.userRecordNumber = 0;
    door.sysopFlag = (s.sysopFlag == 'X' || s.sysopFlag == 'N') ? s.sysopFlag : ' ';
    // A short file has no byte 140 and no ANSI-positioning byte (decoded as 0).
    door.keepFlag140 = (n == kPcboardSysLong && door.board.line112 && s.flag140 == 1) ? 1 : 0;
    door.localDisplayOff = !door.displayOn;
    // The file already says so: blank the screen without writing it back.
    if (door.localDisplayOff) LocalDisplayOff(false);

    if (!PcboardSysHasCaller(s)) {
        DosClose(h);
        return;
    }
    door.nodeNumber = s.nodeByte;
    door.userRecordNumber = s.userRecord;
    door.dataBits = s.graphics == '7' ? 7 : 8;
    door.graphics = s.graphics == 'Y';
    door.ansiPositioning = door.graphics || s.ansiPositioning != 0;
    door.errorCorrected = s.errorCorrected;
    door.logonMinute = s.logonMinuteWord;
    door.conference = n == kPcboardSysLong ? s.conferenceWord : s.conferenceByte;
    door.confAddMinutes = uint16_t(s.confAddMinutes);
    door.minutesLeft = uint16_t(s.minutesLeft);

    if (s.nodeByte == 255) {
        // The board puts the extension after its conference fields; the
        // door writes it back at 144 and ends the file there. With more than
        // 40 conferences the two differ, so a file too short for the board's
        // place is one the door wrote: take the number from 144.
        uint8_t ext[2];
        int32_t end = DosSeek(h, 0, 2);
        int32_t at = 2 * int32_t(door.confFlagBytes) + kNodeExtensionBase;
        if (at + 2 > end) at = kPcboardSysLong;
        if (at + 2 <= end && DosSeek(h, at, 0) == at && ReadRetry(h, ext, 2) == 2) door.nodeNumber = GetLe16(ext);
    }
    DosClose(h);

    door.portSpeed = s.portSpeed;
    if (s.connectLocal || door.commPort == 0) {
        door.callMode = kCallLocal;
        door.connectSpeed = door.shownSpeed = door.portSpeed;
    } else {
        door.callMode = kCallRemote;
        door.connectSpeed = s.connectSpeed;
        door.shownSpeed =
            door.errorCorrected && door.connectSpeed >= 9600 ? door.portSpeed : door.connectSpeed;
    }

    // AddCredit counts the credit minutes itself, so they start from 0 here
    // and come out as the file's offset 78.
    door.creditMinutes = 0;
    SetTimeLimit((int32_t(s.minutesLeft) - s.creditMinutes) * 60);
    AddCredit(int32_t(s.creditMinutes) * 60);

    std::snprintf(door.logonTime, sizeof door.logonTime, "%.5s:00", s.logonTime);
    door.logonMinute = uint16_t(HhmmToMinutes(s.logonTime));

    // A call that began before midnight keeps yesterday's date.
    door.logonDay = TodayDays();
    DateText(door.logonDate);
    if (NowMinutes() < door.logonMinute) {
        door.logonDay = uint16_t(door.logonDay - 1);
        DaysToDate(door.logonDay, door.logonDate);
    }

    CopyBounded(door.languageExt, s.languageExt, sizeof door.languageExt);
    if (door.languageExt[0]) OpenTextFile(door.languageExt);
    RestartInactivity();
}

void WritePcboardSys() {
    char path[80];
    SysPath(path);
    if (FindFirst(path) == kNoMatch) return;
    int16_t h = OpenRetry(path, kOpenReadWrite | kDenyWrite);
    if (h < 0) return;
    uint8_t bytes[kPcboardSysLong];
    std::memset(bytes, 0, sizeof bytes);
    int n = ReadRetry(h, bytes, sizeof bytes);
    if (n < 0 || DosSeek(h, 0, 0) != 0) {
        DosClose(h);
        return;
    }
    PcboardSys s;
    DecodePcboardSys(bytes, kPcboardSysLong, s);

    s.display = !door.localDisplayOff;
    s.printer = door.printerOn;
    s.pageBell = door.pageBell;
    s.sysopFlag = door.sysopFlag;
    s.flag140 = door.keepFlag140;
    s.nodeExtension = door.nodeNumber;
    SysFields which = SysFields::NoCaller;
    if (door.callMode != kCallNone) {
        which = SysFields::Door;
        s.errorCorrected = door.errorCorrected;
        s.graphics = door.graphics ? 'Y' : door.dataBits == 8 ? 'N' : '7';
        s.portSpeed = door.portSpeed;
        s.connectLocal = door.callMode == kCallLocal;
        s.connectSpeed = door.connectSpeed;
        s.userRecord = uint16_t(door.userRecordNumber);
        CopyBounded(s.firstName, door.firstName, sizeof s.firstName);
        CopyBounded(s.password, door.userRecord.password, sizeof s.password);
        s.logonMinuteWord = door.logonMinute;
        CopyBounded(s.logonTime, door.logonTime, sizeof s.logonTime);
        s.conferenceByte = door.conference >= 255 ? 255 : uint8_t(door.conference);
        s.confAddMinutes = int16_t(door.confAddMinutes);
        s.creditMinutes = int16_t(door.creditMinutes);
        CopyBounded(s.languageExt, door.languageExt, sizeof s.languageExt);
        bool sysopAlias = door.userRecordNumber == 1 && !door.board.sysopOwnName;
        CopyBounded(s.fullName, sysopAlias ? "SYSOP" : door.userRecord.name, sizeof s.fullName);
        // Inside a door limit the minutes used here come off the minutes
        // the caller had before it.
        int left = MinutesLeft();
        if (door.limitSavedMinutes != 0)
            left = int(door.limitSavedMinutes) - (int(door.limitSetMinutes) - left);
        s.minutesLeft = int16_t(left);
        CopyBounded(s.eventTime, door.board.eventTime, sizeof s.eventTime);
        s.flag117 = door.board.line112;
        s.flag119 = door.board.line116;
        s.commPortDigit = uint8_t('0' + door.commPort);
        s.ansiPositioning = door.ansiPositioning ? 1 : 0;
        s.conferenceWord = door.conference;
    }
    EncodePcboardSys(s, which);
    // 144 bytes, the node number, and the file ends there.
    if (WriteRetry(h, s.raw, kPcboardSysWritten) == 0) {
        DosCommit(h);
        DosWrite(h, "", 0);
    }
    DosClose(h);
}
