// Script engine: the 44 system @-fields.
#include "engine/system_fields.h"

#include <cstdio>
#include <cstring>

#include "door/caller_input.h"
#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/dictionary.h"
#include "engine/engine_settings.h"
#include "engine/startup.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "tv_version.h"

// ORDER: positions are the field numbers (see system_fields.h).
const char* const kSystemFieldNames[kSystemFieldCount] = {
    "@GRAPHICS@",   "@PORT@",       "@NODE@",       "@SYSDATE@",    "@SYSTIME@",    "@COMMENT1@",
    "@COMMENT2@",   "@USER@",       "@FIRST@",      "@FIRSTU@",     "@BPS@",        "@SECURITY@",
    "@CITY@",       "@HOMEPHONE@",  "@PAGELEN@",    "@EXPERTMODE@", "@PASSWORD@",   "@DATAPHONE@",
    "@LASTDATEON@", "@LASTTIMEON@", "@BOARDNAME@",  "@MINLEFT@",    "@EVENT@",      "@CONFNUM@",
    "@DAYBYTES@",   "@DLBYTES@",    "@DLFILES@",    "@EXPDATE@",    "@MSGLEFT@",    "@MSGREAD@",
    "@NUMTIMESON@", "@PROLTR@",     "@TIMELIMIT@",  "@TIMEUSED@",   "@TOTALTIME@",  "@UPBYTES@",
    "@UPFILES@",    "@TV_VERSION@", "@ESC_PRESSED@", "@TV_PATH@",   "@TV_CFIG@",    "@TCAN@",
    "@TV_STAT@",    "@USEANSI@",
};

namespace {

// Each value is the position of its name in kSystemFieldNames: "@BPS@" stands at index 10 and kBps
// is 10. The dictionary stores that index, and both switches below select by it, so a name and its
// enumerator have to be added or moved together.
enum SystemField : int {
    kGraphics, kPort, kNode, kSysDate, kSysTime, kComment1, kComment2, kUser, kFirst, kFirstU,
    kBps, kSecurity, kCity, kHomePhone, kPageLen, kExpertMode, kPassword, kDataPhone, kLastDateOn,
    kLastTimeOn, kBoardName, kMinLeft, kEvent, kConfNum, kDayBytes, kDlBytes, kDlFiles, kExpDate,
    kMsgLeft, kMsgRead, kNumTimesOn, kProLtr, kTimeLimit, kTimeUsed, kTotalTime, kUpBytes, kUpFiles,
    kTvVersion, kEscPressed, kTvPath, kTvCfig, kTcan, kTvStat, kUseAnsi, kFieldCount,
};
// Catches a name or enumerator added on one side only; two exchanged entries keep the count and
// pass.
static_assert(kFieldCount == kSystemFieldCount);

Dictionary systemNames;

// --- the caller's user record (decoded; written back by the door kit) ---

UserRecord& User() { return door.userRecord; }

// Appends a text member (a member filled to its end has no NUL).
template <size_t N>
void AppendMember(char* dest, int destSize, const char (&member)[N]) {
    // One character more than the member, so that a completely filled one still gets a terminator.
    char text[N + 1];
    AppendBounded(dest, CopyBounded(text, member, int(N + 1)), destSize);
}

// Copies at most keep characters and fills the rest of the member with NULs
// (the member always keeps its terminating NUL).
template <size_t N>
void SetMember(char (&member)[N], size_t keep, const char* text) {
    // The smaller limit wins, so a keep larger than the member cannot reach its last byte.
    CopyPadded(member, text, int(keep < N - 1 ? keep : N - 1));
}

// --- day numbers of the user record's dates ---

int LeadingDigits(const char* text, int at) {
    int len = int(strlen(text));
    // A text shorter than the offset counts as 0 instead of being read past its end: "12/31" has
    // five characters, so asking for offset 6 gives 0.
    if (at >= len) return 0;
    return int(LeadingNumber(text + at));
}

void AppendDate(char* dest, int destSize, uint16_t days) {
    int m, d, y;
    DaysToParts(days, &m, &d, &y);
    char text[24];
    // Month and day are padded with zeros, the year with a space: 3, 7 and 99 give "03/07/99". The
    // two-digit month and day keep the parts at offsets 0, 3 and 6, where SetSystemField reads
    // them.
    snprintf(text, sizeof text, "%02d%c%02d%c%2d", m, '/', d, '/', y);
    AppendBounded(dest, text, destSize);
}

void AppendNumber(char* dest, int destSize, long v) {
    // The longest 64-bit value takes 20 characters with its sign, so 24 hold it and the NUL.
    char text[24];
    snprintf(text, sizeof text, "%ld", v);
    AppendBounded(dest, text, destSize);
}

void AppendText(char* dest, int destSize, const char* text) {
    AppendBounded(dest, text, destSize);
}

// A number as SET gives it: 32-bit signed decimal, low bits kept by the caller.
int32_t SetNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    // Takes one sign at most; a second one ends the number at 0, as does any text without digits.
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    // Digits are still passed over once v exceeds INT32_MAX, but no longer added. The largest v
    // possible is 2147483647 * 10 + 9, which fits easily in 64 bits, so no length of input can
    // overflow it.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    // The sign is applied before the limits so that "-2147483648" survives: its digits are one
    // above INT32_MAX and would be cut to 2147483647 if limited first.
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return int32_t(v);
}

// --- values kept from PCBOARD.DAT ---

const char* BoardPortText() { return door.board.commPortText; }
int32_t BoardSpeed() { return door.board.bpsValue; }
const char* BoardName() { return door.board.boardName; }
const char* BoardEventTime() { return door.board.eventTime; }
const char* BoardTcanFile() { return door.board.tcanFile; }

}  // namespace

// Stops at the first entry that cannot be made and leaves the earlier ones in place;
// BuildDictionaries turns the false into a script error.
bool InitSystemFields() {
    InitDictionary(&systemNames, false, 0);
    for (int i = 0; i < kSystemFieldCount; ++i)
        if (!DictInsert(&systemNames, kSystemFieldNames[i], nullptr, int16_t(i))) return false;
    return true;
}

int SystemFieldIndex(const char* name) {
    if (name[0] != '@') return -1;
    // Room for 80 characters. A longer name is cut, but cannot match by that, since the longest
    // system name has 13. The copy also leaves the caller's text in its own case.
    char key[81];
    UpperCase(CopyBounded(key, name, int(sizeof key)));
    const DictEntry* e = DictFind(&systemNames, key);
    return e ? e->index : -1;
}

// Appends to dest, which must already hold a terminated text, so a caller can build a line from
// several fields. A number outside the table, such as the -1 of SystemFieldIndex, adds nothing.
void SystemFieldValue(int n, char* dest, int destSize) {
    char text[32];
    switch (n) {
    case kGraphics: AppendText(dest, destSize, engineSettings.colourSwitch ? "1" : "0"); break;
    // A board without a port has "NONE" here, which scripts see as "0".
    case kPort: AppendText(dest, destSize, StrEqual(BoardPortText(), "NONE") ? "0" : BoardPortText()); break;
    case kNode: AppendText(dest, destSize, engineRun.nodeText); break;
    case kSysDate: AppendText(dest, destSize, DateText(text)); break;
    case kSysTime: AppendText(dest, destSize, TimeText(text)); break;
    case kComment1: AppendMember(dest, destSize, User().comment1); break;
    case kComment2: AppendMember(dest, destSize, User().comment2); break;
    case kUser: AppendMember(dest, destSize, User().name); break;
    case kFirst: AppendText(dest, destSize, door.firstName); break;
    case kFirstU: {
        // Upper-casing works in place, so it is done on a copy; @FIRST@ still needs the name as
        // written.
        char upper[sizeof door.firstName];
        CopyBounded(upper, door.firstName, int(sizeof upper));
        AppendText(dest, destSize, UpperCase(upper));
        break;
    }
    case kBps: AppendNumber(dest, destSize, BoardSpeed()); break;
    case kSecurity: AppendNumber(dest, destSize, User().securityLevel); break;
    case kCity: AppendMember(dest, destSize, User().city); break;
    case kHomePhone: AppendMember(dest, destSize, User().homePhone); break;
    case kPageLen: AppendNumber(dest, destSize, User().pageLength); break;
    case kExpertMode: AppendNumber(dest, destSize, User().expertMode); break;
    case kPassword: AppendMember(dest, destSize, User().password); break;
    case kDataPhone: AppendMember(dest, destSize, User().dataPhone); break;
    case kLastDateOn: AppendDate(dest, destSize, User().lastDateOn); break;
    case kLastTimeOn: AppendMember(dest, destSize, User().lastTimeOn); break;
    case kBoardName: AppendText(dest, destSize, BoardName()); break;
    // The time left is asked for only once the door kit has started; until then the field reads 0.
    case kMinLeft: AppendNumber(dest, destSize, engineRun.doorStarted ? MinutesLeft() : 0); break;
    case kEvent: AppendText(dest, destSize, BoardEventTime()); break;
    case kConfNum: AppendNumber(dest, destSize, door.conference); break;
    case kDayBytes: AppendNumber(dest, destSize, User().bytesToday); break;
    case kDlBytes: AppendNumber(dest, destSize, User().bytesDownloaded); break;
    case kDlFiles: AppendNumber(dest, destSize, User().filesDownloaded); break;
    case kExpDate: AppendDate(dest, destSize, User().expiryDay); break;
    case kMsgLeft: AppendNumber(dest, destSize, User().messagesLeft); break;
    case kMsgRead: AppendNumber(dest, destSize, User().messagesRead); break;
    case kNumTimesOn: AppendNumber(dest, destSize, User().timesOn); break;
    case kProLtr: {
        // Makes a text of the single character; a NUL protocol gives an empty one.
        char letter[2] = {User().protocol, 0};
        AppendText(dest, destSize, letter);
        break;
    }
    case kTimeLimit: AppendNumber(dest, destSize, door.limitSavedMinutes); break;
    case kTimeUsed: AppendNumber(dest, destSize, User().minutesToday); break;
    case kTotalTime: break;   // always empty
    case kUpBytes: AppendNumber(dest, destSize, User().bytesUploaded); break;
    case kUpFiles: AppendNumber(dest, destSize, User().filesUploaded); break;
    case kTvVersion: AppendText(dest, destSize, TV_VERSION); break;
    case kEscPressed: AppendText(dest, destSize, engineSettings.escPressed ? "1" : "0"); break;
    case kTvPath: AppendText(dest, destSize, engineRun.programDir); break;
    case kTvCfig: AppendText(dest, destSize, engineRun.configFile); break;
    case kTcan: AppendText(dest, destSize, BoardTcanFile()); break;
    case kTvStat: AppendText(dest, destSize, args.statusWord); break;
    case kUseAnsi: AppendText(dest, destSize, door.ansiPositioning ? "1" : "0"); break;
    default: break;
    }
}

// Changes the user record in memory only and does not set engineRun.userRecordChanged. Fields that
// can be read but have no case here, such as @USER@, keep their value without an error.
void SetSystemField(int n, const char* text) {
    switch (n) {
    case kComment1: SetMember(User().comment1, 30, text); break;
    case kComment2: SetMember(User().comment2, 30, text); break;
    case kCity: SetMember(User().city, 24, text); break;
    case kHomePhone: SetMember(User().homePhone, 13, text); break;
    case kPassword: SetMember(User().password, 12, text); break;
    case kDataPhone: SetMember(User().dataPhone, 13, text); break;
    // SetNumber limits to 32 bits, then the low 16 are kept: "65546" is stored as 10.
    case kSecurity: User().securityLevel = int16_t(uint16_t(SetNumber(text))); break;
    // Only the low 8 bits fit the member: "300" is stored as 44.
    case kPageLen: User().pageLength = uint8_t(SetNumber(text)); break;
    case kExpertMode: User().expertMode = uint8_t(SetNumber(text)); break;
    case kDayBytes: User().bytesToday = SetNumber(text); break;
    case kDlBytes: User().bytesDownloaded = SetNumber(text); break;
    case kUpBytes: User().bytesUploaded = SetNumber(text); break;
    case kDlFiles: User().filesDownloaded = int16_t(uint16_t(SetNumber(text))); break;
    case kUpFiles: User().filesUploaded = int16_t(uint16_t(SetNumber(text))); break;
    case kExpDate:
        // Reads fixed columns: "12/31/99" gives 12, 31 and 99. Month and day need two digits each,
        // or the later parts shift away from offsets 3 and 6.
        User().expiryDay = DayNumber(LeadingDigits(text, 0), LeadingDigits(text, 3), LeadingDigits(text, 6));
        break;
    case kProLtr: {
        char c = text[0];
        // In ASCII a capital lies 32 below its small letter; digits and other characters are
        // stored unchanged. An empty text stores NUL.
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        User().protocol = c;
        break;
    }
    default: break;   // not settable: accepted, no effect
    }
}

// After this no name is found until InitSystemFields fills the dictionary again.
void ResetSystemFields() { ClearDictionary(&systemNames); }
