// The exports of the map control library: CreateMapControl, FreeMapControl, SetOwnerWnd.
#include <new>

#include "CMapControl.h"
#include "platform/export.h"
#include "support/CLogger.h"

TV_EXTERN_C MapControl* CreateMapControl(HWND owner, UINT ctrlId, int debug)
{
    RunCreatePreamble(true, debug);
    // With nothrow, a failed allocation returns null instead of throwing.
    CMapControl* control = new (std::nothrow) CMapControl(debug);
    if (!control)
        return nullptr;
    control->SetDebug(debug);
    // A control whose Init fails is torn down through Destroy, and the caller gets null.
    if (!control->Init(owner, ctrlId)) {
        control->Destroy();
        return nullptr;
    }
    return control;
}

TV_EXTERN_C void FreeMapControl(MapControl* control)
{
    if (!control)
        return;
    WriteDebugLog(&g_logger, "Free engine");
    control->Destroy();
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    g_logger.SetOwnerWnd(owner);
}
