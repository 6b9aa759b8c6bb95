// Emulated PC: the printers LPT1-LPT3.
#include "platform/printer.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include "platform/machine.h"
#include "platform/settings.h"

namespace pc {
namespace {

Printer printers[4];   // index 0 unused
bool atExitSet = false;

Printer* Get(int n) { return n >= 1 && n <= 3 ? &printers[n] : nullptr; }

void CloseOutput(Printer& p) {
    if (p.fd >= 0) close(p.fd);
    p.fd = -1;
}

void EndAllJobs() {
    for (int n = 1; n <= 3; ++n) PrinterEndJob(n);
}

// Starts the spool command with a pipe to its standard input.
bool StartSpool(Printer& p) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(fds[0], 0);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);   // "request id is ..." must not reach the caller's line
        const char* cmd = p.target.c_str() + 1;
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    p.fd = fds[1];
    p.spoolPid = pid;
    return true;
}

// Opens the output of the current job when it is not open yet.
bool Open(Printer& p) {
    if (p.fd >= 0) return true;
    bool ok;
    if (p.target[0] == '|') {
        ok = StartSpool(p);
    } else {
        // Without blocking: a FIFO nobody reads is a printer switched off
        // (ENXIO), and a full one a busy printer, not a hang in open().
        p.fd = open(p.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        ok = p.fd >= 0;
        if (!ok && errno == ENXIO) {
            p.failed = false;
            return false;
        }
    }
    p.failed = !ok;                // a later try may succeed (the device came back)
    if (ok && !atExitSet) {
        atExitSet = true;
        std::atexit(EndAllJobs);   // a spool job ends with the program
    }
    return ok;
}

bool WriteAll(int fd, const uint8_t* data, size_t len, int* err) {
    // A spool command that has gone must fail the write, not kill the program.
    struct sigaction ign{}, old{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &old);
    bool ok = true;
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd w{fd, POLLOUT, 0};   // a DOS write waits for a slow printer
            poll(&w, 1, -1);
            continue;
        }
        if (n <= 0) {
            if (n < 0) *err = errno;
            ok = false;
            break;
        }
        data += n;
        len -= size_t(n);
    }
    sigaction(SIGPIPE, &old, nullptr);
    return ok;
}

}  // namespace

uint8_t PrinterStatus(int n) {
    Printer* p = Get(n);
    if (!p || p->target.empty()) return kLptNoPrinter;
    if (p->target[0] == '|') return p->failed ? kLptFailed : kLptReady;   // starts with the first byte
    if (p->fd >= 0 && !p->failed) {
        pollfd w{p->fd, POLLOUT, 0};
        poll(&w, 1, 0);
        if (w.revents & (POLLERR | POLLHUP)) {
            CloseOutput(*p);           // the reader went away: see whether one is back
        } else if (!(w.revents & POLLOUT)) {
            return kLptBusy;           // the reader is not keeping up
        }
    }
    // A file or device is opened to find out.
    if (!Open(*p) && !p->failed) return kLptOffLine;
    return p->failed ? kLptFailed : kLptReady;
}

bool PrinterOutput(int n, const uint8_t* data, size_t len) {
    Printer* p = Get(n);
    if (!p || p->target.empty()) return false;
    if (!Open(*p)) return false;
    if (len == 0) return true;
    int err = 0;
    if (!WriteAll(p->fd, data, len, &err)) {
        // A reader that closed its end of a FIFO switches the printer off
        // until it comes back; anything else is a printer error for the job.
        if (err == EPIPE && p->target[0] != '|') CloseOutput(*p);
        else p->failed = true;
        return false;
    }
    return true;
}

void PrinterEndJob(int n) {
    Printer* p = Get(n);
    if (!p) return;
    if (p->fd >= 0) close(p->fd);
    p->fd = -1;
    if (p->spoolPid > 0) {
        int status;
        while (waitpid(p->spoolPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    p->spoolPid = -1;
    p->failed = false;
}

void PrinterService(Regs& r) {
    int n = r.dx + 1;
    switch (r.ah()) {
    case 0x00: {
        uint8_t c = r.al();
        bool ok = PrinterOutput(n, &c, 1);
        r.setAh(uint8_t(PrinterStatus(n) | (ok ? 0 : kLptTimeout)));
        return;
    }
    case 0x01:
        PrinterEndJob(n);
        r.setAh(PrinterStatus(n));
        return;
    case 0x02:
        r.setAh(PrinterStatus(n));
        return;
    default:
        return;
    }
}

void ResetPrinters() {
    EndAllJobs();
    const Settings& s = GetSettings();
    for (int n = 1; n <= 3; ++n) printers[n].target = s.lpt[n];
    InstallService(0x17, PrinterService);
}

}  // namespace pc
