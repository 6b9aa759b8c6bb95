// Door kit: the sysop's local keys.
// The key readers hand every local key code from 1035 to 1083 to SysopKey,
// which marks the caller, beeps, hangs up, blanks the local screen, shells
// out or breaks into the call with a chat. The local display switches keep
// the blanked screen in door.hiddenScreen.
#pragma once

// Carries out the key's sysop action. 0 when the key was used up; the
// cursor and editing keys come back as themselves, and F10 comes back as
// 1068 during a chat. A code outside 1035..1083 is no sysop key and comes
// back unchanged.
int SysopKey(int key);
// Blanks the local screen into a 4000-byte pool block (nothing when the
// screen is already hidden or no block can be had); with write, also
// records it in PCBOARD.SYS.
void LocalDisplayOff(bool write);
// Brings the hidden screen back and the cursor shape it had; with write,
// records it in PCBOARD.SYS.
void LocalDisplayOn(bool write);
// PCBTEXT record 59 on a line of its own, then ends the call with hang-up.
void SysopHangUp();
