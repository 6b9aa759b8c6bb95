// BBS statements: child programs. DOS runs a command through a second
// command processor, SHELL runs a program (a .BAT file through the command
// processor) and reports its exit code.
//
// The command text goes to the command processor exactly as the script
// built it: nothing is quoted or escaped on the way, so a sysop's command
// means what it says, and what a caller typed reaches it only where the
// script puts a field into it. Longer texts than DOS could pass (77
// characters of command, 65 of program name) are run whole rather than cut,
// since a cut command could do something else.
#include <cstring>
#include <string>

#include "door/shell.h"
#include "engine/argument_reader.h"
#include "engine/statements.h"
#include "platform/environment.h"
#include "util/strings.h"

namespace {

constexpr uint8_t kRefusedCode = 0xFF;   // a program that could not be started

}  // namespace

int16_t DosStatement(int16_t) {
    std::string command = ReadLineText();
    const char* comspec = pc::EnvGet("COMSPEC");
    if (comspec == nullptr || comspec[0] == 0 || command.empty()) return 1;
    RunProgram(comspec, (" /C " + command).c_str(), RunForm::CommandProcessor);
    return 1;
}

int16_t ShellStatement(int16_t) {
    ReadValue();
    std::string program = args.value;
    UpperCase(program.data());
    std::string arguments = ReadLineText();
    if (program.find(".BAT") != std::string::npos) {
        RunProgram(program.c_str(), arguments.c_str(), RunForm::CommandProcessor);
        return 1;
    }
    int result = RunProgram(program.c_str(), arguments.c_str(), RunForm::Direct);
    // The exit code as one character: 0 leaves an empty status word.
    char status[2] = {char(result == kRunRefused ? kRefusedCode : uint8_t(result)), 0};
    SetStatusWord(status);
    return 1;
}
