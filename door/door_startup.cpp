// Door kit: door start-up and shutdown.
// Minimal for now: ShutDownDoor closes the line and ends the process, FatalExit
// ends it with code 99; InitDoor and the files written back come with the
// start-up module.
#include "door/door_startup.h"

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_text.h"
#include "platform/cpu.h"

void ShutDownDoor(bool hangUp) {
    if (door.exiting) return;
    door.exiting = true;
    door.inactivityActive = false;
    door.timeCheckActive = false;
    if (CommIsOpen()) CommClose(hangUp);
    CloseTextFile();
    pc::Exit(0);
}

void FatalExit(const char* message) {
    (void)message;
    pc::Exit(99);
}
