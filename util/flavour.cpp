// Shared utility library: which program links the library.
#include "util/flavour.h"

FlavourState flavour = {Flavour::Tolvane};

void SetFlavour(Flavour program) { flavour.program = program; }

Flavour GetFlavour() { return flavour.program; }

void ResetFlavour() { flavour.program = Flavour::Tolvane; }
