// libOrmidal.so bound by a benchmark as the program binds it: by its full path, from TV_BIN_DIR
// or else from the benchmark's own folder (the program folder, where the build puts both).
// GDAL's drivers are registered afterwards, once the library has pointed PROJ at its folder.
#pragma once

#include <dlfcn.h>
#include <gdal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Exports.h"

struct OrmidalLibrary {
    CreateOrmidalFn create = nullptr;
    FreeOrmidalFn free = nullptr;

    // False, with the reason on stderr, when the library or its exports are missing.
    bool Bind()
    {
        const char* binEnv = std::getenv("TV_BIN_DIR");
        const std::string lib =
            (binEnv ? std::string(binEnv) + "/" : OwnFolder()) + "libOrmidal.so";
        void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load %s: %s\n", lib.c_str(), dlerror());
            return false;
        }
        create = reinterpret_cast<CreateOrmidalFn>(dlsym(h, EXPORT_CREATE_ORMIDAL));
        free = reinterpret_cast<FreeOrmidalFn>(dlsym(h, EXPORT_FREE_ORMIDAL));
        GDALAllRegister();
        return create && free;
    }

private:
    static std::string OwnFolder()
    {
        char buf[4096];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0)
            return "./";
        buf[n] = 0;
        return std::filesystem::path(buf).parent_path().string() + "/";
    }
};
