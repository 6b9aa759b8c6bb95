// pagemill: prints the interpreter's manual on a printer or into a file.
#include "pagemill/pagemill.h"
#include "platform/cpu.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
    // The emulated PC is powered on before anything calls it.
    pc::LoadSettings();
    pc::ResetMachine();
    PagemillMain(argc, argv);
}
