// tolvane: the script interpreter that runs as a PCBoard door.
#include "engine/startup.h"

int main(int argc, char** argv) { return TolvaneMain(argc, argv); }
