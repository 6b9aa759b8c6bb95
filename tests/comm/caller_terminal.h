// The caller's terminal of the telnet runs: a detached session "call" of
// 100 x 30 on a private tmux server, running one command; the server, and
// the command with it, go when the object does.
#pragma once
#include <string>

#include "tests/support/host_shell.h"

class CallerTerminal {
public:
    // utf8: the session runs the command in a UTF-8 locale (the terminal
    // itself always takes and shows UTF-8).
    CallerTerminal(const std::string& server, const std::string& command, bool utf8 = false) : tmux_(server) {
        tmux_.Run(std::string("new-session -d -s call -x 100 -y 30 ") + (utf8 ? "-e LANG=C.UTF-8 " : "") +
                  tvtest::Quote(command));
    }
    std::string Screen() const { return tmux_.Pane("call"); }
    // The screen with its colours as SGR sequences.
    std::string ColouredScreen() const { return tmux_.Run("capture-pane -e -p -t call"); }
    void Type(const std::string& keys) const { tmux_.Run("send-keys -t call " + tvtest::Quote(keys) + " Enter"); }

private:
    tvtest::TmuxServer tmux_;
};
