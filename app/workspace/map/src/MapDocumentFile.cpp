/*
 * Turns a failed read or save of a map document into a reason text for the operator.
 * UnreadableDocumentReason probes the path with stat and a read-only open and returns the first
 * system reason it finds, or an empty text when the file looks readable. SaveFailureReason checks
 * the document's folder in turn: that it exists, that it is a directory, write and search access,
 * and free room. When none of these fails, it points to the map's log. SaveRefusalReason formats
 * the refusal that the map control reported for one layer.
 */
#include "workspace/map/MapDocumentFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "GisMap.h"
#include "shell/AppData.h"
#include "shell/FileRefusal.h"
#include "shell/TextTable.h"

namespace {

CStrW Text(const char16_t* key, const char16_t* def)
{
    return GetUITextStr(TheAppData(), CStrW(key), CStrW(def));
}

// The folder part of a slash-separated path. "a/b.map" gives "a". "/b.map" gives "/", so the root
// does not become an empty string. A bare "b.map" gives ".", so stat looks in the working folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CStrW UnreadableDocumentReason(const CStrW& path)
{
    if (path.IsEmpty())
        return Text(u"ERR_MAP_FILE_NONE", u"kaardifaili pole valitud");
    const std::string file = path.Utf8();
    struct stat st { };
    if (::stat(file.c_str(), &st) != 0)
        return SystemReasonText(errno);
    if (S_ISDIR(st.st_mode))
        return SystemReasonText(EISDIR);
    if (!S_ISREG(st.st_mode))
        return NotRegularFileText();
    // O_NONBLOCK keeps the probe from waiting at open. The descriptor is closed at once, because
    // only whether open succeeds matters.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return SystemReasonText(errno);
    ::close(fd);
    // An empty text means no file-system reason was found, and the caller chooses its own message.
    return CStrW();
}

CStrW SaveFailureReason(const CStrW& path)
{
    if (path.IsEmpty())
        return Text(u"ERR_MAP_NOT_FROM_FILE", u"kaart ei ole avatud kaardifailist");
    const std::string file = path.Utf8();
    const std::string folder = FolderOf(file);
    struct stat dir { };
    if (::stat(folder.c_str(), &dir) != 0)
        return SystemReasonText(errno);
    if (!S_ISDIR(dir.st_mode))
        return SystemReasonText(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return SystemReasonText(errno);
    // The new document is written beside the old one before it takes its place: room for less
    // than the old document (or than one block when there is none) is a full disk.
    struct statvfs fs { };
    struct stat old { };
    // An old document of 4096 bytes needs 4096 free bytes, and a missing or empty one needs 1.
    // f_bavail counts the blocks left for unprivileged use, each of f_frsize bytes.
    const unsigned long long needed =
        ::stat(file.c_str(), &old) == 0 && old.st_size > 0 ? old.st_size : 1;
    if (::statvfs(folder.c_str(), &fs) == 0 &&
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < needed)
        return SystemReasonText(ENOSPC);
    return Text(u"ERR_MAP_SAVE_LOG", u"põhjus on kirjas kaardi logis");
}

CStrW SaveRefusalReason(int refusal, const CStrW& layer)
{
    // Any refusal code other than the long-file one gets the character text.
    if (refusal == SAVE_REFUSED_LONG_FILE)
        return CStrW(FormatTextOf(Text(u"ERR_MAP_SAVE_LONG_FILE",
                                       u"kihi %s faili nimi on pikem, kui kaardifaili "
                                       u"binaarvorm mahutab (149 märki)")
                                      .View(),
                                  layer));
    return CStrW(FormatTextOf(Text(u"ERR_MAP_SAVE_CHARACTER",
                                   u"kihi %s faili nimes, nimes või sildis on jutumärk või "
                                   u"reavahetus, mida kaardifail ei hoia")
                                  .View(),
                              layer));
}
