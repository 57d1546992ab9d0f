// The real map model library, loaded once from the program folder as its callers load it.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Exports.h"

struct LumbraLibrary {
    void* handle = nullptr;
    CreateGisMapFn create = nullptr;
    FreeGisMapFn free = nullptr;
};

inline LumbraLibrary& Lumbra()
{
    static LumbraLibrary lib = [] {
        LumbraLibrary l;
        const char* bin = std::getenv("TV_BIN_DIR");
        std::string path = std::string(bin ? bin : ".") + "/libLumbra.so";
        l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (l.handle) {
            l.create = reinterpret_cast<CreateGisMapFn>(dlsym(l.handle, EXPORT_CREATE_GIS_MAP));
            l.free = reinterpret_cast<FreeGisMapFn>(dlsym(l.handle, EXPORT_FREE_GIS_MAP));
        }
        return l;
    }();
    return lib;
}
