// Door kit: the single record of the call.
#include "door/door_context.h"

#include "door/caller_input.h"

DoorContext door;

void ResetDoorContext() {
    door = DoorContext{};
    doorTimers = DoorTimers{};
}
