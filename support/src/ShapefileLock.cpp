#include "support/ShapefileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// How long the lock is tried for when a short wait is allowed, in steps; a rebuild by another
// instance of the program holds it longer at times, and the way without it is safe.
constexpr int kLockTries = 20;
constexpr long kLockStepNanoseconds = 5 * 1000 * 1000;
// How often a lock taken on a file renamed away meanwhile is taken again on the new one.
constexpr int kRenamedTries = 8;

using FileId = std::pair<dev_t, ino_t>;

// The files (device, inode) whose lock this process found held by another at its last try:
// tried once only, without waiting, until it is taken again.
std::mutex g_heldLock;
std::set<FileId> g_heldElsewhere;

// The locks this thread holds: one descriptor per file, shared by the holders nested in the
// outermost.
struct Holding {
    int fd = -1;
    bool writable = false;
    bool unsupported = false;
    int holders = 0;
};
thread_local std::map<FileId, Holding> t_holding;

enum class LockTry { Taken, HeldElsewhere, Unsupported };

// The errors of a file system that has no flock (no lock manager, a descriptor it will not
// lock) rather than a lock held by someone.
bool NoLockHere(int code)
{
    return code == ENOLCK || code == EOPNOTSUPP || code == ENOTSUP || code == EINVAL ||
           code == EBADF;
}

LockTry TakeLock(int fd, const FileId& file, ShapefileLock::Wait wait)
{
    bool heldBefore;
    {
        std::lock_guard<std::mutex> guard(g_heldLock);
        heldBefore = g_heldElsewhere.count(file) != 0;
    }
    const int tries = heldBefore || wait == ShapefileLock::Wait::Never ? 1 : kLockTries;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            const timespec step{0, kLockStepNanoseconds};
            nanosleep(&step, nullptr);
        }
        int code = 0;
        do
            code = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        while (code == EINTR);
        if (code == 0) {
            if (heldBefore) {
                std::lock_guard<std::mutex> guard(g_heldLock);
                g_heldElsewhere.erase(file);
            }
            return LockTry::Taken;
        }
        if (NoLockHere(code))
            return LockTry::Unsupported;
    }
    std::lock_guard<std::mutex> guard(g_heldLock);
    g_heldElsewhere.insert(file);
    return LockTry::HeldElsewhere;
}

}  // namespace

ShapefileLock::ShapefileLock(const std::string& shapePath, Wait wait, Opening opening)
    : path(shapePath)
{
    for (int renamed = 0; renamed < kRenamedTries; ++renamed) {
        if (!open(opening))
            return;
        // The thread holds the file's lock already: the same lock.
        const auto outer = t_holding.find({device, inode});
        if (outer != t_holding.end()) {
            ::close(fd);
            fd = outer->second.fd;
            writable = outer->second.writable;
            unsupported = outer->second.unsupported;
            ++outer->second.holders;
            held = true;
            return;
        }
        take(wait);
        if (held || heldElsewhere)
            return;
    }
    // Renamed away at every try: as a file that is not there.
    openError = ENOENT;
}

bool ShapefileLock::open(Opening opening)
{
    if (opening == Opening::Append) {
        fd = OpenForAppend(path, O_RDWR, {path}, &refusal);
        writable = fd >= 0;
    } else {
        // For writing where the user may (NFS locks only such a descriptor), else for reading;
        // never waiting (a pipe is no shapefile).
        const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        fd = ::open(path.c_str(), O_RDWR | flags);
        writable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY))
            fd = ::open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) {
        openError = errno;
        return false;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openError = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        fd = -1;
        return false;
    }
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

void ShapefileLock::take(Wait wait)
{
    const LockTry tried = TakeLock(fd, {device, inode}, wait);
    if (tried == LockTry::HeldElsewhere) {
        heldElsewhere = true;
        ::close(fd);
        fd = -1;
        return;
    }
    // The name may have been given another file (a replacement renamed over it) between the
    // open and the lock: the lock of the file gone from the name guards nothing. A link is
    // followed where the opening followed it.
    struct stat now { };
    if (tried == LockTry::Taken &&
        (::stat(path.c_str(), &now) != 0 || now.st_dev != device || now.st_ino != inode)) {
        ::close(fd);
        fd = -1;
        return;
    }
    unsupported = tried == LockTry::Unsupported;
    held = true;
    t_holding[{device, inode}] = Holding{fd, writable, unsupported, 1};
}

int ShapefileLock::HeldDescriptor(const std::string& path)
{
    struct stat st { };
    if (t_holding.empty() || ::stat(path.c_str(), &st) != 0)
        return -1;
    const auto holding = t_holding.find({st.st_dev, st.st_ino});
    return holding == t_holding.end() ? -1 : holding->second.fd;
}

bool ShapefileLock::TellUnsupported() const
{
    if (!unsupported)
        return false;
    static std::set<std::string>* told = new std::set<std::string>;  // lives until the end
    std::lock_guard<std::mutex> lock(g_heldLock);
    return told->insert(path).second;
}

void ShapefileLock::release()
{
    if (!held)
        return;
    // The descriptor goes with the last holder of the lock, whichever that is.
    const auto holding = t_holding.find({device, inode});
    if (holding == t_holding.end() || --holding->second.holders > 0)
        return;
    t_holding.erase(holding);
    ::close(fd);
}

ShapefileLock::~ShapefileLock()
{
    release();
}
