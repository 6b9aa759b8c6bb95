// BBS statements: the modem line. HANGUP, GOODBYE, SENDMODEM and CALLBACK.
// The dialogue with the modem is shown on the local screen only, so the
// sysop can follow it; the caller sees none of it. With the board's comm
// port set to "NONE" the statements leave the modem alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/startup.h"
#include "engine/statements.h"
#include "statements/bbs/modem_statements.h"
#include "util/strings.h"

ModemDialogue modemDialogue;

namespace {

constexpr int32_t kOneSecond = 18;          // ticks
constexpr int32_t kDtrPause = 36;           // ticks DTR stays down, and up before going on
constexpr int32_t kSlowByteTicks = 2;       // between the bytes of a modem command
constexpr int32_t kAnswerTicks = 91;        // listening for the modem's answer (5 seconds)
constexpr int32_t kHangUpWaitTicks = 1092;  // for the carrier to go after DTR drops (60 seconds)
constexpr int32_t kDrainTicks = 60;         // for the caller's output to go before hanging up
constexpr int kCommandTries = 4;
constexpr uint8_t kEsc = 27;

enum class Echo { GoOn, OkSeen, Aborted };

bool PortIsNone() { return StrEqual(door.board.commPortText, "NONE") != 0; }

// A message on a line of its own: after the modem's text left the cursor
// on a line it wrote ("OK" and a CR), on the next line instead of over it.
void ShowLocal(const std::string& text) {
    LocalWrite(((modemDialogue.echoOnLine ? "\r\n" : "") + text + "\r\n").c_str());
    modemDialogue.echoOnLine = false;
}

void ClearEcho() {
    modemDialogue.echoLength = 0;
    modemDialogue.echo[0] = 0;
}

// Keeps the last kModemEchoHeld characters, the oldest dropped first.
void AppendEcho(char c) {
    ModemDialogue& m = modemDialogue;
    if (m.echoLength >= kModemEchoHeld) {
        std::memmove(m.echo, m.echo + 1, size_t(m.echoLength - 1));
        --m.echoLength;
    }
    m.echo[m.echoLength++] = c;
    m.echo[m.echoLength] = 0;
}

// Drops DTR, raises it again and throws away what the modem said meanwhile.
void HangUp() {
    if (PortIsNone()) return;
    ShowLocal("Dropping DTR");
    DropDtr();
    Delay(kDtrPause);
    ShowLocal("Raising DTR");
    RaiseDtr();
    Delay(kDtrPause);
    PurgeInput();
}

// One byte at a time: a modem's command buffer takes no faster typing.
void SendSlow(const std::string& text) {
    for (char c : text) {
        SendByte(uint8_t(c));
        Delay(kSlowByteTicks);
    }
}

// Shows what the modem has sent and keeps its last characters; with check,
// OkSeen as soon as they hold "OK\r". Then one look at the local keyboard:
// ESC aborts the dialogue.
Echo EchoModem(bool check) {
    for (int b; (b = ReadByte()) >= 0;) {
        char shown[2] = {char(b), 0};
        LocalWrite(shown);
        if (b == '\n') modemDialogue.echoOnLine = false;
        else if (b != '\r') modemDialogue.echoOnLine = true;
        // A NUL from the modem would hide what follows it from the search.
        AppendEcho(b == 0 ? ' ' : char(b));
        if (check && std::strstr(modemDialogue.echo, "OK\r") != nullptr) return Echo::OkSeen;
    }
    if (LocalKey() == kEsc) {
        LocalWrite("\r\nESC Abort!\r\n");
        return Echo::Aborted;
    }
    return Echo::GoOn;
}

// Sends text and listens 5 seconds for "OK", up to four times (once: one
// time, listening without looking for "OK", so it always reports failure).
// Each attempt looks only at what the modem answered to it.
bool ModemCommand(const std::string& text, bool once) {
    int tries = once ? 1 : kCommandTries;
    for (int i = 0; i < tries; ++i) {
        ClearEcho();
        SendSlow(text);
        StartTimer(kTimerShort, kAnswerTicks);
        while (!TimerExpired(kTimerShort)) {
            Echo e = EchoModem(!once);
            if (e == Echo::OkSeen) return true;
            if (e == Echo::Aborted) return false;
        }
    }
    return false;
}

// Wakes the modem, dials and waits up to seconds for its carrier.
bool DialAndWait(const std::string& dial, uint16_t seconds) {
    int32_t limit = int32_t(uint32_t(seconds) * 182u / 10u);
    ShowLocal("Raising DTR");
    Delay(kOneSecond);
    RaiseDtr();
    Delay(kOneSecond);
    if (!ModemCommand("AT\r", false)) return false;
    ShowLocal("DIAL COMMAND: " + dial);
    ModemCommand(dial, true);
    ModemCommand("\r", true);
    ShowLocal("Waiting for carrier...");
    StartTimer(kTimerShort, limit);
    while (!CarrierDetect()) {
        if (EchoModem(false) == Echo::Aborted) return false;
        if (TimerExpired(kTimerShort)) return false;
    }
    Delay(kOneSecond);
    EchoModem(true);   // what the modem said as it connected
    return true;
}

// A number argument of 32 bits (the reader's number is 16 bits wide).
int32_t ReadLong() {
    return int32_t(std::strtol(ReadValue(), nullptr, 10));
}

}  // namespace

void ResetModemStatements() { modemDialogue = ModemDialogue{}; }

int16_t HangupStatement(int16_t) {
    HangUp();
    return 1;
}

// The caller is hung up at once; the script runs on to its end without a
// caller (a lost carrier no longer ends the call) and the call then ends
// with the logoff.
int16_t GoodbyeStatement(int16_t) {
    HangUp();
    door.keepOnCarrierLoss = true;
    engineRun.logoff = true;
    return 1;
}

int16_t SendmodemStatement(int16_t) {
    ReadValue();   // read and not used
    std::string command = ReadValue();
    if (PortIsNone()) return 1;
    ShowLocal("MODEM COMMAND: " + command);
    command += '\r';
    Delay(kOneSecond);
    RaiseDtr();
    Delay(kOneSecond);
    ModemCommand(command, true);
    return 1;
}

int16_t CallbackStatement(int16_t) {
    SetStatusWord(kStatErr);
    uint16_t seconds = uint16_t(ReadLong());
    std::string dial = ReadValue();
    if (dial.empty()) {
        PurgeInput();
        return 1;
    }
    if (PortIsNone()) {
        SetStatusWord(kStatOk);
        PurgeInput();
        return 1;
    }
    WaitOutputDrain(kDrainTicks);
    Delay(kOneSecond);
    door.keepOnCarrierLoss = true;   // the coming loss of carrier must not end the call
    ShowLocal("Dropping DTR");
    DropDtr();
    StartTimer(kTimerShort, kHangUpWaitTicks);
    while (CarrierPresent() && !TimerExpired(kTimerShort)) GiveTimeSlice();
    if (!DialAndWait(dial, seconds)) {
        PurgeInput();   // the caller is gone; the call is kept for the script
        return 1;
    }
    door.carrierLost = false;
    door.keepOnCarrierLoss = false;
    CommStartCall();   // the carrier of the new call counts from here
    PurgeInput();
    SetStatusWord(kStatOk);
    PurgeInput();
    return 1;
}
