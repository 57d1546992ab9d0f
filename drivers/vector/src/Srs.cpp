/*
 * Turns the names and texts the driver meets into OGR's terms: a source name into the GDAL driver
 * name that reads it, a coordinate system text into an OGRSpatialReference, and two systems into a
 * coordinate transformation. Every system made or filled here is set to the traditional GIS axis
 * order, x before y. TransformationCache builds on ParseSRSText and CreateTransformation and keeps
 * what they give under keys of the two systems.
 */
#include "Srs.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include <ogr_spatialref.h>

#include "support/CLogger.h"

namespace ormidal {

namespace {

// Gives the terminator for any index outside the string of length n, so FormatFromName can test
// short names without checking their length first.
char charAt(const char* s, long i, long n)
{
    return (i >= 0 && i < n) ? s[i] : '\0';
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The stored definitions of the national systems; only their geographic part is used.
const char* const kEst97 =
    "PROJCS[\"EST97\",GEOGCS[\"Est97\",DATUM[\"North_American_Datum_1983\",SPHEROID[\"GRS "
    "1980\",6378137,298.2572221009113],TOWGS84[0,0,0,0,0,0,0]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Lambert_Conformal_Conic_2SP\"],"
    "PARAMETER[\"standard_parallel_1\",58],PARAMETER[\"standard_parallel_2\",59.33333333],"
    "PARAMETER[\"latitude_of_origin\",57.51755393055556],PARAMETER[\"central_meridian\",24],"
    "PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",6375000],"
    "UNIT[\"Meter\",1.0]]";
const char* const kEst92 =
    "PROJCS[\"EST92\",GEOGCS[\"Est92\",DATUM[\"North_American_Datum_1983\",SPHEROID[\"GRS "
    "1980\",6378137,298.2572221009113],TOWGS84[0,0,0,0,0,0,0]],PRIMEM[\"Greenwich\",0],"
    "UNIT[\"degree\",0.0174532925199433]],   PROJECTION[\"Lambert_Conformal_Conic_2SP\"],"
    "PARAMETER[\"standard_parallel_1\",58],PARAMETER[\"standard_parallel_2\",59.33333333],"
    "PARAMETER[\"latitude_of_origin\",57.51755394],PARAMETER[\"central_meridian\",24],"
    "PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",6375000],"
    "UNIT[\"Meter\",1.0]]";

}  // namespace

const char* FormatFromName(const char* name, int* matched)
{
    if (!name)
        return nullptr;
    // GDAL's virtual file names ("/vsicurl/http://...", "/vsizip/...") would let a document
    // make the program fetch from the network or read inside archives: only plain files and
    // the driver's own source names are taken.
    if (strncasecmp(name, "/vsi", 4) == 0 || strncasecmp(name, "\\vsi", 4) == 0)
        return nullptr;
    const long n = static_cast<long>(std::strlen(name));
    // A prefix ends in a colon after two or three letters: "PG:dbname" has it at index 2, "OCI:x"
    // at index 3, while a drive letter as in "C:" puts it at index 1 and is not taken.
    if (charAt(name, 3, n) == ':' || charAt(name, 2, n) == ':') {
        // Set once a colon is seen, even when no prefix below fits and the name goes on to the
        // extension test.
        if (matched)
            *matched = 0;
        if (strncasecmp(name, "OCI", 3) == 0)
            return "OCI";
        if (strncasecmp(name, "SDE", 3) == 0)
            return "SDE";
        if (strncasecmp(name, "PGB", 3) == 0)
            return "PostgreSQL";
        if (strncasecmp(name, "PG", 2) == 0)
            return "PostgreSQL";
        if (strncasecmp(name, "RXL", 3) == 0)
            return "RXL";
        if (strncasecmp(name, "RJL", 3) == 0)
            return "RJL";
    }
    // For "roads.shp", n is 9 and the dot is at index 5; a name under four characters reads a
    // terminator there, and matched is then left untouched.
    if (charAt(name, n - 4, n) == '.') {
        if (matched)
            *matched = 1;
        const char* ext = name + n - 3;
        if (strcasecmp(ext, "TAB") == 0 || strcasecmp(ext, "MIF") == 0)
            return "MapInfo file";
        if (strcasecmp(ext, "SHP") == 0)
            return "ESRI Shapefile";
        if (strcasecmp(ext, "DGN") == 0)
            return "DGN";
        if (strcasecmp(ext, "GPX") == 0)
            return "GPX";
    }
    return nullptr;
}

int SetWellKnownGeogCSEx(OGRSpatialReference* srs, const char* name)
{
    if (!srs || !name)
        return OGRERR_FAILURE;
    const char* stored = nullptr;
    if (strcasecmp(name, "LEST97") == 0 || strcasecmp(name, "EST97") == 0)
        stored = kEst97;
    else if (strcasecmp(name, "LEST92") == 0 || strcasecmp(name, "EST92") == 0)
        stored = kEst92;
    if (!stored) {
        // Any other name goes to GDAL's own list; the axis order is set whatever the result.
        OGRErr err = srs->SetWellKnownGeogCS(name);
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        return err;
    }
    // The stored text is a whole projected system, parsed so that its geographic part can be
    // copied out.
    OGRSpatialReference full;
    OGRErr err = full.importFromWkt(stored);
    if (err != OGRERR_NONE)
        return err;
    // As for every well-known name, only the geographic part is taken.
    err = srs->CopyGeogCSFrom(&full);
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return err;
}

int ParseSRSText(OGRSpatialReference* srs, const char* text)
{
    if (!srs || !text)
        return kSrsTextRefused;
    if (CopyKnownSrsText(text, srs)) {
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        return OGRERR_NONE;
    }
    OGRErr err = OGRERR_NONE;
    // These names are matched whole, without regard to case; any other text is judged by its
    // prefix.
    static const char* const names[] = {"NAD27", "NAD83", "WGS72", "WGS84", "EST97", "EST92"};
    bool isName = false;
    for (const char* n : names)
        if (strcasecmp(text, n) == 0)
            isName = true;
    if (isName) {
        err = SetWellKnownGeogCSEx(srs, text);
    } else if (startsWithNoCase(text, "EPSG:")) {
        // The digits after the prefix; none gives code 0, which no definition has.
        long code = 0;
        // Only the leading digits count: "EPSG:3301" and "EPSG:3301x" both give 3301. Parsing
        // stops once the code passes 100000000, so it stays below 1000000010 and fits an int.
        for (const char* p = text + 5; *p >= '0' && *p <= '9'; ++p) {
            code = code * 10 + (*p - '0');
            if (code > 100000000)
                break;
        }
        err = code > 0 ? srs->importFromEPSG(static_cast<int>(code)) : OGRERR_FAILURE;
    } else if (startsWithNoCase(text, "GEOGCS")) {
        err = srs->importFromWkt(text);
    } else if (startsWithNoCase(text, "PROJCS")) {
        // As a one-line projection file, converted from ESRI conventions.
        char* lines[] = {const_cast<char*>(text), nullptr};
        err = srs->importFromESRI(lines);
    } else if (startsWithNoCase(text, "CoordSys")) {
        err = srs->importFromMICoordSys(text);
    } else {
        // Only this path and a null argument return kSrsTextRefused.
        return kSrsTextRefused;
    }
    // A recognised form that fails to import clears srs, so the call still answers OGRERR_NONE and
    // the caller finds an empty system rather than a partly built one.
    if (err != OGRERR_NONE)
        srs->Clear();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (!isName && !startsWithNoCase(text, "CoordSys"))
        KeepSrsText(text, *srs);  // the forms read through the PROJ database
    return OGRERR_NONE;
}

OGRCoordinateTransformation* CreateTransformation(const OGRSpatialReference* source,
                                                  const OGRSpatialReference* target)
{
    if (!source || !target)
        return nullptr;
    // The PROJ strings are logged only with debugging on; CPLFree releases whatever each export
    // allocated.
    const bool debug = g_logger.debug != 0;
    if (debug) {
        WriteDebugLog(&g_logger, "Proj4 Initialize...");
        char* text = nullptr;
        if (source->exportToProj4(&text) == OGRERR_NONE && text)
            WriteDebugLog(&g_logger, "   %s", text);
        CPLFree(text);
        text = nullptr;
        if (target->exportToProj4(&text) == OGRERR_NONE && text)
            WriteDebugLog(&g_logger, "   %s", text);
        CPLFree(text);
    }
    OGRCoordinateTransformation* t = OGRCreateCoordinateTransformation(source, target);
    if (t && debug)
        WriteDebugLog(&g_logger, "   proj4 initialize...OK");
    return t;
}

bool TransformXY(OGRCoordinateTransformation* transformation, int count, double* xy)
{
    if (!transformation || count < 0 || (count > 0 && !xy))
        return false;
    // Per-thread buffers that only grow, reused by later calls and never shared between threads.
    thread_local std::vector<double> xs, ys;
    thread_local std::vector<int> ok;
    const size_t n = static_cast<size_t>(count);
    if (xs.size() < n) {
        xs.resize(n);
        ys.resize(n);
        ok.resize(n);
    }
    // The pairs are split: xy {x0, y0, x1, y1} gives xs {x0, x1} and ys {y0, y1}.
    for (size_t i = 0; i < n; ++i) {
        xs[i] = xy[2 * i];
        ys[i] = xy[2 * i + 1];
    }
    if (!transformation->Transform(n, xs.data(), ys.data(), nullptr, nullptr, ok.data()))
        return false;
    // A point that PROJ could not transform comes back as infinity: never write such a point
    // back, and report the whole call as failed.
    for (size_t i = 0; i < n; ++i)
        if (!ok[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;
    // Written back only after every point passed, so on any failure xy keeps all its original
    // values.
    for (size_t i = 0; i < n; ++i) {
        xy[2 * i] = xs[i];
        xy[2 * i + 1] = ys[i];
    }
    return true;
}

void TransformationDeleter::operator()(OGRCoordinateTransformation* t) const
{
    OGRCoordinateTransformation::DestroyCT(t);
}

void SpatialReferenceDeleter::operator()(OGRSpatialReference* s) const
{
    if (s)
        s->Release();
}

SpatialReferencePtr NewSpatialReference()
{
    SpatialReferencePtr srs(new OGRSpatialReference());
    // Traditional GIS order keeps x as easting or longitude whatever axis order the authority
    // defines.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

SpatialReferencePtr CloneSpatialReference(const OGRSpatialReference* srs)
{
    if (!srs)
        return nullptr;
    SpatialReferencePtr copy(srs->Clone());
    if (copy)
        copy->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

OGRCoordinateTransformation* TransformationCache::Get(const char* sourceText,
                                                      const OGRSpatialReference* source,
                                                      const char* targetText,
                                                      const OGRSpatialReference* target)
{
    // A system given by text is keyed by its text, one given as an object by its address; the "T:"
    // and "S:" prefixes keep the two kinds of key apart.
    auto keyOf = [](const char* text, const OGRSpatialReference* srs) {
        if (text)
            return std::string("T:") + text;
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "S:%p", static_cast<const void*>(srs));
        return std::string(buffer);
    };
    if (!sourceText && !source)
        return nullptr;
    if (!targetText && !target)
        return nullptr;
    std::string sk = keyOf(sourceText, source);
    std::string tk = keyOf(targetText, target);
    for (auto& e : entries)
        if (e.sourceKey == sk && e.targetKey == tk)
            return e.transformation.get();

    SpatialReferencePtr src, dst;
    if (sourceText) {
        src = NewSpatialReference();
        ParseSRSText(src.get(), sourceText);
        source = src.get();
    }
    if (targetText) {
        dst = NewSpatialReference();
        ParseSRSText(dst.get(), targetText);
        target = dst.get();
    }
    TransformationPtr t;
    // An empty system on either side gives no transformation; that null is cached too, so later
    // calls with the same keys return null without trying again.
    if (!source->IsEmpty() && !target->IsEmpty())
        t.reset(CreateTransformation(source, target));
    // When full, the oldest entry goes, and the transformation returned for it earlier is
    // destroyed with it.
    if (entries.size() >= kMaxEntries)
        entries.erase(entries.begin());
    entries.push_back({sk, tk, std::move(t)});
    return entries.back().transformation.get();
}

}  // namespace ormidal
