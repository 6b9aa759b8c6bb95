// Fuzz targets: what every target shares. The program's exits (script
// errors, the end of a call, fatal start-up errors) come back to the target
// as a FuzzExit, and a scratch directory is the only place a run may write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Thrown by pc::Exit while a target runs.
struct FuzzExit {
    int code;
};

// Once per process: the scratch directory (current directory and drive C:),
// quiet settings, the exit hook.
void Init();
// The scratch directory, with a trailing "/".
const std::string& Scratch();
// The scratch directory and all in it removed (at exit, and by a test); the
// next Init makes a new one.
void RemoveScratch();

// The emulated PC, the file layer, the door kit and the engine back to
// their start, the clock running fast, the guards on DOS and the printer
// installed. Files a run left in the scratch directory are removed.
void ResetAll();

// Writes bytes to name in the scratch directory.
void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// Runs body; a pc::Exit inside it ends body and is answered with its code
// (-1 when body returned by itself).
template <typename Body>
int RunGuarded(Body body) {
    try {
        body();
    } catch (const FuzzExit& e) {
        return e.code;
    }
    return -1;
}

}  // namespace fuzz
