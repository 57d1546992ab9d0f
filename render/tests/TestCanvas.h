// Small canvases for pixel checks: pixels read by canvas column and row (row 0 at the top).
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CRenderEngine.h"
#include "Pixel.h"

namespace pentrel::test {

// The folder the engine's log is written to during the tests, and what it holds.
std::string& LogFolder();
std::string ReadLog();

constexpr uint32_t kWhite = 0x00FFFFFF;  // COLORREF
constexpr uint32_t kRed = 0x000000FF;    // COLORREF RGB(255, 0, 0)
constexpr uint32_t kBlue = 0x00FF0000;   // COLORREF RGB(0, 0, 255)

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) { EXPECT_EQ(engine.CreateCanvas(w, h), 1); }
    uint32_t At(int x, int y) const { return out()[x + (h_ - 1 - y) * w_]; }
    uint32_t BaseAt(int x, int y) const { return engine.BasePixelAt(x + (h_ - 1 - y) * w_); }
    std::vector<uint32_t> BaseSnapshot() const
    {
        std::vector<uint32_t> v(static_cast<size_t>(w_ * h_));
        for (int i = 0; i < w_ * h_; ++i)
            v[static_cast<size_t>(i)] = engine.BasePixelAt(i);
        return v;
    }
    const uint32_t* out() const { return const_cast<CRenderEngine&>(engine).GetPixels(); }
    // Coordinates of every pixel of the output that is not opaque black.
    std::set<std::pair<int, int>> Painted() const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                if (At(x, y) != 0)
                    s.insert({x, y});
        return s;
    }
    std::vector<uint32_t> Snapshot() const { return std::vector<uint32_t>(out(), out() + w_ * h_); }
    // The output as text rows, '#' for painted pixels, for readable failures.
    std::string Picture() const
    {
        std::string s;
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x)
                s += At(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    int w() const { return w_; }
    int h() const { return h_; }

    CRenderEngine engine;

private:
    int w_, h_;
};

inline std::set<std::pair<int, int>> Rect(int x0, int y0, int x1, int y1)
{
    std::set<std::pair<int, int>> s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            s.insert({x, y});
    return s;
}

inline CPenStyle Pen(uint32_t colour, int width, int style = 2, int pct = 0)
{
    CPenStyle p;
    p.colour = colour;
    p.width = width;
    p.style = style;
    p.transparency = pct;
    return p;
}

inline CBrushStyle Brush(uint32_t fill, int hatch = 2, int pct = 0, int mode = 0, uint32_t back = 0)
{
    CBrushStyle b;
    b.fillColour = fill;
    b.hatch = hatch;
    b.transparency = pct;
    b.mode = mode;
    b.backColour = back;
    return b;
}

}  // namespace pentrel::test
