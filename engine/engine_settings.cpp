// Script engine: the output and entry settings.
#include "engine/engine_settings.h"

// Holds the single settings record shared by the output and entry code, and resets it to its
// start-of-run values.
EngineSettings engineSettings;

void SetEngineDefaults() {
    // Zeroes every member, so one without its own line below still starts at zero.
    engineSettings = {};
    engineSettings.currentColour = 0;
    engineSettings.colourSwitch = false;
    engineSettings.bellSwitch = true;
    engineSettings.indent = 0;
    engineSettings.entryMinChar = '_';
    engineSettings.entryMaxChar = '.';
    engineSettings.entryMinAttr = 12;
    engineSettings.entryMaxAttr = 9;
    engineSettings.entryAnsAttr = 14;
    engineSettings.escPressed = false;
    engineSettings.lastEntryLength = 0;
}
