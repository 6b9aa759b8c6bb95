// Door kit: choosing the PCBTEXT file of a language.
// The name is PCBOARD.DAT line 27 + "PCBTEXT" + the language extension.
#include <cstdio>
#include <cstring>

#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_text.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/strings.h"

void OpenTextFile(const char* languageExt) {
    char ext[5];
    CopyBounded(ext, languageExt ? languageExt : "", sizeof ext);
    CopyBounded(door.languageExt, ext, sizeof door.languageExt);
    char path[80];
    std::snprintf(path, sizeof path, "%sPCBTEXT%s", door.board.textPrefix, ext);
    char message[160];
    if (OpenTextFileAt(path) < 0) {
        std::snprintf(message, sizeof message, "%s is unavailable!", path);
        FatalExit(message);
    }
    int16_t h = door.textHandle;
    uint8_t first[kTextRecordBytes + 1];
    int got = DosSeek(h, 0, 0) == 0 ? ReadRetry(h, first, kTextRecordBytes) : -1;
    if (got < 0) got = 0;
    // The record's text after its colour byte, up to a NUL.
    first[got] = 0;
    const char* text = got > 1 ? reinterpret_cast<const char*>(first + 1) : "";
    if (!FindSub(text, "14.5")) {
        CloseTextFile();
        std::snprintf(message, sizeof message,
                      "%s is the wrong version!   Run MKTXT145 to convert it.", path);
        FatalExit(message);
    }
    if (DosSeek(h, 0, 2) < kTextFileMinBytes) {
        CloseTextFile();
        std::snprintf(message, sizeof message, "%s needs to be upgraded!  Run MKTXT145.", path);
        FatalExit(message);
    }
}
