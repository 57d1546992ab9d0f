// The style dialogs and the map export of the map control, through libSorvik.so as the main
// program binds it, on the offscreen platform:
//   dialogs: each of the five style dialogs opened with its lists filled, shown and painted
//            once (goal: under 150 ms each). The first opening of the process makes the
//            drawing engine of the previews and lists, with its font scan; later ones reuse it.
//            Beside them, one font scan alone (a new engine and its SetFontDir), the time every
//            list would pay again if each made its own engine.
//   export:  ExportMap of the map document's view at 1920 x 1080 to PNG, against the same work
//            without the control: the map model drawing into an engine of its own and the
//            raster driver writing the picture.
//
//   bench_styles [--gst FILE] [--runs R] [--raster FILE]

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Exports.h"
#include "GisMap.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "RasterSource.h"
#include "RenderEngine.h"
#include "platform/module.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"
#include "testing/ModuleLibrary.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoalMs = 150.0;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

LRESULT OwnerProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

struct Options {
    std::string gst;
    std::string raster;
    int runs = 9;
};

bool ParseOptions(int argc, char** argv, Options& o)
{
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--gst" && k + 1 < argc)
            o.gst = argv[++k];
        else if (a == "--raster" && k + 1 < argc)
            o.raster = argv[++k];
        else if (a == "--runs" && k + 1 < argc)
            o.runs = std::max(1, std::atoi(argv[++k]));
        else
            return false;
    }
    return true;
}

// Times one opening: from the call until the dialog, built and filled, has been shown and
// painted; then it is closed as by Cancel.
double OpenOnce(const std::function<void()>& open)
{
    Clock::time_point shown;
    const ModalRunHook old = SetModalRunHook([&](QDialog* d) {
        d->show();
        QCoreApplication::processEvents();
        d->repaint();
        shown = Clock::now();
        d->hide();
        return static_cast<int>(QDialog::Rejected);
    });
    const auto t0 = Clock::now();
    open();
    SetModalRunHook(old);
    return Ms(t0, shown);
}

void BenchDialogs(MapControl* control, const Options& o, double scanMs)
{
    CLayerStyle style;
    std::snprintf(style.symbol.name, sizeof style.symbol.name, "Brenvolt Map");
    std::snprintf(style.text.face, sizeof style.text.face, "DejaVu Sans");
    style.line.style = PEN_SOLID;
    style.area.hatch = HATCH_SOLID;
    const char* raster = o.raster.empty() ? nullptr : o.raster.c_str();
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"symbol (1004)", [&] { control->EditSymbolStyle(&style.symbol); }},
        {"line (1007)", [&] { control->EditLineStyle(&style.line); }},
        {"area (1009)", [&] { control->EditAreaStyle(&style.area); }},
        {"text (1010)", [&] { control->EditTextStyle(&style.text); }},
        {"raster (1008)", [&] { control->EditRasterStyle(&style.image, raster); }},
    };
    std::printf("one font scan alone: %.2f ms\n", scanMs);
    std::printf("%-16s %12s %12s %10s\n", "dialog", "first ms", "median ms", "goal");
    for (const auto& d : dialogs) {
        const double first = OpenOnce(d.open);
        std::vector<double> times;
        for (int r = 0; r < o.runs; ++r)
            times.push_back(OpenOnce(d.open));
        const double median = Median(times);
        std::printf("%-16s %12.2f %12.2f %10s\n", d.name, first, median,
                    std::max(first, median) < kGoalMs ? "met" : "MISSED");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string bin = FolderOf(ExecutablePath());
    Options o;
    o.gst = bin + "Maps/default.gst";
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_styles [--gst FILE] [--runs R] [--raster FILE]\n");
        return 2;
    }
    if (o.raster.empty() && fs::exists(bin + "Maps/ortofoto.tif"))
        o.raster = bin + "Maps/ortofoto.tif";

    QApplication app(argc, argv);
    InstallQtMessageLayer();
    const auto sorvik = BindSorvik(bin);
    const auto lumbra = BindLumbra(bin);
    const auto pentrel = BindPentrel(bin);
    const auto quintrel = BindQuintrel(bin);
    for (const std::string* error : {&sorvik.error, &lumbra.error, &pentrel.error, &quintrel.error})
        if (!error->empty()) {
            std::fprintf(stderr, "bench_styles: %s\n", error->c_str());
            return 1;
        }
    const auto createControl = sorvik.create;
    const auto freeControl = sorvik.free;
    const auto createMap = lumbra.create;
    const auto freeMap = lumbra.free;
    const auto createEngine = pentrel.create;
    const auto freeEngine = pentrel.free;
    const auto createRaster = quintrel.create;
    const auto freeRaster = quintrel.free;

    QWidget ownerWidget;
    ownerWidget.resize(800, 600);
    HWND owner = AttachWindow(&ownerWidget, OwnerProc, nullptr);
    ownerWidget.show();
    MapControl* control = createControl(owner, MAP_CONTROL_ID, 0);
    if (!control) {
        std::fprintf(stderr, "bench_styles: no map control\n");
        return 1;
    }

    // One font scan alone, as every new engine makes it.
    const auto s0 = Clock::now();
    RenderEngine* scanner = createEngine(0);
    scanner->SetFontDir("/usr/share/fonts");
    const double scanMs = Ms(s0, Clock::now());
    std::printf("fonts found: %d\n", scanner->GetFontCount());
    freeEngine(scanner);
    BenchDialogs(control, o, scanMs);

    // The export against the same drawing and writing without the control.
    if (!control->OpenGeoset(o.gst.c_str())) {
        std::fprintf(stderr, "bench_styles: cannot open %s\n", o.gst.c_str());
        return 1;
    }
    control->SetWindowSize(800, 600);
    control->Redraw();
    GisMap* map = createMap(0);
    map->OpenGeoset(o.gst.c_str());
    const CGeoPoint centre = control->GetCenter();
    const std::string out = (fs::temp_directory_path() / "bench_styles_export.png").string();
    std::vector<double> viaControl, alone;
    for (int r = 0; r < o.runs; ++r) {
        const auto t0 = Clock::now();
        control->ExportMap(out.c_str(), kWidth, kHeight, 96, 96, 0);
        viaControl.push_back(Ms(t0, Clock::now()));

        // The map alone starts from the window's size and view, as the control's map does.
        map->SetWindowSize(800, 600);
        map->SetView(control->GetExtentWidth(), centre.x, centre.y);
        const auto t1 = Clock::now();
        map->SetWindowSize(kWidth, kHeight);
        map->SetView(control->GetExtentWidth(), centre.x, centre.y);
        RasterSource* raster = createRaster();
        RenderEngine* engine = createEngine(0);
        engine->SetFontDir("/usr/share/fonts");
        engine->InitSymbols();
        engine->CreateCanvas(kWidth, kHeight);
        engine->SetDpi(96, 96);
        map->SetPentrel(engine);
        map->DrawMap(1);
        raster->SaveImage(out.c_str(), kWidth, kHeight, engine->GetPixels(), 0);
        map->SetPentrel(nullptr);
        freeEngine(engine);
        freeRaster(raster);
        alone.push_back(Ms(t1, Clock::now()));
    }
    const double c = Median(viaControl), a = Median(alone);
    std::printf("%-16s %12s %12s %9s\n", "export", "control ms", "alone ms", "ratio");
    std::printf("%-16s %12.2f %12.2f %9.3f\n", "1920 x 1080 png", c, a, a > 0 ? c / a : 0.0);
    fs::remove(out);
    freeMap(map);
    freeControl(control);
    RemoveQtMessageLayer();
    return 0;
}
