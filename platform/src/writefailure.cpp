/*
 * Keeps the first write failure per thread until it is taken, and reports each distinct log
 * refusal once. TellLogRefusal records the (file, instead) pair under a mutex and skips pairs
 * already seen. It then hands the refusal to the installed teller outside the lock, or prints it
 * to stderr when no teller is installed.
 */
#include "platform/writefailure.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace {

thread_local WriteFailure t_failure;

}  // namespace

void NoteWriteFailure(const WriteFailure& failure)
{
    // Only the first failure since the last clear or take is kept. Later failures are dropped
    // while file is non-empty.
    if (t_failure.file.empty())
        t_failure = failure;
}

void ClearWriteFailure()
{
    t_failure = WriteFailure();
}

WriteFailure TakeWriteFailure()
{
    WriteFailure taken = std::move(t_failure);
    // The slot is reset explicitly so that the next failure on this thread is recorded again.
    t_failure = WriteFailure();
    return taken;
}

namespace {

std::mutex g_tellMutex;
LogRefusalTeller g_teller = nullptr;

}  // namespace

void TellLogRefusal(const LogRefusal& refusal)
{
    LogRefusalTeller teller = nullptr;
    {
        static std::set<std::pair<std::string, std::string>>* told =
            new std::set<std::pair<std::string, std::string>>;  // lives until the end
        std::lock_guard<std::mutex> lock(g_tellMutex);
        if (!told->insert({refusal.file, refusal.instead}).second)
            return;
        teller = g_teller;
    }
    if (teller) {
        teller(refusal);
        return;
    }
    if (refusal.instead.empty())
        std::fprintf(stderr, "%s: not a log file the program writes; the log is not written\n",
                     refusal.file.c_str());
    else
        std::fprintf(stderr, "%s: not a log file the program writes; the log goes on in %s\n",
                     refusal.file.c_str(), refusal.instead.c_str());
}

LogRefusalTeller SetLogRefusalTeller(LogRefusalTeller teller)
{
    std::lock_guard<std::mutex> lock(g_tellMutex);
    const LogRefusalTeller previous = g_teller;
    g_teller = teller;
    return previous;
}
