// Door kit: printing PCBTEXT records.
#include <cstring>
#include <string>

#include "door/caller_log.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"

void PrintTextRecord(int record, uint16_t flags) {
    char buf[81];
    ReadTextRecord(record, buf);
    uint8_t attribute = uint8_t(buf[0]);
    const char* text = buf + 1;
    if (flags & kRecBeep) Beep();
    if (flags & kRecBreakBefore) NewLine();
    if (door.graphics && attribute != 0) SetColour(attribute);
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '%') {
        // "%NAME rest" shows the file NAME, then the rest; "%NAME+" only the file.
        const char* end = p + 1;
        while (*end && *end != ' ' && *end != '+') ++end;
        std::string name(p + 1, size_t(end - p - 1));
        DisplayFile(name.c_str(), kDispGraphics | kDispSecurity | kDispLanguage);
        if (*end == ' ') {
            if (door.graphics && attribute != 0) SetColour(attribute);
            PrintMacros(end + 1);
        }
    } else {
        PrintMacros(text);
    }
    if (flags & kRecBreakAfter) NewLine();
    if (flags & kRecSecondBreak) NewLine();
    // Flag 100h logs the text indented, 200h plain (nothing while no log is open).
    if (flags & kRecLogIndented) LogEntry(text, LogForm::Indented);
    else if (flags & kRecLogPlain) LogEntry(text, LogForm::Plain);
}
