#include "support/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsRegularFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpecialFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

FILE* OpenRegularFile(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // Without O_NONBLOCK the open of a named pipe would wait for a writer; what was opened is
    // judged by the open descriptor, so that the file cannot be swapped in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st { };
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return f;
}

std::string SpecialCompanionFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string prefix =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    if (name.empty())
        return std::string();
    const size_t dot = name.find_last_of('.');
    const std::string stem = name.substr(0, dot) + ".";
    DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
    if (!dir)
        return IsSpecialFile(path) ? path : std::string();
    std::string found;
    while (const dirent* e = readdir(dir)) {
        // Regular files and folders are told by the listing; links and the rest by stat.
        if (e->d_type == DT_REG || e->d_type == DT_DIR)
            continue;
        if (strcasecmp(e->d_name, name.c_str()) != 0 &&
            strncasecmp(e->d_name, stem.c_str(), stem.size()) != 0)
            continue;
        const std::string sibling = prefix + e->d_name;
        if (IsSpecialFile(sibling)) {
            found = sibling;
            break;
        }
    }
    closedir(dir);
    return found;
}
