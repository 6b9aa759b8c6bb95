// Shared utility library: the upward calls, null until the program fills them.
#include "util/door_hooks.h"

DoorHooks doorHooks{};

void ResetDoorHooks() { doorHooks = DoorHooks{}; }
