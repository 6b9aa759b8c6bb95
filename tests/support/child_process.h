// Code that ends the program (fatal errors, the door's exits) run in a
// child process, with what it wrote on standard error. Header-only on
// purpose: the util tests, which link nothing but their own layer, use it
// too.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
inline ChildEnd RunInChild(const std::function<void()>& body, bool nullStdin = false) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    std::fflush(nullptr);   // nothing buffered is written twice
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {-1, "fork failed"};
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        if (nullStdin) {
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        }
        body();
        _exit(127);
    }
    close(fds[1]);
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace tvtest
