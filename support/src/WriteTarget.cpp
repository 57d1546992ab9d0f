#include "support/WriteTarget.h"

#include <sys/stat.h>

#include <cerrno>

#include <set>
#include <utility>

#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The endings an image's registration and side files add to its name without its ending, and
// those added to its whole name.
const char* const kImageSideEndings[] = {"jgw", "jpgw", "tfw", "tifw", "wld", "tab", "pgw", "pngw"};
const char* const kImageNameEndings[] = {".aux.xml", ".ovr", ".msk"};

bool IsImageEnding(const std::string& ending)
{
    const std::string e = LowerCase(ending);
    return e == "jpg" || e == "jpeg" || e == "tif" || e == "tiff" || e == "png" || e == "ecw" ||
           e == "sid" || e == "bmp" || e == "gif";
}

}  // namespace

std::vector<std::string> FilesOfOpenLayer(const std::string& file)
{
    std::vector<std::string> names = LayerSetNames(file);
    std::string base, ending;
    SplitLayerFileName(file, &base, &ending);
    if (!IsImageEnding(ending))
        return names;
    for (const char* side : kImageSideEndings) {
        names.push_back(base + LowerCase(side));
        names.push_back(base + UpperCase(side));
    }
    for (const char* side : kImageNameEndings) {
        names.push_back(file + LowerCase(side));
        names.push_back(file + UpperCase(side));
    }
    return names;
}

WriteRefusal RefuseWrite(const std::vector<std::string>& files,
                         const std::vector<OpenLayerFile>& openLayers)
{
    // The files every open layer reads or keeps, by their identity on the disk.
    std::vector<std::set<FileId>> held;
    for (const OpenLayerFile& open : openLayers) {
        held.emplace_back();
        if (open.file.empty())
            continue;
        for (const std::string& name : FilesOfOpenLayer(open.file)) {
            struct stat st { };
            if (::stat(name.c_str(), &st) == 0)
                held.back().insert({st.st_dev, st.st_ino});
        }
    }
    for (const std::string& name : files) {
        struct stat st { };
        if (name.empty() || ::stat(name.c_str(), &st) != 0)
            continue;
        for (size_t i = 0; i < openLayers.size(); ++i)
            if (held[i].count({st.st_dev, st.st_ino}))
                return {WriteRefusal::Cause::OpenLayerFile, name, openLayers[i].layer};
    }
    for (const std::string& name : files) {
        if (name.empty() || IsReplaceableFile(name))
            continue;
        struct stat st { };
        const int code = ::stat(name.c_str(), &st) != 0 && errno == ELOOP ? ELOOP : 0;
        return {WriteRefusal::Cause::NotRegular, name, std::string(), code};
    }
    return {};
}
