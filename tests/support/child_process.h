// Code that ends the program (fatal errors, the door's exits) run in a
// child process, with what it wrote on standard error.
#pragma once
#include <functional>
#include <string>

namespace tvtest {

struct ChildEnd {
    int exitCode;      // -1 when it did not exit (a signal) or could not start
    std::string err;   // its standard error
};

// Forks and runs body in the child with standard error on a pipe (and
// standard input at its end when nullStdin). The body is expected to end
// the process itself; one that returns ends it with exit code 127.
ChildEnd RunInChild(const std::function<void()>& body, bool nullStdin = false);

}  // namespace tvtest
