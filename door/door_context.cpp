// Door kit: the single record of the call.
#include "door/door_context.h"
#include "door/door_kit_hooks.h"

#include "door/caller_input.h"
#include "door/pcboard_files.h"
#include "platform/idle.h"

DoorContext door;
DoorKitHooks doorKitHooks;

void ResetDoorContext() {
    ReleaseUsersSys();   // the kept USERS.SYS tables
    door = DoorContext{};
    doorTimers = DoorTimers{};
    pc::SetIdleDeadlineHook(NextTimerDeadlineMs);   // waits for a key sleep to the next deadline
}
