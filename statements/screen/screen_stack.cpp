// Screen and input statements: SAVECRT and RESTCRT on the door kit's
// saved-screen stack.
#include "door/saved_screens.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/statements.h"

// A screen that cannot be saved for want of memory reports "*ERR*" as a
// full stack does: nothing was saved, and RESTCRT must not expect it.
int16_t SavecrtStatement(int16_t) {
    SetStatusWord(PushScreen(uint8_t(engineSettings.currentColour)) ? kStatOk : kStatErr);
    return 1;
}

int16_t RestcrtStatement(int16_t) {
    PopScreen();
    return 1;
}
