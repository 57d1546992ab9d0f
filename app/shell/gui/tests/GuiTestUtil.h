// Helpers of the window kit's tests: letting the event loop run, grabbing widgets, and
// writing the pictures into the folder TV_WINDOW_PICTURES names (when set) for a person to see.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <cstdlib>

#include <functional>

#include "testing/QtWait.h"
#include "testing/WindowPictures.h"

// The widget as it paints itself, in RGB32; also written as <name>.png for a person to look at.
inline QImage Grab(QWidget* w, const char* name)
{
    return GrabWindowPicture(w, name);
}

// Pixels of exactly this colour (0xRRGGBB) in the image.
inline int CountColor(const QImage& img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                ++n;
    return n;
}

// Pixels within tolerance of this colour (0xRRGGBB) in every channel.
inline int CountNear(const QImage& img, QRgb rgb, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(rgb)) <= tolerance &&
                std::abs(qGreen(p) - qGreen(rgb)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(rgb)) <= tolerance)
                ++n;
        }
    return n;
}
