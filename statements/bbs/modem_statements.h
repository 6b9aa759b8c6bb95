// BBS statements: the modem line (HANGUP, GOODBYE, SENDMODEM, CALLBACK).
#pragma once
#include <cstdint>

constexpr int kModemEchoHeld = 127;   // characters of the modem's answer kept

// The dialogue with the modem as the local screen shows it.
struct ModemDialogue {
    char echo[kModemEchoHeld + 1];   // the last characters the modem sent, where "OK" is looked for
    int16_t echoLength;
    bool echoOnLine;                 // the modem's text left the cursor on a line it wrote
};
extern ModemDialogue modemDialogue;

void ResetModemStatements();
