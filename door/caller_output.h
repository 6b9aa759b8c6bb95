// Door kit: caller output.
// Text to the caller's modem and the local screen: colours as ANSI SGR,
// plain fall-backs, PCBoard @-macros, paging with the more prompt, PCBTEXT
// records and display files with their security/graphics/language variants.
// The output state lives in DoorContext (door/door_context.h).
#pragma once
#include <cstdint>

// Colour digit map: PC colour index -> ANSI digit, and back (its own inverse).
extern const char kColourDigits[9];   // "04261537"

// Text to caller (SendToCaller) and local screen; nothing for empty text,
// while outputAborted, or while not outputEnabled.
void PrintText(const char* text);
// Bytes to the modem, only in a remote call with the carrier up.
void SendToCaller(const char* text);
void SendBytesToCaller(const void* data, int n);
void NewLine();                 // CR LF, pause/abort keys, paging, inactivity restart
void PrintLine(const char* text);
void NewLineIfNeeded();         // NewLine when the local cursor column is not 0

// Shortest SGR sequence from the current attribute to the new one (graphics
// callers only); the current attribute is the local writer's.
void SetColour(uint8_t attribute);
void SetDefaultColour();
// The SGR text SetColour would send from cur to next ("" when equal); out
// needs 24 bytes. Exposed for the colour words of the script statements.
void ColourSequence(char* out, uint8_t cur, uint8_t next);

void ClearScreen();
// Moves of 0 (or less) print nothing: a terminal takes CSI 0 D as one step.
void EraseBack(int n);
void CursorLeft(int n);
void CursorRight(int n);
void ClearToLineEnd();
void GotoRowCol(int row, int col);      // 0-based
void Beep();
void ProbeAnsi();
void SetPaging(int mode);               // 0 on, 1 off (non-stop), 2 restart inactivity then on
void ClearAbort();

enum class MoreKind { More, Wait };
void MorePrompt(MoreKind kind);
// Prompt in its own colour on its own line, the colour restored afterwards.
void PromptLine(uint8_t colour, const char* text);

// --- macros ---
// ORDER MacroNumber: the 67 names in macros.cpp (kMacroNames) follow this order.
enum MacroNumber {
    kMacroAutomore = 1, kMacroBeep, kMacroBoardname, kMacroBps, kMacroBytelimit, kMacroByteratio,
    kMacroBytesleft, kMacroCity, kMacroClreol, kMacroCls, kMacroConfname, kMacroConfnum,
    kMacroCurmsgnum, kMacroDataphone, kMacroDaybytes, kMacroDlbytes, kMacroDlfiles, kMacroEvent,
    kMacroExpdate, kMacroExpdays, kMacroFileratio, kMacroFirstu, kMacroFirst, kMacroFreespace,
    kMacroHomephone, kMacroHighmsgnum, kMacroInconf, kMacroKbleft, kMacroKblimit,
    kMacroLastcallernode, kMacroLastcallersystem, kMacroLastdateon, kMacroLasttimeon, kMacroLmr,
    kMacroLowmsgnum, kMacroMinleft, kMacroMore, kMacroMsgleft, kMacroMsgread, kMacroNode,
    kMacroNumblt, kMacroNumcalls, kMacroNumdir, kMacroNumtimeson, kMacroOffhours, kMacroOptext,
    kMacroPause, kMacroPoff, kMacroPon, kMacroProltr, kMacroProdesc, kMacroQoff, kMacroQon,
    kMacroSecurity, kMacroSysdate, kMacroSysopin, kMacroSysopout, kMacroSystime, kMacroTimelimit,
    kMacroTimeleft, kMacroTimeused, kMacroTotaltime, kMacroUpbytes, kMacroUpfiles, kMacroUser,
    kMacroWait, kMacroWho,
    kMacroColour = 68,          // @Xhh
};
constexpr int kMacroCount = 67;

struct MacroMatch {
    int number;                 // 1..67, 68 for @Xhh, 0 when none was found
    const char* at;             // its "@"
    const char* after;          // just after it
    uint8_t attribute;          // @Xhh: the value hh
};
// Next macro in text; fills m and returns its number (0: none).
int FindMacro(const char* text, MacroMatch* m);
// Prints text with every macro replaced by its value (or action).
void PrintMacros(const char* text);

// --- PCBTEXT records and display files ---
enum TextRecordFlags : uint16_t {
    kRecBreakAfter = 0x20, kRecBreakBefore = 0x40, kRecSecondBreak = 0x80,
    kRecLogIndented = 0x100, kRecLogPlain = 0x200, kRecBeep = 0x2000,
};
void PrintTextRecord(int record, uint16_t flags);

enum DisplayNameFlags : uint16_t { kDispGraphics = 1, kDispSecurity = 2, kDispLanguage = 4 };
// 0 shown whole, -1 aborted by the caller, -2 no file.
int DisplayFile(const char* name, uint16_t flags);
// Replaces name (66 bytes) by the variant that exists, or "".
void ResolveDisplayName(char* name, uint16_t flags);
