// Script engine: loading scripts, and RUN, CALL and EXIT.
#include "engine/script_loader.h"

#include <cstring>

#include "engine/argument_reader.h"
#include "engine/control_flow.h"
#include "engine/errors.h"
#include "engine/script_store.h"
#include "engine/statements.h"
#include "engine/startup.h"
#include "util/buf_file.h"
#include "util/strings.h"

namespace {

constexpr uint16_t kScriptBufferSize = 8192;
constexpr int kScriptNameMax = 79;

void OpenScriptFile(const char* path, BufFile* f) {
    *f = {};
    if (BufOpen(path, kBufRead | kBufDenyNone, f) != 0) ScriptError("Can't load script file");
    if (BufSetSize(f, kScriptBufferSize) != 0) ScriptError("Can't load script file");
    f->flags |= kBufHostLines;   // scripts written on the host end their lines in LF
}

// Positions a newly loaded script after the label named by a second RUN or
// CALL argument, found as GOTO finds it. A label is what a script writer
// means by a place to start; a match on a statement line's first word could
// only ever hit a statement keyword.
void StartAtLabel(const char* label) {
    if (label[0]) GotoLabel(label);
}

}  // namespace

void LoadScript(const char* path) {
    int16_t index = NewScript();
    if (index < 0) ScriptError("Out of memory.");
    MakeCurrent(index);
    Script* s = CurrentScript();

    BufFile files[kMaxOpenScriptFiles];
    int open = 0;
    OpenScriptFile(path, &files[open++]);
    ForgetBufferLine();   // the file's lines are read through the line buffer
    char* line = scriptStore.lineBuffer;
    for (;;) {
        if (BufReadLine(line, kLineMax + 1, &files[open - 1]) < 0) {
            BufClose(&files[--open]);
            if (open == 0) break;
            continue;   // back in the including file, after its INCLUDE line
        }
        Trim(line);
        if (!line[0] || line[0] == ';') continue;
        BeginLine(line);
        ReadWord();
        if (StrIEqual(args.word, "INCLUDE")) {
            if (open == kMaxOpenScriptFiles) ScriptError("Too many nested INCLUDE files");
            char name[kLineTextMax + 1];
            strcpy(name, ReadLineText());
            OpenScriptFile(name, &files[open++]);
            continue;
        }
        if (!AppendLine(s, line, int(strlen(line)))) ScriptError("Out of memory.");
    }
    Rewind();
}

namespace {

// Reads the script name and the optional label of RUN and CALL.
void ReadRunArguments(char* name, char* label) {
    CopyBounded(name, ReadValue(), kScriptNameMax + 1);
    CopyBounded(label, ReadValue(), kScriptNameMax + 1);
}

}  // namespace

int16_t RunStatement(int16_t) {
    char name[kScriptNameMax + 1], label[kScriptNameMax + 1];
    ReadRunArguments(name, label);
    FreeLines(CurrentScript());
    LoadScript(name);
    StartAtLabel(label);
    return 1;
}

int16_t CallStatement(int16_t) {
    char name[kScriptNameMax + 1], label[kScriptNameMax + 1];
    ReadRunArguments(name, label);
    uint16_t caller = uint16_t(CurrentScriptIndex());
    // Losing the caller without a word would leave its EXIT going somewhere
    // unexpected, so a full stack is reported.
    if (!PushValue(&engineRun.callStack, &caller)) ScriptError("Too many nested CALL statements");
    LoadScript(name);
    StartAtLabel(label);
    return 1;
}

int16_t ExitStatement(int16_t) {
    FreeLines(CurrentScript());
    ReadWord();
    if (StrIEqual(args.word, "ALL")) return -1;
    uint16_t caller = 0;
    if (!PopValue(&engineRun.callStack, &caller)) return -1;
    MakeCurrent(int16_t(caller));
    return 1;
}
