// The map control's redraw overhead. The sample map ("Maps/default.gst" in the program folder,
// or the document given with --gst) is drawn at 1920 x 1080:
//   control: a full redraw through libSorvik.so (the engine proxy, the window's image) and the
//            present of the changed window on the offscreen platform, timed until the window's
//            repaint has run;
//   alone:   the same view drawn by the map model (libLumbra.so) into a drawing engine
//            (libPentrel.so) of its own, as the map export does, without any window.
// Each row prints the medians and the control's overhead (goal: under 10 %), and the median of
// the differences of each control run and the alone run after it ("paired"); "(after)" is the
// part of the control's time after its redraw returned, waiting for the window's repaint (none
// when the window showed its picture at once). The last row is the control's own share without
// any drawing: the engine's picture copied into the window and shown.
//
//   bench_mapcontrol [--gst FILE] [--runs R]

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMap.h"
#include "Exports.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "MapControl.h"
#include "RenderEngine.h"
#include "SampleStyles.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"
#include "testing/ModuleLibrary.h"

using namespace bench;

// Runs the event loop until the window has repainted once more than before (at most 5 s).
void WaitForPaint(const PaintCounter& counter, int before)
{
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == before && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One view, drawn runs times through the control (until shown) and by the map alone, after a
// warm-up of both; prints its row.
void TimeView(const char* name, double width, const CGeoPoint& centre, MapControl* control,
              GisMap* map, const PaintCounter& counter, int runs)
{
    control->EnableDrawing(0);  // set the view without drawing
    control->SetView(width, centre.x, centre.y);
    control->EnableDrawing(1);
    map->SetView(width, centre.x, centre.y);

    // Warm both (files, caches, fonts).
    control->Redraw();
    QCoreApplication::processEvents();
    RemoveQtMessageLayer();
    map->DrawMap(1);
    InstallQtMessageLayer();

    std::vector<double> viaControl, present, alone;
    for (int r = 0; r < runs; ++r) {
        const int before = counter.paints;
        const auto t0 = Clock::now();
        control->Redraw();
        const auto drawn = Clock::now();
        // The present: until the window has repainted (at once inside the redraw, or
        // from the event loop).
        WaitForPaint(counter, before);
        const auto shown = Clock::now();
        viaControl.push_back(Ms(t0, shown));
        present.push_back(Ms(drawn, shown));
        QCoreApplication::processEvents();  // the posted notices, outside the time

        RemoveQtMessageLayer();  // the model and engine alone: no event loop at all
        const auto t1 = Clock::now();
        map->DrawMap(1);
        alone.push_back(Ms(t1, Clock::now()));
        InstallQtMessageLayer();
    }
    const double c = Median(viaControl);
    const double a = Median(alone);
    // Each control run against the alone run right after it, less moved by the machine's
    // load than the two medians.
    std::vector<double> paired;
    for (size_t k = 0; k < viaControl.size(); ++k)
        paired.push_back(viaControl[k] - alone[k]);
    std::printf("%-20s %11.2f %11.2f %11.2f %9.3f %8.1f%% %12.2f\n", name, c, Median(present), a,
                a > 0 ? c / a : 0.0, a > 0 ? (c / a - 1.0) * 100.0 : 0.0, Median(paired));
}

// The control's own share of a redraw without the drawing: the engine's last picture copied
// into the map window (as the proxy shows it) and presented, many times over.
void TimePictureOnly(MapControl* control, RenderEngine* engine, const PaintCounter& counter,
                     int runs)
{
    HDC dc = GetDC(control->GetHwnd());
    const uint32_t* pixels = engine->GetPixels();
    std::vector<double> copy, shown;
    for (int r = 0; r < std::max(runs, 51); ++r) {
        const int before = counter.paints;
        const auto t0 = Clock::now();
        DrawPixels(dc, 0, 0, kWidth, kHeight, pixels, engine->GetWidth(), engine->GetHeight(), 0,
                   0);
        const auto t1 = Clock::now();
        WaitForPaint(counter, before);
        const auto t2 = Clock::now();
        copy.push_back(Ms(t0, t1));
        shown.push_back(Ms(t1, t2));
    }
    ReleaseDC(control->GetHwnd(), dc);
    std::printf("%-20s %11.2f %11.2f   (in DrawPixels %.2f ms)\n", "picture only",
                Median(copy) + Median(shown), Median(shown), Median(copy));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string bin = FolderOf(ExecutablePath());
    std::string gst = bin + "Maps/default.gst";
    int runs = 9;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--gst" && k + 1 < argc)
            gst = argv[++k];
        else if (a == "--runs" && k + 1 < argc)
            runs = std::max(1, std::atoi(argv[++k]));
        else {
            std::fprintf(stderr, "usage: bench_mapcontrol [--gst FILE] [--runs R]\n");
            return 2;
        }
    }
    if (!fs::exists(gst)) {
        std::fprintf(stderr, "bench_mapcontrol: no map document %s\n", gst.c_str());
        return 1;
    }

    QApplication app(argc, argv);
    InstallQtMessageLayer();

    const auto sorvik = BindSorvik(bin);
    const auto lumbra = BindLumbra(bin);
    const auto pentrel = BindPentrel(bin);
    for (const std::string* error : {&sorvik.error, &lumbra.error, &pentrel.error})
        if (!error->empty()) {
            std::fprintf(stderr, "bench_mapcontrol: %s\n", error->c_str());
            return 1;
        }
    const auto createControl = sorvik.create;
    const auto freeControl = sorvik.free;
    const auto createMap = lumbra.create;
    const auto freeMap = lumbra.free;
    const auto createEngine = pentrel.create;
    const auto freeEngine = pentrel.free;

    // The control in an owner window of the screen size.
    QWidget ownerWidget;
    ownerWidget.resize(kWidth, kHeight);
    HWND owner = AttachWindow(&ownerWidget, OwnerProc, nullptr);
    ownerWidget.show();
    MapControl* control = createControl(owner, MAP_CONTROL_ID, 0);
    if (!control) {
        std::fprintf(stderr, "bench_mapcontrol: no map control\n");
        return 1;
    }
    control->SetWindowSize(kWidth, kHeight);
    bool fromTable = false;
    if (!OpenMap(nullptr, control, gst, fromTable)) {
        std::fprintf(stderr, "bench_mapcontrol: cannot open %s\n", gst.c_str());
        return 1;
    }
    QWidget* mapWidget = WidgetFromHwnd(control->GetHwnd());
    PaintCounter counter;
    mapWidget->installEventFilter(&counter);

    // The map model and the engine alone, with the same map.
    GisMap* map = createMap(0);
    RenderEngine* engine = createEngine(0);
    engine->SetFontDir("/usr/share/fonts");
    engine->InitSymbols();
    engine->CreateCanvas(kWidth, kHeight);
    engine->SetDpi(mapWidget->logicalDpiX(), mapWidget->logicalDpiY());
    map->SetWindowSize(kWidth, kHeight);
    bool aloneFromTable = false;
    if (!OpenMap(map, nullptr, gst, aloneFromTable)) {
        std::fprintf(stderr, "bench_mapcontrol: cannot open %s for the map alone\n", gst.c_str());
        return 1;
    }
    map->SetPentrel(engine);

    std::printf("map: %s%s, %d layers, %d x %d, %d runs\n", gst.c_str(),
                fromTable ? " (layers added one by one: the map model read no document)" : "",
                control->GetLayers()->GetLayerCount(), kWidth, kHeight, runs);
    std::printf("%-20s %11s %11s %11s %9s %9s %12s\n", "view", "control ms", "(after)", "alone ms",
                "ratio", "overhead", "paired ms");

    const CGeoPoint centre = control->GetCenter();
    const double fullWidth = control->GetExtentWidth();  // map units, as SetView takes it
    const struct {
        const char* name;
        double width;
    } views[] = {{"document view", fullWidth}, {"zoomed (1/4 width)", fullWidth / 4}};

    for (const auto& v : views)
        TimeView(v.name, v.width, centre, control, map, counter, runs);
    TimePictureOnly(control, engine, counter, runs);

    map->SetPentrel(nullptr);
    freeMap(map);
    freeEngine(engine);
    freeControl(control);
    RemoveQtMessageLayer();
    return 0;
}
