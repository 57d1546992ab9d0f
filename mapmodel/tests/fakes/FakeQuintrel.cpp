// A raster driver library that records its calls.
#include <string>

#include "FakeDrivers.h"
#include "platform/export.h"

namespace {

// One control block shared by every fake raster and by the exported functions. A test sets its
// switches (sourceKind, failOpen, failCreate, refusedSrs, extent) and reads back the call log and
// the live, created and freed counts.
FakeControl g_control;

// Lets null arguments be logged and compared. A null pointer becomes the text "(null)" instead of
// being handed to std::string.
std::string Text(const char* s)
{
    return s ? s : "(null)";
}

class FakeRaster final : public RasterSource {
public:
    // The live count rises here and falls in the destructor, so it gets back to its starting value
    // only when every driver made has been deleted.
    FakeRaster() { ++g_control.liveDrivers; }
    ~FakeRaster() { --g_control.liveDrivers; }
    void Log(const std::string& s) { g_control.calls.push_back(s); }

    int GetSourceKind() override
    {
        Log("GetSourceKind");
        return g_control.sourceKind;
    }
    const char* GetName() override { return name.c_str(); }
    int Open(const char* n) override
    {
        Log("Open " + Text(n));
        // A refused open returns before the name is stored, so GetName keeps the name the driver
        // had before.
        if (g_control.failOpen)
            return 0;
        name = Text(n);
        return 1;
    }
    void Close() override { Log("Close"); }
    CGeoRect GetExtent() override
    {
        Log("GetExtent");
        return g_control.extent;
    }
    int ExportLayer(const char*) override { return 0; }
    void SetDebugLog(int flag) override { Log("SetDebugLog " + std::to_string(flag)); }
    BOOL SetMapSRS(const char* srs) override
    {
        Log("SetMapSRS " + Text(srs));
        // Only the system equal to refusedSrs is refused, and a null system is compared as
        // "(null)".
        return Text(srs) == g_control.refusedSrs ? FALSE : TRUE;
    }
    BOOL HasSRS() override { return TRUE; }
    BOOL IsGeographic() override { return FALSE; }
    BOOL IsProjected() override { return TRUE; }
    int GetImageWidth() override { return 10; }
    int GetImageHeight() override { return 10; }
    int GetViewImage(uint8_t**, int*, int*, int*, int*) override { return 0; }
    int SetImageExtent(double minX, double minY, double maxX, double maxY, int width,
                       int height) override
    {
        Log("SetImageExtent " + std::to_string(minX) + " " + std::to_string(minY) + " " +
            std::to_string(maxX) + " " + std::to_string(maxY) + " " + std::to_string(width) + " " +
            std::to_string(height));
        return 1;
    }
    int ReadImage(uint8_t*, int, int, int, int, int, int) override { return 0; }
    int SaveImage(const char*, int, int, const uint32_t*, int) override { return 0; }
    COLORREF GetPixelColor(int, int) override { return 0; }
    int GetBandCount() override { return 3; }

    std::string name;
};

}  // namespace

TV_EXTERN_C FakeControl* GetFakeControl()
{
    return &g_control;
}

TV_EXTERN_C RasterSource* CreateQuintrel()
{
    // The call is logged even when failCreate makes it return null, but created counts only the
    // drivers handed out.
    g_control.calls.push_back("CreateQuintrel");
    if (g_control.failCreate)
        return nullptr;
    ++g_control.created;
    return new FakeRaster;
}

TV_EXTERN_C void FreeQuintrel(RasterSource* source)
{
    g_control.calls.push_back("FreeQuintrel");
    // A null source is logged but not counted as freed. The cast below assumes the source came
    // from CreateQuintrel, the only maker of FakeRaster here.
    if (!source)
        return;
    ++g_control.freed;
    delete static_cast<FakeRaster*>(source);
}

TV_EXTERN_C void SetOwnerWnd(HWND owner)
{
    g_control.owner = owner;
}
