// tolvane: the script interpreter that runs as a PCBoard door.
#include "engine/startup.h"
#include "engine/statement_set.h"
#include "platform/cpu.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
    // The emulated PC is powered on before anything calls it.
    pc::LoadSettings();
    pc::ResetMachine();
    InstallStatements();
    return TolvaneMain(argc, argv);
}
