#include "Library.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "platform/module.h"
#include "support/CLogger.h"

namespace ormidal {

namespace {

CPLErrorHandler g_previousHandler = nullptr;

// GDAL's messages also go to the library log, verbatim; GDAL's usual handling then goes on.
// Debug messages are dropped here, whatever "CPL_DEBUG" says: the library's own debug lines
// go through its logger.
void CPL_STDCALL ErrorToLog(CPLErr errorClass, CPLErrorNum number, const char* message)
{
    if (errorClass == CE_Debug)
        return;
    WriteLog(&g_logger, "%s", message ? message : "");
    if (g_previousHandler)
        g_previousHandler(errorClass, number, message);
    else
        CPLDefaultErrorHandler(errorClass, number, message);
}

}  // namespace

std::string LibraryFolder()
{
    return FolderOf(ModulePathOf(reinterpret_cast<const void*>(&InitLibrary)));
}

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The log folder next to the library, so that messages raised before the first driver
        // object is made land in the library's own log.
        RunCreatePreamble(false, 0);
        GDALAllRegister();
        CPLSetConfigOption("CPL_DEBUG", "OFF");
        std::string proj = LibraryFolder() + "Proj";
        const char* paths[] = {proj.c_str(), nullptr};
        OSRSetPROJSearchPaths(paths);
        CPLErrorHandler previous = CPLSetErrorHandler(ErrorToLog);
        if (previous != ErrorToLog)
            g_previousHandler = previous;
    });
}

std::recursive_mutex& DriverLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace {
thread_local int t_driverLockHolds = 0;  // the calling thread's holds of the driver lock
}  // namespace

DriverLockGuard::DriverLockGuard(std::recursive_mutex& l) : lock(l)
{
    lock.lock();
    ++t_driverLockHolds;
}

DriverLockGuard::~DriverLockGuard()
{
    --t_driverLockHolds;
    lock.unlock();
}

DriverLockReleased::DriverLockReleased() : holds(t_driverLockHolds)
{
    for (int i = 0; i < holds; ++i)
        DriverLock().unlock();
    t_driverLockHolds = 0;
}

DriverLockReleased::~DriverLockReleased()
{
    for (int i = 0; i < holds; ++i)
        DriverLock().lock();
    t_driverLockHolds = holds;
}

const char* const* AllowedOgrDrivers()
{
    static const char* const drivers[] = {"ESRI Shapefile", "MapInfo File", "DGN", "Memory",
                                          nullptr};
    return drivers;
}

}  // namespace ormidal
