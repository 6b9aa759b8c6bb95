// Door kit: the single record of the call.
#include "door/door_context.h"

#include "door/caller_input.h"
#include "door/pcboard_files.h"

DoorContext door;

void ResetDoorContext() {
    ReleaseUsersSys();   // the kept USERS.SYS tables
    door = DoorContext{};
    doorTimers = DoorTimers{};
}
