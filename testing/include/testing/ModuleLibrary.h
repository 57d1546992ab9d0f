// A library of the family bound in a test as its callers bind it: dlopen of its full path with
// RTLD_NOW | RTLD_LOCAL, the create and free exports typed, SetOwnerWnd when it has one. Libraries
// stay loaded to the end of the process, as the program folder's libraries do.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Exports.h"
#include "platform/module.h"

// The program folder the build puts every library in (TV_BIN_DIR), ending in '/'.
inline std::string TestProgramFolder()
{
    const char* bin = std::getenv("TV_BIN_DIR");
    return std::string(bin ? bin : ".") + "/";
}

// The log folder of the program folder's libraries in this test (LogFolderOf), ending in '/'.
inline std::string TestLogFolder()
{
    return LogFolderOf(TestProgramFolder()) + "/";
}

template <class CreateFn, class FreeFn> struct ModuleLibrary {
    void* handle = nullptr;
    CreateFn create = nullptr;
    FreeFn free = nullptr;
    SetOwnerWndFn setOwnerWnd = nullptr;
    std::string path;
    std::string error;  // why binding failed, empty when it did not

    bool Ok() const { return handle && create && free; }

    // Any other export, typed; null when the library or the export is missing.
    template <class Fn> Fn Symbol(const char* name) const
    {
        return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    }

    static ModuleLibrary Bind(const std::string& path, const char* createName, const char* freeName)
    {
        ModuleLibrary l;
        l.path = path;
        l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* e = dlerror();
            l.error = e ? e : "cannot load " + path;
            return l;
        }
        l.create = l.template Symbol<CreateFn>(createName);
        l.free = l.template Symbol<FreeFn>(freeName);
        l.setOwnerWnd = l.template Symbol<SetOwnerWndFn>(EXPORT_SET_OWNER_WND);
        if (!l.create || !l.free)
            l.error = path + " lacks " + createName + " or " + freeName;
        return l;
    }
};

using LumbraLibrary = ModuleLibrary<CreateGisMapFn, FreeGisMapFn>;
using PentrelLibrary = ModuleLibrary<CreatePentrelFn, FreePentrelFn>;
using OrmidalLibrary = ModuleLibrary<CreateOrmidalFn, FreeOrmidalFn>;
using QuintrelLibrary = ModuleLibrary<CreateQuintrelFn, FreeQuintrelFn>;
using SorvikLibrary = ModuleLibrary<CreateMapControlFn, FreeMapControlFn>;

// Each library of the family bound from a folder (its path ending in '/').
inline LumbraLibrary BindLumbra(const std::string& folder)
{
    return LumbraLibrary::Bind(folder + "libLumbra.so", EXPORT_CREATE_GIS_MAP, EXPORT_FREE_GIS_MAP);
}
inline PentrelLibrary BindPentrel(const std::string& folder)
{
    return PentrelLibrary::Bind(folder + "libPentrel.so", EXPORT_CREATE_PENTREL,
                                EXPORT_FREE_PENTREL);
}
inline OrmidalLibrary BindOrmidal(const std::string& folder)
{
    return OrmidalLibrary::Bind(folder + "libOrmidal.so", EXPORT_CREATE_ORMIDAL,
                                EXPORT_FREE_ORMIDAL);
}
inline QuintrelLibrary BindQuintrel(const std::string& folder)
{
    return QuintrelLibrary::Bind(folder + "libQuintrel.so", EXPORT_CREATE_QUINTREL,
                                 EXPORT_FREE_QUINTREL);
}
inline SorvikLibrary BindSorvik(const std::string& folder)
{
    return SorvikLibrary::Bind(folder + "libSorvik.so", EXPORT_CREATE_MAP_CONTROL,
                               EXPORT_FREE_MAP_CONTROL);
}

// Each real library of the program folder, bound once per process.
inline const LumbraLibrary& Lumbra()
{
    static const LumbraLibrary l = BindLumbra(TestProgramFolder());
    return l;
}
inline const PentrelLibrary& Pentrel()
{
    static const PentrelLibrary l = BindPentrel(TestProgramFolder());
    return l;
}
inline const OrmidalLibrary& Ormidal()
{
    static const OrmidalLibrary l = BindOrmidal(TestProgramFolder());
    return l;
}
inline const QuintrelLibrary& Quintrel()
{
    static const QuintrelLibrary l = BindQuintrel(TestProgramFolder());
    return l;
}
inline const SorvikLibrary& Sorvik()
{
    static const SorvikLibrary l = BindSorvik(TestProgramFolder());
    return l;
}
