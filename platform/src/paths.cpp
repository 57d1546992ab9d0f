/*
 * Turns backslashes into slashes and finds a file whose path matches a given one except for letter
 * case. FindFileNoCase first tries the path as given. Then it rebuilds the path one component at a
 * time, keeping components that exist as written. For each other component it scans the parent
 * folder for an entry equal to it ignoring case.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

std::string ToSlashes(const std::string& path)
{
    std::string s = path;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string FindFileNoCase(const std::string& path)
{
    std::string p = ToSlashes(path);
    if (p.empty())
        return std::string();
    if (FileExists(p))
        return p;
    // Walk the components, matching each against its folder's entries ignoring case.
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty components from leading or doubled slashes are skipped. Example: "/a//b" gives the
    // parts a and b, and the leading slash comes back through the starting value of current.
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos)
            slash = p.size();
        if (slash > start)
            parts.push_back(p.substr(start, slash - start));
        start = slash + 1;
    }
    std::string current = p[0] == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = current + part;
        if (part == "." || part == ".." || FileExists(candidate)) {
            current = candidate + (i + 1 < parts.size() ? "/" : "");
            continue;
        }
        DIR* dir = opendir(current.empty() ? "." : current.c_str());
        if (!dir)
            return std::string();
        std::string found;
        while (dirent* e = readdir(dir)) {
            // When several entries differ only in case, the first one readdir returns wins.
            if (strcasecmp(e->d_name, part.c_str()) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(dir);
        if (found.empty())
            return std::string();
        current += found + (i + 1 < parts.size() ? "/" : "");
    }
    // A path that ends in '.' or '..' is not checked in the loop, so this final check is what
    // confirms it.
    return FileExists(current) ? current : std::string();
}
