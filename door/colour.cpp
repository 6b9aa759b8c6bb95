// Door kit: colour changes as the shortest ANSI SGR sequences.
#include <cstring>

#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/video/local_video.h"

const char kColourDigits[9] = "04261537";

void ColourSequence(char* out, uint8_t cur, uint8_t next) {
    if (cur == next) {
        out[0] = 0;
        return;
    }
    char* p = out;
    *p++ = '\x1b';
    *p++ = '[';
    if (next == 0x70) {
        std::strcpy(p, "0;7m");
        return;
    }
    int curHigh = cur >> 4, curFore = cur & 0x0F;
    int newHigh = next >> 4, newFore = next & 0x0F;
    // After "0;7m" (70h) the terminal shows reverse video: a colour changed
    // from there without a reset would land on the swapped side, so 70h
    // always starts again from a reset.
    bool reset = cur == 0 || cur == 0x70 || curHigh != newHigh || (curFore > 7 && newFore < 8);
    if (reset) {
        *p++ = '0';
        *p++ = ';';
        curFore = 7;
        curHigh = 0;
        if (newHigh != 0) {
            if (newHigh > 7) {
                *p++ = '5';
                *p++ = ';';
                newHigh -= 8;
            }
            *p++ = '4';
            *p++ = kColourDigits[newHigh];
            *p++ = ';';
        }
    }
    if (newFore == curFore) {
        if (p[-1] == ';') --p;
    } else {
        if (newFore > 7) {
            if (curFore <= 7) {
                *p++ = '1';
                *p++ = ';';
            }
            newFore -= 8;
        }
        *p++ = '3';
        *p++ = kColourDigits[newFore];
    }
    *p++ = 'm';
    *p = 0;
}

void SetColour(uint8_t attribute) {
    if (!door.graphics || !door.outputEnabled || door.outputAborted) return;
    uint8_t cur = GetAttribute();
    if (cur == attribute) return;
    char seq[24];
    ColourSequence(seq, cur, attribute);
    SendToCaller(seq);
    SetAttribute(attribute);
}

void SetDefaultColour() { SetColour(door.defaultColour); }
