// Door kit: the single record of the call.
#include "door/door_context.h"

DoorContext door;

void ResetDoorContext() {
    door = DoorContext{};
}
