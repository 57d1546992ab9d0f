// Image symbols through the raster driver library.
#include "SymbolCache.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "CRenderEngine.h"
#include "Pixel.h"
#include "RasterSource.h"
#include "support/CDllLoader.h"
#include "support/CLogger.h"

namespace pentrel {

namespace {

// The raster driver library is bound once for the whole module; every engine that bound it
// holds a reference, and the last one to go unbinds it.
CDllLoader g_rasterLibrary;
// The number of caches holding a reference on the shared library. It is read and changed only
// under g_rasterMutex.
int g_rasterUsers = 0;
std::mutex g_rasterMutex;

// Turns (x, y) about (cx, cy) by cosine c and sine s and truncates the result. For example, at 90
// degrees (c 0, s 1) the point (cx+1, cy) becomes (cx, cy-1).
void TurnCorner(int cx, int cy, int x, int y, double c, double s, int* out)
{
    const double dx = x - cx, dy = y - cy;
    out[0] = static_cast<int>(cx + dx * c + dy * s);
    out[1] = static_cast<int>(cy - (dx * s - dy * c));
}

// The mean of the horizontal and the vertical linear interpolation at (sx, sy), per plane.
void SamplePixel(const PlanarImage& image, float sx, float sy, uint8_t out[4])
{
    // Truncation serves as floor because RotateImage passes only nonnegative coordinates. The
    // right and lower neighbours clamp to the last column and row, so edge pixels are repeated.
    const int px = static_cast<int>(sx), py = static_cast<int>(sy);
    const float fx = sx - static_cast<float>(px), fy = sy - static_cast<float>(py);
    const int right = std::min(px + 1, image.width - 1);
    const int below = std::min(py + 1, image.height - 1);
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = image.Plane(k);
        const float here = p[py * image.width + px];
        const float r = p[py * image.width + right];
        const float b = p[below * image.width + px];
        // This is not bilinear. For example, with fx 0.5, fy 0, here 0 and r 100, the plane gets
        // (0 + 50 + 0 + 0) / 2 = 25.
        out[k] = static_cast<uint8_t>(((1 - fx) * here + fx * r + (1 - fy) * here + fy * b) / 2);
    }
}

}  // namespace

PlanarImage RotateImage(const PlanarImage& image, double angle)
{
    PlanarImage out;
    // An angle of 0 or an empty image yields an empty image, so callers must turn only for nonzero
    // angles.
    if (angle == 0.0 || image.width <= 0 || image.height <= 0)
        return out;
    const float c = std::cos(static_cast<float>(angle)), s = std::sin(static_cast<float>(angle));
    // The centre uses integer division, so odd sizes turn about the pixel left of and above the
    // true centre.
    const float cx = static_cast<float>(image.width / 2), cy = static_cast<float>(image.height / 2);
    const float xs[4] = {0, static_cast<float>(image.width), static_cast<float>(image.width), 0};
    const float ys[4] = {0, 0, static_cast<float>(image.height), static_cast<float>(image.height)};
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    // The four corners are turned forward to find the box the turned image needs.
    for (int i = 0; i < 4; ++i) {
        const float dx = xs[i] - cx, dy = ys[i] - cy;
        const float x = cx + dx * c - dy * s, y = cy + dx * s + dy * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // floor and ceil make the box enclose every turned corner.
    const int x0 = static_cast<int>(std::floor(minX)), x1 = static_cast<int>(std::ceil(maxX));
    const int y0 = static_cast<int>(std::floor(minY)), y1 = static_cast<int>(std::ceil(maxY));
    out.width = x1 - x0;
    out.height = y1 - y0;
    // Planes start at 0, so output pixels with no source stay fully transparent.
    out.planes.assign(static_cast<size_t>(4) * out.width * out.height, 0);
    const size_t planeSize = static_cast<size_t>(out.width) * out.height;
    for (int i = 0; i < out.height; ++i) {
        for (int j = 0; j < out.width; ++j) {
            // Each output pixel is mapped back by the opposite rotation. Points that fall outside
            // the source are skipped.
            const float X = static_cast<float>(j + x0) - cx, Y = static_cast<float>(i + y0) - cy;
            const float sx = cx + X * c + Y * s;
            const float sy = cy - X * s + Y * c;
            if (sx < 0 || sy < 0 || sx >= static_cast<float>(image.width) ||
                sy >= static_cast<float>(image.height))
                continue;
            uint8_t v[4];
            SamplePixel(image, sx, sy, v);
            for (int k = 0; k < 4; ++k)
                out.planes[k * planeSize + static_cast<size_t>(i) * out.width + j] = v[k];
        }
    }
    return out;
}

CSymbolCache::CSymbolCache(CRenderEngine* engine) : engine_(engine)
{
    // The lock covers both the library and the user count.
    std::lock_guard<std::mutex> lock(g_rasterMutex);
    // If binding fails, bound_ stays false, no reference is taken, and InitSymbols creates no
    // driver.
    if (!g_rasterLibrary.IsLoaded())
        BindModuleLibrary(&g_rasterLibrary, "Quintrel.dll");
    if (g_rasterLibrary.IsLoaded()) {
        ++g_rasterUsers;
        bound_ = true;
    }
}

// Cached images are dropped first, then the driver is freed while the library is still loaded. The
// library is unloaded only when the last reference goes.
CSymbolCache::~CSymbolCache()
{
    images_.clear();
    std::lock_guard<std::mutex> lock(g_rasterMutex);
    if (driver_ && g_rasterLibrary.IsLoaded())
        CallExport(&g_rasterLibrary, "FreeQuintrel", driver_);
    driver_ = nullptr;
    if (bound_ && --g_rasterUsers == 0)
        g_rasterLibrary.Unload();
}

void CSymbolCache::InitSymbols()
{
    images_.clear();
    // The driver is created once, under the shared lock, and only by a cache that holds a library
    // reference.
    if (bound_ && !driver_) {
        std::lock_guard<std::mutex> lock(g_rasterMutex);
        driver_ = reinterpret_cast<RasterSource*>(CallExport(&g_rasterLibrary, "CreateQuintrel"));
    }
    if (!driver_)
        return;
    LoadSymbolFolder(std::string(g_moduleFolder.GetText()) + "CustSymb/");
}

bool CSymbolCache::ReadImage(const std::string& path, PlanarImage& out)
{
    // Only an Open result of 1 counts as success.
    if (!driver_ || driver_->Open(path.c_str()) != 1)
        return false;
    const int width = driver_->GetImageWidth();
    const int height = driver_->GetImageHeight();
    const int bands = driver_->GetBandCount();
    // The buffer's size comes from the file: refuse what cannot be a symbol rather than
    // overflow the size or exhaust memory.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) {
        WriteLog(&g_logger, "Symbol image %s: size %d x %d not accepted", path.c_str(), width,
                 height);
        driver_->Close();
        return false;
    }
    // The product is formed only after the check, so it stays within kMaxPixels.
    const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        // Every plane starts at 255. For images without 4 bands, the loop below then sets the
        // opacity of white pixels to 0.
        out.planes.assign(4 * plane, 255);
    } catch (const std::bad_alloc&) {
        driver_->Close();
        return false;
    }
    out.width = width;
    out.height = height;
    driver_->ReadImage(out.planes.data(), 0, 0, width, height, width, height);
    // For example, in a 3-band image (255,255,255) becomes fully transparent while (255,255,254)
    // stays opaque.
    if (bands != 4) {
        // Pure white is the background of images without an opacity band.
        uint8_t* r = out.planes.data();
        uint8_t* g = r + plane;
        uint8_t* b = g + plane;
        uint8_t* a = b + plane;
        for (size_t i = 0; i < plane; ++i)
            if (r[i] == 255 && g[i] == 255 && b[i] == 255)
                a[i] = 0;
    }
    driver_->Close();
    return true;
}

void CSymbolCache::LoadSymbolFolder(const std::string& folder)
{
    // A missing or unreadable folder leaves the cache as it is.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        struct stat st { };
        // Skips the dot entries, entries stat fails on, and directories. stat follows symbolic
        // links.
        if (name == "." || name == ".." || stat((folder + name).c_str(), &st) != 0 ||
            S_ISDIR(st.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    // Sorting fixes the load order whatever readdir returns. Because FindSymbol takes the first
    // case-insensitive match, names differing only in case resolve to the earliest in sort order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Cached c;
        // Unreadable files are skipped; only size refusals are logged.
        if (!ReadImage(folder + name, c.image))
            continue;
        c.lookupName = name;
        c.fileName = name;
        images_.push_back(std::move(c));
    }
}

const PlanarImage* CSymbolCache::FindSymbol(const char* name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    // Folder entries match by bare file name, and images loaded on demand by the path exactly as
    // given.
    for (const Cached& c : images_)
        if (strcasecmp(c.lookupName.c_str(), name) == 0)
            return &c.image;
    struct stat st { };
    // With no cached match, the name is read as a filesystem path to a regular file.
    if (!driver_ || stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    Cached c;
    if (!ReadImage(name, c.image))
        return nullptr;
    c.lookupName = name;
    const char* slash = std::strrchr(name, '/');
    const char* back = std::strrchr(name, '\\');
    // The later of the two separators wins. For example, "a/b\c.png" yields "c.png".
    const char* base = std::max(slash ? slash + 1 : name, back ? back + 1 : name);
    c.fileName = base;
    images_.push_back(std::move(c));
    // The pointer stays valid only until images_ next grows.
    return &images_.back().image;
}

void CSymbolCache::BlitSymbol(const PlanarImage& image, int transparency, int x, int y)
{
    const int w = image.width, h = image.height;
    const int pct0 = ClampPercent(transparency);
    const uint8_t* r = image.Plane(0);
    const uint8_t* g = image.Plane(1);
    const uint8_t* b = image.Plane(2);
    const uint8_t* a = image.Plane(3);
    for (int i = 0; i < h; ++i) {
        // Output rows run bottom-up and are placed at y + h/2 - i, so the image stays upright. For
        // example, with h = 4, image row 0 lands at y-1 and row 3 at y+2; with w = 4, columns span
        // x-2..x+1.
        const int row = (h - 1 - i) * w;
        for (int j = 0; j < w; ++j) {
            const int k = row + j;
            // Each pixel's transparency is the symbol's percentage plus what its opacity plane
            // lacks, capped at 100. For example, opacity 128 adds 49, so transparency 30 gives 79
            // and TT 201.
            int pct = pct0 + static_cast<int>((255 - a[k]) / 255.0 * 100);
            if (pct > 100)
                pct = 100;
            const uint32_t pixel = (static_cast<uint32_t>(pct * 255 / 100) << 24) |
                                   (static_cast<uint32_t>(r[k]) << 16) |
                                   (static_cast<uint32_t>(g[k]) << 8) | b[k];
            engine_->SetImgPixel(x + j - w / 2, y + h / 2 - i, pixel);
        }
    }
}

void CSymbolCache::DrawImageSymbol(int x, int y, int* corners, int transparency, const char* name,
                                   double angleDegrees, bool draw)
{
    const PlanarImage* image = FindSymbol(name);
    if (!image)
        return;
    // 360 degrees is treated as 0, so the image is not resampled.
    if (angleDegrees == 360.0)
        angleDegrees = 0.0;
    const double angle = angleDegrees * 3.141592653589793 / 180;
    if (draw) {
        // The blit is bracketed by BeginPrimitive and CommitPixels, like the non-direct path of
        // DrawPolylines.
        engine_->BeginPrimitive(false);
        if (angle != 0.0) {
            // The turned copy is not cached, so each draw at an angle resamples again.
            const PlanarImage turned = RotateImage(*image, angle);
            BlitSymbol(turned, transparency, x, y);
        } else {
            BlitSymbol(*image, transparency, x, y);
        }
        engine_->CommitPixels();
    }
    // Corners are filled even when nothing is drawn: 8 ints in the order left-bottom, left-top,
    // right-top, right-bottom. They are computed from the unturned image size and turned about (x,
    // y).
    if (corners) {
        const double c = std::cos(angle), s = std::sin(angle);
        const int l = x - image->width / 2, r = x + image->width / 2;
        const int t = y - image->height / 2, b = y + image->height / 2;
        TurnCorner(x, y, l, b, c, s, corners + 0);
        TurnCorner(x, y, l, t, c, s, corners + 2);
        TurnCorner(x, y, r, t, c, s, corners + 4);
        TurnCorner(x, y, r, b, c, s, corners + 6);
    }
}

}  // namespace pentrel
