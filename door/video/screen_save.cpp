// Door kit: saving, hiding and restoring the local screen (80 x 25).
#include <cstring>

#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/memory.h"

namespace {

// Computed afresh on each call, because DetectMultitasker can move the screen to a shadow buffer.
uint8_t* Screen() { return pc::Memory() + video.screenAddress; }

// Word by word, waiting for retrace on a CGA.
void CopyWords(uint8_t* dst, const uint8_t* src) {
    if (!video.biosAssist) {
        std::memcpy(dst, src, kScreenSaveBytes);
        return;
    }
    for (int i = 0; i < kScreenSaveBytes; i += 2) {
        // Gives up after 1000 reads per word, so a port that never shows bit 0 slows the copy but
        // cannot hang it.
        for (int spin = 0; spin < 1000 && !(pc::InPort(0x3DA) & 1); ++spin) {}
        dst[i] = src[i];
        dst[i + 1] = src[i + 1];
    }
}

}  // namespace

void SaveScreen(uint8_t* buf4000) {
    if (buf4000 != nullptr) CopyWords(buf4000, Screen());
}

void RestoreScreen(const uint8_t* buf4000) {
    if (buf4000 != nullptr) CopyWords(Screen(), buf4000);
}

void HideLocalScreen(uint8_t* buf4000) {
    // Hiding twice into one buffer would overwrite the kept text with the blanked screen.
    if (buf4000 == nullptr || localWriter.target == buf4000) return;
    SaveScreen(buf4000);
    uint8_t* screen = Screen();
    for (int i = 0; i < kScreenSaveBytes; i += 2) {
        screen[i] = ' ';
        screen[i + 1] = 0x00;
    }
    localWriter.savedBiosAssist = video.biosAssist;
    video.biosAssist = 0;
    localWriter.keepHardwareCursor = 1;
    localWriter.target = buf4000;
}

void ShowLocalScreen(uint8_t* buf4000) {
    if (buf4000 == nullptr || localWriter.target != buf4000) return;
    localWriter.target = Screen();
    // Must precede RestoreScreen, whose copy waits for retrace only while this flag is set.
    video.biosAssist = localWriter.savedBiosAssist;
    localWriter.keepHardwareCursor = 0;
    RestoreScreen(buf4000);
    // Writes made while hidden moved only the writer's row and column, so the BIOS cursor catches
    // up here.
    SetCursorPos(localWriter.row, localWriter.col);
}
