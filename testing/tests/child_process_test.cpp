// The shared helpers that make child processes: each child they make is checked, and only that
// child is signalled or waited for.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "testing/ChildRun.h"
#include "testing/DeadAndLiveProcess.h"

namespace {

bool Runs(pid_t pid)
{
    return kill(pid, 0) == 0;
}

TEST(RunInChild, GivesTheExitCodeOrTellsThatTheTimerEndedTheCheck)
{
    EXPECT_EQ(RunInChild(10, [] { return 0; }), 0);
    EXPECT_EQ(RunInChild(10, [] { return 7; }), 7);
    EXPECT_EQ(RunInChild(1,
                         [] {
                             pause();
                             return 0;
                         }),
              -1);
    // An open that waits on a named pipe without a writer ends with the timer.
    char folder[] = "/tmp/tv-child-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pipe = std::string(folder) + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(RunInChild(1, [&] { return ::open(pipe.c_str(), O_RDONLY) >= 0 ? 1 : 0; }), -1);
    unlink(pipe.c_str());
    rmdir(folder);
}

TEST(DeadAndLiveProcess, OneHasEndedAndTheOtherRunsUntilTheObjectGoes)
{
    pid_t live = 0;
    {
        const DeadAndLiveProcess p;
        EXPECT_GT(p.dead, 0);
        EXPECT_GT(p.live, 0);
        EXPECT_FALSE(Runs(p.dead));
        EXPECT_TRUE(Runs(p.live));
        live = p.live;
    }
    EXPECT_FALSE(Runs(live)) << "the running child is ended and reaped";
}

// When fork fails, the helper throws instead of signalling pid -1 (every process the user may
// signal) or waiting for any child. The child that tries it runs as an unprivileged user that may
// start no process, so that a faulty helper could only end that user's processes.
TEST(DeadAndLiveProcess, AFailedForkIsToldAndSignalsNoOtherProcess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to try it as a user that has no other processes";
    const int result = RunInChild(20, [] {
        const uid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            return 10;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 0;
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            return 11;
        try {
            const DeadAndLiveProcess p;
            return 1;  // a fork succeeded against the limit
        } catch (const std::runtime_error&) {
            return 0;
        }
    });
    EXPECT_EQ(result, 0) << "(1: fork succeeded, -1: the child was ended, 10/11: set-up)";
}

}  // namespace
