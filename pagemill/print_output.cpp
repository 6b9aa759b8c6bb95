// Document printer: sending the printer stream and the printer check.
#include <cstring>

#include "pagemill/document_printer.h"
#include "util/dos_file.h"
#include "util/lpt.h"

// Sends the printer stream to a file or a port, and turns printer status into retry questions.
// SendBytes writes what it can; when a port takes less than offered, PrinterCheck reads the
// status, and PrinterTrouble supplies the question, or null if the printer is ready. A refused
// retry or a short file write sets printRun.failed, after which SendBytes refuses everything.
const char* PrinterTrouble(uint8_t status) {
    if (!(status & (kLptErrorBit | kLptPaperOutBit)) && (status & kLptSelectedBit)) return nullptr;
    if (status & kLptPaperOutBit) return " Printer is out of paper. Retry (Y/N)? ";
    if (status & kLptSelectedBit) return " Printer not online. Retry (Y/N)? ";
    return " Printer not selected. Retry (Y/N)? ";
}

bool PrinterCheck(int port, PrinterQuestion ask) {
    for (;;) {
        uint8_t status = LptStatus(port);
        const char* question = PrinterTrouble(status);
        if (!question) return true;
        // Kept for the caller, which may report the cause after the run has ended.
        printRun.lastStatus = status;
        if (!ask || ask(question) != 'Y') return false;
    }
}

bool SendBytes(const char* data, size_t len) {
    if (printRun.failed) return false;
    if (len == 0) return true;
    if (printRun.port < 0) {
        // Bytes go out as they are printed, in pieces a DOS write takes.
        while (len > 0) {
            // The DOS count has 16 bits: 70000 bytes go out as 65535 and then 4465.
            uint16_t piece = uint16_t(len > 0xFFFF ? 0xFFFF : len);
            if (DosWrite(printRun.handle, data, piece) != piece) {
                printRun.failed = true;
                return false;
            }
            data += piece;
            len -= piece;
        }
        return true;
    }
    size_t sent = 0;
    while (sent < len) {
        // After trouble is cleared, sending resumes behind the bytes already accepted, so none are
        // repeated.
        sent += size_t(LptSend(printRun.port, data + sent, int(len - sent)));
        if (sent < len && !PrinterCheck(printRun.port, printRun.ask)) {
            printRun.failed = true;
            return false;
        }
    }
    return true;
}
