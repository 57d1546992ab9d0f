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
using DriverLockGuard = std::lock_guard<std::recursive_mutex>;

// The OGR drivers a source may be opened with, null-terminated (for GDALOpenEx).
const char* const* AllowedOgrDrivers();

}  // namespace ormidal
