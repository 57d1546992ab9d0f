// Plain drawing of tool feedback on the map window's image: dotted lines (every other pixel
// black), the dotted XOR focus rectangle, solid lines and filled rectangles. A painter holds the
// window's image from its construction to its destruction and then shows the rectangle it
// changed; nothing else may copy into the window in between.
#pragma once

#include <QRect>

#include <cstdint>

#include "platform/wintypes.h"

class QImage;
class QPainter;

class FeedbackPainter {
public:
    explicit FeedbackPainter(HWND hwnd);
    ~FeedbackPainter();
    FeedbackPainter(const FeedbackPainter&) = delete;
    FeedbackPainter& operator=(const FeedbackPainter&) = delete;

    bool Ok() const { return image_ != nullptr; }
    // The end point is left out, as a pen's line drawing does; the dots run on from one line
    // to the next of a polyline.
    void DottedLine(int x1, int y1, int x2, int y2);
    void DottedPolyline(const POINT* points, int count);
    // Inverts every other pixel of the rectangle's edge (right and bottom outside it); an
    // empty rectangle draws nothing.
    void FocusRect(int left, int top, int right, int bottom);
    void SolidLine(int x1, int y1, int x2, int y2, COLORREF colour);
    // Right and bottom outside the rectangle; an empty one fills nothing.
    void FillRect(int left, int top, int right, int bottom, COLORREF colour);

private:
    enum class Ink { Dot, Invert, Solid };
    void Line(int x1, int y1, int x2, int y2, Ink ink, uint32_t rgb);
    void Put(int x, int y, Ink ink, uint32_t rgb);
    bool ClipToImage(int& x1, int& y1, int& x2, int& y2) const;

    HWND hwnd_;
    HDC dc_ = nullptr;
    QPainter* painter_ = nullptr;
    QImage* image_ = nullptr;
    QRect changed_;
    int phase_ = 0;
};
