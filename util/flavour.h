// Shared utility library: which program links the library.
// tolvane and pagemill share one library; the few routines whose behaviour
// differs between them (TrimLeft) read the flavour. Default tolvane.
#pragma once
#include <cstdint>

enum class Flavour : uint8_t {
    Tolvane,    // the script interpreter (the default)
    Pagemill,   // the document printer
};

struct FlavourState {
    Flavour program;   // the program that linked the library
};

extern FlavourState flavour;

// pagemill's main sets its flavour before anything else; tests switch it.
void SetFlavour(Flavour program);
Flavour GetFlavour();
void ResetFlavour();   // back to tolvane
