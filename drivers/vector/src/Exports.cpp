// The three exports of libOrmidal.so.
#include <new>

#include "CVectorSource.h"
#include "Exports.h"
#include "Library.h"
#include "platform/export.h"
#include "support/CLogger.h"

// Prepares the library before every creation; returns null when the source cannot be allocated.
TV_EXTERN_C VectorSource* CreateOrmidal()
{
    ormidal::InitLibrary();
    RunCreatePreamble(false, 0);
    return new (std::nothrow) ormidal::CVectorSource();
}

// Takes a pointer from CreateOrmidal; null deletes nothing.
TV_EXTERN_C void FreeOrmidal(VectorSource* source)
{
    delete static_cast<ormidal::CVectorSource*>(source);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    g_logger.SetOwnerWnd(owner);
}
