// Draws a few coloured strings and box-drawing characters with the tty
// console, then writes the BIOS key words it reads (INT 16h 00h), one hex
// word a line, to a file. Usage: tv_console_probe OUTFILE KEYS [crash]
// ("crash": after the keys, fault, to show the terminal is put back).
#include <csignal>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace {

void Put(int row, int col, const char* text, uint8_t attr) {
    for (int i = 0; text[i]; ++i) {
        uint8_t* cell = pc::TextCell(row, col + i);
        if (!cell) return;
        cell[0] = uint8_t(text[i]);
        cell[1] = attr;
    }
}

void Append(const char* path, const char* line) {
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    std::fputs(line, f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTFILE KEYS [crash]\n", argv[0]);
        return 2;
    }
    const char* out = argv[1];
    int keys = std::atoi(argv[2]);
    bool crash = argc > 3 && std::strcmp(argv[3], "crash") == 0;

    pc::ResetMachine();
    pc::LoadSettings();
    pc::StartConsole(false);

    Put(0, 0, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1F);   // bright white on blue
    Put(1, 0, "\xBA Tolv \xBA", 0x1F);
    Put(2, 0, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1F);
    Put(3, 5, "Hello", 0x4E);                                // yellow on red
    Put(4, 0, "\xB0\xB1\xB2\xDB", 0x0A);                     // bright green shades
    pc::Regs r;
    r.ax = 0x0200;
    r.dx = 0x0A14;                                           // row 10, column 20
    pc::Int86(0x10, r);
    pc::ConsoleRefresh();

    char line[64];
    std::snprintf(line, sizeof line, "READY %d\n", int(getpid()));
    Append(out, line);
    for (int i = 0; i < keys; ++i) {
        pc::Regs k;
        k.ax = 0x0000;
        pc::Int86(0x16, k);
        std::snprintf(line, sizeof line, "%04X\n", k.ax);
        Append(out, line);
    }
    if (crash) {
        // A fault as the kernel delivers it (a bad store would be caught by
        // the sanitizers or the optimiser before any signal is raised).
        std::raise(SIGSEGV);
    }
    pc::Exit(0);
}
