// The exports of the map model library.
#include <new>

#include "map/DriverBinding.h"
#include "map/CGisMap.h"
#include "platform/export.h"
#include "support/CLogger.h"

TV_EXTERN_C GisMap* CreateGisMap(int debug)
{
    RunCreatePreamble(true, debug);
    // Nothrow new gives null on a failed allocation instead of an exception, so the caller gets
    // null after the failure is logged.
    CGisMap* map = new (std::nothrow) CGisMap;
    if (!map) {
        WriteLog(&g_logger, "Create GisMap ERROR");
        return nullptr;
    }
    map->EnableDebug(debug);
    return map;
}

TV_EXTERN_C void FreeGisMap(GisMap* map)
{
    // Deleting null does nothing, so a null handle is accepted.
    delete static_cast<CGisMap*>(map);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    PassOwnerWndToDrivers(owner);
    g_logger.SetOwnerWnd(owner);
}
