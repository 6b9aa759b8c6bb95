// Emulated PC: putting the console's terminal back from a signal handler.
// The tty backend arms it with the modes and bytes that restore the
// terminal; a fatal signal, or an ending one nobody else handles, writes
// them before the process goes. Window changes and continues are noted for
// the backend's next draw.
#pragma once
#include <termios.h>

#include <string>

namespace pc {

// Chains our handler in front of the ones installed for the ending, fatal,
// SIGWINCH and SIGCONT signals; Uninstall puts them back (a handler
// installed after ours stays).
void InstallTtySignals();
void UninstallTtySignals();
// From now a signal restores fd: restore's bytes (at most 512) written, then
// its modes set to orig. Disarm: nothing is restored from a signal.
void ArmTtyRestore(int fd, const termios& orig, const std::string& restore);
void DisarmTtyRestore();
std::string TtyRestoreBytes();   // what the armed restore writes
// True once after a SIGCONT (the modes may have been changed meanwhile) /
// a SIGWINCH.
bool TakeTtyContinued();
bool TakeTtyResized();

}  // namespace pc
