// Door kit: DoorContext, the single record of the call.
// One static instance (`door`) lives for the whole process; every door-kit
// module and the script engine read it. ResetDoorContext() zeroes it so that
// in-process tests start clean. Strings are NUL-terminated CP437 bytes with
// the capacity (including the NUL) the record gives.
//
// Editing rule for this file: each owner adds fields only inside its own
// marked section, with small targeted edits (never rewrite the file).
#pragma once
#include <cstdint>
#include "door/pcboard_records.h"

// callMode of the call record.
enum CallMode : uint16_t { kCallNone = 0, kCallLocal = 1, kCallRemote = 2 };

// The part of the call InitDoor starts from zero: switches, time keeping,
// output state, the caller's names and times. DoorContext holds it as its
// base, so the members read as door.member and InitDoor clears them in one
// assignment (ClearCallState).
struct DoorCallState {
    bool printerOn;
    bool displayOn;             // PCBOARD.SYS offset 0 as read
    bool localDisplayOff;       // local screen blanked
    bool graphics, ansiPositioning;
    bool pageBell;
    char sysopFlag;             // ' ', 'N' or 'X'
    uint8_t keepFlag140;
    // time keeping (caller input)
    bool inactivityActive, timeCheckActive;
    uint16_t inactivityTicks;
    uint8_t warningMinute;
    char title[21];
    // output state (caller output)
    bool outputEnabled, outputAborted, pagingOn;
    int16_t lineCount, pageLength;
    bool autoMore, stopAllowed;
    uint8_t defaultColour, macroSavedColour;
    uint8_t screenRows;
    int16_t displayNesting;     // display files being shown, one within the other
    char firstName[26];
    char fullName[26];
    char lastDateText[9];
    int32_t userRecordNumber;
    uint16_t logonMinute;
    uint16_t creditMinutes;
    uint16_t logonDay;
    char logonDate[9];
    char logonTime[9];
    uint16_t conference;
    uint16_t security;
    uint16_t confAddMinutes;
    uint16_t limitSavedMinutes, limitSetMinutes;
    char languageExt[6];
    char opText[80];
};

struct DoorContext : DoorCallState {
    // --- call (PCBOARD.SYS / PCBOARD.DAT; pcboard files module) ---
    uint16_t callMode;          // CallMode: no caller, local call, remote call
    uint8_t commPort;           // serial port number, 0 = none
    uint8_t dataBits;           // 7 or 8
    int32_t portSpeed;          // computer-to-modem speed
    int32_t connectSpeed;       // connect speed (= portSpeed for local calls)
    int32_t shownSpeed;         // @BPS@
    bool errorCorrected;
    bool carrierLost, keepOnCarrierLoss, exiting;
    int16_t printerHandle;
    uint16_t minutesLeft;       // PCBOARD.SYS offset 109 as read (time limit)
    uint16_t nodeNumber;

    UserRecord userRecord;
    UsersSysHeader usersHeader;
    int32_t* lastRead;          // L entries, or null
    uint8_t* confFlags[7];      // REGISTERED, EXPIRED, SCANMAIL, SYSOP, HASMAIL, JOINED, SCANNED
    uint8_t* tpaParts[2];
    char usersSysPath[66];
    uint16_t confFlagBytes;

    // --- start-up (door start-up module) ---
    char pcbDir[66];
    char pcbDatPath[66];
    char commandProcessor[66];
    uint8_t savedBreakState;
    bool noMultitasker;
    uint8_t colourStatus;
    uint16_t initFlags;         // InitDoorFlags given to InitDoor

    BoardConfig board;
    int16_t textHandle;         // open PCBTEXT
    int16_t confNamesHandle;    // open conference names file

    // --- caller input ---
    bool warningShowing, lastKeyLocal, remoteMarkSeen;
    uint16_t remoteHeldKey;     // byte after ESC that began no sequence, delivered next (0 none)
    uint16_t typeahead[256];    // typeahead ring of local keys typed during output
    uint8_t typeaheadWrite, typeaheadRead;   // ring indices (equal: empty; 255 keys at most)

    // --- status line, chat and local display ---
    uint16_t statusPage;        // page shown: 0 no status line, 2..6 a page
    uint16_t drawnPage;         // page drawn last; 0 forces a full redraw
    uint8_t statusRows[2];      // upper and lower status row, 0-based (23, 24)
    uint8_t statusScheme[2];    // attributes: figures (node, free memory), file-handle count
    bool inChat;                // a sysop chat is running
    uint8_t* hiddenScreen;      // 4000-byte copy of the local screen while it is off (pool block)
    uint16_t savedCursorKind;   // cursor shape kind when the display was switched off

    // --- caller log, child programs, memory pool ---
    int16_t logHandle;
    uint8_t savedDrive;
    char savedDir[66];
};

extern DoorContext door;
void ResetDoorContext();   // zero the record (and free what it owns)
inline void ClearCallState() { static_cast<DoorCallState&>(door) = DoorCallState{}; }
