/*
 * Loads one shared library through the platform module calls and keeps its handle and the path it
 * was asked to load. It looks up exports by name. CallExportWords finds an export and calls it
 * with up to twenty word-sized arguments, and shows a message box when the name is missing.
 * BindModuleLibrary loads a library from the module folder only when none is loaded yet, then
 * hands it the logger's owner window.
 */
#include "support/CDllLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/module.h"
#include "platform/msgbox.h"

CDllLoader::~CDllLoader()
{
    Unload();
    std::free(path);
}

bool CDllLoader::Load(const char* fileName)
{
    Unload();
    std::free(path);
    // The path is kept even when the load fails, so a later missing-export message can name the
    // file; a null name clears it.
    path = fileName ? strdup(fileName) : nullptr;
    if (!fileName)
        return false;
    module = LoadLibraryFile(fileName);
    return module != nullptr;
}

bool CDllLoader::Unload()
{
    if (!module)
        return false;
    FreeLibraryHandle(module);
    module = nullptr;
    return true;
}

void* CDllLoader::GetExport(const char* name) const
{
    return GetExportAddress(module, name);
}

intptr_t CallExportWords(CDllLoader* loader, const char* name, const intptr_t* args, int argCount)
{
    if (!loader || !loader->IsLoaded())
        return 0;
    void* address = loader->GetExport(name);
    if (!address) {
        char text[256];
        std::snprintf(text, sizeof text, "Function '%s' missing in %s", name ? name : "",
                      loader->path ? loader->path : "");
        MessageBox(nullptr, text, "Error", MB_OK);
        return 0;
    }
    // Arguments past the twentieth are dropped and unused slots stay zero, so three arguments are
    // passed as (a, b, c, 0, ..., 0).
    intptr_t w[20] = {};
    for (int i = 0; i < argCount && i < 20; ++i)
        w[i] = args[i];
    // Every export the family calls this way takes and returns pointer-sized integer words;
    // on the x86-64 calling convention the words an export does not declare are ignored.
    using Export20 =
        intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                     intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                     intptr_t, intptr_t, intptr_t, intptr_t);
    auto fn = reinterpret_cast<Export20>(address);
    return fn(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12],
              w[13], w[14], w[15], w[16], w[17], w[18], w[19]);
}

bool BindModuleLibrary(CDllLoader* loader, const char* libraryName)
{
    if (!loader)
        return false;
    // A loader that already holds a module is left as it is, so repeated binds load the library
    // once.
    if (loader->IsLoaded())
        return true;
    std::string full =
        std::string(g_moduleFolder.GetText()) + LibraryFileName(libraryName ? libraryName : "");
    if (loader->Load(full.c_str())) {
        CallExport(loader, "SetOwnerWnd", g_logger.GetOwnerWnd());
        return true;
    }
    // A failure is logged as the system error code, then the loader's error text, then a box that
    // names the full path.
    ErrorCode(&g_logger);
    WriteLog(&g_logger, "%s", LastLoadError().c_str());
    MessBox(&g_logger, "Load %s ERROR", full.c_str());
    return false;
}
