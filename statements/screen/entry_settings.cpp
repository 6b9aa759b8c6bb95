// Screen and input statements: the entry settings and their statements.
#include "statements/screen/entry_settings.h"

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "engine/argument_reader.h"
#include "engine/control_flow.h"
#include "engine/engine_settings.h"
#include "engine/errors.h"
#include "engine/statements.h"
#include "statements/screen/text_output.h"
#include "util/strings.h"

EntrySettings entrySettings;

void FollowEscapeLabel() {
    if (engineSettings.escPressed && entrySettings.escLabel[0]) GotoLabel(entrySettings.escLabel);
}

void ResetEntrySettings() { entrySettings = {}; }

namespace {

bool ReadOnSwitch() { return StrIEqual(ReadValue(), "ON"); }

// ENTRY_..._ATTR: the colour words stored, nothing sent; colour off reads nothing.
void ReadEntryColour(uint8_t* target) {
    int attribute = ReadColourWords();
    if (attribute >= 0) *target = uint8_t(attribute);
}

}  // namespace

// An empty argument gives code 0: such a fill character shows nothing in
// the caller's text (the editors write it as a NUL-terminated text).
int16_t EntryMinCharStatement(int16_t) {
    engineSettings.entryMinChar = ReadValue()[0];
    return 1;
}

int16_t EntryMaxCharStatement(int16_t) {
    engineSettings.entryMaxChar = ReadValue()[0];
    return 1;
}

int16_t EntryMinAttrStatement(int16_t) {
    ReadEntryColour(&engineSettings.entryMinAttr);
    return 1;
}

int16_t EntryMaxAttrStatement(int16_t) {
    ReadEntryColour(&engineSettings.entryMaxAttr);
    return 1;
}

int16_t EntryAnsAttrStatement(int16_t) {
    ReadEntryColour(&engineSettings.entryAnsAttr);
    return 1;
}

int16_t AutoenterStatement(int16_t) {
    entrySettings.autoEnter = ReadOnSwitch();
    return 1;
}

int16_t EscChkStatement(int16_t) {
    entrySettings.escCheck = ReadOnSwitch();
    return 1;
}

int16_t EscToStatement(int16_t) {
    CopyBounded(entrySettings.escLabel, ReadValue(), kEscLabelMax + 1);
    return 1;
}

int16_t NullEntryStatement(int16_t) {
    if (ReadWord() == 0) ScriptError("A label must be specified");
    if (engineSettings.lastEntryLength == 0) GotoLabel(args.word);
    return 1;
}

// A lost carrier ends the reading too: GetKey would report it for ever.
int16_t FlushKbStatement(int16_t) {
    for (int key = GetKey(); key != kKeyNone && key != kKeyLost; key = GetKey()) {
    }
    return 1;
}

int16_t ForceEnterStatement(int16_t) {
    MorePrompt(MoreKind::Wait);
    return 1;
}
