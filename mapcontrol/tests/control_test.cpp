// The map control as the main program binds it (libSorvik.so from the program folder) over the
// real map model, drivers and drawing engine, in a real owner window on the offscreen platform.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QThread>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

#include "GisLayer.h"
#include "GisLayers.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapFixture.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "Units.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

namespace {

// Colours are compared with the alpha byte masked off (see Rgb), so these hold only the red, green
// and blue bytes: kBackRgb is what the square map shows around its square, and kAreaRgb is the
// square itself.
constexpr QRgb kBackRgb = 0x0000FF;
constexpr QRgb kAreaRgb = 0xFF0000;

// Each test gets its own control from ControlFixture, built with the prefix "sorvik-". The tests
// use the fixture's owner, whose received messages are recorded, and its control, boxes and dir.
class Control : public ControlFixture {
protected:
    Control() : ControlFixture("sorvik-") { }

    // The window rendered anew, as a screenshot asks for it (a repaint of the whole window).
    QImage Grabbed()
    {
        // grab() makes the widget paint itself anew into a pixmap, so the result comes from the
        // paint handler rather than from what Shown() reports. Settle runs first.
        Settle();
        return MapWidget()->grab().toImage();
    }
    // Masks off the alpha byte so that a pixel equals the 24-bit constants whatever alpha the
    // format stores; for example, 0xFFFF0000 becomes 0xFF0000.
    static QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
};

TEST_F(Control, CreatedAsAChildWindowOfItsOwner)
{
    // The created notice is already recorded when the fixture hands over the control, so no
    // spinning is needed here: it is sent during creation, with the control's handle in wParam.
    auto created = owner.Of(WM_MAPCTRL_CREATED);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].wParam, reinterpret_cast<WPARAM>(control->GetHwnd()));
    EXPECT_EQ(created[0].lParam, 0);
    QWidget* w = MapWidget();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), &owner.widget);
    EXPECT_EQ(w->objectName(), "SorvikCtrl");
    EXPECT_EQ(w->size(), QSize(0, 0)) << "sized by the owner later";
    EXPECT_EQ(w->property("ctrlId").toUInt(), MAP_CONTROL_ID);
    EXPECT_EQ(control->GetVersion(), GIS_MAP_VERSION);
    // Creation leaves nothing in boxes and releases the map's lock.
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_TRUE(MapLockFree());
}

TEST_F(Control, FreeDestroysTheWindow)
{
    HWND hwnd = control->GetHwnd();
    QPointer<QWidget> w(MapWidget());
    // Freeing destroys the widget, which the QPointer sees as null, and the old handle stops being
    // a window.
    Sorvik().free(control);
    // The pointer is cleared because the control behind it no longer exists.
    control = nullptr;
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(IsWindow(hwnd));
    Sorvik().free(nullptr);  // nothing
}

TEST_F(Control, BeforeTheWindowHasASizeARedrawDrawsNothingButIsReported)
{
    // With no size there is nothing to draw, so the count of drawn items is 0, yet a redraw notice
    // is still posted.
    EXPECT_EQ(control->Redraw(), 0);
    // The notice is posted rather than sent, so the test spins the event loop until it arrives.
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    EXPECT_TRUE(boxes.Take().empty());
    EXPECT_TRUE(MapLockFree());
    // The canvas is made by the first redraw at a real size.
    OpenSquareMap(200, 150);
    control->Redraw();
    const QImage img = Shown();
    // At 200 x 150, the centre pixel (100, 75) lies on the square.
    EXPECT_EQ(Rgb(img, 100, 75), kAreaRgb);
}

TEST_F(Control, WindowShowsTheMapsFeatures)
{
    OpenSquareMap(400, 300);
    owner.Take();
    // Redraw answers a positive count once the window has a size and the map has features.
    EXPECT_GT(control->Redraw(), 0);
    EXPECT_TRUE(MapLockFree());
    // Shown() is the picture the window holds after Redraw; Grabbed() below repaints the whole
    // window, and both must show the same colours at the same places.
    const QImage img = Shown();
    ASSERT_EQ(img.size(), QSize(400, 300));
    EXPECT_EQ(Rgb(img, 200, 150), kAreaRgb) << "the square in the middle";
    EXPECT_EQ(Rgb(img, 3, 3), kBackRgb) << "the background around it";
    EXPECT_EQ(Rgb(img, 396, 296), kBackRgb);
    const QImage grabbed = Grabbed();
    EXPECT_EQ(grabbed.size(), QSize(400, 300));
    EXPECT_EQ(Rgb(grabbed, 200, 150), kAreaRgb);
    EXPECT_EQ(Rgb(grabbed, 3, 3), kBackRgb);
    // Only one redraw notice arrives, although the grab repainted the window as well: the repaint
    // of a grab does not post one.
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    const Msg redrawn = owner.Of(WM_MAPCTRL_REDRAWN)[0];
    EXPECT_EQ(redrawn.wParam, 0u);
    EXPECT_EQ(redrawn.lParam, 0);
}

TEST_F(Control, ResizingRedrawsAtTheNewSize)
{
    OpenSquareMap(400, 300);
    control->Redraw();
    Settle();
    // Take clears the recorded messages, so only those caused by the resize are counted below.
    owner.Take();
    control->SetWindowSize(520, 360);
    auto changed = owner.Of(WM_MAPCTRL_VIEWCHANGED);
    ASSERT_EQ(changed.size(), 1u) << "the resize is a view change, told at once";
    EXPECT_EQ(changed[0].wParam, 0u);
    EXPECT_TRUE(MapLockFree());
    EXPECT_EQ(MapWidget()->size(), QSize(520, 360));
    // The strip beyond the old 400 x 300 is not yet the background colour, because SetWindowSize
    // only sizes the window.
    EXPECT_NE(Rgb(Shown(), 515, 355), kBackRgb) << "not drawn yet: the owner redraws after sizing";
    control->Redraw();
    const QImage img = Shown();
    ASSERT_EQ(img.size(), QSize(520, 360));
    EXPECT_EQ(Rgb(img, 515, 355), kBackRgb);
    EXPECT_EQ(Rgb(img, 260, 180), kAreaRgb);
    // Smaller again: the canvas follows.
    control->SetWindowSize(120, 90);
    control->Redraw();
    const QImage small = Shown();
    ASSERT_EQ(small.size(), QSize(120, 90));
    EXPECT_EQ(Rgb(small, 60, 45), kAreaRgb);
    EXPECT_EQ(Rgb(small, 118, 88), kBackRgb);
}

// One row of the table: a call made on the control, and how many of each notice that call must
// cause.
struct ViewCase {
    const char* name;
    std::function<void(MapControl*)> run;
    // Counted as soon as the call returns, because these notices are sent; redraw notices are
    // posted and are counted only after spinning.
    size_t viewChanged;  // sent during the call
    size_t redrawn;      // posted
};

TEST_F(Control, ViewOperationsNotifyTheOwnerAndReleaseTheLock)
{
    OpenSquareMap(300, 200);
    control->Redraw();
    Settle();
    // The rows run in order on one control, so each starts from the view the row before left. For
    // example, "SetWindowSize same" passes the 300 x 200 already set and causes nothing, while
    // "SetWindowSize new" changes the view but posts no redraw. SetScale(0) changes nothing, and
    // ZoomToAll posts a redraw without any view notice.
    const ViewCase cases[] = {
        {"SetViewExtent", [](MapControl* c) { c->SetViewExtent(539500, 6579500, 541500, 6581500); },
         1, 1},
        {"SetViewWidth", [](MapControl* c) { c->SetViewWidth(2500); }, 1, 1},
        {"SetCenter", [](MapControl* c) { c->SetCenter(540400, 6580400); }, 1, 1},
        {"SetView", [](MapControl* c) { c->SetView(3000, 540500, 6580500); }, 1, 1},
        {"ZoomToSelection", [](MapControl* c) { c->ZoomToSelection(); }, 1, 1},
        {"SetScale", [](MapControl* c) { c->SetScale(25000); }, 1, 1},
        {"SetScale 0", [](MapControl* c) { c->SetScale(0); }, 0, 0},
        {"ZoomToAll", [](MapControl* c) { c->ZoomToAll(); }, 0, 1},
        {"Redraw", [](MapControl* c) { c->Redraw(); }, 0, 1},
        {"SetWindowSize same", [](MapControl* c) { c->SetWindowSize(300, 200); }, 0, 0},
        {"SetWindowSize new", [](MapControl* c) { c->SetWindowSize(320, 200); }, 1, 0},
        {"SetMode", [](MapControl* c) { c->SetMode(MODE_PAN); }, 0, 0},
        {"ScreenToMap",
         [](MapControl* c) {
             // The outputs are an x and a y that are never read; the row only checks that
             // converting a point sends no notice and releases the lock.
             double p[2];
             c->ScreenToMap(5, 5, p);
         },
         0, 0},
        {"MapToScreen",
         [](MapControl* c) {
             int p[2];
             c->MapToScreen(540000, 6580000, p);
         },
         0, 0},
        {"SaveGeoset", [](MapControl* c) { c->SaveGeoset(nullptr); }, 0, 0},
    };
    for (const ViewCase& c : cases) {
        // The record is cleared before each case, so its counts belong to that call alone.
        owner.Take();
        c.run(control);
        EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), c.viewChanged) << c.name;
        for (const Msg& m : owner.Of(WM_MAPCTRL_VIEWCHANGED)) {
            EXPECT_EQ(m.wParam, 0u) << c.name;
            EXPECT_EQ(m.lParam, 0) << c.name;
        }
        EXPECT_TRUE(MapLockFree()) << c.name;
        // When a redraw is expected, the test waits for exactly that many notices. Otherwise
        // Settle gives any stray posted notice time to land, so that the equality check below can
        // catch it.
        if (c.redrawn)
            EXPECT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == c.redrawn; }))
                << c.name;
        else
            Settle();
        EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), c.redrawn) << c.name;
    }
    EXPECT_TRUE(boxes.Take().empty());
}

TEST_F(Control, WithDrawingOffNoViewNoticeButRedrawsAreStillReported)
{
    OpenSquareMap(300, 200);
    // With drawing off, neither the extent change nor the resize sends a view notice, but one
    // redraw notice is still posted.
    control->EnableDrawing(0);
    owner.Take();
    control->SetViewExtent(539500, 6579500, 541500, 6581500);
    control->SetWindowSize(310, 200);
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 0u);
    EXPECT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    control->EnableDrawing(1);
    // Once drawing is on again, SetCenter sends its notice at once, so the count is exactly 1
    // without spinning.
    control->SetCenter(540500, 6580500);
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 1u);
    EXPECT_TRUE(MapLockFree());
}

TEST_F(Control, LoadingADocumentPostsTheViewNotice)
{
    owner.Take();
    // A geoset path that does not exist in the test folder, so loading it answers 0.
    const std::string missing = (dir / "puudub.gst").string();
    EXPECT_EQ(control->LoadGeoset(missing.c_str(), 0), 0);
    // The view notice is posted even on failure, so it is absent right after the call and present
    // after spinning.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 0u) << "posted, not sent";
    EXPECT_TRUE(MapLockFree());
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_VIEWCHANGED) == 1; }));
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u) << "loading does not redraw";
    // OpenGeoset on the same missing file posts a second view notice in the same way.
    EXPECT_EQ(control->OpenGeoset(missing.c_str()), 0);
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_VIEWCHANGED) == 2; }));
}

TEST_F(Control, ScaleFollowsTheScreensResolution)
{
    // GetScale answers 0 while the window has no width.
    EXPECT_EQ(control->GetScale(), 0) << "no window width yet";
    OpenSquareMap(400, 300);
    control->SetDistanceUnit(UNIT_METRE);
    control->SetScale(10000);
    EXPECT_EQ(control->GetScale(), 10000);
    // 10000 at the window's width in centimetres: width in metres = 10000 * cm / 100.
    HDC dc = GetDC(control->GetHwnd());
    // For example, on a 96 dpi screen, 400 pixels are 400 * 2.54 / 96 ≈ 10.583 cm, so a scale of
    // 10000 gives a view about 1058.3 m wide.
    const double cm = 400 * 2.54 / GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(control->GetHwnd(), dc);
    EXPECT_NEAR(control->GetViewWidth(), 10000 * cm / 100, 1e-6);
    control->SetScale(2000);
    EXPECT_EQ(control->GetScale(), 2000);
}

TEST_F(Control, ModeChangesAreToldAndEachToolHasItsCursor)
{
    owner.Take();
    // SetMode sends its notice at once; wParam packs MODE_PAN together with MODE_ZOOM_IN, the mode
    // the control held before this call.
    control->SetMode(MODE_PAN);
    auto changed = owner.Of(WM_MAPCTRL_MODECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].wParam, MakeModeChangedParam(MODE_PAN, MODE_ZOOM_IN));
    const HWND hwnd = control->GetHwnd();
    // Each row gives a mode, the cursor number expected after WM_SETCURSOR, and the answer
    // expected to the message. Rows whose mode SetMode does not take are skipped by the loop.
    const struct {
        int mode;
        int cursor;
        LRESULT result;
    } cases[] = {
        {MODE_NONE, 1010, 1},
        {MODE_PAN, 1010, 1},
        {MODE_ZOOM_IN, 138, 1},
        {MODE_ZOOM_OUT, 139, 1},
        {MODE_PICK, 1010, 1},
        {MODE_SELECT_CIRCLE, 1010, 1},
        {MODE_SELECT_RECT, 1010, 1},
        {MODE_SELECT_POLYGON, 1010, 1},
        {MODE_POINT_SKETCH, 141, 1},
        {MODE_MEASURE_LENGTH, 142, 1},
        {MODE_MEASURE_AREA, 142, 1},
        {MODE_ADD_POINT, 140, 1},
        {MODE_ADD_LINE, 140, 1},
        {MODE_ADD_POLYGON, 140, 1},
        {MODE_ADD_RECT, 140, 1},
        {MODE_ADD_CIRCLE, 140, 1},
        {MODE_SKETCH_POINT, 140, 1},
        {MODE_SKETCH_LINE, 140, 1},
        {MODE_SKETCH_RECT, 140, 1},
        {MODE_SKETCH_POLYGON, 140, 1},
        {MODE_SKETCH_CIRCLE, 140, 1},
        {MODE_MOVE, 1010, 1},
        {MODE_MOVE_VERTEX, 140, 1},
        {MODE_INSERT_VERTEX, 1012, 1},
        {MODE_DELETE_VERTEX, 1013, 1},
        {1002, 1010, 0},
        {1017, 1010, 0},
        {4711, 1010, 0},
    };
    for (const auto& c : cases) {
        control->SetMode(c.mode);
        if (control->GetMode() != c.mode)
            continue;  // an editing tool the map refuses without a selection
        // The cursor is reset to IDC_CROSS first, so the check below sees what WM_SETCURSOR set
        // rather than what the previous row left.
        SetWindowCursor(hwnd, IDC_CROSS);
        // HTCLIENT with WM_MOUSEMOVE is what the system sends when the pointer moves over the
        // client area.
        EXPECT_EQ(SendMessage(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                              MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
                  c.result)
            << c.mode;
        EXPECT_EQ(GetWindowCursor(hwnd), c.cursor) << c.mode;
        EXPECT_TRUE(MapLockFree()) << c.mode;
    }
    // Cursor 137 must be registered even though no row of the table expects it.
    EXPECT_TRUE(IsCursorRegistered(137));
}

TEST_F(Control, MouseAndKeysReachTheOwnerThroughTheMapWindow)
{
    OpenSquareMap(300, 200);
    control->SetMode(MODE_NONE);  // no tool acts on the clicks
    QWidget* w = MapWidget();
    owner.Take();
    // The helper builds a Qt mouse event at client coordinates with the matching global position
    // and sends it synchronously, so the owner's record is complete when the helper returns.
    auto mouse = [&](QEvent::Type t, Qt::MouseButton b, Qt::MouseButtons bs, int x, int y) {
        QMouseEvent e(t, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), b, bs, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, 30, 40);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 31, 41);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 32, 42);
    auto kinds = owner.Kinds();
    // Each Qt event reaches the owner as one Windows-style message, in the same order.
    EXPECT_EQ(kinds, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    auto down = owner.Of(WM_LBUTTONDOWN)[0];
    EXPECT_EQ(down.wParam, MK_LBUTTON);
    // lParam packs the client position of the press, (31, 41).
    EXPECT_EQ(GET_X_LPARAM(down.lParam), 31);
    EXPECT_EQ(GET_Y_LPARAM(down.lParam), 41);
    EXPECT_TRUE(MapLockFree());

    // A right press with no sketch reaches the owner as a double click, then as itself.
    owner.Take();
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, 50, 60);
    EXPECT_EQ(owner.Kinds(), (std::vector<UINT>{WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}));

    // The wheel message carries the client position instead of the screen's.
    owner.Take();
    const QPointF global = w->mapToGlobal(QPointF(70, 80));
    // An angle delta of 120 on the vertical axis, one wheel notch; the control must report it as
    // the signed high word of wParam.
    QWheelEvent wheel(QPointF(70, 80), global, QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
    auto wheels = owner.Of(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(wheels[0].wParam)), 120);
    EXPECT_EQ(GET_X_LPARAM(wheels[0].lParam), 70);
    EXPECT_EQ(GET_Y_LPARAM(wheels[0].lParam), 80);

    // Keys: down, the typed character and up are passed on.
    owner.Take();
    // A press carrying the text "a" yields WM_KEYDOWN and WM_CHAR; the release yields WM_KEYUP
    // whose wParam is the virtual key 'A', in upper case.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(w, &release);
    EXPECT_EQ(owner.Kinds(), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    EXPECT_EQ(owner.Of(WM_KEYUP)[0].wParam, static_cast<WPARAM>('A'));

    // Leaving the window after a move is told once.
    owner.Take();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
    // The second Leave comes with no move in between, so it adds no message.
    QCoreApplication::sendEvent(w, &leave);
    EXPECT_EQ(owner.Count(WM_MOUSELEAVE), 1u);
    EXPECT_TRUE(MapLockFree());
}

TEST_F(Control, ASystemRepaintShowsTheMapAgain)
{
    OpenSquareMap(200, 160);
    control->Redraw();
    Settle();
    // Something drawn over the map (as tool feedback is).
    HDC dc = GetDC(control->GetHwnd());
    // This paints straight onto the window, outside the map's own canvas.
    QPainter* p = BeginDCPainting(dc);
    ASSERT_NE(p, nullptr);
    p->fillRect(QRect(90, 70, 20, 20), Qt::green);
    EndDCPainting(dc, nullptr);
    ReleaseDC(control->GetHwnd(), dc);
    // The fill covers x 90..109 and y 70..89, so (100, 80) is green.
    EXPECT_EQ(Rgb(Shown(), 100, 80), 0x00FF00u);
    // The system asks for a repaint (uncovered window): the map's picture comes back.
    MapWidget()->update();
    EXPECT_EQ(Rgb(Shown(), 100, 80), kAreaRgb);
}

TEST_F(Control, AWorkerThreadRedrawsThroughTheSameControl)
{
    OpenSquareMap(300, 200);
    control->Redraw();
    Settle();
    owner.Take();
    std::atomic<bool> done{false};
    // SetView is called from a thread other than the GUI thread. The main thread spins instead of
    // blocking in join, so its events keep flowing while the worker runs.
    std::thread worker([&] {
        control->SetView(500, 540500, 6580500);  // the square fills the window
        done = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return done.load(); }));
    worker.join();
    // By the time the worker has finished, its call has sent exactly one view notice to the owner.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_VIEWCHANGED), 1u);
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    const QImage img = Shown();
    EXPECT_EQ(Rgb(img, 150, 100), kAreaRgb);
    EXPECT_EQ(Rgb(img, 2, 2), kAreaRgb) << "a 500 m view inside the 1000 m square";
    EXPECT_TRUE(MapLockFree());
}

TEST_F(Control, EscDuringALongDrawingStopsIt)
{
    // 25 000 points: the map lets the keys through after every 10 000.
    std::vector<std::string> points;
    // The points form a grid 500 wide and 50 rows high: x runs from 540000 to 540998 in steps of
    // 2, and y from 6580000 to 6580980 in steps of 20. For example, i = 501 gives POINT (540002
    // 6580020).
    for (int i = 0; i < 25000; ++i)
        points.push_back("POINT (" + std::to_string(540000 + (i % 500) * 2) + " " +
                         std::to_string(6580000 + (i / 500) * 20) + ")");
    const std::string path = (dir / "punktid.shp").string();
    MakeShapefile(path, wkbPoint, points);
    // AddLayer answers 0 when the shapefile layer is added.
    ASSERT_EQ(control->GetLayers()->AddLayer(nullptr, path.c_str(), -1, nullptr), 0);
    control->SetWindowSize(300, 200);
    // The extent spans the whole grid, so an uninterrupted redraw counts every point.
    control->SetViewExtent(539900, 6579900, 541100, 6581100);
    const int all = control->Redraw();
    ASSERT_GE(all, 25000);
    Settle();
    owner.Take();

    QWidget* w = MapWidget();
    // The events are posted, not sent: they wait in the GUI thread's queue until something handles
    // them.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5),
                                                   w->mapToGlobal(QPointF(5, 5)), Qt::MiddleButton,
                                                   Qt::MiddleButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(w,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    QThread::msleep(40);  // the GUI thread is busy: the drawing may look at the keys
    // The redraw runs on the GUI thread, so the queued press and keys can only be handled while
    // the drawing itself lets input through.
    const int drawn = control->Redraw();
    EXPECT_LT(drawn, 25000) << "the drawing stopped";
    // Fewer than all 25000 but at least 10000 were drawn, so the drawing stopped at a check it
    // made after a batch.
    EXPECT_GE(drawn, 10000);
    auto ups = owner.Of(WM_KEYUP);
    ASSERT_EQ(ups.size(), 1u) << "the Esc came through during the drawing";
    EXPECT_EQ(ups[0].wParam, VK_ESCAPE);
    // The middle press stays queued during the drawing and reaches the owner afterwards, together
    // with the redraw notice.
    EXPECT_EQ(owner.Count(WM_MBUTTONDOWN), 0u) << "other input waits for the drawing";
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u);
    ASSERT_TRUE(SpinUntil(
        [&] { return owner.Count(WM_MBUTTONDOWN) == 1 && owner.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    EXPECT_TRUE(MapLockFree());
    // The next drawing is whole again.
    EXPECT_GE(control->Redraw(), 25000);
}

TEST_F(Control, ASecondControlWorksBesideTheFirst)
{
    OwnerWindow owner2;
    // The second control is made for owner2, with the same control id and 0.
    MapControl* second = Sorvik().create(owner2.hwnd, MAP_CONTROL_ID, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(owner2.Count(WM_MAPCTRL_CREATED), 1u);
    EXPECT_NE(second->GetHwnd(), control->GetHwnd());
    second->SetWindowSize(100, 80);
    second->Redraw();
    ASSERT_TRUE(SpinUntil([&] { return owner2.Count(WM_MAPCTRL_REDRAWN) == 1; }));
    // The redraw of the second control is told only to owner2; the first owner gets nothing.
    EXPECT_EQ(owner.Count(WM_MAPCTRL_REDRAWN), 0u) << "each control tells its own owner";
    // The second control is freed here, before owner2 goes out of scope at the end of the test.
    Sorvik().free(second);
    EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
