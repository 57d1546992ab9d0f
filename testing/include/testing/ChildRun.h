// Runs a check in a child process that a timer ends, so that a check that hangs (an open or a
// read that waits on a named pipe or never comes to the end of a device) fails instead of
// blocking the test run.
#pragma once

#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The check's result as the child's exit code (0-255); -1 when the timer or another signal
// ended the child, -2 when no child could be made.
inline int RunInChild(unsigned seconds, const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child < 0)
        return -2;
    if (child == 0) {
        alarm(seconds);
        _exit(check());
    }
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
