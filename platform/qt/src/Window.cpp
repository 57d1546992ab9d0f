// Window handles over widgets, the window operations and the message widget.
#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/qt/MessageLayer.h"
#include "platform/qt/Window.h"

namespace {

// Keeps two maps in step, handle to widget and widget to handle, and both change only under the
// mutex. The QPointer becomes null once its widget is destroyed, so a lookup never returns a
// dangling pointer.
struct HandleTable {
    std::mutex mutex;
    QHash<HWND, QPointer<QWidget>> widgets;
    QHash<const QWidget*, HWND> handles;
};

HandleTable& Table()
{
    // The table is never destroyed, so a widget destroyed late during exit can still look up and
    // forget its handle.
    static HandleTable* t = new HandleTable;  // lives for the whole process
    return *t;
}

}  // namespace

// Forgets the handle of a widget that is going away (once: a second call does nothing).
void ForgetWidgetHandle(HWND hwnd, const QWidget* widget)
{
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        // Goes ahead only when this exact pair is registered. A stale handle, or a widget that was
        // already forgotten, leaves the table unchanged.
        if (t.handles.value(widget, nullptr) != hwnd)
            return;
        t.widgets.remove(hwnd);
        t.handles.remove(widget);
    }
    // Runs after the lock is released. The mutex is not recursive, so any table lookup made while
    // the window is destroyed would otherwise block.
    DestroyPlatformWindow(hwnd);
}

namespace {

// Runs fn on the GUI thread: now when called there, else queued to it.
template <typename Fn> void OnGuiThread(QWidget* widget, Fn fn)
{
    // A queued call is bound to the widget as its context, so Qt drops it if the widget is
    // destroyed before it runs.
    if (IsGuiThread())
        fn();
    else
        QMetaObject::invokeMethod(widget, fn, Qt::QueuedConnection);
}

LPARAM PointParam(int x, int y)
{
    // Clamps each coordinate to 16 bits so that it cannot wrap: x = 40000 becomes 32767 rather
    // than a negative value.
    return MAKELPARAM(static_cast<int16_t>(std::clamp(x, -32768, 32767)),
                      static_cast<int16_t>(std::clamp(y, -32768, 32767)));
}

}  // namespace

// Gives each widget a single handle, and a second call for the same widget returns the first
// handle. The lookup and the insertion each take the lock separately, with the window created
// between them.
HWND AttachWindow(QWidget* widget, WNDPROC proc, void* userData)
{
    if (!widget)
        return nullptr;
    HandleTable& t = Table();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (HWND existing = t.handles.value(widget, nullptr))
            return existing;
    }
    HWND hwnd = CreatePlatformWindow(proc, userData);
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.widgets.insert(hwnd, widget);
        t.handles.insert(widget, hwnd);
    }
    // The connection has no context object, so it runs on the emitting thread. After the
    // MessageWidget destructor has already forgotten the handle, this call finds no matching pair
    // and does nothing.
    QObject::connect(widget, &QObject::destroyed,
                     [hwnd, widget] { ForgetWidgetHandle(hwnd, widget); });
    return hwnd;
}

QWidget* WidgetFromHwnd(HWND hwnd)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // An unknown handle yields an empty QPointer, and so null.
    return t.widgets.value(hwnd).data();
}

HWND HwndFromWidget(const QWidget* widget)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.handles.value(widget, nullptr);
}

HWND SetFocus(HWND hwnd)
{
    // The previous focus is read before the change, which may be queued. Called off the GUI
    // thread, GetFocus returns null, so this returns null too.
    HWND old = GetFocus();
    if (QWidget* w = WidgetFromHwnd(hwnd))
        OnGuiThread(w, [w] { w->setFocus(Qt::OtherFocusReason); });
    return old;
}

HWND GetFocus()
{
    if (!IsGuiThread())
        return nullptr;
    return HwndFromWidget(QApplication::focusWidget());
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    QWidget* w = WidgetFromHwnd(hwnd);
    if (!w)
        return FALSE;
    // A negative size is clamped to 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // On a worker thread the move is queued, yet TRUE is returned at once for any known handle.
    OnGuiThread(w, [w, x, y, width, height, repaint] {
        const QSize old = w->size();
        w->setGeometry(x, y, width, height);
        // A hidden widget gets its resize event only when shown: deliver it now, as a window
        // learns its new size at once.
        if (w->testAttribute(Qt::WA_PendingResizeEvent) && old != QSize(width, height)) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent e(QSize(width, height), old);
            QCoreApplication::sendEvent(w, &e);
        }
        if (repaint)
            w->update();
    });
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    QWidget* w = WidgetFromHwnd(hwnd);
    if (!w || !point)
        return FALSE;
    // Unlike the moving and focus operations, the mapping runs on the calling thread.
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    QWidget* w = WidgetFromHwnd(hwnd);
    if (!w || !point)
        return FALSE;
    QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    HWND old = GetCapture();
    QWidget* w = WidgetFromHwnd(hwnd);
    // The mouse is grabbed only on the GUI thread and only while the widget is visible, because
    // grabMouse needs a visible widget. Otherwise nothing changes, but the old capture is still
    // returned.
    if (w && IsGuiThread() && w->isVisible())
        w->grabMouse();
    return old;
}

BOOL ReleaseCapture()
{
    if (!IsGuiThread())
        return FALSE;
    QWidget* w = QWidget::mouseGrabber();
    if (!w)
        return TRUE;
    w->releaseMouse();
    // The message is sent after the mouse is released, so GetCapture inside its handler no longer
    // returns this window.
    if (HWND hwnd = HwndFromWidget(w))
        SendMessage(hwnd, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    if (!IsGuiThread())
        return nullptr;
    return HwndFromWidget(QWidget::mouseGrabber());
}

BOOL TrackMouseLeave(HWND hwnd)
{
    // Only a MessageWidget can report leaving. The flag is cleared by the next leaveEvent, so each
    // notice has to be armed again.
    auto* w = dynamic_cast<MessageWidget*>(WidgetFromHwnd(hwnd));
    if (!w)
        return FALSE;
    w->ArmLeaveNotice();
    return TRUE;
}

// Only Shift, Control and Alt are reported. Any other key reads as not pressed, and the toggle bit
// is never set.
short GetKeyState(int virtualKey)
{
    if (!IsGuiThread())
        return 0;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    bool down = false;
    switch (virtualKey) {
    case VK_SHIFT:
        down = m & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = m & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = m & Qt::AltModifier;
        break;
    default:
        break;
    }
    // 0x8000 cast to short is negative, so callers can test the result with < 0 as well as &
    // 0x8000.
    return down ? static_cast<short>(0x8000) : 0;
}

UINT VirtualKeyOf(const QKeyEvent* event)
{
    if (!event)
        return 0;
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Letters map to their upper-case character whatever the Shift state: Key_C gives 'C'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? static_cast<UINT>(0x60 + (key - Qt::Key_0))
                      : static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Asterisk:
        return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Slash:
        return keypad ? VK_DIVIDE : 0;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Underscore:
        return VK_OEM_MINUS;
    case Qt::Key_Comma:
        return keypad ? VK_DECIMAL : VK_OEM_COMMA;
    case Qt::Key_Period:
        return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    // An unmapped key gives 0. keyPressEvent then sends no key-down message, but it still sends
    // the key's characters.
    default:
        return 0;
    }
}

// Only left, right and middle buttons, Shift and Control are reported, and Alt never sets a flag.
WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM f = 0;
    if (buttons & Qt::LeftButton)
        f |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        f |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        f |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        f |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        f |= MK_CONTROL;
    return f;
}

// ---- MessageWidget ----

MessageWidget::MessageWidget(QWidget* parent) : QWidget(parent)
{
    // paintEvent copies every exposed rectangle from the surface, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Mouse tracking delivers moves with no button held, which keeps WM_MOUSEMOVE and WM_SETCURSOR
    // flowing.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    UpdateMetrics();
}

MessageWidget::~MessageWidget()
{
    // No message reaches the window procedure once the widget is being destroyed.
    if (hwnd_)
        ForgetWidgetHandle(hwnd_, this);
}

// Attaches only once. Later calls return the same handle and ignore their arguments.
HWND MessageWidget::Attach(WNDPROC proc, void* userData)
{
    if (!hwnd_)
        hwnd_ = AttachWindow(this, proc, userData);
    return hwnd_;
}

void MessageWidget::UpdateMetrics()
{
    dpiX_ = logicalDpiX() > 0 ? logicalDpiX() : 96;
    dpiY_ = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // When no physical size is known it is worked out from the DPI: 1920 pixels at 96 DPI give
    // 1920 * 25.4 / 96 = 508 mm.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        screenPixels_ = s->geometry().size();
        if (s->physicalSize().width() > 0 && s->physicalSize().height() > 0)
            screenMillimetres_ = s->physicalSize();
        else
            screenMillimetres_ =
                QSizeF(screenPixels_.width() * 25.4 / dpiX_, screenPixels_.height() * 25.4 / dpiY_);
    }
}

LRESULT MessageWidget::Send(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Returns 0 until Attach has given the widget a handle.
    return hwnd_ ? SendMessage(hwnd_, msg, wParam, lParam) : 0;
}

QImage* MessageWidget::LockSurface()
{
    // The mutex is locked even when null is returned, so every call must be paired with
    // UnlockSurface.
    surfaceMutex_.lock();
    return surface_.isNull() ? nullptr : &surface_;
}

void MessageWidget::UnlockSurface(const QRect& changed)
{
    // ownDirty_ collects the region this widget changed itself. paintEvent sends no WM_PAINT for
    // that region.
    const QRect r = changed.intersected(surface_.rect());
    // Inside the window's own paint message the repaint under way shows the change.
    const bool repaint = !r.isEmpty() && !(inPaintMessage_ && IsGuiThread());
    if (repaint)
        ownDirty_ += r;
    surfaceMutex_.unlock();
    if (!repaint)
        return;
    // update may be called only on the GUI thread, so a worker queues it there.
    if (IsGuiThread())
        update(r);
    else
        QMetaObject::invokeMethod(
            this, [this, r] { update(r); }, Qt::QueuedConnection);
}

namespace {
// Rows per band of a surface fill shown through the painter: a band of a full-HD window
// (240 KB) stays in the processor's second-level cache between its writing and its repaint.
constexpr int kFillBandRows = 32;

// Calls fill with no target, band by band: rows 0 to 99 are written in bands of 32, 32, 32 and 4
// rows.
void FillBands(QImage& surface, const QRect& rect, const MessageWidget::SurfaceFill& fill)
{
    for (int y = rect.top(); y <= rect.bottom(); y += kFillBandRows)
        fill(QRect(rect.left(), y, rect.width(), std::min(kFillBandRows, rect.bottom() + 1 - y)),
             surface, nullptr, QPoint());
}

// The image a raster painter of the window writes into (the window's backing store), with the
// window's position in it; null when the painter draws elsewhere or scales: then pixels go
// through the painter.
QImage* DirectTarget(QPainter& p, QPoint& offset)
{
    // Every check below must pass before pixels can be written straight into the device: a raster
    // engine drawing into a QImage, a pixel ratio of 1, a 32-bit format and a whole-pixel
    // translation.
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->devicePixelRatio() != 1.0 ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()))
        return nullptr;
    // Example: a widget at (10, 20) inside its top-level backing store gives offset (10, 20).
    offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    return image;
}
}  // namespace

// Normally this stores the fill, repaints at once, and paintEvent writes and shows the pixels in
// the same pass. The fill pointer is always cleared before this returns, so the fill only has to
// live for the call.
void MessageWidget::FillSurface(const QRect& rect, const SurfaceFill& fill)
{
    // At once only on the GUI thread, outside any paint of the window, while it can be painted.
    const bool canPaintNow = IsGuiThread() && isVisible() && updatesEnabled() &&
                             !testAttribute(Qt::WA_WState_InPaintEvent) && !paintingActive();
    QImage* surface = LockSurface();
    const QRect r = surface ? rect.intersected(surface->rect()) : QRect();
    // A worker thread, a hidden window, a paint already under way or a nested call writes the
    // pixels at once and leaves showing them to an ordinary update.
    if (r.isEmpty() || !canPaintNow || inPaintMessage_ || pendingFill_) {
        if (!r.isEmpty())
            FillBands(*surface, r, fill);
        UnlockSurface(r);
        return;
    }
    pendingFill_ = &fill;
    pendingRect_ = r;
    // Marking the rectangle as the widget's own change keeps the coming repaint from sending
    // WM_PAINT just for it.
    ownDirty_ += r;
    // The lock must be released before repaint, because paintEvent locks the same non-recursive
    // mutex.
    surfaceMutex_.unlock();
    repaint(r);
    std::unique_lock<std::mutex> lock(surfaceMutex_);
    if (pendingFill_ != &fill)
        return;
    // No paint came (the window is not exposed): write it now, repaint it later.
    pendingFill_ = nullptr;
    const QRect left = pendingRect_.intersected(surface_.rect());
    if (!left.isEmpty())
        FillBands(surface_, left, fill);
    lock.unlock();
    if (!left.isEmpty())
        update(left);
}

QImage MessageWidget::SurfaceCopy() const
{
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    // The deep copy is taken under the lock, so the caller gets stable pixels while other threads
    // keep writing.
    return surface_.copy();
}

bool MessageWidget::event(QEvent* e)
{
    // A show or a move to another screen can change the DPI and the screen size.
    if (e->type() == QEvent::ScreenChangeInternal || e->type() == QEvent::Show)
        UpdateMetrics();
    return QWidget::event(e);
}

void MessageWidget::resizeEvent(QResizeEvent* e)
{
    {
        std::lock_guard<std::mutex> lock(surfaceMutex_);
        const QSize size = e->size();
        if (size.isEmpty()) {
            surface_ = QImage();
        } else {
            // The old pixels are kept at the top left and any new area starts white. An empty size
            // drops the surface, so LockSurface then returns null.
            QImage next(size, QImage::Format_RGB32);
            next.fill(Qt::white);
            if (!surface_.isNull()) {
                QPainter p(&next);
                p.drawImage(0, 0, surface_);
            }
            surface_ = std::move(next);
        }
        // The whole widget repaints after a resize. Clearing ownDirty_ makes that paint foreign,
        // so it sends WM_PAINT.
        ownDirty_ = QRegion();
    }
    // Sent after the lock is released, because the window procedure may lock the surface itself.
    Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(e->size().width(), e->size().height()));
}

void MessageWidget::paintEvent(QPaintEvent* e)
{
    QRegion foreign;
    const SurfaceFill* fill = nullptr;
    QRect fillRect;
    {
        std::lock_guard<std::mutex> lock(surfaceMutex_);
        // Foreign is what the window procedure must redraw: a region fully covered by ownDirty_
        // sends no WM_PAINT.
        foreign = e->region() - ownDirty_;
        ownDirty_ -= e->region();
        // FillSurface's writing is done here; when the window paints first, the writing comes
        // before it, as it was asked before.
        std::swap(fill, pendingFill_);
        fillRect = pendingRect_.intersected(surface_.rect());
        if (fill && !foreign.isEmpty() && hwnd_) {
            // The fill is written to the surface before WM_PAINT, and cleared so that the later
            // drawing only copies the surface.
            FillBands(surface_, fillRect, *fill);
            fill = nullptr;
        }
    }
    if (!foreign.isEmpty() && hwnd_) {
        {
            std::lock_guard<std::mutex> lock(surfaceMutex_);
            // While this flag is set, UnlockSurface queues no second update and FillSurface writes
            // directly, so the paint under way shows those changes.
            inPaintMessage_ = true;
        }
        // Sent without holding the lock, because the window procedure locks the surface through
        // LockSurface.
        Send(WM_PAINT, 0, 0);
        std::lock_guard<std::mutex> lock(surfaceMutex_);
        inPaintMessage_ = false;
    }
    // The painter is created before the lock is taken.
    QPainter p(this);
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    if (surface_.isNull())
        return;
    if (fill && !fillRect.isEmpty()) {
        QPoint offset;
        if (QImage* target = DirectTarget(p, offset)) {
            // One pass over the pixels writes the surface and the window's backing store.
            const QRect inside = target->rect().translated(-offset);
            QRegion direct;
            for (const QRect& r : e->region()) {
                const QRect part = r.intersected(fillRect).intersected(inside);
                if (!part.isEmpty()) {
                    (*fill)(part, surface_, target, offset);
                    direct += part;
                }
            }
            // Parts of the fill that lie outside this paint or outside the backing store are still
            // written, to the surface only.
            for (const QRect& r : QRegion(fillRect) - direct)
                (*fill)(r, surface_, nullptr, QPoint());
            for (const QRect& r : e->region() - direct)
                p.drawImage(r, surface_, r);
            return;
        }
        // Each band written and shown in turn (all of the rectangle is written, also where the
        // window is covered).
        for (int y = fillRect.top(); y <= fillRect.bottom(); y += kFillBandRows) {
            const QRect band(fillRect.left(), y, fillRect.width(),
                             std::min(kFillBandRows, fillRect.bottom() + 1 - y));
            (*fill)(band, surface_, nullptr, QPoint());
            for (const QRect& r : e->region()) {
                const QRect part = r.intersected(band);
                if (!part.isEmpty())
                    p.drawImage(part, surface_, part);
            }
        }
        // Exposed parts outside the fill rectangle are copied unchanged.
        for (const QRect& r : e->region() - fillRect)
            p.drawImage(r, surface_, r);
        return;
    }
    for (const QRect& r : e->region())
        p.drawImage(r, surface_, r);
}

void MessageWidget::SendSetCursor(UINT mouseMsg)
{
    if (!hwnd_)
        return;
    // A result of 0 means the window procedure set no cursor, so the arrow is restored. Only
    // presses and moves ask for a cursor.
    if (!Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, mouseMsg)))
        setCursor(Qt::ArrowCursor);
}

void MessageWidget::SendMouse(UINT msg, QMouseEvent* e)
{
    // Coordinates are relative to the widget (client coordinates).
    const QPoint p = e->position().toPoint();
    Send(msg, MouseKeyFlags(e->buttons(), e->modifiers()), PointParam(p.x(), p.y()));
}

void MessageWidget::mousePressEvent(QMouseEvent* e)
{
    UINT msg;
    switch (e->button()) {
    case Qt::LeftButton:
        msg = WM_LBUTTONDOWN;
        break;
    case Qt::RightButton:
        msg = WM_RBUTTONDOWN;
        break;
    case Qt::MiddleButton:
        msg = WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    SendSetCursor(msg);
    SendMouse(msg, e);
    e->accept();
}

void MessageWidget::mouseReleaseEvent(QMouseEvent* e)
{
    UINT msg;
    switch (e->button()) {
    case Qt::LeftButton:
        msg = WM_LBUTTONUP;
        break;
    case Qt::RightButton:
        msg = WM_RBUTTONUP;
        break;
    case Qt::MiddleButton:
        msg = WM_MBUTTONUP;
        break;
    default:
        return;
    }
    SendMouse(msg, e);
    e->accept();
}

void MessageWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    UINT msg;
    switch (e->button()) {
    case Qt::LeftButton:
        msg = WM_LBUTTONDBLCLK;
        break;
    case Qt::RightButton:
        msg = WM_RBUTTONDBLCLK;
        break;
    case Qt::MiddleButton:
        msg = WM_MBUTTONDBLCLK;
        break;
    default:
        return;
    }
    SendMouse(msg, e);
    e->accept();
}

void MessageWidget::mouseMoveEvent(QMouseEvent* e)
{
    SendSetCursor(WM_MOUSEMOVE);
    SendMouse(WM_MOUSEMOVE, e);
    e->accept();
}

void MessageWidget::wheelEvent(QWheelEvent* e)
{
    // Only the vertical wheel is passed on. A purely horizontal scroll is ignored, which leaves it
    // to the widgets below.
    const int delta = std::clamp(e->angleDelta().y(), -32768, 32767);
    if (delta == 0) {
        e->ignore();
        return;
    }
    const WPARAM flags = MouseKeyFlags(e->buttons(), e->modifiers());
    // The delta goes into the high word and the key flags into the low word: a delta of -120 is
    // stored as 0xFF88. Unlike the other mouse messages, the position is in screen coordinates.
    const WPARAM wParam =
        MAKELONG(static_cast<uint32_t>(flags), static_cast<uint32_t>(static_cast<uint16_t>(delta)));
    const QPoint g = e->globalPosition().toPoint();
    Send(WM_MOUSEWHEEL, wParam, PointParam(g.x(), g.y()));
    e->accept();
}

void MessageWidget::keyPressEvent(QKeyEvent* e)
{
    const UINT vk = VirtualKeyOf(e);
    // The repeat count is 1. Bit 30 marks an auto-repeat, since the key was already down.
    LPARAM lParam = 1;
    if (e->isAutoRepeat())
        lParam |= LPARAM(1) << 30;
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (vk)
        Send(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
    const QString text = e->text();
    // Each UTF-16 unit is sent as its own WM_CHAR, and no characters are sent while Alt is held.
    for (QChar c : text)
        if (!alt)
            Send(WM_CHAR, c.unicode(), lParam);
    e->accept();
}

void MessageWidget::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeat releases are dropped, so each physical release sends exactly one key-up.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    const UINT vk = VirtualKeyOf(e);
    const bool alt = e->modifiers() & Qt::AltModifier;
    if (vk)
        Send(alt ? WM_SYSKEYUP : WM_KEYUP, vk, 1 | (LPARAM(1) << 30) | (LPARAM(1) << 31));
    e->accept();
}

void MessageWidget::leaveEvent(QEvent* e)
{
    if (leaveArmed_) {
        leaveArmed_ = false;
        Send(WM_MOUSELEAVE, 0, 0);
    }
    QWidget::leaveEvent(e);
}

void MessageWidget::focusInEvent(QFocusEvent* e)
{
    // The window procedure hears of the focus change before Qt's own handling runs.
    Send(WM_SETFOCUS, 0, 0);
    QWidget::focusInEvent(e);
}

void MessageWidget::focusOutEvent(QFocusEvent* e)
{
    Send(WM_KILLFOCUS, 0, 0);
    QWidget::focusOutEvent(e);
}
