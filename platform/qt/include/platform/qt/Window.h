// Window handles over Qt widgets, and the widget whose events reach its window procedure as
// Win32-shaped messages.
//
// A handle is made for a widget with AttachWindow; it lives until the widget is destroyed. The
// window operations below take handles; from a thread other than the GUI thread the ones that
// change a widget are queued to the GUI thread.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <mutex>

#include "platform/export.h"
#include "platform/messages.h"
#include "platform/wintypes.h"

class QKeyEvent;

// Makes a handle for the widget whose messages go to proc (userData for GetWindowUserData).
// The handle is forgotten when the widget is destroyed. A widget has at most one handle.
TV_EXPORT HWND AttachWindow(QWidget* widget, WNDPROC proc, void* userData);
// The widget of a handle, or null (a handle without widget, or an unknown one).
TV_EXPORT QWidget* WidgetFromHwnd(HWND hwnd);
// The handle of a widget, or null.
TV_EXPORT HWND HwndFromWidget(const QWidget* widget);

// Gives the widget the keyboard focus; answers the handle that had it.
TV_EXPORT HWND SetFocus(HWND hwnd);
TV_EXPORT HWND GetFocus();
// Places the widget at (x, y) of its parent with that size. A size change reaches the window
// procedure as WM_SIZE before the call returns (also while the widget is not shown yet).
TV_EXPORT BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
TV_EXPORT BOOL ScreenToClient(HWND hwnd, POINT* point);
TV_EXPORT BOOL ClientToScreen(HWND hwnd, POINT* point);
// Mouse capture: every mouse message goes to the window until ReleaseCapture, which sends
// WM_CAPTURECHANGED to it.
TV_EXPORT HWND SetCapture(HWND hwnd);
TV_EXPORT BOOL ReleaseCapture();
TV_EXPORT HWND GetCapture();
// Asks for one WM_MOUSELEAVE when the pointer next leaves the window.
TV_EXPORT BOOL TrackMouseLeave(HWND hwnd);
// Key state as Win32 reports it: the high bit (negative result) while the key is down. Known for
// Shift, Ctrl and Alt.
TV_EXPORT short GetKeyState(int virtualKey);
// The virtual-key code of a Qt key event (0 for keys without one).
TV_EXPORT UINT VirtualKeyOf(const QKeyEvent* event);
// MK_ flags of the buttons and modifiers of a mouse event.
TV_EXPORT WPARAM MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// A widget whose input, size and paint events reach its window procedure as Win32-shaped
// messages, and whose picture is one window-sized image (the surface): device contexts of the
// window (GetDC) write into the surface, and only the rectangles they change are repainted.
//
// Messages: WM_SIZE (lParam width, height) after a size change; WM_PAINT when the system asks
// for a repaint (showing, resizing, uncovering), never for the surface's own changes;
// WM_SETCURSOR before mouse moves and presses (a reply of 0 sets the arrow); WM_MOUSEMOVE,
// WM_[LRM]BUTTONDOWN/UP/DBLCLK (wParam MK_ flags, lParam client x, y); WM_MOUSEWHEEL (wParam
// high word the signed delta, low word MK_ flags; lParam screen x, y); WM_KEYDOWN, WM_KEYUP
// (wParam the virtual key; lParam bit 30 for a repeat, bits 30 and 31 on key-up), WM_CHAR per
// typed character; WM_MOUSELEAVE when asked for; WM_SETFOCUS, WM_KILLFOCUS.
class TV_EXPORT MessageWidget : public QWidget {
public:
    explicit MessageWidget(QWidget* parent = nullptr);
    ~MessageWidget() override;

    // Makes the widget's handle (once); answers it.
    HWND Attach(WNDPROC proc, void* userData);
    HWND Hwnd() const { return hwnd_; }

    // Takes the surface's lock and answers the surface (null while the window has no area);
    // UnlockSurface releases it and repaints the changed rectangle (surface pixels, clipped).
    // Callable from any thread; nothing may run the event loop in between.
    QImage* LockSurface();
    void UnlockSurface(const QRect& changed);
    // Writes the rectangle of the surface through fill and shows it. fill writes the pixels of
    // a part of the rectangle into the surface and, when shown is given, the same pixels at
    // the part moved by offset in shown (the window's backing store). On the GUI thread, while
    // the window can paint, this happens at once inside the window's repaint, in one pass over
    // the pixels where the backing store allows it; elsewhere the rectangle is written whole
    // and repainted later, as through UnlockSurface. Callable from any thread, like LockSurface.
    using SurfaceFill = std::function<void(const QRect& part, QImage& surface, QImage* shown,
                                           const QPoint& offset)>;
    void FillSurface(const QRect& rect, const SurfaceFill& fill);
    // A copy of the surface (for tests and checks).
    QImage SurfaceCopy() const;
    // Resolution and screen metrics kept for device contexts on any thread.
    int DpiX() const { return dpiX_; }
    int DpiY() const { return dpiY_; }
    QSize ScreenSizePixels() const { return screenPixels_; }
    QSizeF ScreenSizeMillimetres() const { return screenMillimetres_; }

    // Arms the one-shot WM_MOUSELEAVE.
    void ArmLeaveNotice() { leaveArmed_ = true; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam);
    void SendMouse(UINT msg, QMouseEvent* event);
    void SendSetCursor(UINT mouseMsg);
    void UpdateMetrics();

    HWND hwnd_ = nullptr;
    mutable std::mutex surfaceMutex_;
    QImage surface_;                            // Format_RGB32, the widget's size
    QRegion ownDirty_;                          // surface changes waiting for their repaint
    const SurfaceFill* pendingFill_ = nullptr;  // FillSurface's writing, done by the repaint
    QRect pendingRect_;
    bool inPaintMessage_ = false;
    bool leaveArmed_ = false;
    int dpiX_ = 96;
    int dpiY_ = 96;
    QSize screenPixels_{1920, 1080};
    QSizeF screenMillimetres_{508.0, 285.75};
};
