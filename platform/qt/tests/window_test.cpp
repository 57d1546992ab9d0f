// Window handles over widgets and the message widget's translation of Qt events into
// Win32-shaped messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointingDevice>
#include <QPixmap>
#include <QBackingStore>
#include <QWheelEvent>

#include <cstring>
#include <memory>
#include <thread>

#include "QtTestUtil.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

namespace {

// Fixture with a shown MessageWidget at (100, 100), 60 x 40, attached to RecordProc; the messages
// from showing it are taken, so each test starts with an empty record.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget = new MessageWidget;
        hwnd = widget->Attach(RecordProc, &rec);
        widget->setGeometry(100, 100, 60, 40);
        widget->show();
        Settle();
        rec.Take();
    }
    void TearDown() override { delete widget; }

    // sendEvent delivers at once and does not take ownership, so the messages are recorded before
    // Send returns and the event is freed here.
    void Send(QEvent* e)
    {
        QCoreApplication::sendEvent(widget, e);
        delete e;
    }
    // Builds a mouse event whose screen position is the widget point mapped to global, so the
    // client and screen coordinates agree.
    QMouseEvent* Mouse(QEvent::Type type, int x, int y, Qt::MouseButton b, Qt::MouseButtons bs,
                       Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return new QMouseEvent(type, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)), b, bs,
                               mods);
    }
    // Takes all recorded messages and drops those of one kind, such as the WM_SETCURSOR that comes
    // before each mouse message.
    std::vector<Msg> Without(UINT kind)
    {
        std::vector<Msg> out;
        for (const Msg& m : rec.Take())
            if (m.msg != kind)
                out.push_back(m);
        return out;
    }

    Recorder rec;
    MessageWidget* widget = nullptr;
    HWND hwnd = nullptr;
};

// A widget keeps one handle, and the handle maps both ways. Once the widget is deleted, its handle
// is no longer a window, maps to no widget, and SendMessage to it returns 0.
TEST_F(Window, HandleFollowsItsWidget)
{
    EXPECT_EQ(WidgetFromHwnd(hwnd), widget);
    EXPECT_EQ(HwndFromWidget(widget), hwnd);
    EXPECT_EQ(widget->Attach(RecordProc, &rec), hwnd) << "one handle per widget";
    EXPECT_TRUE(IsWindow(hwnd));
    auto* other = new MessageWidget;
    HWND h2 = other->Attach(RecordProc, nullptr);
    delete other;
    EXPECT_FALSE(IsWindow(h2));
    EXPECT_EQ(WidgetFromHwnd(h2), nullptr);
    EXPECT_EQ(SendMessage(h2, WM_USER, 0, 0), 0);
}

// A Qt mouse event, with the button message and MK_ flags that it must become.
struct MouseCase {
    const char* name;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers mods;
    UINT msg;
    WPARAM flags;
};

// Each case is sent at client point (17, 23) and must give exactly one message besides
// WM_SETCURSOR, with that point in lParam and the held buttons and modifiers in wParam.
TEST_F(Window, MouseEventsBecomeButtonMessagesWithClientPositionAndFlags)
{
    // Flags come from the buttons still held after the event, not from the button that changed: a
    // left release with Ctrl gives only MK_CONTROL, and a right release gives 0.
    const MouseCase cases[] = {
        {"left down", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
         WM_LBUTTONDOWN, MK_LBUTTON},
        {"left down with shift", QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
         Qt::ShiftModifier, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
        {"left up with ctrl", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton,
         Qt::ControlModifier, WM_LBUTTONUP, MK_CONTROL},
        {"left double", QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
         WM_LBUTTONDBLCLK, MK_LBUTTON},
        {"right down", QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Qt::NoModifier,
         WM_RBUTTONDOWN, MK_RBUTTON},
        {"right up", QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, Qt::NoModifier,
         WM_RBUTTONUP, 0},
        {"middle down", QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton,
         Qt::NoModifier, WM_MBUTTONDOWN, MK_MBUTTON},
        {"move with both", QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton,
         Qt::ShiftModifier | Qt::ControlModifier, WM_MOUSEMOVE,
         MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL},
    };
    for (const MouseCase& c : cases) {
        Send(Mouse(c.type, 17, 23, c.button, c.buttons, c.mods));
        auto m = Without(WM_SETCURSOR);
        ASSERT_EQ(m.size(), 1u) << c.name;
        EXPECT_EQ(m[0].msg, c.msg) << c.name;
        EXPECT_EQ(m[0].wParam, c.flags) << c.name;
        EXPECT_EQ(GET_X_LPARAM(m[0].lParam), 17) << c.name;
        EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), 23) << c.name;
    }
}

// A mouse move first sends WM_SETCURSOR, carrying the handle, HTCLIENT and the mouse message. A
// nonzero reply keeps the cursor the procedure set, while a zero reply gets the arrow.
TEST_F(Window, SetCursorComesBeforeMovesAndPressesAndItsZeroReplySetsTheArrow)
{
    rec.reply = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != WM_SETCURSOR)
            return 0;
        // The procedure sets a cross and returns 1, so the widget must keep the cross.
        SetWindowCursor(hwnd, IDC_CROSS);
        return 1;
    };
    Send(Mouse(QEvent::MouseMove, 3, 4, Qt::NoButton, Qt::NoButton));
    auto m = rec.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].msg, WM_SETCURSOR);
    EXPECT_EQ(m[0].wParam, reinterpret_cast<WPARAM>(hwnd));
    EXPECT_EQ(LOWORD(m[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(m[0].lParam), WM_MOUSEMOVE);
    EXPECT_EQ(m[1].msg, WM_MOUSEMOVE);
    EXPECT_EQ(widget->cursor().shape(), Qt::CrossCursor);

    rec.reply = nullptr;  // the procedure leaves the cursor to the default
    Send(Mouse(QEvent::MouseButtonPress, 3, 4, Qt::LeftButton, Qt::LeftButton));
    // The reply is now 0, so the cross set before gives way to the arrow, and WM_SETCURSOR still
    // comes first.
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(rec.Take()[0].msg, WM_SETCURSOR);
}

// WM_MOUSEWHEEL carries the vertical delta as a signed high word, and the screen point, which may
// be negative.
TEST_F(Window, WheelCarriesSignedDeltaAndScreenPosition)
{
    // A pointer on a monitor left of the primary one has negative screen coordinates.
    const struct {
        int delta;
        QPointF global;
    } cases[] = {{120, QPointF(300, 200)}, {-120, QPointF(-50, 20)}, {240, QPointF(-1900, -5)}};
    for (const auto& c : cases) {
        Send(new QWheelEvent(QPointF(5, 5), c.global, QPoint(), QPoint(0, c.delta), Qt::NoButton,
                             Qt::ControlModifier, Qt::NoScrollPhase, false));
        auto m = rec.Take();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].msg, WM_MOUSEWHEEL);
        // Casting the high word to int16_t restores its sign: -120 travels as 0xFF88.
        EXPECT_EQ(static_cast<int16_t>(HIWORD(m[0].wParam)), c.delta);
        EXPECT_EQ(LOWORD(m[0].wParam), MK_CONTROL);
        // GET_X_LPARAM sign-extends the low word, so -1900 comes back as -1900 and not as a large
        // positive value.
        EXPECT_EQ(GET_X_LPARAM(m[0].lParam), static_cast<int>(c.global.x()));
        EXPECT_EQ(GET_Y_LPARAM(m[0].lParam), static_cast<int>(c.global.y()));
    }
    // A delta of (30, 0) is horizontal only, and must produce no message at all.
    Send(new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(30, 0), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false));
    EXPECT_EQ(rec.Count(), 0u) << "a sideways wheel is no wheel message";
}

// A Qt key with its modifiers and text, and the virtual key it must map to.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    UINT vk;
};

TEST_F(Window, KeysBecomeVirtualKeyMessages)
{
    // The keypad flag separates VK_ADD from VK_OEM_PLUS for the same Qt key, and Plus and Equal
    // share VK_OEM_PLUS. A letter maps to its uppercase character even when its text is lower
    // case, and Ctrl+C carries one control character as its text.
    const KeyCase cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", VK_RETURN},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK},
        {Qt::Key_Delete, Qt::NoModifier, "", VK_DELETE},
        {Qt::Key_Insert, Qt::NoModifier, "", VK_INSERT},
        {Qt::Key_Left, Qt::NoModifier, "", VK_LEFT},
        {Qt::Key_Up, Qt::NoModifier, "", VK_UP},
        {Qt::Key_Right, Qt::NoModifier, "", VK_RIGHT},
        {Qt::Key_Down, Qt::NoModifier, "", VK_DOWN},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", VK_ADD},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", VK_SUBTRACT},
        {Qt::Key_Plus, Qt::NoModifier, "+", VK_OEM_PLUS},
        {Qt::Key_Equal, Qt::NoModifier, "=", VK_OEM_PLUS},
        {Qt::Key_Minus, Qt::NoModifier, "-", VK_OEM_MINUS},
        {Qt::Key_C, Qt::ControlModifier, "\x03", 'C'},
        {Qt::Key_V, Qt::NoModifier, "v", 'V'},
        {Qt::Key_5, Qt::NoModifier, "5", '5'},
        {Qt::Key_Shift, Qt::ShiftModifier, "", VK_SHIFT},
        {Qt::Key_Control, Qt::ControlModifier, "", VK_CONTROL},
        {Qt::Key_F5, Qt::NoModifier, "", VK_F5},
    };
    for (const KeyCase& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(widget, &release);
        auto m = rec.Take();
        // One WM_CHAR per character of text is expected between the key-down and the key-up, so
        // Delete with no text gives exactly 2 messages and Escape gives 3.
        const size_t chars = std::strlen(c.text);
        ASSERT_EQ(m.size(), 2 + chars) << c.key;
        EXPECT_EQ(m[0].msg, WM_KEYDOWN) << c.key;
        EXPECT_EQ(m[0].wParam, c.vk) << c.key;
        for (size_t i = 0; i < chars; ++i) {
            EXPECT_EQ(m[1 + i].msg, WM_CHAR) << c.key;
            // Each character goes through unsigned char, so that a byte above 127 compares as a
            // positive value.
            EXPECT_EQ(m[1 + i].wParam, static_cast<WPARAM>(static_cast<unsigned char>(c.text[i])));
        }
        EXPECT_EQ(m.back().msg, WM_KEYUP) << c.key;
        EXPECT_EQ(m.back().wParam, c.vk) << c.key;
        // Bits 30 and 31 of a key-up's lParam are both set: the key was down before, and it is
        // being released.
        EXPECT_EQ((m.back().lParam >> 30) & 3, 3) << "key-up: previous state and transition bits";
    }
}

// An auto-repeat release is dropped, and an auto-repeat press gives a second WM_KEYDOWN with bit
// 30 set, because the key was already down.
TEST_F(Window, AutoRepeatGivesRepeatedKeyDownsOnly)
{
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &first);
    QKeyEvent upRepeat(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(widget, &upRepeat);
    QKeyEvent downRepeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(widget, &downRepeat);
    auto m = rec.Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].msg, WM_KEYDOWN);
    EXPECT_EQ((m[0].lParam >> 30) & 1, 0);
    EXPECT_EQ(m[1].msg, WM_KEYDOWN);
    EXPECT_EQ((m[1].lParam >> 30) & 1, 1);
}

// Leave gives WM_MOUSELEAVE only after TrackMouseLeave, and only once per request: the second
// leave sends nothing.
TEST_F(Window, LeaveNoticeOnlyWhenAskedAndOnce)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
    EXPECT_TRUE(rec.Of(WM_MOUSELEAVE).empty());
    EXPECT_TRUE(TrackMouseLeave(hwnd));
    QCoreApplication::sendEvent(widget, &leave);
    QCoreApplication::sendEvent(widget, &leave);
    EXPECT_EQ(rec.Of(WM_MOUSELEAVE).size(), 1u);
}

// MoveWindow sends WM_SIZE at once, even to a widget that was never shown, with the width in the
// low word and the height in the high word; a move to the same size sends none.
TEST_F(Window, MoveWindowReportsTheNewSizeAtOnceEvenWhileHidden)
{
    auto* hidden = new MessageWidget;
    Recorder r2;
    HWND h2 = hidden->Attach(RecordProc, &r2);
    EXPECT_TRUE(MoveWindow(h2, 0, 0, 320, 200, TRUE));
    auto sizes = r2.Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 320);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 200);
    // Take clears r2, so the check below sees only what the second MoveWindow sends.
    r2.Take();
    MoveWindow(h2, 0, 0, 320, 200, TRUE);
    EXPECT_TRUE(r2.Of(WM_SIZE).empty()) << "the same size is no size change";
    EXPECT_EQ(WidgetFromHwnd(h2)->size(), QSize(320, 200));
    delete hidden;
}

// ReleaseCapture clears the capture and tells the window that held it with WM_CAPTURECHANGED.
TEST_F(Window, CaptureReleaseTellsTheWindow)
{
    SetCapture(hwnd);
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(rec.Of(WM_CAPTURECHANGED).size(), 1u);
}

// ClientToScreen agrees with mapToGlobal, and ScreenToClient turns the point back into (10, 5).
TEST_F(Window, ScreenAndClientPointsConvertBothWays)
{
    POINT p{10, 5};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    const QPoint g = widget->mapToGlobal(QPoint(10, 5));
    EXPECT_EQ(p.x, g.x());
    EXPECT_EQ(p.y, g.y());
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 5);
}

// Records the regions the widget repaints.
class PaintSpy : public QObject {
public:
    // Every paint region seen, in order of arrival.
    std::vector<QRegion> regions;
    // Returns false, so the widget still handles each paint event itself.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(e)->region());
        return false;
    }
};

// DrawPixels through a device context repaints only the changed rectangle, and sends no WM_PAINT
// to the window.
TEST_F(Window, SurfaceChangesRepaintTheirRectangleWithoutAPaintMessage)
{
    Settle();
    rec.Take();
    PaintSpy spy;
    widget->installEventFilter(&spy);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    // The pixels are 0x00RRGGBB words, so this is red, and after its alpha is masked off the
    // grabbed pixel must read 0xFF0000.
    const uint32_t red[4] = {0x00FF0000, 0x00FF0000, 0x00FF0000, 0x00FF0000};
    // The 2 x 2 block lands at (10, 12), which is exactly the first region the spy must see.
    ASSERT_TRUE(DrawPixels(dc, 10, 12, 2, 2, red, 2, 2, 0, 0));
    ReleaseDC(hwnd, dc);
    Settle();
    widget->removeEventFilter(&spy);
    ASSERT_FALSE(spy.regions.empty());
    EXPECT_EQ(spy.regions[0], QRegion(10, 12, 2, 2)) << "only the changed rectangle";
    EXPECT_TRUE(rec.Of(WM_PAINT).empty()) << "the window's own drawing asks no repaint of it";
    const QImage shown = widget->grab().toImage();
    EXPECT_EQ(shown.pixel(10, 12) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(11, 13) & 0xFFFFFF, 0xFF0000u);
}

// The pixels the window system would show at a point of a widget: its top-level window's
// backing store (an image on the offscreen platform).
QRgb Shown(QWidget* w, QPoint at)
{
    // The top-level window's store is read, because it holds the pixels of all its children. It is
    // read only when its paint device is a QImage; otherwise 0 is returned.
    QBackingStore* store = w->window()->backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image)
        return 0;
    // The point is moved into the top-level window's coordinates, since a child's pixels lie
    // offset in the shared store.
    const QPoint p = w->mapTo(w->window(), at);
    return static_cast<QImage*>(store->paintDevice())->pixel(p) & 0xFFFFFF;
}

// A 3 x 2 block, rows bottom-up as the drawing engine gives them: the top row is 1, 2, 3.
constexpr uint32_t kBlock[6] = {0x00000404, 0x00000505, 0x00000606,
                                0x00000101, 0x00000202, 0x00000303};

// DrawPixels on the GUI thread updates the backing store before it returns, both for a top-level
// window and for a child whose pixels lie offset in its parent's store.
TEST(WindowPresent, PixelBlocksFromTheGuiThreadAreShownBeforeDrawPixelsReturns)
{
    // The window alone, and a child placed inside another window (its pixels lie moved in the
    // shared backing store).
    for (const QPoint childAt : {QPoint(-1, -1), QPoint(7, 5)}) {
        // The x coordinate tells the two runs apart: -1 for the top-level window, 7 for the child.
        SCOPED_TRACE(childAt.x());
        Recorder rec;
        QWidget parent;
        parent.resize(80, 60);
        // x of -1 picks a top-level widget, which own deletes; a child is deleted along with
        // parent.
        MessageWidget* w = childAt.x() < 0 ? new MessageWidget : new MessageWidget(&parent);
        std::unique_ptr<MessageWidget> own(childAt.x() < 0 ? w : nullptr);
        HWND hwnd = w->Attach(RecordProc, &rec);
        w->setGeometry(childAt.x() < 0 ? QRect(100, 100, 40, 30) : QRect(childAt, QSize(40, 30)));
        (childAt.x() < 0 ? static_cast<QWidget*>(w) : &parent)->show();
        Settle();
        // Shown reads only image backing stores, so the test is skipped on a platform with another
        // kind.
        if (!w->window()->backingStore() ||
            w->window()->backingStore()->paintDevice()->devType() != QInternal::Image)
            GTEST_SKIP() << "no image backing store on this platform";
        rec.Take();
        PaintSpy spy;
        w->installEventFilter(&spy);
        HDC dc = GetDC(hwnd);
        ASSERT_TRUE(DrawPixels(dc, 4, 6, 3, 2, kBlock, 3, 2, 0, 0));
        ReleaseDC(hwnd, dc);
        w->removeEventFilter(&spy);
        // One paint event recorded before any event loop has run means the block was painted
        // synchronously.
        ASSERT_EQ(spy.regions.size(), 1u) << "shown at once, without the event loop";
        EXPECT_EQ(spy.regions[0], QRegion(4, 6, 3, 2));
        // kBlock is bottom-up, so its second row, 1 2 3, lands at y 6, and its first row, 4 5 6,
        // at y 7: (4, 6) shows 0x000101 and (6, 7) shows 0x000606.
        EXPECT_EQ(Shown(w, {4, 6}), 0x000101u);
        EXPECT_EQ(Shown(w, {6, 6}), 0x000303u);
        EXPECT_EQ(Shown(w, {4, 7}), 0x000404u);
        EXPECT_EQ(Shown(w, {6, 7}), 0x000606u);
        // The pixels around the block stay white, since only the drawn rectangle changed.
        EXPECT_EQ(Shown(w, {3, 6}), 0xFFFFFFu) << "nothing around the block";
        EXPECT_EQ(Shown(w, {7, 7}), 0xFFFFFFu);
        const QImage surface = w->SurfaceCopy();
        // The surface stores the block with alpha 0xFF, even though the top byte of each kBlock
        // word is 0.
        EXPECT_EQ(surface.pixel(4, 6), 0xFF000101u) << "the window's image holds the block, opaque";
        EXPECT_EQ(surface.pixel(6, 7), 0xFF000606u);
        EXPECT_TRUE(rec.Of(WM_PAINT).empty());
        Settle();
        EXPECT_TRUE(rec.Of(WM_PAINT).empty()) << "and no repaint is left over";
    }
}

// When the window is hidden, or the drawing runs on another thread, nothing is painted at once,
// but the surface holds the block at once and the next paint shows it.
TEST(WindowPresent, BlocksThatCannotBeShownNowReachTheImageAndAreShownLater)
{
    // A window hidden again, and a drawing thread: the image has the block at once, the window
    // shows it when it next paints.
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "other thread");
        Recorder rec;
        MessageWidget w;
        HWND hwnd = w.Attach(RecordProc, &rec);
        w.setGeometry(100, 100, 40, 30);
        w.show();
        Settle();
        if (hidden)
            w.hide();
        PaintSpy spy;
        w.installEventFilter(&spy);
        // The same drawing runs on this thread for the hidden case, and on a worker for the other.
        auto draw = [&] {
            HDC dc = GetDC(hwnd);
            DrawPixels(dc, 4, 6, 3, 2, kBlock, 3, 2, 0, 0);
            ReleaseDC(hwnd, dc);
        };
        if (hidden) {
            draw();
        } else {
            std::thread worker(draw);
            worker.join();
        }
        // No paint event yet: nothing was shown at the time of drawing.
        EXPECT_TRUE(spy.regions.empty());
        // (5, 7) holds the middle of the block's bottom-up first row, 0x000505.
        EXPECT_EQ(w.SurfaceCopy().pixel(5, 7), 0xFF000505u);
        if (hidden)
            w.show();
        Settle();
        w.removeEventFilter(&spy);
        EXPECT_FALSE(spy.regions.empty());
        EXPECT_EQ(w.grab().toImage().pixel(5, 7) & 0xFFFFFF, 0x000505u);
        // The backing store is compared only where it is an image, which Shown can read.
        if (w.backingStore() && w.backingStore()->paintDevice()->devType() == QInternal::Image) {
            EXPECT_EQ(Shown(&w, {5, 7}), 0x000505u);
        }
    }
}

// When a repaint is already pending, its WM_PAINT has been delivered by the time ReleaseDC
// returns, and its blue pixel covers (4, 6) while (5, 6) keeps the block's 0x000202.
TEST_F(Window, AWaitingSystemRepaintPaintsOverABlockShownAtOnce)
{
    // The system's repaint was asked first: the window's paint message draws over the block.
    rec.reply = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_PAINT) {
            HDC dc = GetDC(hwnd);
            const uint32_t blue = 0x000000FF;
            DrawPixels(dc, 4, 6, 1, 1, &blue, 1, 1, 0, 0);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    };
    // update() asks for a system repaint before the block is drawn; this order is what the test
    // checks.
    widget->update();
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(DrawPixels(dc, 4, 6, 3, 2, kBlock, 3, 2, 0, 0));
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(rec.Of(WM_PAINT).size(), 1u);
    const QImage surface = widget->SurfaceCopy();
    EXPECT_EQ(surface.pixel(4, 6) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(surface.pixel(5, 6) & 0xFFFFFF, 0x000202u);
    Settle();
    EXPECT_EQ(widget->grab().toImage().pixel(4, 6) & 0xFFFFFF, 0x0000FFu);
    if (widget->backingStore() &&
        widget->backingStore()->paintDevice()->devType() == QInternal::Image) {
        EXPECT_EQ(Shown(widget, {4, 6}), 0x0000FFu);
        EXPECT_EQ(Shown(widget, {5, 6}), 0x000202u);
    }
}

// A resize gives one WM_SIZE and at least one WM_PAINT. Drawing through GetDC inside that paint
// must not ask for another one, and the surface takes the new 80 x 50 size.
TEST_F(Window, SystemRepaintsAskTheWindowToPaint)
{
    // The window answers WM_PAINT by drawing through a device context of its own.
    rec.reply = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_PAINT) {
            HDC dc = GetDC(hwnd);
            const uint32_t blue = 0x000000FF;
            DrawPixels(dc, 0, 0, 1, 1, &blue, 1, 1, 0, 0);
            ReleaseDC(hwnd, dc);
        }
        return 0;
    };
    // 80 x 50 differs from the fixture's 60 x 40, so a WM_SIZE is due and its low word must read
    // 80.
    widget->resize(80, 50);
    Settle();
    EXPECT_FALSE(rec.Of(WM_PAINT).empty());
    auto sizes = rec.Of(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 80);
    rec.Take();
    Settle();
    EXPECT_TRUE(rec.Of(WM_PAINT).empty()) << "drawing inside the paint message asks no further one";
    EXPECT_EQ(widget->grab().toImage().pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(widget->SurfaceCopy().size(), QSize(80, 50));
}

// A registered id becomes the widget's cursor, with its hot spot. CURSOR_NONE gives a blank cursor
// and IDC_ARROW the arrow; an unknown id fails and leaves the last cursor, the arrow.
TEST_F(Window, CursorsById)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    RegisterCursor(7001, QCursor(pm, 3, 4));
    EXPECT_TRUE(IsCursorRegistered(7001));
    EXPECT_TRUE(SetWindowCursor(hwnd, 7001));
    EXPECT_EQ(GetWindowCursor(hwnd), 7001);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(3, 4));
    EXPECT_TRUE(SetWindowCursor(hwnd, CURSOR_NONE));
    EXPECT_EQ(widget->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(SetWindowCursor(hwnd, IDC_ARROW));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(SetWindowCursor(hwnd, 7002));
    EXPECT_EQ(GetWindowCursor(hwnd), IDC_ARROW);
}

// Wait cursors nest: the override stays until the last matching EndWaitCursor, and one more call
// after that is tolerated.
TEST_F(Window, WaitCursorNests)
{
    BeginWaitCursor();
    BeginWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EndWaitCursor();  // one too many does no harm
}

}  // namespace
