// Stand-ins for the drawing engine library, for the map control's failure paths: one whose
// CreatePentrel makes no engine (ENGINE_NULL), one whose engine refuses every canvas (the
// interface's empty bodies).
#include "RenderEngine.h"
#include "platform/export.h"
#include "platform/wintypes.h"

namespace {
class RefusingEngine final : public RenderEngine { };
}  // namespace

TV_EXTERN_C RenderEngine* CreatePentrel(int)
{
#ifdef ENGINE_NULL
    return nullptr;
#else
    return new RefusingEngine;
#endif
}

TV_EXTERN_C void FreePentrel(RenderEngine* engine)
{
    delete static_cast<RefusingEngine*>(engine);
}

TV_EXTERN_C void SetOwnerWnd(HWND) { }
