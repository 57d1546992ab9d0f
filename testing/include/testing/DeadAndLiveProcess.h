// Two process ids for tests of what belongs to a process that has ended: one of a process that
// has ended, and one of a process that runs until the object is destroyed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

struct DeadAndLiveProcess {
    pid_t dead = 0, live = 0;
    DeadAndLiveProcess()
    {
        dead = fork();
        if (dead == 0)
            _exit(0);
        waitpid(dead, nullptr, 0);
        live = fork();
        if (live == 0) {
            pause();
            _exit(0);
        }
    }
    ~DeadAndLiveProcess()
    {
        kill(live, SIGKILL);
        waitpid(live, nullptr, 0);
    }
    DeadAndLiveProcess(const DeadAndLiveProcess&) = delete;
    DeadAndLiveProcess& operator=(const DeadAndLiveProcess&) = delete;
};
