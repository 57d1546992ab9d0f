/*
 * Sends GDAL messages raised while a CGdalErrorScope lives to the driver's log: the constructor
 * pushes the handler with itself as user data and the destructor pops it, so scopes must end in
 * reverse order.
 */
#include "GdalErrors.h"

#include <cpl_error.h>

#include "support/CLogger.h"

namespace {

void CPL_STDCALL logGdalMessage(CPLErr level, CPLErrorNum code, const char* message)
{
    auto* scope = static_cast<CGdalErrorScope*>(CPLGetErrorHandlerUserData());
    if (level == CE_Debug)
        return;
    const char* text = message ? message : "";
    // Warnings are logged but not counted, so only errors change ErrorCount and LastError.
    if (level == CE_Warning) {
        WriteDebugLog(&g_logger, "GDAL warning %d: %s", static_cast<int>(code), text);
        return;
    }
    WriteLog(&g_logger, "GDAL error %d: %s", static_cast<int>(code), text);
    if (scope) {
        scope->lastError = text;
        ++scope->errorCount;
    }
}

}  // namespace

CGdalErrorScope::CGdalErrorScope()
{
    CPLPushErrorHandlerEx(logGdalMessage, this);
}

CGdalErrorScope::~CGdalErrorScope()
{
    CPLPopErrorHandler();
}
