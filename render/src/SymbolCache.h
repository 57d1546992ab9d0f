// Image symbols: pictures read once through the raster driver library and kept as planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RasterSource;

namespace pentrel {

class CRenderEngine;

// Four byte planes R, G, B, opacity (255 opaque), width x height each, rows top-down.
struct PlanarImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes;
    const uint8_t* Plane(int k) const
    {
        return planes.data() + static_cast<size_t>(k) * width * height;
    }
};

class CSymbolCache {
public:
    // Binds the raster driver library (shared by every engine of the process).
    explicit CSymbolCache(CRenderEngine* engine);
    ~CSymbolCache();
    CSymbolCache(const CSymbolCache&) = delete;
    CSymbolCache& operator=(const CSymbolCache&) = delete;

    // Creates the driver object when needed and reads the "CustSymb" folder beside the library.
    void InitSymbols();
    // Reads every image of a folder (its name ending in '/') into the cache.
    void LoadSymbolFolder(const std::string& folder);
    // Draws (when draw) the image symbol centred on (x, y); corners get its turned box.
    void DrawImageSymbol(int x, int y, int* corners, int transparency, const char* name,
                         double angleDegrees, bool draw);
    int CachedCount() const { return static_cast<int>(images_.size()); }
    bool HasDriver() const { return driver_ != nullptr; }

    // Largest image accepted as a symbol, in pixels.
    static constexpr long long kMaxPixels = 2048LL * 2048LL;

private:
    struct Cached {
        std::string lookupName;
        std::string fileName;
        PlanarImage image;
    };
    const PlanarImage* FindSymbol(const char* name);
    bool ReadImage(const std::string& path, PlanarImage& out);
    void BlitSymbol(const PlanarImage& image, int transparency, int x, int y);

    CRenderEngine* engine_;
    RasterSource* driver_ = nullptr;
    bool bound_ = false;  // this cache holds one reference on the shared library
    std::vector<Cached> images_;
};

// Turns an image clockwise on the canvas by the angle (radians), resampled; empty when 0.
PlanarImage RotateImage(const PlanarImage& image, double angle);

}  // namespace pentrel
