// Shared utility library: the few calls the file layer makes up into the
// program that links it. The door kit fills them in for tolvane; pagemill
// fills them with local versions; tests fill them with recorders. Every hook
// may be left null (then it does nothing / answers the neutral value).
#pragma once
#include <cstdint>

struct DoorHooks {
    // Show PCBTEXT record n to the caller; also log it when logIt is set.
    void (*showTextRecord)(int record, bool logIt);
    // Set the option text that PCBTEXT records insert (@OPTEXT@).
    void (*setOptionText)(const char* text);
    // Text to the caller (and local screen), and "start a new output line".
    void (*printText)(const char* text);
    void (*newLine)();
    // One entry in the caller log.
    void (*logEntry)(const char* text);
    // Wait this many timer ticks, giving time slices away.
    void (*delayTicks)(int ticks);
    // Door kit timers (n = 0..8): start with a tick count, ask whether expired.
    void (*startTimer)(int n, int32_t ticks);
    bool (*timerExpired)(int n);
    void (*expireTimer)(int n);
    // Poll the caller's line while waiting; false once the carrier is gone.
    bool (*pollCarrier)();
    // True when the caller is the system operator's own account (record 1).
    bool (*callerIsSysop)();
    // Seconds to wait for a busy file (PCBOARD.DAT line 92).
    int (*busyFileSeconds)();
    // End the call through the normal shutdown ("Too many open files").
    void (*endCall)();
};

extern DoorHooks doorHooks;
void ResetDoorHooks();   // all null
