/*
 * Guards against a second running copy per user with a non-blocking exclusive flock on a lock
 * file, which the object keeps open until it is destroyed.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

CInstanceLock::CInstanceLock(const std::string& name)
{
    // One file per name and user, such as "<runtime folder>/app-1000.lock", so different users
    // never share a lock.
    path = RuntimeFolder() + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

CInstanceLock::~CInstanceLock()
{
    if (fd >= 0)
        ::close(fd);
}

bool CInstanceLock::Acquire()
{
    if (fd >= 0)
        return true;
    const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0)
        return true;  // no place for a lock file: run unguarded rather than refuse to start
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK counts as another holder; any other failure lets the program start.
        const bool held = errno == EWOULDBLOCK;
        ::close(f);
        return !held;
    }
    fd = f;
    return true;
}
