// Fuzz targets: the shared set-up and the guards.
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_startup.h"
#include "door/pcboard_text.h"
#include "engine/startup.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/dos_names.h"
#include "statements/data/dbase_files.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"
#include "util/tracked_memory.h"

namespace fuzz {
namespace {

std::string scratch;

[[noreturn]] void ThrowExit(int code) { throw FuzzExit{code}; }

// A path a call would write (or create, delete, rename) must lie in the
// scratch directory; reading is left alone. Devices other than NUL and CON
// are refused: a printer's output goes to a host file of its own.
bool MayWrite(const void* dosPath) {
    if (!dosPath) return false;
    pc::DosName n;
    if (pc::ResolveDosName(static_cast<const char*>(dosPath), n) != 0) return true;   // DOS refuses it
    if (n.device != pc::DosDevice::None)
        return n.device == pc::DosDevice::Nul || n.device == pc::DosDevice::Con;
    return n.host.compare(0, scratch.size(), scratch) == 0 && n.host.find("/../") == std::string::npos;
}

void Refuse(pc::Regs& r, uint16_t code) {
    r.cf = true;
    r.ax = code;
}

// INT 21h in front of the platform's: no child programs, writes only in the
// scratch directory, nothing to the printer handle.
void GuardedDos(pc::Regs& r) {
    const pc::Vector dos = pc::BiosVector(0x21);
    switch (r.ah()) {
    case 0x4B: return Refuse(r, 2);
    case 0x3C: case 0x5B: case 0x41: case 0x39: case 0x3A:
        if (!MayWrite(r.ptr)) return Refuse(r, 5);
        break;
    case 0x3D:
        if ((r.al() & 0x07) != 0 && !MayWrite(r.ptr)) return Refuse(r, 5);
        break;
    case 0x6C:
        if (!MayWrite(r.ptr)) return Refuse(r, 5);
        break;
    case 0x43:
        if (r.al() != 0 && !MayWrite(r.ptr)) return Refuse(r, 5);
        break;
    case 0x56:
        if (!MayWrite(r.ptr) || !MayWrite(r.ptr2)) return Refuse(r, 5);
        break;
    case 0x40:
        if (r.bx == 4) {   // PRN
            r.ax = r.cx;
            r.cf = false;
            return;
        }
        break;
    }
    dos(r);
}

// INT 17h: a printer that is always ready and keeps nothing.
void NullPrinter(pc::Regs& r) {
    r.setAh(0x90);
    r.cf = false;
}

void RemoveScratchFiles() {
    DIR* d = opendir(scratch.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = scratch + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::system(("rm -rf '" + path + "'").c_str());
        } else {
            unlink(path.c_str());
        }
    }
    closedir(d);
}

}  // namespace

void Init() {
    if (!scratch.empty()) return;
    char tmpl[] = "/tmp/tv_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    scratch = std::string(tmpl) + "/";
    static bool removalRegistered = false;   // every process that made one takes it away
    if (!removalRegistered) std::atexit(RemoveScratch);
    removalRegistered = true;
    if (chdir(tmpl) != 0) std::abort();
    setenv("TV_DRIVE_C", tmpl, 1);
    setenv("TV_CONSOLE", "none", 1);
    setenv("TV_COM1", "none", 1);
    unsetenv("TVERRLOG");
    pc::SetExitHookForTest(ThrowExit);
}

const std::string& Scratch() { return scratch; }

void RemoveScratch() {
    if (scratch.empty()) return;
    RemoveScratchFiles();
    rmdir(scratch.c_str());
    scratch.clear();
}

void ResetAll() {
    Init();
    pc::ResetMachine();
    pc::SetClockForTest(1000, 1993, 7, 4, 13, 5, 9);
    ResetFileLayer();
    ResetDoorKit();
    ResetDoorHooks();
    ResetEngine();
    ResetDbase();
    ResetTrackedMemory();
    RemoveScratchFiles();
    pc::SetVector(0x21, GuardedDos);
    pc::SetVector(0x17, NullPrinter);
}

void WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen((scratch + name).c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzz
