// Door kit: asking the caller's terminal whether it positions the cursor.
#include "door/caller_output.h"
#include "door/door_context.h"

// Seven-bit controls, a cursor position request, and destructive backspaces
// that wipe what a terminal without ANSI printed of it. The answer (CSI row ;
// column R) is recognised by the remote key reader.
void ProbeAnsi() {
    if (door.graphics || door.callMode == kCallLocal) door.ansiPositioning = true;
    if (door.ansiPositioning) return;
    static const uint8_t kProbe[28] = {
        0x1B, 0x20, 0x46, 0x08, 0x20, 0x08, 0x08, 0x20, 0x08, 0x08, 0x20, 0x08, 0x1B, 0x5B,
        0x36, 0x6E, 0x08, 0x20, 0x08, 0x08, 0x20, 0x08, 0x08, 0x20, 0x08, 0x08, 0x20, 0x08,
    };
    SendBytesToCaller(kProbe, sizeof kProbe);
}
