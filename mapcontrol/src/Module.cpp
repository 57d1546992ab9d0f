#include "Module.h"

#include <mutex>

#include "GisMap.h"
#include "platform/module.h"
#include "platform/syserror.h"

CDllLoader g_lumbraLoader;
CDllLoader g_quintrelLoader;
CDllLoader g_pentrelLoader;

namespace {

// One process mutex for the library's lifetime: it is never closed with a control, because a
// worker may still wait on it while the UI thread frees one.
std::recursive_mutex& RefreshMutex()
{
    static std::recursive_mutex m;
    return m;
}

}  // namespace

std::string LibraryFile(const char* name)
{
    return LibraryFileName(name);
}

std::string ModuleLibraryPath(const char* name)
{
    return std::string(g_moduleFolder.GetText()) + LibraryFileName(name);
}

void LockRefresh()
{
    RefreshMutex().lock();
}

bool TryLockRefresh()
{
    return RefreshMutex().try_lock();
}

void UnlockRefresh()
{
    RefreshMutex().unlock();
}

void ErrorCodeBox()
{
    const int code = GetLastSystemError();
    std::string reason = LastLoadError();
    if (reason.empty() && code != 0)
        reason = SystemErrorText(code);
    if (code != 0)
        WriteLog(&g_logger, "ErrorCode: %d", code);
    if (!reason.empty())
        ErrorBox(&g_logger, "%s", reason.c_str());
}

MapLock::MapLock(GisMap* map) : map_(map)
{
    if (map_)
        map_->Lock();
}

MapLock::~MapLock()
{
    if (map_)
        map_->Unlock();
}
