// Library-wide state of the vector driver: the load-time set-up of GDAL and PROJ, and the
// driver lock that every driver object shares.
#pragma once

#include <mutex>
#include <string>

namespace ormidal {

// Runs once per process (later calls do nothing): registers GDAL's drivers, routes GDAL's
// error messages into the library log, silences GDAL's debug output and points PROJ at the
// "Proj" folder next to the library.
void InitLibrary();

// The folder of the library file, ending in '/'.
std::string LibraryFolder();

// The driver lock: one re-entrant mutex for all driver objects of the process.
std::recursive_mutex& DriverLock();

// Holds the driver lock for a scope, counting the calling thread's holds.
class DriverLockGuard {
public:
    explicit DriverLockGuard(std::recursive_mutex& lock);
    ~DriverLockGuard();
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;

private:
    std::recursive_mutex& lock;
};

// Lets the calling thread wait (for the network) without the driver lock: every hold it has
// is given up for the scope and taken back at its end. Nothing when it holds none.
class DriverLockReleased {
public:
    DriverLockReleased();
    ~DriverLockReleased();
    DriverLockReleased(const DriverLockReleased&) = delete;
    DriverLockReleased& operator=(const DriverLockReleased&) = delete;

private:
    int holds;
};

// The OGR drivers a source may be opened with, null-terminated (for GDALOpenEx).
const char* const* AllowedOgrDrivers();

}  // namespace ormidal
