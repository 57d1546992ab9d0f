// The single-instance guard: an exclusive lock on a file of the user's runtime folder. The
// system drops the lock when the process ends, however it ends, so a crashed program never
// blocks the next start.
#pragma once

#include <string>

class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // False when another process holds the lock; true otherwise (also when no lock file can be
    // made, in which case the program runs unguarded).
    bool Acquire();
    const std::string& Path() const { return path; }

private:
    std::string path;
    int fd = -1;
};
