// Two process ids for tests of what belongs to a process that has ended: one of a process that
// has ended, and one of a process that runs until the object is destroyed.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

// Throws when a child cannot be made (a test that uses it then fails). The destructor ends and
// reaps only the child this object made: never pid 0 or -1, which would signal or reap others.
struct DeadAndLiveProcess {
    pid_t dead = 0, live = 0;
    DeadAndLiveProcess()
    {
        dead = fork();
        if (dead < 0)
            throw std::runtime_error("fork failed for the ended process");
        if (dead == 0)
            _exit(0);
        Reap(dead);
        live = fork();
        if (live < 0)
            throw std::runtime_error("fork failed for the running process");
        if (live == 0) {
            for (;;)
                pause();
        }
    }
    ~DeadAndLiveProcess()
    {
        if (live > 0) {
            kill(live, SIGKILL);
            Reap(live);
        }
    }
    DeadAndLiveProcess(const DeadAndLiveProcess&) = delete;
    DeadAndLiveProcess& operator=(const DeadAndLiveProcess&) = delete;

private:
    static void Reap(pid_t child)
    {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }
};
