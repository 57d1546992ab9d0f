// Run-time binding of a library by file name and calls of its exports by name.
#pragma once

#include <cstdint>
#include <type_traits>

#include "support/CLogger.h"

class CDllLoader {
public:
    CDllLoader() = default;
    ~CDllLoader();
    CDllLoader(const CDllLoader&) = delete;
    CDllLoader& operator=(const CDllLoader&) = delete;

    // Unloads what is loaded, keeps a copy of the name (also on failure) and loads it.
    bool Load(const char* fileName);
    bool Unload();
    bool IsLoaded() const { return module != nullptr; }
    // The export's address, or null.
    void* GetExport(const char* name) const;

    void* module = nullptr;
    char* path = nullptr;
};

// Calls an export with 20 pointer-sized argument words (those not given are 0) and returns its
// pointer-sized result. 0 without a loaded library; a missing export shows the box
// "Function '%s' missing in %s" titled "Error" and answers 0.
intptr_t CallExportWords(CDllLoader* loader, const char* name, const intptr_t* args, int argCount);

template <typename T> inline intptr_t ToExportWord(T value)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<intptr_t>(value);
    else
        return static_cast<intptr_t>(value);
}

template <typename... Args>
inline intptr_t CallExport(CDllLoader* loader, const char* name, Args... args)
{
    static_assert(sizeof...(Args) <= 20, "at most 20 arguments");
    intptr_t words[20] = {ToExportWord(args)...};
    return CallExportWords(loader, name, words, static_cast<int>(sizeof...(Args)));
}

// Binds a neighbour library from this library's folder, as the family does it: nothing when
// already loaded; otherwise loads <module folder><library file name>, hands it our owner window
// through its "SetOwnerWnd" export, or logs the error and shows "Load %s ERROR". True when loaded.
bool BindModuleLibrary(CDllLoader* loader, const char* libraryName);
