/*
 * Runs a callback in a forked child and gathers its standard error through a pipe, then its exit
 * code, so a test can examine code that ends its own process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tvtest {

ChildEnd RunInChild(const std::function<void()>& body, bool nullStdin) {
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
    // While the parent held its own write end, read would never report end of file.
    close(fds[1]);
    std::string err;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Reaped after the pipe is drained, since a child with a full pipe could not exit.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

}  // namespace tvtest
