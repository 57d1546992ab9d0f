/*
 * Names the files that make up one layer on disk. A path is split into a base, kept through the
 * last dot, and an ending, and the ending picks a family of companion and index endings. Each of
 * those endings is joined to the base in both lower and upper case. The shapefile helpers choose
 * one case for a companion name from what already exists and from the case of the path's own
 * ending.
 */
#include "support/LayerFileSet.h"

#include <sys/stat.h>

#include <cctype>

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EntryExists(const std::string& path)
{
    struct stat st { };
    return lstat(path.c_str(), &st) == 0;
}

const LayerFileFamily* LayerFileFamilyOf(const std::string& ending)
{
    static const LayerFileFamily families[] = {
        {"shp", {"shx", "dbf", "prj", "cpg"}, {"qix", "sbn", "sbx"}},
        {"tab", {"dat", "map", "id", "ind"}, {}},
        {"mif", {"mid"}, {}},
        {"dgn", {}, {}},
    };
    const std::string lower = LowerCase(ending);
    for (const LayerFileFamily& f : families)
        if (lower == f.ending)
            return &f;
    return nullptr;
}

void SplitLayerFileName(const std::string& path, std::string* base, std::string* ending)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder name, so "a.b/c" gives the base "a.b/c." and
    // an empty ending.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        *base = path + ".";
        ending->clear();
        return;
    }
    *base = path.substr(0, dot + 1);
    *ending = path.substr(dot + 1);
}

std::vector<std::string> LayerSetNames(const std::string& path)
{
    std::string base, ending;
    SplitLayerFileName(path, &base, &ending);
    std::vector<std::string> names{path};
    const LayerFileFamily* family = LayerFileFamilyOf(ending);
    // An unknown or empty ending gives only the path itself.
    if (!family)
        return names;
    std::vector<const char*> endings{family->ending};
    endings.insert(endings.end(), family->companions.begin(), family->companions.end());
    endings.insert(endings.end(), family->indexes.begin(), family->indexes.end());
    for (const char* e : endings) {
        // For "roads.SHP" this yields "roads.shp", "roads.SHP", "roads.shx", "roads.SHX" and so on
        // after the path itself, which therefore appears twice.
        names.push_back(base + LowerCase(e));
        names.push_back(base + UpperCase(e));
    }
    return names;
}

bool IsShapefileName(const std::string& path)
{
    std::string base, ending;
    SplitLayerFileName(path, &base, &ending);
    return LowerCase(ending) == "shp";
}

std::string ShapefileSetFile(const std::string& path, const std::string& ending)
{
    std::string base, own;
    SplitLayerFileName(path, &base, &own);
    const std::string small = base + LowerCase(ending);
    const std::string capital = base + UpperCase(ending);
    // Lower case wins when it exists, or when neither exists and the path's own ending is not all
    // capitals. For "A.SHP" with "dbf" and no file present, "SHP" is upper only, so the result is
    // "A.DBF".
    if (EntryExists(small) ||
        (!EntryExists(capital) && !(UpperCase(own) == own && LowerCase(own) != own)))
        return small;
    return capital;
}

std::string ShapefileIndexFile(const std::string& path)
{
    std::string base, ending;
    SplitLayerFileName(path, &base, &ending);
    // Always the lower-case name, whether or not it exists.
    return base + "qix";
}
