// Script engine: the error reporter.
#include "engine/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/door_link.h"
#include "engine/script_store.h"
#include "engine/startup.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "util/dates.h"
#include "util/dos_file.h"
#include "util/simple_file.h"
#include "util/strings.h"

namespace {

const char kKeyPrompt[] = "Press any key to return to the BBS...";

void ShowOnConsole(const char* message, const char* line) {
    fprintf(stderr, "Error: %s\nScript Line: %s\n", message, line);
    fflush(stderr);
}

void WaitOnConsole() {
    fprintf(stderr, "%s\n", kKeyPrompt);
    fflush(stderr);
    pc::ReadKeyWithoutConsole();
}

void ShowToCaller(const char* message, const char* line) {
    EngineNewLine();
    EngineWriteCurrent("\bError: ");
    EngineWriteCurrent(message);
    EngineNewLine();
    EngineWriteCurrent("Script Line: ");
    EngineWriteCurrent(line);
}

void WaitForCaller() {
    EngineNewLine();
    EngineWriteCurrent(kKeyPrompt);
    EngineWaitKey();
}

bool reporting = false;   // an error while reporting one ends the program at once

}  // namespace

void FormatErrorLogEntry(char* out, int outSize, const char* line, const char* message) {
    char date[9], time[9];
    DateText(date);
    TimeText(time);
    snprintf(out, size_t(outSize), "DATE:%s  TIME:%s  LINE:%s  ERROR:%s", date, time, line, message);
}

void AppendErrorLog(const char* path, const char* line, const char* message) {
    // Open or create in one step: nodes creating the log at the same time
    // never truncate each other's entries.
    int16_t h = OpenCreateFile(path);
    if (h < 0) return;
    char entry[kLineMax + kMessageMax + 64];
    FormatErrorLogEntry(entry, int(sizeof entry), line, message);
    size_t n = std::strlen(entry);
    entry[n++] = '\n';
    // Nodes sharing the log: the entry goes at the end as it stands, in one
    // write, with its bytes locked, so two nodes' entries never overlap.
    const uint16_t length = uint16_t(n);
    int32_t locked = ClaimFileEnd(h, length, 1);
    if (locked >= 0 || DosSeek(h, 0, 2) >= 0) DosWrite(h, entry, length);
    if (locked >= 0) DosLock(h, locked, length, true);
    DosClose(h);
}

void ScriptError(const char* format, ...) {
    char message[kMessageMax + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    if (!reporting) {
        reporting = true;
        char line[kLineMax + 1];
        CopyBounded(line, scriptStore.lineText, int(sizeof line));
        if (engineRun.doorStarted) {
            ShowToCaller(message, line);
            // The local screen goes when the program ends: the sysop's copy.
            char text[kMessageMax + kLineMax + 32];
            snprintf(text, sizeof text, "Error: %s\nScript Line: %s", message, line);
            EngineSayAtEnd(text);
        } else {
            ShowOnConsole(message, line);
        }
        // The entry is written before the key wait: a caller who hangs up or
        // times out there ends the call through the door kit, and the entry
        // must not be lost with it.
        if (engineRun.errorLogPath[0]) AppendErrorLog(engineRun.errorLogPath, line, message);
        if (!engineRun.noStop) {
            if (engineRun.doorStarted)
                WaitForCaller();
            else
                WaitOnConsole();
        }
        // No shutdown through the door kit: only queued output is sent and the
        // port's interrupt is given back, the caller stays on the line.
        EngineReleaseLine();
    }
    pc::Exit(1);
}

void ResetErrorReporter() { reporting = false; }
