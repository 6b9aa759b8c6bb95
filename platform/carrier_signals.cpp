// Emulated PC: the host's hang-up signals. SIGHUP and SIGTERM mean the
// caller has gone: every line reports no carrier from then on, so the call
// ends through the door kit's own carrier-loss path (drop files written).
// SIGPIPE is ignored: a write to a dead peer fails with EPIPE instead.
#include <csignal>

#include "platform/line.h"
#include "platform/machine.h"

namespace pc {
namespace {

volatile sig_atomic_t hangUpSignalled = 0;   // set by the handler
bool installed = false;                       // handlers are in place

void OnHangUp(int) { hangUpSignalled = 1; }

}  // namespace

void InstallCarrierSignals() {
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = OnHangUp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;   // no SA_RESTART: a blocking accept or poll wakes up
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
}

bool CarrierSignalled() { return hangUpSignalled != 0; }

void ClearCarrierSignalForTest() { hangUpSignalled = 0; }

// The handlers are the process's and stay installed; the signal seen belongs
// to the run that saw it.
void ResetCarrierSignals() { hangUpSignalled = 0; }

}  // namespace pc
