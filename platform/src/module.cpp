/*
 * Locates the running executable and the loaded object holding a given address, derives folder,
 * log-folder and shared-library file names from paths, and wraps dlopen, dlsym and dlclose. A
 * failed load stores the loader's message in a per-thread string that LastLoadError returns, so
 * each thread sees only its own last failure.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
thread_local std::string t_loadError;

bool endsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}
}  // namespace

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    // One byte is kept back for the terminator, which readlink does not add.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    buf[n] = 0;
    return buf;
}

std::string ModulePathOf(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return ExecutablePath();
    std::string path = info.dli_fname;
    if (path.empty() || path.find('/') == std::string::npos)
        return ExecutablePath();  // the main program reports its bare name
    // A relative name is resolved against the current directory; if getcwd fails, it is returned
    // unchanged.
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    size_t pos = path.find_last_of("/\\");
    // The folder keeps its trailing separator, either slash or backslash, e.g. "/opt/app/x" gives
    // "/opt/app/"; a bare name gives an empty folder.
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string LogFolderOf(const std::string& folder)
{
    const char* chosen = std::getenv("TV_LOG_DIR");
    if (chosen && *chosen)
        return chosen;
    // folder is expected to end with a separator, as FolderOf returns it.
    return folder + "Log";
}

std::string LibraryFileName(const std::string& name)
{
    std::string folder = FolderOf(name);
    std::string file = name.substr(folder.size());
    // Names already in lib….so form pass unchanged; otherwise a .dll or .so suffix in any case is
    // stripped and lib and .so are added, e.g. "plugins/Foo.DLL" gives "plugins/libFoo.so".
    if (endsWith(file, ".so") && file.rfind("lib", 0) == 0)
        return name;
    size_t dot = file.rfind('.');
    if (dot != std::string::npos &&
        (equalsNoCase(file.substr(dot), ".dll") || equalsNoCase(file.substr(dot), ".so")))
        file = file.substr(0, dot);
    return folder + "lib" + file + ".so";
}

void* LoadLibraryFile(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = dlerror();
        t_loadError = err ? err : "unknown error";
    }
    return handle;
}

void* GetExportAddress(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    // Clears any pending error so a later dlerror reflects only this lookup.
    dlerror();
    return dlsym(library, name);
}

bool FreeLibraryHandle(void* library)
{
    return library && dlclose(library) == 0;
}

std::string LastLoadError()
{
    return t_loadError;
}
