// A small library of the family's shape, used by the support tests: it links the support code
// and offers a create export with the usual preamble and a few probes.
#include <cstdint>

#include "platform/export.h"
#include "support/CLogger.h"

TV_EXTERN_C intptr_t TestCreate(intptr_t debug)
{
    RunCreatePreamble(true, static_cast<int>(debug));
    return 1;
}

TV_EXTERN_C intptr_t SetOwnerWnd(HWND wnd)
{
    g_logger.SetOwnerWnd(wnd);
    return 0;
}

TV_EXTERN_C intptr_t TestGetOwner()
{
    return reinterpret_cast<intptr_t>(g_logger.GetOwnerWnd());
}

TV_EXTERN_C intptr_t TestLog(const char* text)
{
    WriteLog(&g_logger, "%s: %s", TESTLIB_NAME, text);
    return 1;
}

TV_EXTERN_C intptr_t TestDebugLog(const char* text)
{
    WriteDebugLog(&g_logger, "%s", text);
    return 1;
}

TV_EXTERN_C const char* TestLogDir()
{
    return g_logger.dir;
}

TV_EXTERN_C const char* TestModuleFolder()
{
    return g_moduleFolder.GetText();
}

// Hands its argument back unchanged: checks that pointer-sized words pass intact.
TV_EXTERN_C intptr_t TestEcho(intptr_t word)
{
    return word;
}

TV_EXTERN_C intptr_t TestSum3(intptr_t a, intptr_t b, intptr_t c)
{
    return a + b + c;
}
