// Door kit: PCBoard @-macros in text.
// MacroTable is grouped by first letter; @Xhh sets a colour.
#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "util/dates.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

// ORDER: numbers follow MacroNumber in caller_output.h.
const MacroName kA[] = {{7, 1, "UTOMORE"}};
const MacroName kB[] = {{3, 2, "EEP"}, {8, 3, "OARDNAME"}, {2, 4, "PS"}, {8, 5, "YTELIMIT"}, {8, 6, "YTERATIO"}, {8, 7, "YTESLEFT"}};
const MacroName kC[] = {{3, 8, "ITY"}, {5, 9, "LREOL"}, {2, 10, "LS"}, {7, 11, "ONFNAME"}, {6, 12, "ONFNUM"}, {8, 13, "URMSGNUM"}};
const MacroName kD[] = {{8, 14, "ATAPHONE"}, {7, 15, "AYBYTES"}, {6, 16, "LBYTES"}, {6, 17, "LFILES"}};
const MacroName kE[] = {{4, 18, "VENT"}, {6, 19, "XPDATE"}, {6, 20, "XPDAYS"}};
const MacroName kF[] = {{8, 21, "ILERATIO"}, {5, 22, "IRSTU"}, {4, 23, "IRST"}, {8, 24, "REESPACE"}};
const MacroName kH[] = {{8, 25, "OMEPHONE"}, {9, 26, "IGHMSGNUM"}};
const MacroName kI[] = {{5, 27, "NCONF"}};
const MacroName kK[] = {{5, 28, "BLEFT"}, {6, 29, "BLIMIT"}};
const MacroName kL[] = {{13, 30, "ASTCALLERNODE"}, {15, 31, "ASTCALLERSYSTEM"}, {9, 32, "ASTDATEON"}, {9, 33, "ASTTIMEON"}, {2, 34, "MR"}, {8, 35, "OWMSGNUM"}};
const MacroName kM[] = {{6, 36, "INLEFT"}, {3, 37, "ORE"}, {6, 38, "SGLEFT"}, {6, 39, "SGREAD"}};
const MacroName kN[] = {{3, 40, "ODE"}, {5, 41, "UMBLT"}, {7, 42, "UMCALLS"}, {5, 43, "UMDIR"}, {9, 44, "UMTIMESON"}};
const MacroName kO[] = {{7, 45, "FFHOURS"}, {5, 46, "PTEXT"}};
const MacroName kP[] = {{4, 47, "AUSE"}, {3, 48, "OFF"}, {2, 49, "ON"}, {5, 50, "ROLTR"}, {6, 51, "RODESC"}};
const MacroName kQ[] = {{3, 52, "OFF"}, {2, 53, "ON"}};
const MacroName kS[] = {{7, 54, "ECURITY"}, {6, 55, "YSDATE"}, {6, 56, "YSOPIN"}, {7, 57, "YSOPOUT"}, {6, 58, "YSTIME"}};
const MacroName kT[] = {{8, 59, "IMELIMIT"}, {7, 60, "IMELEFT"}, {7, 61, "IMEUSED"}, {8, 62, "OTALTIME"}};
const MacroName kU[] = {{6, 63, "PBYTES"}, {6, 64, "PFILES"}, {3, 65, "SER"}};
const MacroName kW[] = {{3, 66, "AIT"}, {2, 67, "HO"}};

}  // namespace

const MacroLetter kMacroTable[26] = {
    {kA, 1}, {kB, 6}, {kC, 6}, {kD, 4}, {kE, 3}, {kF, 4}, {nullptr, 0}, {kH, 2}, {kI, 1},
    {nullptr, 0}, {kK, 2}, {kL, 6}, {kM, 4}, {kN, 5}, {kO, 2}, {kP, 5}, {kQ, 2}, {nullptr, 0},
    {kS, 5}, {kT, 4}, {kU, 3}, {nullptr, 0}, {kW, 2}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0},
};

namespace {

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

int MinutesUsed() {
    int used = NowMinutes() - door.logonMinute;
    if (used < 0) used += 1440;
    return used;
}

// Counts are shown unsigned; user fields are those of the caller's USERS.SYS record.
void RunMacro(const MacroMatch& m) {
    const UserRecord& user = door.userRecord;
    switch (m.number) {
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
        case kMacroDlfiles: PrintGrouped(uint16_t(user.filesDownloaded)); break;
        case kMacroEvent: PrintText(door.board.eventTime); break;
        case kMacroExpdate: PrintDate(user.expiryDay); break;
        case kMacroExpdays: {
            uint16_t expiry = user.expiryDay;
            if (expiry != 0 && expiry >= door.logonDay) PrintGrouped(int32_t(expiry) - door.logonDay);
            break;
        }
        case kMacroFirstu: {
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
        case kMacroOptext: PrintString(std::string(door.opText, strnlen(door.opText, sizeof door.opText))); break;
        case kMacroPause:
            door.autoMore = true;
            MorePrompt(MoreKind::More);
            door.autoMore = false;
            break;
        case kMacroPoff: SetPaging(1); break;
        case kMacroPon: SetPaging(2); break;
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
            if (m.attribute == 0x00) door.macroSavedColour = GetAttribute();
            else if (m.attribute == 0xFF) SetColour(door.macroSavedColour);
            else SetColour(m.attribute);
            break;
        default: break;   // recognised, prints nothing
    }
}

}  // namespace

int FindMacro(const char* text, MacroMatch* m) {
    m->number = 0;
    m->at = m->after = nullptr;
    m->attribute = 0;
    const char* p = text;
    while ((p = std::strchr(p, '@')) != nullptr) {
        char c = p[1];
        if (c == 0) break;
        if (c < 'A' || c > 'X') {
            p += 2;
            continue;
        }
        if (c == 'X' && UpperHex(p[2]) && UpperHex(p[3])) {
            m->number = kMacroColour;
            m->at = p;
            m->after = p + 4;
            m->attribute = uint8_t(HexDigitValue(p[2]) * 16 + HexDigitValue(p[3]));
            return m->number;
        }
        const MacroLetter& letter = kMacroTable[c - 'A'];
        for (int i = 0; i < letter.count; ++i) {
            const MacroName& name = letter.names[i];
            if (std::strncmp(p + 2, name.rest, name.restLength) == 0 && p[2 + name.restLength] == '@') {
                m->number = name.number;
                m->at = p;
                m->after = p + 3 + name.restLength;
                return m->number;
            }
        }
        ++p;
    }
    return 0;
}

void PrintMacros(const char* text) {
    if (text == nullptr) return;
    MacroMatch m;
    const char* p = text;
    while (FindMacro(p, &m) != 0) {
        if (m.at > p) PrintString(std::string(p, size_t(m.at - p)));
        RunMacro(m);
        p = m.after;
    }
    PrintText(p);
}
