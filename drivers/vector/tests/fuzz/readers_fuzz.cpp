// Fuzz target of the vector driver's readers and the Oracle statement translation. The first
// byte chooses the reader, the rest is its input:
//   'G' a GPX file, 'M' a MIF file, 'T' a MapInfo TAB's .tab file (beside a sound .map, .dat
//       and .id), 'R' a web object reply, 'S' an Oracle statement,
//   'Q' a shapefile's .qix, 'P' its .shp and 'B' a TAB's .map file, each of the last three
//       given as patches (a 16-bit offset, a count, then replacement bytes) to a sound file
//       made once by GDAL, so that most inputs are damaged versions of a real file.
// GDAL's own MapInfo reader hangs or crashes on some damaged .map files; the driver checks
// the file's structure first and refuses those (src/MapFileCheck.h), so the 'B' seeds run too.
// Files go through the driver library as the map model binds it: opened, read whole with and
// without a view rectangle, and written to (shapefile, with its index kept).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SqlTranslate.h"
#include "TestSupport.h"
#include "WebObjectReader.h"

using namespace testsupport;

namespace {

struct Bases {
    TempDir dir;
    std::string shp, qix, tab, map;
    std::vector<char> shpBytes, qixBytes, mapBytes;
};

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const char* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data, static_cast<std::streamsize>(size));
}

const Bases& MakeBases()
{
    static Bases bases;  // its folder goes when the runner ends
    static const bool made = [] {
        Bases* s = &bases;
        std::vector<FeatureSpec> features;
        for (int i = 0; i < 40; ++i) {
            const double x = 1000 + 10 * (i % 8), y = 2000 + 10 * (i / 8);
            char wkt[200];
            std::snprintf(wkt, sizeof wkt, "POLYGON ((%g %g,%g %g,%g %g,%g %g))", x, y, x + 5, y,
                          x + 5, y + 5, x, y);
            features.push_back({wkt, {std::to_string(i)}});
        }
        s->shp = s->dir.file("base.shp");
        WriteSource("ESRI Shapefile", s->shp, "EPSG:3301", {{"N", 0, 9}}, features);
        CreateSpatialIndex(s->shp);
        s->qix = s->dir.file("base.qix");
        s->tab = s->dir.file("base.tab");
        WriteSource("MapInfo File", s->tab, "EPSG:3301", {{"N", 0, 9}}, features);
        s->map = s->dir.file("base.map");
        s->shpBytes = ReadBytes(s->shp);
        s->qixBytes = ReadBytes(s->qix);
        s->mapBytes = ReadBytes(s->map);
        return true;
    }();
    (void)made;
    return bases;
}

// The sound file with the input's patches: each patch is a 16-bit offset (little-endian,
// modulo the size) and a byte count, followed by that many bytes.
std::vector<char> Patched(std::vector<char> bytes, const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i + 3 <= size && !bytes.empty()) {
        size_t at = (data[i] | (data[i + 1] << 8)) % bytes.size();
        size_t n = data[i + 2] % 16;
        i += 3;
        for (size_t k = 0; k < n && i < size; ++k, ++i, ++at)
            if (at < bytes.size())
                bytes[at] = static_cast<char>(data[i]);
    }
    return bytes;
}

void ReadThrough(const std::string& path, bool write)
{
    Driver d;
    if (!d->OpenEx(path.c_str(), write ? 1 : 0))
        return;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            d->SetSpatialFilterRect(1000, 2000, 1030, 2030);
        int n = 0;
        for (CFeature* f = d->GetFirstFeature(1); f && n < 100000; f = d->GetNextFeature(1), ++n)
            d->FreeFeature(f);
    }
    d->GetFeatureCount();
    if (write) {
        CFeature* rec = MakeTestRecord(
            FT_POLYGON, {{1001, 2001}, {1002, 2001}, {1002, 2002}, {1001, 2001}}, {4});
        d->AddFeature(rec, nullptr, nullptr);
        rec->id = 3;
        d->UpdateFeature(rec, nullptr, nullptr, 1);
        FreeTestRecord(rec);
    }
}

void Files(char kind, const uint8_t* data, size_t size)
{
    const Bases& b = MakeBases();
    TempDir dir;
    const bool tab = kind == 'T' || kind == 'B';
    const std::string path = dir.file(kind == 'G'   ? "in.gpx"
                                      : kind == 'M' ? "in.mif"
                                      : tab         ? "in.tab"
                                                    : "in.shp");
    const std::string stem = path.substr(0, path.size() - 4);
    if (kind == 'G' || kind == 'M') {
        WriteBytes(path, reinterpret_cast<const char*>(data), size);
        ReadThrough(path, false);
        return;
    }
    const std::string from =
        tab ? b.tab.substr(0, b.tab.size() - 4) : b.shp.substr(0, b.shp.size() - 4);
    for (const char* ext :
         {".shp", ".shx", ".dbf", ".prj", ".qix", ".tab", ".map", ".dat", ".id"}) {
        std::vector<char> bytes = ReadBytes(from + ext);
        if (!bytes.empty())
            WriteBytes(stem + ext, bytes.data(), bytes.size());
    }
    if (kind == 'T') {
        WriteBytes(path, reinterpret_cast<const char*>(data), size);
        ReadThrough(path, false);
        return;
    }
    const std::vector<char>& base = kind == 'Q'   ? b.qixBytes
                                    : kind == 'P' ? b.shpBytes
                                                  : b.mapBytes;
    std::vector<char> patched = Patched(base, data, size);
    WriteBytes(stem + (kind == 'Q'   ? ".qix"
                       : kind == 'P' ? ".shp"
                                     : ".map"),
               patched.data(), patched.size());
    ReadThrough(path, !tab);
}

void Statement(const uint8_t* data, size_t size)
{
    std::vector<oracle::Token> tokens;
    std::string error;
    if (!oracle::Tokenize(std::string(reinterpret_cast<const char*>(data), size), &tokens, &error))
        return;
    oracle::TranslateContext context;
    context.user = "FOREST";
    context.objectExists = [](const std::string& name) { return name == "FOREST.STANDS"; };
    context.dimElementsFunction = "ora_sdo_dim_elements";
    oracle::Translation out;
    oracle::Translate(tokens, context, &out, &error);
}

void Reply(const uint8_t* data, size_t size)
{
    CWebObjectReader reader;
    if (!reader.ReadReply(std::string(reinterpret_cast<const char*>(data), size)))
        return;
    CFeature probe{};
    for (int i = 0; i < reader.GetRecordCount(); ++i) {
        probe.id = i;
        reader.ReadAttributes(&probe);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const char kind = static_cast<char>(data[0]);
    ++data;
    --size;
    switch (kind) {
    case 'S':
        Statement(data, size);
        break;
    case 'R':
        Reply(data, size);
        break;
    case 'G':
    case 'M':
    case 'T':
    case 'Q':
    case 'P':
    case 'B':
        Files(kind, data, size);
        break;
    default:
        break;
    }
    return 0;
}
