// The geoset document in memory: records, accessors, the choice of file form by name, the
// treatment of relative paths; a document file is replaced whole (support/FileReplacement.h).
#include "documents/GeosetDocument.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "platform/numbers.h"
#include "documents/DocumentNumbers.h"
#include "map/RegularFile.h"
#include "platform/paths.h"

namespace {

// The projection of a new document, kept until a read or a caller replaces it.
constexpr const char* kDefaultProjection =
    "CoordSys Earth Projection 3,33,\"m\",24,57.51755393056,58,59.33333333,500000,6375000";

// Both '\\' and '/' count as separators, so paths in either style are handled.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The file as it can be opened here: as written, else with '/' separators and looked up
// without regard to letter case; "" when there is no such file.
std::string ExistingFile(const char* path)
{
    // The path as given is preferred; only when it does not exist is it retried with '/'
    // separators and a case-blind lookup.
    if (FileExists(path))
        return path;
    return FindFileNoCase(ToSlashes(path));
}

// The document file opened for reading, and its folder into folder; null when there is none.
FILE* OpenDocument(const char* path, std::string& folder)
{
    if (!path || !*path)
        return nullptr;
    const std::string file = ExistingFile(path);
    FILE* f = lumbra::OpenRegularFile(file);
    // folder is set only when the file opened, so a failed open leaves the folder of the previous
    // document.
    if (f)
        folder = CGeoset::FolderOf(file);
    return f;
}

}  // namespace

// ---- Records ----

CGeosetTable::CGeosetTable()
{
    // The whole record is zeroed first because Reset reads the reserved words before clearing, and
    // they must not start indeterminate.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    Reset();
}

void CGeosetTable::Reset()
{
    // The three reserved words survive a reset, so values read from a file are carried to the next
    // write.
    const int32_t keep0 = reserved0, keep1 = reserved1, keep2 = reserved2;
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    reserved0 = keep0;
    reserved1 = keep1;
    reserved2 = keep2;
    zoomUnit = 7;
    linePenLineWidth = 1;
    fontSize = 10;
    symbolFontSize = 10;
    labelFontSize = 10;
}

void CGeosetTable::HoldRanges()
{
    // Only an upper bound: a size above kMaxDocumentSize is lowered to it, smaller values stay as
    // read.
    for (int32_t* size : {&fontSize, &symbolPointsize, &symbolFontSize, &labelFontSize})
        *size = std::min(*size, kMaxDocumentSize);
}

// ---- The document ----

CGeoset::CGeoset() : projection(kDefaultProjection) { }

void CGeoset::Problem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    problems.push_back(FormatCV(format, args));
    va_end(args);
}

void CGeoset::Refuse(const CGeosetTable& table, int why, const char* what)
{
    // The description may fill all 50 bytes without a terminator, so its length is bounded by
    // strnlen.
    const std::string name(table.description, strnlen(table.description, sizeof table.description));
    Problem("document not written: layer %s %s", name.c_str(), what);
    // Only the first refusal is kept with its layer; later ones still add their problem line.
    if (!refusal) {
        refusal = why;
        refusedLayer = name;
    }
}

void CGeoset::SetTableFile(CGeosetTable& table, const std::string& file)
{
    const size_t size = sizeof table.file;
    // At most 149 bytes, moved back past UTF-8 continuation bytes so no character is split: a
    // 200-byte path leaves at most its first 149 bytes in the field and the whole path in
    // longFiles.
    size_t n = std::min(file.size(), size - 1);
    while (n < file.size() && n > 0 && (static_cast<unsigned char>(file[n]) & 0xC0) == 0x80)
        --n;
    std::memset(table.file, 0, size);
    std::memcpy(table.file, file.data(), n);
    if (n < file.size())
        longFiles[&table] = file;
    else
        longFiles.erase(&table);
}

std::string CGeoset::TableFile(const CGeosetTable& table) const
{
    // The whole path kept beside a cut field wins over the field.
    auto it = longFiles.find(&table);
    if (it != longFiles.end())
        return it->second;
    return std::string(table.file, strnlen(table.file, sizeof table.file));
}

int CGeoset::AddTable(const CGeosetTable* table)
{
    if (!table)
        return -1;
    tables.push_back(std::make_unique<CGeosetTable>(*table));
    return static_cast<int>(tables.size()) - 1;
}

CGeosetTable* CGeoset::NewTable(int layoutVersion)
{
    // Every layout version there has been is the one 712-byte record.
    (void)layoutVersion;
    tables.push_back(std::make_unique<CGeosetTable>());
    return tables.back().get();
}

void CGeoset::ClearTables()
{
    // longFiles is keyed by record address, so it is cleared together with the records it points
    // to.
    longFiles.clear();
    tables.clear();
}

CGeosetTable* CGeoset::GetTable(int i)
{
    if (i < 0 || i >= GetTableCount())
        return nullptr;
    return tables[static_cast<size_t>(i)].get();
}

bool CGeoset::IsBinaryName(const char* path)
{
    size_t n = path ? std::strlen(path) : 0;
    // Only the last three characters count: "a.BGS" and "abgs" are binary, while a null path or
    // one under three characters is text.
    return n >= 3 && strcasecmp(path + n - 3, "bgs") == 0;
}

std::string CGeoset::FolderOf(const std::string& path)
{
    // "C:\maps\a.gst" gives "C:\maps\", a name with no separator gives "".
    size_t last = path.find_last_of("\\/");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string CGeoset::RelativeFile(const std::string& file, const std::string& folder)
{
    // The folder matches without regard to letter case on Windows drive paths only: on this
    // system two folders that differ in case are two folders.
    const bool drivePath = folder.size() >= 2 && folder[1] == ':';
    // Folder "/data/maps/" and file "/data/maps/roads/r.tab" give "roads/r.tab"; with folder
    // "/data/maps" the file "/data/mapsX/a" is not below it, since the byte after the folder must
    // then be a separator.
    bool below = !folder.empty() && file.size() > folder.size();
    for (size_t i = 0; below && i < folder.size(); ++i) {
        char a = file[i], b = folder[i];
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (drivePath ? std::tolower(static_cast<unsigned char>(a)) !=
                            std::tolower(static_cast<unsigned char>(b))
                      : a != b)
            below = false;
    }
    if (below && !IsSeparator(folder.back()))
        below = IsSeparator(file[folder.size()]);
    std::string out = file;
    if (below)
        out = file.substr(IsSeparator(folder.back()) ? folder.size() : folder.size() + 1);
    return ToSlashes(out);
}

bool CGeoset::ReadGeoset(const char* path)
{
    return IsBinaryName(path) ? ReadBinaryGeoset(path) : ReadTextGeoset(path);
}

bool CGeoset::WriteGeoset(const char* path)
{
    return IsBinaryName(path) ? WriteBinaryGeoset(path) : WriteTextGeoset(path);
}

bool CGeoset::ReadBinaryGeoset(const char* path)
{
    FILE* f = OpenDocument(path, folder);
    if (!f)
        return false;
    struct stat st { };
    // A failed fstat gives size 0, which ReadBinary reports as a file ending inside the header.
    long long size = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    bool ok = ReadBinary(f, size);
    std::fclose(f);
    return ok;
}

bool CGeoset::ReadTextGeoset(const char* path)
{
    FILE* f = OpenDocument(path, folder);
    if (!f)
        return false;
    bool ok = ReadText(f);
    // A document ends with its line "end_metadata": one without it was cut short (a copy or a
    // write that stopped), and what it lost is not known.
    char tail[257] = {0};
    // A file shorter than 256 bytes cannot be sought back that far and is read from its start
    // instead.
    if (std::fseek(f, -256, SEEK_END) != 0)
        std::rewind(f);
    const size_t n = std::fread(tail, 1, sizeof tail - 1, f);
    tail[n] = '\0';
    if (!std::strstr(tail, "end_metadata"))
        Problem("cut short: no end_metadata");
    std::fclose(f);
    return ok;
}

namespace {

bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa { };
    struct stat sb { };
    // The same device and inode mean the same folder however the two paths are spelled.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::string CGeoset::WriteFolder(const std::string& path)
{
    std::string folder = FolderOf(path);
    if (folder.empty()) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return std::string();
        folder = std::string(cwd) + "/";
    }
    const std::string written = ReplacedFileOf(path);
    // When the file that ReplacedFileOf gives for path is another file, it must lie in this same
    // folder; otherwise the empty result keeps the layer paths absolute.
    if (written != path) {
        std::string writtenFolder = FolderOf(written);
        if (writtenFolder.empty() || !SameFolder(folder, writtenFolder))
            return std::string();
    }
    return folder;
}

bool CGeoset::WriteBinaryGeoset(const char* path)
{
    if (!path || !*path)
        return false;
    std::string data;
    // Every byte is formatted before the file is touched, so a refused layer leaves the existing
    // file as it was.
    if (!FormatBinary(WriteFolder(path), data))
        return false;
    std::string error;
    if (!ReplaceFileContents(path, data, &error, {path})) {
        Problem("%s: %s", path, error.c_str());
        return false;
    }
    return true;
}

bool CGeoset::WriteTextGeoset(const char* path)
{
    if (!path || !*path)
        return false;
    std::string text;
    // In the same order as the binary write: the file is replaced only after the text is formatted
    // in full.
    if (!FormatText(WriteFolder(path), text))
        return false;
    std::string error;
    if (!ReplaceFileContents(path, text, &error, {path})) {
        Problem("%s: %s", path, error.c_str());
        return false;
    }
    return true;
}
