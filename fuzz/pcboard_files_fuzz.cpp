// Fuzz target: the PCBoard files the door reads at start-up. The input holds
// PCBOARD.DAT, PCBOARD.SYS, USERS.SYS, PCBTEXT and the conference names file
// in that order, each ended by the separator line "\n--8<--\n" (the last
// ones may be missing); the door starts on them as it starts for a caller,
// opens the conference names and writes the drop files back.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "fuzz/fuzz_support.h"

namespace {

const char kSeparator[] = "\n--8<--\n";

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts;
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (;;) {
        size_t end = all.find(kSeparator, at);
        if (end == std::string::npos) {
            parts.push_back(all.substr(at));
            return parts;
        }
        parts.push_back(all.substr(at, end - at));
        at = end + std::strlen(kSeparator);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    setenv("TV_DRIVE_P", fuzz::Scratch().c_str(), 1);
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetAll();
    static const char* const kNames[] = {"PCBOARD.DAT", "PCBOARD.SYS", "USERS.SYS", "PCBTEXT", "CNAMES.@@@"};
    std::vector<std::string> parts = Split(data, size);
    for (size_t i = 0; i < parts.size() && i < 5; i++)
        fuzz::WriteScratchFile(kNames[i], reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
    fuzz::RunGuarded([] {
        if (InitDoor("FUZZ", 0, 0, kInitUsersSys | kInitConfFlags | kInitLastRead | kInitStatusLine) != 0) return;
        OpenConferenceNames();
        ShutDownDoor(false);
    });
    return 0;
}
