// Door kit: PCBoard @-macros in text.
// Names are looked up by first letter; @Xhh sets a colour.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

// ORDER MacroNumber: the name of each number (1..kMacroCount), grouped by
// first letter; a letter's names are tried in this order.
constexpr const char* kMacroNames[] = {
    "AUTOMORE", "BEEP", "BOARDNAME", "BPS", "BYTELIMIT", "BYTERATIO", "BYTESLEFT", "CITY", "CLREOL",
    "CLS", "CONFNAME", "CONFNUM", "CURMSGNUM", "DATAPHONE", "DAYBYTES", "DLBYTES", "DLFILES", "EVENT",
    "EXPDATE", "EXPDAYS", "FILERATIO", "FIRSTU", "FIRST", "FREESPACE", "HOMEPHONE", "HIGHMSGNUM",
    "INCONF", "KBLEFT", "KBLIMIT", "LASTCALLERNODE", "LASTCALLERSYSTEM", "LASTDATEON", "LASTTIMEON",
    "LMR", "LOWMSGNUM", "MINLEFT", "MORE", "MSGLEFT", "MSGREAD", "NODE", "NUMBLT", "NUMCALLS",
    "NUMDIR", "NUMTIMESON", "OFFHOURS", "OPTEXT", "PAUSE", "POFF", "PON", "PROLTR", "PRODESC", "QOFF",
    "QON", "SECURITY", "SYSDATE", "SYSOPIN", "SYSOPOUT", "SYSTIME", "TIMELIMIT", "TIMELEFT",
    "TIMEUSED", "TOTALTIME", "UPBYTES", "UPFILES", "USER", "WAIT", "WHO",
};
// The colour macro's number lies one past the table because it has no name there; FindMacro yields
// it from its own branch, so it never reaches MacroNameOf.
static_assert(std::size(kMacroNames) == kMacroCount && kMacroWho == kMacroCount && kMacroColour == kMacroCount + 1);

// Numbers start at 1 while the array starts at 0. Neither 0 (no macro) nor kMacroColour may be
// passed.
constexpr const char* MacroNameOf(int number) { return kMacroNames[number - 1]; }
constexpr bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
// Samples across the table catch a name that was added or moved without its number: one extra
// entry shifts every name after it.
static_assert(SameName(MacroNameOf(kMacroAutomore), "AUTOMORE") && SameName(MacroNameOf(kMacroFirstu), "FIRSTU") &&
              SameName(MacroNameOf(kMacroHighmsgnum), "HIGHMSGNUM") && SameName(MacroNameOf(kMacroPause), "PAUSE") &&
              SameName(MacroNameOf(kMacroWait), "WAIT") && SameName(MacroNameOf(kMacroWho), "WHO"),
              "kMacroNames follows MacroNumber");

constexpr uint8_t NameLength(const char* s) {
    uint8_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Per first letter ('A'..'Z'): the first number and how many follow it.
struct MacroLetter { uint8_t first; uint8_t count; };
struct MacroIndex {
    MacroLetter letter[26] = {};
    uint8_t length[kMacroCount + 1] = {};   // by number
    bool grouped = true;                    // each letter's names are adjacent
};
// Runs at compile time. For example, BEEP is number 2 and six names start with B, so letter B gets
// first 2 and count 6. A letter without names keeps count 0, which makes FindMacro's loop over it
// empty.
constexpr MacroIndex BuildMacroIndex() {
    MacroIndex x;
    int previous = -1;
    for (int number = 1; number <= kMacroCount; ++number) {
        const char* name = MacroNameOf(number);
        int l = name[0] - 'A';
        // The letters must also ascend, since a single first and count can describe only one
        // unbroken run per letter. X is kept out because FindMacro reads @X as a colour.
        if (l < 0 || l >= 26 || l < previous || (l == 'X' - 'A')) x.grouped = false;
        else if (x.letter[l].count++ == 0) x.letter[l].first = uint8_t(number);
        previous = l;
        x.length[number] = NameLength(name);
    }
    return x;
}
constexpr MacroIndex kMacroIndex = BuildMacroIndex();
static_assert(kMacroIndex.grouped, "kMacroNames is grouped by first letter, none starts with X");

// Lower case digits are refused, so "@X1f" stays ordinary text.
bool UpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void PrintString(const std::string& s) { PrintText(s.c_str()); }

void PrintNumber(int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", long(value));
    PrintText(buf);
}

void PrintGrouped(int32_t value) {
    char buf[16];
    PrintText(FormatThousands(buf, value));
}

void PrintDate(uint16_t day) {
    char buf[12];
    PrintText(DaysToDate(day, buf));
}

// A negative difference means midnight has passed since logon: logon at minute 1430 and now at
// minute 10 gives -1420, plus 1440 is 20 minutes.
int MinutesUsed() {
    int used = NowMinutes() - door.logonMinute;
    if (used < 0) used += 1440;
    return used;
}

// Counts are shown unsigned; user fields are those of the caller's USERS.SYS record.
void RunMacro(const MacroMatch& m) {
    const UserRecord& user = door.userRecord;
    switch (m.number) {
        // Stays on after this macro, so later More prompts also continue by themselves.
        case kMacroAutomore: door.autoMore = true; break;
        case kMacroBeep: Beep(); break;
        case kMacroBoardname: PrintText(door.board.boardName); break;
        case kMacroBps: PrintNumber(door.shownSpeed); break;
        case kMacroCity: PrintText(user.city); break;
        case kMacroClreol: ClearToLineEnd(); break;
        case kMacroCls: ClearScreen(); break;
        case kMacroDataphone: PrintText(user.dataPhone); break;
        case kMacroDaybytes: PrintGrouped(user.bytesToday); break;
        case kMacroDlbytes: PrintGrouped(user.bytesDownloaded); break;
        // The field is a signed 16-bit number; without the cast a count of 40000 would come out as
        // -25536.
        case kMacroDlfiles: PrintGrouped(uint16_t(user.filesDownloaded)); break;
        case kMacroEvent: PrintText(door.board.eventTime); break;
        case kMacroExpdate: PrintDate(user.expiryDay); break;
        case kMacroExpdays: {
            uint16_t expiry = user.expiryDay;
            // No expiry date or one already past prints nothing; expiry on the logon day itself
            // prints 0.
            if (expiry != 0 && expiry >= door.logonDay) PrintGrouped(int32_t(expiry) - door.logonDay);
            break;
        }
        case kMacroFirstu: {
            // The upper-casing works on a copy, so door.firstName keeps its case for FIRST.
            char first[sizeof door.firstName];
            PrintText(UpperCase(CopyBounded(first, door.firstName, sizeof first)));
            break;
        }
        case kMacroFirst: PrintText(door.firstName); break;
        case kMacroHomephone: PrintText(user.homePhone); break;
        case kMacroLastdateon: PrintDate(user.lastDateOn); break;
        case kMacroLasttimeon: PrintText(user.lastTimeOn); break;
        case kMacroMore: MorePrompt(MoreKind::More); break;
        case kMacroMsgleft: PrintGrouped(user.messagesLeft); break;
        case kMacroMsgread: PrintGrouped(user.messagesRead); break;
        case kMacroNode: if (door.board.multiNode) PrintNumber(door.nodeNumber); break;
        case kMacroNumtimeson: PrintGrouped(uint16_t(user.timesOn)); break;
        // The length is bounded by the array, so a text that fills opText without a NUL is still
        // printed correctly.
        case kMacroOptext: PrintString(std::string(door.opText, strnlen(door.opText, sizeof door.opText))); break;
        // Automatic continuation is meant for this one prompt. The flag is cleared, not restored,
        // so it also ends an earlier AUTOMORE.
        case kMacroPause:
            door.autoMore = true;
            MorePrompt(MoreKind::More);
            door.autoMore = false;
            break;
        case kMacroPoff: SetPaging(1); break;
        case kMacroPon: SetPaging(2); break;
        // While this is false, MorePrompt turns a More question into a plain wait for Enter, so
        // the caller cannot answer N or NS.
        case kMacroQoff: door.stopAllowed = false; break;
        case kMacroQon: door.stopAllowed = true; break;
        case kMacroSecurity: PrintNumber(door.security); break;
        case kMacroSysdate: { char buf[12]; PrintText(DateText(buf)); break; }
        case kMacroSysopin: PrintText(door.board.sysopIn); break;
        case kMacroSysopout: PrintText(door.board.sysopOut); break;
        case kMacroSystime: { char buf[8]; PrintText(TimeTextShort(buf)); break; }
        case kMacroTimeleft: PrintNumber(MinutesLeft()); break;
        case kMacroTimeused: PrintNumber(MinutesUsed()); break;
        case kMacroTotaltime: PrintNumber(MinutesUsed() + user.minutesToday); break;
        case kMacroUpbytes: PrintGrouped(user.bytesUploaded); break;
        case kMacroUpfiles: PrintGrouped(uint16_t(user.filesUploaded)); break;
        case kMacroUser: PrintText(door.fullName); break;
        case kMacroWait: MorePrompt(MoreKind::Wait); break;
        case kMacroColour:
            // 00 and FF are commands here, not colours: @X00 saves the current colour and @XFF
            // brings it back. There is one slot, so a second @X00 replaces the first.
            if (m.attribute == 0x00) door.macroSavedColour = GetAttribute();
            else if (m.attribute == 0xFF) SetColour(door.macroSavedColour);
            else SetColour(m.attribute);
            break;
        // PrintMacros still steps past the name, so BYTELIMIT, for one, vanishes from the text
        // instead of showing raw.
        default: break;   // recognised, prints nothing
    }
}

}  // namespace

// Finds the first macro in text. The at and after pointers point into text itself, so it must
// outlive the match; without a match they are null.
int FindMacro(const char* text, MacroMatch* m) {
    m->number = 0;
    m->at = m->after = nullptr;
    m->attribute = 0;
    const char* p = text;
    while ((p = std::strchr(p, '@')) != nullptr) {
        char c = p[1];
        if (c == 0) break;
        // The character after the sign is skipped too, so in "@@CLS@" the second sign does not
        // open a macro.
        if (c < 'A' || c > 'X') {
            p += 2;
            continue;
        }
        // A colour needs no closing sign: "@X1F" gives 1 * 16 + 15 = 31 and ends after four
        // characters. The tests run left to right and stop at a NUL, so nothing past the end is
        // read.
        if (c == 'X' && UpperHex(p[2]) && UpperHex(p[3])) {
            m->number = kMacroColour;
            m->at = p;
            m->after = p + 4;
            m->attribute = uint8_t(HexDigitValue(p[2]) * 16 + HexDigitValue(p[3]));
            return m->number;
        }
        const MacroLetter& letter = kMacroIndex.letter[c - 'A'];
        for (int number = letter.first; number < letter.first + letter.count; ++number) {
            const char* rest = MacroNameOf(number) + 1;
            int restLength = kMacroIndex.length[number] - 1;
            // The closing sign is part of the match, so FIRST cannot match the start of
            // "@FIRSTU@". It is read only after the name matched, which keeps the index within the
            // text.
            if (std::strncmp(p + 2, rest, size_t(restLength)) == 0 && p[2 + restLength] == '@') {
                m->number = number;
                m->at = p;
                // Both signs and the first letter make 3: for "@CLS@" the rest is 2 long, so after
                // is p + 5.
                m->after = p + 3 + restLength;
                return m->number;
            }
        }
        // Moves on by one only, because the closing sign of an unknown name may open the next
        // macro: "@FOO@CLS@" still finds CLS.
        ++p;
    }
    return 0;
}

// Alternates plain text and macros, resuming at m.after, so what a macro prints is not searched
// again here. The match is a local, so a prompt started by RunMacro can expand macros of its own
// without disturbing this loop.
void PrintMacros(const char* text) {
    if (text == nullptr) return;
    MacroMatch m;
    const char* p = text;
    while (FindMacro(p, &m) != 0) {
        // The piece before the macro has no NUL of its own, so it is copied into a string for
        // PrintText.
        if (m.at > p) PrintString(std::string(p, size_t(m.at - p)));
        RunMacro(m);
        p = m.after;
    }
    PrintText(p);
}
