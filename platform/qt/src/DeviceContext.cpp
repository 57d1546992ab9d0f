// Device contexts over a message widget's surface, a QImage or a QPainter.
#include <QImage>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/qt/DeviceContext.h"
#include "platform/qt/Window.h"

// An HDC points at one of these, from its creation until DeleteDC. kind selects the target field:
// window, a guarded pointer that turns null when the widget is destroyed; image; painter; or
// printer device.
struct PlatformDC {
    enum Kind { Window, Image, Painter, Printer };
    explicit PlatformDC(Kind k) : kind(k) { }
    Kind kind;
    QPointer<MessageWidget> window;
    QImage* image = nullptr;
    // The caller's painter; for a printer, the job's own painter between StartDoc and EndDoc.
    QPainter* painter = nullptr;
    QPagedPaintDevice* device = nullptr;
    std::unique_ptr<QPainter> jobPainter;
    // Counts StartPage calls, so that only the second and later calls begin a new page.
    int pagesStarted = 0;
    // What GetDeviceCaps answers whatever the device says.
    std::map<int, int> caps;
    // Free painting between BeginDCPainting and EndDCPainting.
    std::unique_ptr<QPainter> ownPainter;
    // Set while the window surface's lock is held, from BeginDCPainting to EndDCPainting.
    QImage* lockedSurface = nullptr;
    bool painting = false;
};

namespace {

// The pixel block's rectangle and the destination, clipped to both sides.
struct CopyArea {
    int x, y, width, height, srcX, srcY;
};

bool Clip(CopyArea& a, int destWidth, int destHeight, int pixelsWidth, int pixelsHeight)
{
    // A negative destination position moves the source start forward and shrinks the size by the
    // same amount, and a negative source position does the reverse. For example, x = -5, srcX = 0
    // and width = 20 become x = 0, srcX = 5 and width = 15; a destination 10 wide then cuts the
    // width to 10. False means nothing is left to draw.
    if (a.x < 0) {
        a.srcX -= a.x;
        a.width += a.x;
        a.x = 0;
    }
    if (a.y < 0) {
        a.srcY -= a.y;
        a.height += a.y;
        a.y = 0;
    }
    if (a.srcX < 0) {
        a.x -= a.srcX;
        a.width += a.srcX;
        a.srcX = 0;
    }
    if (a.srcY < 0) {
        a.y -= a.srcY;
        a.height += a.srcY;
        a.srcY = 0;
    }
    a.width = std::min({a.width, destWidth - a.x, pixelsWidth - a.srcX});
    a.height = std::min({a.height, destHeight - a.y, pixelsHeight - a.srcY});
    return a.width > 0 && a.height > 0;
}

// One row made opaque. This copy runs over the whole window at every picture the engine shows:
// built for the wider vector units too, the best one chosen when the library loads.
__attribute__((target_clones("avx512f", "avx2", "default"))) void
CopyRowOpaque(uint32_t* __restrict dst, const uint32_t* __restrict src, int count)
{
    // OR-ing in the top byte forces an alpha of 0xFF, so the ignored T byte never makes ARGB
    // targets transparent.
    for (int i = 0; i < count; ++i)
        dst[i] = src[i] | 0xFF000000u;
}

// Rows of the bottom-up block into a top-down 32-bit image, made opaque.
void CopyRows(QImage& dest, const CopyArea& a, const uint32_t* pixels, int pixelsWidth,
              int pixelsHeight)
{
    // Area row r reads block row pixelsHeight - 1 - (srcY + r), which flips the bottom-up block;
    // with pixelsHeight 100 and srcY 0, the first destination row reads stored row 99. The offset
    // is computed in size_t.
    for (int row = 0; row < a.height; ++row) {
        const uint32_t* src =
            pixels + static_cast<size_t>(pixelsHeight - 1 - (a.srcY + row)) * pixelsWidth + a.srcX;
        auto* dst = reinterpret_cast<uint32_t*>(dest.scanLine(a.y + row)) + a.x;
        CopyRowOpaque(dst, src, a.width);
    }
}

// Rows of the bottom-up block into the surface and, at the same rows moved by offset, into the
// window's backing store, in one pass: each source row is read once, while in the caches.
void CopyRowsTwice(QImage& surface, QImage& shown, const QPoint& offset, const CopyArea& a,
                   const uint32_t* pixels, int pixelsWidth, int pixelsHeight)
{
    // Nothing is bounds-checked here; the area and the offset must already lie inside both images.
    for (int row = 0; row < a.height; ++row) {
        const uint32_t* src =
            pixels + static_cast<size_t>(pixelsHeight - 1 - (a.srcY + row)) * pixelsWidth + a.srcX;
        CopyRowOpaque(reinterpret_cast<uint32_t*>(surface.scanLine(a.y + row)) + a.x, src, a.width);
        // The backing store's memory itself, as its painter writes it (no detaching copy).
        auto* target = reinterpret_cast<uint32_t*>(
            const_cast<uchar*>(shown.constScanLine(offset.y() + a.y + row)));
        CopyRowOpaque(target + offset.x() + a.x, src, a.width);
    }
}

bool DirectFormat(const QImage& image)
{
    // These formats hold one 0xAARRGGBB word per pixel, so rows copy as words; with alpha forced
    // to 0xFF the colours are also valid premultiplied values.
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

// Copies into any image: directly for 32-bit ones, else through a painter.
void CopyInto(QImage& dest, CopyArea a, const uint32_t* pixels, int pixelsWidth, int pixelsHeight)
{
    if (!Clip(a, dest.width(), dest.height(), pixelsWidth, pixelsHeight))
        return;
    if (DirectFormat(dest)) {
        CopyRows(dest, a, pixels, pixelsWidth, pixelsHeight);
        return;
    }
    // Other formats get the rows as an RGB32 block that a QPainter draws and converts.
    QImage block(a.width, a.height, QImage::Format_RGB32);
    CopyRows(block, CopyArea{0, 0, a.width, a.height, a.srcX, a.srcY}, pixels, pixelsWidth,
             pixelsHeight);
    QPainter p(&dest);
    p.drawImage(a.x, a.y, block);
}

int DpiOfImage(int dotsPerMeter)
{
    // Dots per metre times 0.0254 gives dots per inch: 3780 becomes 96.012, rounded to 96. An
    // image with no resolution counts as 96.
    return dotsPerMeter > 0 ? static_cast<int>(std::lround(dotsPerMeter * 0.0254)) : 96;
}

}  // namespace

HDC GetDC(HWND hwnd)
{
    // Only a message widget's handle gets a context; because of the QPointer, a context outlived
    // by its widget answers FALSE, 0 or null.
    auto* w = dynamic_cast<MessageWidget*>(WidgetFromHwnd(hwnd));
    if (!w)
        return nullptr;
    auto* dc = new PlatformDC(PlatformDC::Window);
    dc->window = w;
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    // The handle is ignored, so releasing a context is the same as deleting it.
    return DeleteDC(dc);
}

HDC CreateImageDC(QImage* image)
{
    if (!image)
        return nullptr;
    auto* dc = new PlatformDC(PlatformDC::Image);
    dc->image = image;
    return dc;
}

HDC CreatePainterDC(QPainter* painter)
{
    if (!painter)
        return nullptr;
    auto* dc = new PlatformDC(PlatformDC::Painter);
    dc->painter = painter;
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    // A context still painting ends that first (repainting the whole window for a window context),
    // and a printer still in a job ends the job, before the object is freed.
    if (dc->painting)
        EndDCPainting(dc, nullptr);
    if (dc->jobPainter)
        EndDoc(dc);
    delete dc;
    return TRUE;
}

HDC CreatePrinterDC(QPagedPaintDevice* device)
{
    if (!device)
        return nullptr;
    auto* dc = new PlatformDC(PlatformDC::Printer);
    dc->device = device;
    return dc;
}

void SetDeviceCaps(HDC dc, int index, int value)
{
    // A stored value answers GetDeviceCaps for that index whatever the target reports, for every
    // kind.
    if (dc)
        dc->caps[index] = value;
}

int SetMapMode(HDC dc, int)
{
    // The requested mode is ignored; a context always answers MM_TEXT, and null answers 0.
    return dc ? MM_TEXT : 0;
}

namespace {

int CapsOfDevice(QPaintDevice* d, int index)
{
    if (!d)
        return 0;
    switch (index) {
    case LOGPIXELSX:
        return d->logicalDpiX();
    case LOGPIXELSY:
        return d->logicalDpiY();
    case HORZRES:
        return d->width();
    case VERTRES:
        return d->height();
    case HORZSIZE:
        return d->widthMM();
    case VERTSIZE:
        return d->heightMM();
    default:
        return 0;
    }
}

}  // namespace

int StartDoc(HDC dc, const DOCINFO* info)
{
    // Fails on null or on a job already open; contexts that are not printers need no job and
    // answer 1 without opening one.
    if (!dc || dc->jobPainter)
        return 0;
    if (dc->kind != PlatformDC::Printer)
        return 1;  // images, painters and windows are painted on directly
    const QString name = QString::fromUtf8(info && info->lpszDocName ? info->lpszDocName : "");
    if (auto* pdf = dynamic_cast<QPdfWriter*>(dc->device))
        pdf->setTitle(name);
    else if (auto* printer = dynamic_cast<QPrinter*>(dc->device))
        printer->setDocName(name);
    auto painter = std::make_unique<QPainter>();
    // The painter is kept only once begin succeeds on the device, so a failed start leaves the
    // context with no job.
    if (!painter->begin(dc->device))
        return 0;
    dc->jobPainter = std::move(painter);
    dc->painter = dc->jobPainter.get();
    dc->pagesStarted = 0;
    return 1;
}

int StartPage(HDC dc)
{
    if (dc && dc->kind != PlatformDC::Printer)
        return 1;
    if (!dc || !dc->jobPainter)
        return 0;
    // The painter opened on the first page; every later page is a new one.
    if (dc->pagesStarted++ > 0 && !dc->device->newPage())
        return 0;
    return 1;
}

int EndPage(HDC dc)
{
    if (dc && dc->kind != PlatformDC::Printer)
        return 1;
    // Nothing is done per page; the answer is 1 while a job is open.
    return dc && dc->jobPainter ? 1 : 0;
}

int EndDoc(HDC dc)
{
    if (dc && dc->kind != PlatformDC::Printer)
        return 1;
    if (!dc || !dc->jobPainter)
        return 0;
    // end() finishes the output; clearing the painter makes DrawPixels and BeginDCPainting refuse
    // the printer until the next StartDoc.
    const bool ok = dc->jobPainter->end();
    dc->jobPainter.reset();
    dc->painter = nullptr;
    return ok ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!dc)
        return 0;
    // Overrides from SetDeviceCaps come first, then what the target reports.
    if (auto it = dc->caps.find(index); it != dc->caps.end())
        return it->second;
    switch (dc->kind) {
    case PlatformDC::Printer:
        return CapsOfDevice(dc->device, index);
    // A window answers the screen metrics and resolution the widget keeps, not the widget's own
    // size.
    case PlatformDC::Window: {
        MessageWidget* w = dc->window.data();
        if (!w)
            return 0;
        switch (index) {
        case LOGPIXELSX:
            return w->DpiX();
        case LOGPIXELSY:
            return w->DpiY();
        case HORZRES:
            return w->ScreenSizePixels().width();
        case VERTRES:
            return w->ScreenSizePixels().height();
        case HORZSIZE:
            return static_cast<int>(std::lround(w->ScreenSizeMillimetres().width()));
        case VERTSIZE:
            return static_cast<int>(std::lround(w->ScreenSizeMillimetres().height()));
        default:
            return 0;
        }
    }
    case PlatformDC::Image: {
        const QImage& img = *dc->image;
        const int dpiX = DpiOfImage(img.dotsPerMeterX());
        const int dpiY = DpiOfImage(img.dotsPerMeterY());
        switch (index) {
        case LOGPIXELSX:
            return dpiX;
        case LOGPIXELSY:
            return dpiY;
        case HORZRES:
            return img.width();
        case VERTRES:
            return img.height();
        case HORZSIZE:
            // For example, an image 960 pixels wide at 96 dpi is 960 * 25.4 / 96 = 254 millimetres
            // wide.
            return static_cast<int>(std::lround(img.width() * 25.4 / dpiX));
        case VERTSIZE:
            return static_cast<int>(std::lround(img.height() * 25.4 / dpiY));
        default:
            return 0;
        }
    }
    case PlatformDC::Painter:
        return CapsOfDevice(dc->painter->device(), index);
    }
    return 0;
}

BOOL GetClipBox(HDC dc, RECT* rect)
{
    if (!dc || !rect)
        return FALSE;
    switch (dc->kind) {
    case PlatformDC::Window: {
        MessageWidget* w = dc->window.data();
        if (!w)
            return FALSE;
        // The surface is locked only to read its size; unlocking with an empty rectangle repaints
        // nothing. A window without area answers TRUE with an empty rectangle.
        QImage* s = w->LockSurface();
        const QSize size = s ? s->size() : QSize(0, 0);
        w->UnlockSurface(QRect());
        *rect = RECT{0, 0, size.width(), size.height()};
        return TRUE;
    }
    case PlatformDC::Image:
        *rect = RECT{0, 0, dc->image->width(), dc->image->height()};
        return TRUE;
    case PlatformDC::Painter:
    case PlatformDC::Printer: {
        QPaintDevice* d = dc->kind == PlatformDC::Printer ? dc->device : dc->painter->device();
        if (!d)
            return FALSE;
        *rect = RECT{0, 0, d->width(), d->height()};
        return TRUE;
    }
    }
    return FALSE;
}

BOOL DrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels,
                int pixelsWidth, int pixelsHeight, int srcX, int srcY)
{
    if (!dc || !pixels || width <= 0 || height <= 0 || pixelsWidth <= 0 || pixelsHeight <= 0)
        return FALSE;
    CopyArea a{x, y, width, height, srcX, srcY};
    switch (dc->kind) {
    case PlatformDC::Window: {
        MessageWidget* w = dc->window.data();
        if (!w)
            return FALSE;
        // Clipped to the pixel block here, to the window by the widget; on the GUI thread the
        // rows are copied inside the repaint that shows them.
        constexpr int kUnbounded = 1 << 30;
        // An unbounded destination means only the pixel block and negative positions clip here; a
        // fully clipped copy still answers TRUE.
        if (!Clip(a, kUnbounded, kUnbounded, pixelsWidth, pixelsHeight))
            return TRUE;
        w->FillSurface(
            QRect(a.x, a.y, a.width, a.height),
            [&](const QRect& part, QImage& surface, QImage* shown, const QPoint& offset) {
                // The widget chooses the part; its source origin moves by the same amount the part
                // lies from (a.x, a.y), so a part starting at a.x + 10 reads from a.srcX + 10. The
                // lambda captures a and pixels by reference, and FillSurface runs it during the
                // call.
                const CopyArea p{part.x(),
                                 part.y(),
                                 part.width(),
                                 part.height(),
                                 a.srcX + (part.x() - a.x),
                                 a.srcY + (part.y() - a.y)};
                // When the backing store is given, each row goes to both images in one pass;
                // otherwise it goes to the surface only.
                if (shown)
                    CopyRowsTwice(surface, *shown, offset, p, pixels, pixelsWidth, pixelsHeight);
                else
                    CopyRows(surface, p, pixels, pixelsWidth, pixelsHeight);
            });
        return TRUE;
    }
    case PlatformDC::Image:
        CopyInto(*dc->image, a, pixels, pixelsWidth, pixelsHeight);
        return TRUE;
    case PlatformDC::Painter:
    case PlatformDC::Printer: {
        // A printer's painter is null outside StartDoc and EndDoc.
        if (!dc->painter)
            return FALSE;  // a printer outside its job
        QPaintDevice* d = dc->painter->device();
        const int dw = d ? d->width() : 0;
        const int dh = d ? d->height() : 0;
        // The area is clipped to the device, and the block is drawn through the painter, so the
        // painter's current transform applies.
        if (!Clip(a, dw, dh, pixelsWidth, pixelsHeight))
            return TRUE;
        QImage block(a.width, a.height, QImage::Format_RGB32);
        CopyRows(block, CopyArea{0, 0, a.width, a.height, a.srcX, a.srcY}, pixels, pixelsWidth,
                 pixelsHeight);
        dc->painter->drawImage(a.x, a.y, block);
        return TRUE;
    }
    }
    return FALSE;
}

QPainter* BeginDCPainting(HDC dc)
{
    // A second Begin before End answers null. A window holds its surface lock until EndDCPainting,
    // so other threads' LockSurface and FillSurface wait meanwhile.
    if (!dc || dc->painting)
        return nullptr;
    QPainter* p = nullptr;
    switch (dc->kind) {
    case PlatformDC::Window: {
        MessageWidget* w = dc->window.data();
        if (!w)
            return nullptr;
        QImage* s = w->LockSurface();
        if (!s) {
            w->UnlockSurface(QRect());
            return nullptr;
        }
        dc->lockedSurface = s;
        dc->ownPainter = std::make_unique<QPainter>(s);
        p = dc->ownPainter.get();
        break;
    }
    case PlatformDC::Image:
        dc->ownPainter = std::make_unique<QPainter>(dc->image);
        p = dc->ownPainter.get();
        break;
    case PlatformDC::Painter:
    case PlatformDC::Printer:
        if (!dc->painter)
            return nullptr;
        // The caller's painter state is saved, so the restore in EndDCPainting undoes whatever the
        // free painting changed.
        dc->painter->save();
        p = dc->painter;
        break;
    }
    // painting is set only when a painter was produced, so a failed Begin needs no End.
    dc->painting = p != nullptr;
    return p;
}

void EndDCPainting(HDC dc, const RECT* changed)
{
    if (!dc || !dc->painting)
        return;
    dc->painting = false;
    switch (dc->kind) {
    case PlatformDC::Window: {
        if (!dc->lockedSurface)
            return;
        // The painter is destroyed before the unlock, so its drawing is finished before the
        // surface is released and repainted.
        const QRect all = dc->lockedSurface->rect();
        dc->ownPainter.reset();
        dc->lockedSurface = nullptr;
        // Right and bottom lie outside the rectangle, as everywhere in the family.
        QRect r = changed ? QRect(QPoint(std::min(changed->left, changed->right),
                                         std::min(changed->top, changed->bottom)),
                                  QPoint(std::max(changed->left, changed->right) - 1,
                                         std::max(changed->top, changed->bottom) - 1))
                          : all;
        // For changed = {10, 5, 20, 8}, the repainted rectangle runs from (10, 5) to (19, 7), 10
        // by 3 pixels; swapped edges give the same result, and a null changed repaints the whole
        // surface.
        if (MessageWidget* w = dc->window.data())
            w->UnlockSurface(r);
        return;
    }
    case PlatformDC::Image:
        dc->ownPainter.reset();
        return;
    case PlatformDC::Painter:
    case PlatformDC::Printer:
        // Pairs with the save in BeginDCPainting; a printer whose job has ended has no painter
        // left to restore.
        if (dc->painter)
            dc->painter->restore();
        return;
    }
}
