/*
 * Puts the global state of the in-process door into known settings and plays the remote caller
 * over the loopback line. LoopbackCaller opens that line, after which CallerSends and
 * CallerReceived work its two directions; ScriptCaller adds the engine's colours on top.
 */
#include "tests/support/door_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/video/local_video.h"
#include "engine/engine_settings.h"
#include "platform/cpu.h"
#include "util/door_hooks.h"

namespace tvtest {

void ResetDoorBasics() {
    pc::ResetMachine();
    ResetDoorKit();
    ResetDoorHooks();
}

std::string WriteTextFile(const std::string& dir, const std::map<int, std::string>& records) {
    std::string path = dir + "/PCBTEXT";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    // Record n starts at byte n * 80, so record 196 is at 15680. Keys outside 0 to 615 are
    // ignored.
    for (int n = 0; n < 616; ++n) {
        char rec[80];
        std::memset(rec, ' ', sizeof rec);
        rec[0] = '0';
        auto it = records.find(n);
        // Copied over the blanks: "3More" becomes those 5 bytes and 75 spaces, a text over 80
        // bytes is cut, and an empty one keeps the default "0".
        if (it != records.end()) std::memcpy(rec, it->second.data(), std::min<size_t>(80, it->second.size()));
        std::fwrite(rec, 1, sizeof rec, f);
    }
    std::fclose(f);
    return path;
}

std::map<int, std::string> StandardRecords() {
    return {
        {0, "0PCBoard 14.5 text"},
        {4, "4Time limit exceeded."},
        {55, "4Keyboard inactivity timeout."},
        {76, "3Only ( ) minutes left!"},
        {196, "3More"},
        {326, "4@OPTEXT@ not found!"},
        {340, "2Help one"},
        {341, "2Help two"},
        {342, "2Help three"},
        {343, "2Help four"},
        {418, "3Press Enter"},
    };
}

void StandardDoorScreen() {
    door.outputEnabled = true;
    door.stopAllowed = true;
    door.pageLength = 23;
    door.screenRows = 25;
    door.defaultColour = 0x07;
}

void LoopbackCaller(bool graphics, bool ansi) {
    door.callMode = kCallRemote;
    door.graphics = graphics;
    door.ansiPositioning = ansi;
    CommOpenLoopback();
}

std::string CallerReceived() {
    std::string out;
    uint8_t buf[4096];
    for (int n; (n = LoopbackTake(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
    return out;
}

void CallerSends(const std::string& bytes) { LoopbackPush(bytes.data(), int(bytes.size())); }

void ScriptCaller(bool graphics, bool ansi) {
    LoopbackCaller(graphics, ansi);
    engineSettings.colourSwitch = graphics;
    // With graphics both colours are 11. Without, the engine's colour is 0 but the screen
    // attribute is 0x07, so each is set separately.
    engineSettings.currentColour = graphics ? 11 : 0;
    SetAttribute(graphics ? 11 : 0x07);
}

}  // namespace tvtest
