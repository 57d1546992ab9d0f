// The library's exports: CreatePentrel, FreePentrel, SetOwnerWnd.
#include <new>

#include "CRenderEngine.h"
#include "platform/export.h"
#include "platform/wintypes.h"
#include "support/CLogger.h"

// RunCreatePreamble is called before construction, and any exception from the constructor becomes
// a null return, so callers must check the result.
TV_EXTERN_C RenderEngine* CreatePentrel(int debug)
{
    RunCreatePreamble(true, debug);
    try {
        return new pentrel::CRenderEngine();
    } catch (...) {
        return nullptr;
    }
}

TV_EXTERN_C void FreePentrel(RenderEngine* engine)
{
    // The cast back to the concrete type makes its destructor run, and a null engine is accepted
    // because deleting null does nothing.
    delete static_cast<pentrel::CRenderEngine*>(engine);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    g_logger.SetOwnerWnd(owner);
}
