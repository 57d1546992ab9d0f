// The process's soft limit of open files set just above what it holds now: the lowest free
// descriptor plus room. For tests that run a child near its limit.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// False when the limit could not be set. Only the soft limit changes, so a later call may raise it
// again up to the hard one.
inline bool LimitOpenFilesAboveLowestFree(int room)
{
    const int lowest = ::open("/dev/null", O_RDONLY);
    if (lowest < 0)
        return false;
    ::close(lowest);
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = static_cast<rlim_t>(lowest + room);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
