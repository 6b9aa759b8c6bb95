// Door kit: the sysop status line.
#include "door/status_line.h"

#include <cstdio>
#include <cstring>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/memory_pool.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "util/dates.h"
#include "util/dos_file.h"
#include "util/numbers.h"
#include "util/tracked_memory.h"

namespace {

// Paints the sysop's two status rows, one page at a time, from the state held in door.
// PrepareStatusLine has to run before any drawing, since the page functions take their rows and
// the figures' colours from what it stores. DrawStatusLine clears both rows and picks the page
// function by door.statusPage; the text then goes out through Put. NextStatusPage only works out
// which page follows and leaves storing and drawing it to its caller.
constexpr int kRecordStatusUpper = 354;
constexpr int kRecordStatusLower = 355;
constexpr int kPrinterBellLimit = 61;   // the lower row's texts stay short of the right-hand fields

// The door's near heap: the 64 KB data segment less its static data and
// stack, the size the door was built with.
constexpr uint32_t kNearHeapBytes = 40960;

uint8_t Upper() { return door.statusRows[0]; }
uint8_t Lower() { return door.statusRows[1]; }
uint8_t FiguresColour() { return door.statusScheme[0]; }
uint8_t HandleColour() { return door.statusScheme[1]; }

void Put(uint8_t column, uint8_t row, const char* text, uint8_t attribute = kStatusAttribute) {
    WriteAt(column, row, text, attribute);
}

// A 16-bit count of the user record, unsigned, with comma groups.
void Thousands16(char* buf, int16_t value) { FormatThousands(buf, int32_t(uint16_t(value))); }

void PageTexts() {
    char rec[81];
    ReadTextRecord(kRecordStatusUpper, rec);
    // Skips the attribute byte at rec[0]; the text is shown in the status colour instead of the
    // record's own.
    Put(2, Upper(), rec + 1);
    ReadTextRecord(kRecordStatusLower, rec);
    Put(2, Lower(), rec + 1);
}

void PageCaller(uint8_t column) {
    const UserRecord& u = door.userRecord;
    char speed[16];
    if (door.callMode == kCallLocal)
        std::snprintf(speed, sizeof speed, "Local");
    else
        std::snprintf(speed, sizeof speed, "%ld%s", long(door.connectSpeed), door.errorCorrected ? "E" : "");
    char text[128];
    std::snprintf(text, sizeof text, "(%s) %s - %s", speed, door.fullName, u.city);
    Put(column, Upper(), text);
    size_t titleLength = std::strlen(door.title);
    // Right-aligned to end at column 63, just left of the memory figure at 65. A 10-character
    // title starts at column 54 and covers any caller text that reaches there.
    if (titleLength > 0) Put(uint8_t(64 - titleLength), Upper(), door.title);

    // Graphics outranks plain ANSI positioning, so a caller with both shows as G.
    char kind = door.graphics ? 'G' : door.ansiPositioning ? 'A' : 'N';
    std::snprintf(text, sizeof text, "%c (%s)  Sec(%u)=%d  Times On=%u  Up:Dn=%u:%u", kind, door.lastDateText,
                  unsigned(door.conference), int(int16_t(door.security)), unsigned(uint16_t(u.timesOn)),
                  unsigned(uint16_t(u.filesUploaded)), unsigned(uint16_t(u.filesDownloaded)));
    if (door.printerOn || door.pageBell) {
        char switches[8];
        std::snprintf(switches, sizeof switches, " (%s%s)", door.printerOn ? "P" : "", door.pageBell ? "A" : "");
        // The row may grow to 60 characters, columns 0 to 59, which leaves the handle figure at 62
        // clear. With both switches on, " (PA)" adds 5, so it fits after at most 55 characters;
        // otherwise the switches are left out whole.
        if (std::strlen(text) + std::strlen(switches) < size_t(kPrinterBellLimit))
            std::strncat(text, switches, sizeof text - std::strlen(text) - 1);
    }
    Put(0, Lower(), text);
}

// The figures on the right of page 3, in the order they overlap.
void PageCallerFigures() {
    char text[32];
    std::snprintf(text, sizeof text, "%.5s", door.logonTime);
    Put(74, Upper(), text);
    std::snprintf(text, sizeof text, "%d", int(lastHandle));
    Put(62, Lower(), text, HandleColour());
    std::snprintf(text, sizeof text, "%3dK", int(FarMemoryFree() / 1024));
    Put(65, Upper(), text, FiguresColour());
    std::snprintf(text, sizeof text, "%3dK", int(NearMemoryFree() / 1024));
    Put(65, Lower(), text, FiguresColour());
    // Timers run at 18.2 ticks a second, so x 10 / 182 gives seconds and / 60 minutes. The sign is
    // flipped to show a timer below zero as time gone by: -10920 ticks are -600 seconds and print
    // as 10.
    std::snprintf(text, sizeof text, "%4d", int(-(TimerRemaining(kTimerLogon) * 10 / 182 / 60)));
    Put(69, Upper(), text);
    // Same conversion without the flip. Division drops the remainder, so less than a full minute
    // left shows as 0.
    std::snprintf(text, sizeof text, "%4d", int(TimerRemaining(kTimerLimit) * 10 / 182 / 60));
    Put(69, Lower(), text);
    char now[6];
    Put(74, Lower(), TimeTextShort(now));
    // A cleared record (0) counts as no mark.
    if (door.sysopFlag != ' ' && door.sysopFlag != 0) {
        char flag[2] = {door.sysopFlag, 0};
        Put(73, Upper(), flag, kStatusFlagAttribute);
    }
}

void PageTotals() {
    const UserRecord& u = door.userRecord;
    char a[16], b[16], c[16], d[16];
    char text[128];
    FormatThousands(a, u.messagesLeft);
    Thousands16(b, u.filesUploaded);
    FormatThousands(c, u.bytesUploaded);
    std::snprintf(text, sizeof text, "Msgs Left:%7s  Files U/L:%7s  Bytes U/L:%12s", a, b, c);
    Put(2, Upper(), text);
    // The buffers can be reused here because the upper row's figures have already been formatted
    // into text.
    FormatThousands(a, u.messagesRead);
    Thousands16(b, u.filesDownloaded);
    FormatThousands(c, u.bytesDownloaded);
    FormatThousands(d, u.bytesToday);
    std::snprintf(text, sizeof text, "Msgs Read:%7s  Files D/L:%7s  Bytes D/L:%12s  Today:%8s", a, b, c, d);
    Put(2, Lower(), text);
}

void PageRecord() {
    const UserRecord& u = door.userRecord;
    char expiry[9];
    DaysToDate(u.expiryDay, expiry);
    char masked[sizeof u.password];
    // Bounded so that a password filling its field without a NUL still leaves room for the
    // terminator in masked. The row gives away the length only.
    size_t n = strnlen(u.password, sizeof u.password - 1);
    std::memset(masked, '*', n);
    masked[n] = 0;
    char text[128];
    std::snprintf(text, sizeof text, "%-13.13s / %-13.13s  E/D: %s  P/W: %s", u.dataPhone, u.homePhone, expiry,
                  masked);
    Put(2, Upper(), text);
    // The first comment is both cut and padded to 30 characters, so C2 starts at the same column
    // whatever its length.
    std::snprintf(text, sizeof text, "C1: %-30.30s C2: %s", u.comment1, u.comment2);
    Put(2, Lower(), text);
}

void PageLine() {
    char text[128];
    // Labels and widths match those of the lower row, so that the first three fields line up;
    // change both formats together.
    std::snprintf(text, sizeof text,
                  "PC-Modem:%6ld Overrun:%3u Parity  :%3u  InBuf:%5u  OutBuf:%5u  CTS:%s", long(door.portSpeed),
                  unsigned(uint16_t(OverrunCount())), unsigned(uint16_t(ParityCount())),
                  unsigned(uint16_t(InputCount())), unsigned(uint16_t(OutputCount())), CtsState() ? "up" : "dn");
    Put(2, Upper(), text);
    std::snprintf(text, sizeof text, "Carrier :%6ld Framing:%3u ErrCorr :%3s  %s", long(door.connectSpeed),
                  unsigned(uint16_t(FramingCount())), door.errorCorrected ? "YES" : "NO ", UartKindText());
    Put(2, Lower(), text);
}

}  // namespace

// An estimate by bookkeeping: the fixed heap size less the tracked near blocks and the pool's near
// entries.
uint32_t NearMemoryFree() {
    uint32_t held = 0;
    // The walk starts at nearHead.next, so the head node only anchors the list and its own size is
    // not counted.
    for (const TrackedNode* n = trackedMemory.nearHead.next; n; n = n->next) held += n->size;
    for (int i = 0; i < kPoolNearEntries; ++i) held += memoryPool.nearSizes[i];
    // The subtraction is unsigned and would wrap to a huge number if more were held than the heap
    // size. With 10240 held the result is 30720, shown as 30K; with 41000 held it is 0.
    return held >= kNearHeapBytes ? 0 : kNearHeapBytes - held;
}

void PrepareStatusLine() {
    // Rows count from 0, so these are the last two of a 25-row screen.
    door.statusRows[0] = 23;
    door.statusRows[1] = 24;
    door.statusScheme[0] = door.colourStatus ? 0x4E : 0x07;
    door.statusScheme[1] = door.colourStatus ? 0x1E : 0x07;
}

// The cycle is caller, texts, record, totals, line and back to caller; without a serial port the
// line page is skipped. Any other value, kStatusNone included, leads to the caller page.
uint16_t NextStatusPage(uint16_t page, bool serialPort) {
    switch (page) {
        case kStatusCaller: return kStatusTexts;
        case kStatusTexts: return kStatusRecord;
        case kStatusRecord: return kStatusTotals;
        case kStatusTotals: return serialPort ? kStatusLine : kStatusCaller;
        default: return kStatusCaller;
    }
}

void DrawStatusLine() {
    // Returns before touching anything, so the rows on screen and door.drawnPage stay as they
    // were.
    if (door.statusPage == kStatusNone) return;
    door.drawnPage = door.statusPage;
    ClearArea(Upper(), 0, Lower(), 79, kStatusAttribute);
    // On a multi-node system the node number leads the upper row and page 3's
    // text follows straight after it.
    uint8_t callerColumn = 2;
    if (door.board.multiNode) {
        char node[8];
        std::snprintf(node, sizeof node, "%u", unsigned(door.nodeNumber));
        Put(0, Upper(), node, FiguresColour());
        // The digit count is the next free column: node 7 puts the caller text at column 1, node
        // 12 at column 2.
        callerColumn = uint8_t(std::strlen(node));
    }
    switch (door.statusPage) {
        case kStatusTexts: PageTexts(); break;
        case kStatusCaller:
            // The figures go second so that they win wherever a long caller text or title runs
            // into their columns.
            PageCaller(callerColumn);
            PageCallerFigures();
            break;
        case kStatusTotals: PageTotals(); break;
        case kStatusRecord: PageRecord(); break;
        case kStatusLine: PageLine(); break;
        default: break;
    }
}

void ResetStatusLine() {
    door.statusPage = kStatusCaller;
    // Cleared first; the draw below then records the caller page as the one on screen.
    door.drawnPage = kStatusNone;
    DrawStatusLine();
}
