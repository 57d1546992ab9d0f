// The mouse tools' feedback per mouse move on a 1920 x 1080 map window: a pan drag (the whole
// picture shifted) and a zoom rubber band (the old rectangle restored, the new one drawn), each
// of 200 moves sent to the map window as WM_MOUSEMOVE and timed until the window has repainted.
// The baseline is a plain Qt widget of the same size that shows a same-size image on each move
// (a QImage copied into the widget's own image and the widget repainted). Goal: under 2 ms a
// move and within 1.5 x the baseline. Maps: the sample map ("Maps/default.gst" or --gst FILE)
// and a made-up map of random triangles in an in-memory layer.
//
//   bench_maptools [--gst FILE] [--moves N]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "BenchMap.h"
#include "Exports.h"
#include "Feature.h"
#include "GeoTools.h"
#include "MapModes.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"
#include "testing/ModuleLibrary.h"

using namespace bench;

namespace {

// A widget that shows one image, as a plain Qt program shows a picture that changed.
class ImageWidget : public QWidget {
public:
    QImage shown{kWidth, kHeight, QImage::Format_RGB32};
    QImage source{kWidth, kHeight, QImage::Format_RGB32};
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.drawImage(e->rect(), shown, e->rect());
        ++paints;
    }
};

// Until the window has repainted at least once and no repaint waits any more.
void WaitForPaint(const int& paints, int before)
{
    QElapsedTimer guard;
    guard.start();
    while (paints == before && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The 200 pointer positions of a drag from (x, y): a slow diagonal with some wobble.
std::vector<QPoint> DragPath(int x, int y, int moves)
{
    std::vector<QPoint> path;
    for (int i = 1; i <= moves; ++i)
        path.emplace_back(x + i * 3, y + i * 2 + (i % 7) - 3);
    return path;
}

// Median time of one move of the drag in the given mode, the repaint included.
double TimeDrag(MapControl* control, PaintCounter& counter, int mode, int moves)
{
    const HWND hwnd = control->GetHwnd();
    control->SetMode(mode);
    const int elements = control->Redraw();
    QCoreApplication::processEvents();
    if (elements <= 0)
        std::fprintf(stderr, "bench_maptools: the map drew nothing\n");
    const QPoint start(300, 200);
    SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x(), start.y()));
    std::vector<double> times;
    for (const QPoint& p : DragPath(start.x(), start.y(), moves)) {
        const int before = counter.paints;
        const auto t0 = Clock::now();
        SendMessage(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
        WaitForPaint(counter.paints, before);
        times.push_back(Ms(t0, Clock::now()));
    }
    // The drag ends without its action: the capture goes, the picture is shown again.
    ReleaseCapture();
    SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);
    control->Redraw();
    QCoreApplication::processEvents();
    return Median(times);
}

double TimeBaseline(ImageWidget& w, int moves)
{
    std::vector<double> times;
    for (int i = 0; i < moves; ++i) {
        const int before = w.paints;
        const auto t0 = Clock::now();
        std::memcpy(w.shown.bits(), w.source.constBits(),
                    static_cast<size_t>(w.source.sizeInBytes()));
        w.update();
        WaitForPaint(w.paints, before);
        times.push_back(Ms(t0, Clock::now()));
    }
    return Median(times);
}

// An in-memory layer of random triangles over the sample map's view.
void AddTriangles(MapControl* control, int count)
{
    CGisLayers* layers = control->GetLayers();
    const int index = layers->AddTempLayer("kolmnurgad", 0, nullptr);
    if (index < 0)
        return;
    CGisLayer* layer = layers->GetLayer(index);
    CGeoTools* tools = control->GetGeometryTools();
    const CGeoRect v = control->GetViewExtent();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> fx(v[0], v[2]), fy(v[3], v[1]), d(-200.0, 200.0);
    for (int i = 0; i < count; ++i) {
        const double x = fx(rng), y = fy(rng);
        const CGeoPoint ring[4] = {
            {x, y}, {x + d(rng), y + d(rng)}, {x + d(rng), y + d(rng)}, {x, y}};
        CFeature* f = tools->CreatePolygon(ring, 4);
        if (f) {
            layer->AddFeature(f, nullptr, nullptr);
            tools->FreeObject(f);
        }
    }
}

void Report(const char* name, double ms, double baseline)
{
    std::printf("%-28s %9.3f %11.3f %8.2f  %s\n", name, ms, baseline,
                baseline > 0 ? ms / baseline : 0.0,
                ms < 2.0 && ms <= 1.5 * baseline ? "ok" : "over the goal");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string bin = FolderOf(ExecutablePath());
    std::string gst = bin + "Maps/default.gst";
    int moves = 200;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--gst" && k + 1 < argc)
            gst = argv[++k];
        else if (a == "--moves" && k + 1 < argc)
            moves = std::max(1, std::atoi(argv[++k]));
        else {
            std::fprintf(stderr, "usage: bench_maptools [--gst FILE] [--moves N]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    InstallQtMessageLayer();
    const auto sorvik = BindSorvik(bin);
    if (!sorvik.Ok()) {
        std::fprintf(stderr, "bench_maptools: %s\n", sorvik.error.c_str());
        return 1;
    }
    const auto createControl = sorvik.create;
    const auto freeControl = sorvik.free;
    QWidget ownerWidget;
    ownerWidget.resize(kWidth, kHeight);
    HWND owner = AttachWindow(&ownerWidget, OwnerProc, nullptr);
    ownerWidget.show();

    ImageWidget plain;
    plain.resize(kWidth, kHeight);
    plain.source.fill(Qt::darkGreen);
    plain.show();
    const double baseline = TimeBaseline(plain, moves);

    std::printf("%d moves a drag, %d x %d\n", moves, kWidth, kHeight);
    std::printf("%-28s %9s %11s %8s\n", "drag", "ms/move", "baseline ms", "ratio");
    for (int made = 0; made < 2; ++made) {
        MapControl* control = createControl(owner, MAP_CONTROL_ID, 0);
        if (!control) {
            std::fprintf(stderr, "bench_maptools: no map control\n");
            return 1;
        }
        control->SetWindowSize(kWidth, kHeight);
        bool fromTable = false;
        const bool sample = made == 0;
        if (sample && (!fs::exists(gst) || !OpenMap(nullptr, control, gst, fromTable))) {
            std::fprintf(stderr, "bench_maptools: cannot open %s\n", gst.c_str());
            return 1;
        }
        if (!sample) {
            control->SetViewExtent(540000, 6580000, 560000, 6591250);
            AddTriangles(control, 5000);
        }
        PaintCounter counter;
        WidgetFromHwnd(control->GetHwnd())->installEventFilter(&counter);
        const std::string map = sample ? "sample map" : "random triangles";
        std::printf("%s: %d layers\n", map.c_str(), control->GetLayers()->GetLayerCount());
        Report((map + ", pan").c_str(), TimeDrag(control, counter, MODE_PAN, moves), baseline);
        Report((map + ", rubber band").c_str(), TimeDrag(control, counter, MODE_ZOOM_IN, moves),
               baseline);
        freeControl(control);
    }
    RemoveQtMessageLayer();
    return 0;
}
