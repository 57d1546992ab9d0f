#include "support/ShapefileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace {

// How long the lock is tried for, in steps; a rebuild by another instance of the program holds
// it longer at times, and the way without it is safe.
constexpr int kLockTries = 20;
constexpr long kLockStepNanoseconds = 5 * 1000 * 1000;

// The files (device, inode) whose lock this process found held by another at its last try:
// tried once only, without waiting, until it is taken again.
std::mutex g_heldLock;
std::set<std::pair<dev_t, ino_t>> g_heldElsewhere;

enum class LockTry { Taken, HeldElsewhere, Failed };

LockTry TakeLock(int fd, const struct stat& st)
{
    const std::pair<dev_t, ino_t> file(st.st_dev, st.st_ino);
    bool heldBefore;
    {
        std::lock_guard<std::mutex> guard(g_heldLock);
        heldBefore = g_heldElsewhere.count(file) != 0;
    }
    const int tries = heldBefore ? 1 : kLockTries;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            const timespec step{0, kLockStepNanoseconds};
            nanosleep(&step, nullptr);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (heldBefore) {
                std::lock_guard<std::mutex> guard(g_heldLock);
                g_heldElsewhere.erase(file);
            }
            return LockTry::Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockTry::Failed;
    }
    std::lock_guard<std::mutex> guard(g_heldLock);
    g_heldElsewhere.insert(file);
    return LockTry::HeldElsewhere;
}

}  // namespace

ShapefileLock::ShapefileLock(const std::string& shapePath)
{
    // The set's main file, opened for reading only, never waiting (a pipe is no shapefile);
    // where it cannot be opened or locked, the decisions are made without the lock.
    const int f = ::open(shapePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0)
        return;
    struct stat st { };
    if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return;
    }
    const LockTry taken = TakeLock(f, st);
    if (taken != LockTry::Taken) {
        heldElsewhere = taken == LockTry::HeldElsewhere;
        ::close(f);
        return;
    }
    fd = f;
}

ShapefileLock::~ShapefileLock()
{
    if (fd >= 0)
        ::close(fd);
}
