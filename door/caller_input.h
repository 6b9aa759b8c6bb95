// Door kit: caller input and time keeping.
// One stream of 16-bit key codes from the caller's line and the local
// keyboard, the caller's ANSI cursor keys, the typeahead ring, pause/abort
// during output, and the call's clocks on the BIOS tick count: the time limit
// with its warnings, keyboard inactivity, the time since logon.
#pragma once
#include <cstdint>

// Key codes: 1..255 characters, 1000 + scan code for local keys without a
// character, the caller's cursor keys as WordStar codes; 0 none, -1 lost.
constexpr int kKeyNone = 0;
constexpr int kKeyLost = -1;
constexpr int kKeyAltH = 1035, kKeyAltX = 1045, kKeyAltB = 1048, kKeyAltN = 1049;
constexpr int kKeyF1 = 1059, kKeyF2 = 1060, kKeyF5 = 1063, kKeyF8 = 1066, kKeyF9 = 1067, kKeyF10 = 1068;
constexpr int kKeyHome = 1071, kKeyUp = 1072, kKeyPgUp = 1073, kKeyLeft = 1075, kKeyRight = 1077;
constexpr int kKeyEnd = 1079, kKeyDown = 1080, kKeyPgDn = 1081, kKeyIns = 1082, kKeyDel = 1083;
constexpr int kKeyCtrlLeft = 1115, kKeyCtrlRight = 1116, kKeyCtrlEnd = 1117;
constexpr int kSysopKeyFirst = 1035, kSysopKeyLast = 1083;
// WordStar codes of the caller's ANSI cursor keys.
constexpr int kWsUp = 5, kWsDown = 24, kWsRight = 4, kWsLeft = 19, kWsHome = 23, kWsEnd = 16;

// ORDER: timer slot numbers are fixed (the comm driver and the file layer use 0 and 4).
enum TimerSlot {
    kTimerFlow = 0,         // output flow timeout of the comm driver
    kTimerInactivity = 1,   // keyboard inactivity
    kTimerDelay = 3,        // Delay and waits while hanging up
    kTimerShort = 4,        // a byte after ESC, auto-continue, printer readiness
    kTimerLimit = 5,        // time limit of the call
    kTimerLogon = 6,        // time since logon (started in the past)
};
constexpr int kTimerSlots = 9;
constexpr int32_t kTicksPerDay = 1573040;
constexpr int32_t kTicksPerMinute = 1092;

// The nine timer slots; reset with ResetDoorContext.
struct DoorTimers {
    uint32_t start[kTimerSlots];    // tick count when started
    uint32_t expiry[kTimerSlots];   // tick count when it expires (may lie past midnight)
    int32_t limitActedAt;           // warning tick value of slot 5 last acted on (0 none)
    int32_t inactivityActedAt;      // the same for slot 1
};
extern DoorTimers doorTimers;

uint32_t NowTicks();                        // BIOS tick count (0:046Ch)
void StartTimer(int slot, int32_t ticks);   // ticks may be negative
int32_t TimerRemaining(int slot);           // expiry - now, corrected across midnight
int32_t TimerRemainingAt(int slot, uint32_t now);   // the same at this tick count
bool TimerExpired(int slot);                // TimerRemaining <= 0
void ExpireTimer(int slot);
int MinutesLeft();                          // slot 5 in minutes, toward 0
int32_t SetTimeLimit(int32_t seconds);      // returns the seconds left
int32_t AddCredit(int32_t seconds);
int32_t SubtractCredit(int32_t seconds);
void Delay(int32_t ticks);                  // waits on slot 3, kicking output

int GetKey();                   // RemoteKey, else LocalKey; never waits
// Whether a key can still come: a remote caller, a key already waiting, or
// the sysop's console. A headless door without a caller has none.
bool KeysCanArrive();
int RemoteKey();
int LocalKey();
bool WaitForByte(int32_t ticks);
void CheckOutputKeys();
// Ends the call as a lost carrier does when the host has signalled (SIGHUP,
// SIGTERM: on any call, local ones too) or, with carrierToo on a remote
// call, when the carrier has gone. For the places that run without waiting
// for a key: the interpreter loop, DELAY, output.
void CheckCallGone(bool carrierToo);
// While the caller's output waits for room: one local key, if one waits; a
// sysop key is carried out, any other key (and a cursor key the sysop key
// handler gives back) goes to the typeahead ring.
void PollLocalKeyWhileSending();
void PushBackKey(int key);
void ClearTypeahead();
void RestartInactivity();
void TimeLimitCheck();
int InactivityCheck();          // -1 when the call was ended (only returns with a hook that does)
bool ShowTimeWarning();         // true when the warning was shown
// The idle wait's deadline hook (set by InstallDoorHooks and
// ResetDoorContext): emulated ms until the next moment a timer slot expires
// or the time limit or inactivity reaches a warning or beep, -1 when none will.
int64_t NextTimerDeadlineMs();
// Held by a wait loop that watches something neither a timer nor a wait
// descriptor tells of (a busy printer): while one is held, time slices are
// one tick long.
struct TickSlices {
    TickSlices();
    ~TickSlices();
    TickSlices(const TickSlices&) = delete;
    TickSlices& operator=(const TickSlices&) = delete;
};

