/*
 * Draws tool feedback pixel by pixel straight into the QImage behind the window's device context.
 * The constructor takes the context and begins painting on it. Each drawing call writes 32-bit
 * pixels into the image's scan lines and grows changed_. The destructor ends painting with that
 * changed rectangle and then releases the context. Lines are clipped to a margin around the image,
 * walked with Bresenham, and every pixel goes through Put, which bounds-checks it and applies the
 * ink.
 */
#include "FeedbackPainter.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/qt/DeviceContext.h"

namespace {

// Packs the COLORREF channels into an opaque 0xAARRGGBB pixel; pure red (255, 0, 0) gives
// 0xFF000000 | 0xFF0000 = 0xFFFF0000.
uint32_t RgbOf(COLORREF c)
{
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
           (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace

// A line reaching far outside the window (a vertex off screen) is cut to the window and a
// margin, so that only pixels near the window are walked.
bool FeedbackPainter::ClipToImage(int& x1, int& y1, int& x2, int& y2) const
{
    // The box reaches two pixels left of and above the image and one pixel past its far edges; Put
    // still drops any pixel outside the image itself.
    const double lo = -2.0, hiX = image_->width() + 1.0, hiY = image_->height() + 1.0;
    auto inside = [&](int x, int y) { return x >= lo && x <= hiX && y >= lo && y <= hiY; };
    // With both ends inside, the ends are kept exactly, with no rounding.
    if (inside(x1, y1) && inside(x2, y2))
        return true;
    // Liang-Barsky on the line's parameter t in [0, 1].
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    double t0 = 0.0, t1 = 1.0;
    // The four entries stand for the left, right, top and bottom bounds; p == 0 means the line
    // runs parallel to that bound, and a negative q then puts it wholly outside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - lo, hiX - x1, y1 - lo, hiY - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A bound the line enters through raises t0, one it leaves through lowers t1; for (-100,
        // 10) to (50, 10) on a 100-wide image, t0 = -98 / -150 ≈ 0.653, so x1 becomes -2.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // An empty parameter range means the line misses the box, so nothing is drawn.
    if (t0 > t1)
        return false;
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
    x1 = static_cast<int>(std::lround(ax));
    y1 = static_cast<int>(std::lround(ay));
    x2 = static_cast<int>(std::lround(bx));
    y2 = static_cast<int>(std::lround(by));
    return true;
}

FeedbackPainter::FeedbackPainter(HWND hwnd) : hwnd_(hwnd)
{
    dc_ = GetDC(hwnd);
    if (!dc_)
        return;
    // image_ is set only when the painter's device is a QImage; otherwise Ok() is false and every
    // drawing call returns at once.
    painter_ = BeginDCPainting(dc_);
    if (painter_)
        image_ = dynamic_cast<QImage*>(painter_->device());
}

FeedbackPainter::~FeedbackPainter()
{
    if (painter_) {
        // QRect's right and bottom are inclusive while RECT's are exclusive, hence the +1; with
        // nothing changed, an empty rectangle is passed.
        const RECT r = changed_.isEmpty() ? RECT{0, 0, 0, 0}
                                          : RECT{changed_.left(), changed_.top(),
                                                 changed_.right() + 1, changed_.bottom() + 1};
        EndDCPainting(dc_, &r);
    }
    if (dc_)
        ReleaseDC(hwnd_, dc_);
}

void FeedbackPainter::Put(int x, int y, Ink ink, uint32_t rgb)
{
    if (x < 0 || y < 0 || x >= image_->width() || y >= image_->height())
        return;
    auto* row = reinterpret_cast<uint32_t*>(image_->scanLine(y));
    switch (ink) {
    case Ink::Dot:
        // phase_ runs across calls and advances only for pixels inside the image, so the dots
        // continue from one segment of a polyline to the next.
        if ((phase_++ & 1) == 0)
            row[x] = 0xFF000000u;
        break;
    case Ink::Invert:
        // Only pixels with even x + y are flipped. XOR with 0x00FFFFFF keeps alpha, so a second
        // pass restores the pixel.
        if (((x + y) & 1) == 0)
            row[x] ^= 0x00FFFFFFu;
        break;
    case Ink::Solid:
        row[x] = rgb;
        break;
    }
    changed_ |= QRect(x, y, 1, 1);
}

void FeedbackPainter::Line(int x1, int y1, int x2, int y2, Ink ink, uint32_t rgb)
{
    if (!image_)
        return;
    if (!ClipToImage(x1, y1, x2, y2))
        return;
    // Bresenham, the end point left out.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // The loop stops on reaching (x2, y2) before putting it, so the end point is skipped; equal
    // ends draw nothing.
    int err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        Put(x, y, ink, rgb);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void FeedbackPainter::DottedLine(int x1, int y1, int x2, int y2)
{
    Line(x1, y1, x2, y2, Ink::Dot, 0);
}

void FeedbackPainter::DottedPolyline(const POINT* points, int count)
{
    for (int i = 1; i < count; ++i)
        Line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, Ink::Dot, 0);
}

void FeedbackPainter::FocusRect(int left, int top, int right, int bottom)
{
    if (!image_ || right <= left || bottom <= top)
        return;
    // Each edge pixel once, so that drawing the same rectangle again takes it away.
    for (int x = left; x < right; ++x) {
        Put(x, top, Ink::Invert, 0);
        // A one-row rectangle has the same top and bottom row; without this check that row would
        // be flipped twice and so left unchanged.
        if (bottom - 1 != top)
            Put(x, bottom - 1, Ink::Invert, 0);
    }
    // The side edges skip the top and bottom rows, which the first loop already inverted.
    for (int y = top + 1; y < bottom - 1; ++y) {
        Put(left, y, Ink::Invert, 0);
        if (right - 1 != left)
            Put(right - 1, y, Ink::Invert, 0);
    }
}

void FeedbackPainter::SolidLine(int x1, int y1, int x2, int y2, COLORREF colour)
{
    Line(x1, y1, x2, y2, Ink::Solid, RgbOf(colour));
}

void FeedbackPainter::FillRect(int left, int top, int right, int bottom, COLORREF colour)
{
    if (!image_)
        return;
    // The corners are taken inclusive, so (0, 0, 10, 5) covers columns 0 to 9 and rows 0 to 4, cut
    // to the image.
    const QRect r =
        QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(image_->rect());
    if (r.isEmpty())
        return;
    const uint32_t rgb = RgbOf(colour);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image_->scanLine(y));
        // r.right() is inclusive, so the fill ends one past it.
        std::fill(row + r.left(), row + r.right() + 1, rgb);
    }
    changed_ |= r;
}
