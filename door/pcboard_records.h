// Door kit: the PCBoard records kept in DoorContext.
// BoardConfig (PCBOARD.DAT), UserRecord (USERS.SYS fixed part), UsersSysHeader,
// the PCBOARD.SYS image and a conference names record. Owned by the PCBoard
// data files module; read and written byte by byte (see pcboard_files.h),
// never by casting. Records with `raw` keep the bytes as read so that bytes
// the door does not use are written back unchanged.
#pragma once
#include <cstdint>

// Values kept from PCBOARD.DAT (a text file of numbered lines). Strings are
// NUL-terminated, trailing spaces removed, cut to the capacity shown
// (capacity includes the NUL). Every other line up to 198 is read past.
struct BoardConfig {
    char version[51];           // line 1: must contain "14.5"
    char sysopName[15];         // line 2: first name of user record 1 when !sysopOwnName
    bool sysopOwnName;          // line 4: user record 1 keeps its own name (else "SYSOP")
    char textPrefix[31];        // line 27: prefix of the PCBTEXT file name
    char usersFile[31];         // line 29: PCBoard users file
    char callerLog[31];         // line 30: caller log file name
    char confNamesFile[31];     // line 31: conference names file, without ".@@@"
    char tcanFile[31];          // line 35: TCAN file name (@TCAN@)
    char logoffScreen[31];      // line 45: logoff screen file
    char noLogoffScreen[31];    // line 46: not empty: the logoff screen is not shown
    char commPortText[7];       // line 52: "COMn", "PORTn", anything else: none
    int32_t bpsValue;           // line 53: value of @BPS@ for scripts
    bool noFlowControl;         // line 57: CTS/RTS flow control switched off
    bool highAsciiAllowed;      // line 71: characters 80h-FFh in line input and chat
    bool keepSnowCheck;         // line 80: keep CGA snow avoidance
    bool expiredLevels;         // line 81: expired security levels apply
    uint8_t keyboardTimeout;    // line 89: keyboard timeout in minutes
    bool multiNode;             // line 90: node number shown and used in the caller log name
    uint16_t nodeNumber;        // line 91: node number (PCBOARD.SYS replaces it for a caller)
    uint8_t busyFileSeconds;    // line 92: seconds to wait for a busy file
    char boardName[65];         // line 94: @BOARDNAME@
    char line96[66];            // line 96: kept without its leading dots, not used
    uint16_t highestConference; // line 108: number of conferences is this + 1
    uint8_t defaultColourAnsi;  // line 110: default foreground as ANSI 30-37
    uint8_t defaultBright;      // line 111: 1 = default colour is bright
    bool line112;               // line 112: to PCBOARD.SYS offset 117; keeps offset 140
    char eventTime[7];          // line 113: event time HH:MM (@EVENT@, PCBOARD.SYS offset 112)
    bool line116;               // line 116: to PCBOARD.SYS offset 119
    uint8_t printerPort;        // line 119: LPT number, 0 none
    int16_t modemDelay;         // line 156: comm driver timing when hanging up
    uint8_t commIrq;            // line 158: forced for COM1 (4), COM2 (3), PORT (0)
    uint16_t commBase;          // line 159 (hexadecimal): forced for COM1/COM2/PORT
    bool sysopShellKey;         // line 167: the sysop's shell key works
    bool logThroughDup;         // line 168: caller-log entries through a duplicate handle
    bool chainSharedIrq;        // line 175: pass interrupts the UART did not raise on
    char sysopIn[6];            // line 189: sysop-available start (@SYSOPIN@), HH:MM
    char sysopOut[6];           // line 190: sysop-available end (@SYSOPOUT@), HH:MM
};

// The fixed part of a USERS.SYS record (218 bytes). Decoded fields mirror
// raw; EncodeUserRecord writes back only the fields that changed.
constexpr int kUserRecordBytes = 218;
struct UserRecord {
    char name[26];              // 0: NUL-terminated
    char city[25];              // 26
    char password[13];          // 51
    char dataPhone[14];         // 64: business/data phone
    char homePhone[14];         // 78
    uint16_t lastDateOn;        // 92: day number
    char lastTimeOn[6];         // 94: HH:MM
    uint8_t expertMode;         // 100
    char protocol;              // 101: default protocol letter
    int16_t securityLevel;      // 105
    int16_t timesOn;            // 107: number of calls
    uint8_t pageLength;         // 109
    int16_t filesUploaded;      // 110
    int16_t filesDownloaded;    // 112
    int32_t bytesToday;         // 114: bytes downloaded today
    char comment1[31];          // 118: user comment
    char comment2[31];          // 149: sysop comment
    int16_t minutesToday;       // 180: minutes used earlier today
    uint16_t expiryDay;         // 182: registration expiry, day number (0 none)
    int16_t expiredSecurity;    // 184: security level after expiry
    int32_t bytesDownloaded;    // 188: total
    int32_t bytesUploaded;      // 192: total
    int32_t messagesRead;       // 210
    int32_t messagesLeft;       // 214
    uint8_t raw[kUserRecordBytes];  // the record as read; unknown bytes kept
};

// The 40-byte USERS.SYS header.
constexpr int kUsersHeaderBytes = 40;
constexpr uint16_t kUsersSysVersion = 1450;
struct UsersSysHeader {
    uint16_t version;           // 0: at least 1450
    uint16_t recordSize;        // 6: fixed record size in the file (at least 218)
    uint16_t conferences;       // 8: L, entries of the last-read table
    uint8_t tpaPresent;         // 14: non-zero when a TPA area follows
    uint16_t tpaSize1;          // 31
    uint16_t tpaSize2;          // 33
    uint8_t written;            // 39: 1 once the door wrote the file back
    uint8_t raw[kUsersHeaderBytes];
};

// ORDER: the seven conference bit fields of USERS.SYS, in file order; the
// conference flag statements use these names in this order.
enum ConfFlagField { kConfRegistered, kConfExpired, kConfScanMail, kConfSysop, kConfHasMail,
                     kConfJoined, kConfScanned, kConfFlagFields };

// PCBOARD.SYS as a record: every field of the file in the file's own terms
// (texts as written, "-1"/" 0" as bools). 128 or 144 bytes from PCBoard, 146
// once the door wrote it.
constexpr int kPcboardSysShort = 128;
constexpr int kPcboardSysLong = 144;
constexpr int kPcboardSysWritten = 146;
struct PcboardSys {
    bool display;               // 0
    bool printer;               // 2
    bool pageBell;              // 6
    char sysopFlag;             // 8: ' ', 'N' or 'X'
    bool errorCorrected;        // 9
    char graphics;              // 11: 'Y', 'N' or '7'
    int32_t portSpeed;          // 13: 5 characters; "11520" is 115200
    bool connectLocal;          // 18: "Local"
    int32_t connectSpeed;       // 18: 5 characters, when not local
    uint16_t userRecord;        // 23
    char firstName[16];         // 25: 15 characters, trailing spaces removed
    char password[13];          // 40: 12 characters, trailing spaces removed
    uint16_t logonMinuteWord;   // 52
    char logonTime[6];          // 56: HH:MM
    uint8_t conferenceByte;     // 65
    int16_t confAddMinutes;     // 76
    int16_t creditMinutes;      // 78
    char languageExt[5];        // 80: 4 characters, trailing spaces removed
    char fullName[26];          // 84: 25 characters, trailing spaces removed
    int16_t minutesLeft;        // 109
    uint8_t nodeByte;           // 111: 255 = the node number is in the extension
    char eventTime[6];          // 112
    bool flag117;               // 117: "-1", else "0 "
    bool flag119;               // 119: "-1", else "0 "
    uint8_t commPortDigit;      // 125: '0' + port number
    uint8_t ansiPositioning;    // 128 (long files)
    uint8_t flag140;            // 140 (long files)
    uint16_t conferenceWord;    // 142 (long files)
    uint16_t nodeExtension;     // 144 (files the door wrote)
    uint16_t size;              // bytes the image holds: 128, 144 or 146
    uint8_t raw[kPcboardSysWritten];
};

// One record of the conference names file (548 bytes).
constexpr int kConferenceRecordBytes = 548;
constexpr int kConferenceNameBytes = 27;    // offset 0, NUL-terminated
constexpr int kConferenceBaseOffset = 27;
constexpr int kConferenceBaseBytes = 66;    // offset 27, NUL-terminated path
struct ConferenceRecord {
    char name[kConferenceNameBytes];
    char messageBase[kConferenceBaseBytes];
    uint8_t raw[kConferenceRecordBytes];
};
