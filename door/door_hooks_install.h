// Door kit: filling the file layer's upward hooks (util/door_hooks.h).
// Caller output, timers, delay and the carrier poll come from the door kit;
// the caller log and the end-of-call hooks from their own modules.
#pragma once

void InstallDoorHooks();
