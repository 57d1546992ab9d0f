// Two process ids for tests of what belongs to a process that has ended: one of a process that
// has ended, and one of a process that runs until the object is destroyed, with their starts
// (clock ticks after the boot) for their process tags (support/ProcessIdentity.h ProcessTagOf).
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <cstdlib>
#include <stdexcept>
#include <string>

// Throws when a child cannot be made (a test that uses it then fails). The destructor ends and
// reaps only the child this object made: never pid 0 or -1, which would signal or reap others.
struct DeadAndLiveProcess {
    pid_t dead = 0, live = 0;
    unsigned long long deadStart = 0, liveStart = 0;
    DeadAndLiveProcess()
    {
        dead = fork();
        if (dead < 0)
            throw std::runtime_error("fork failed for the ended process");
        if (dead == 0)
            _exit(0);
        // Its start is read while it has ended and is not yet reaped.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(dead), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) { }
        deadStart = StartOf(dead);
        Reap(dead);
        live = fork();
        if (live < 0)
            throw std::runtime_error("fork failed for the running process");
        if (live == 0) {
            for (;;)
                pause();
        }
        liveStart = StartOf(live);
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
    // Field 22 of /proc/<pid>/stat; 0 when it cannot be read.
    static unsigned long long StartOf(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string line, field;
        if (!std::getline(in, line) || line.rfind(')') == std::string::npos)
            return 0;
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        for (int i = 3; i <= 22; ++i)
            if (!(fields >> field))
                return 0;
        return std::strtoull(field.c_str(), nullptr, 10);
    }
    static void Reap(pid_t child)
    {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
    }
};
