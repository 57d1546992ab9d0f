// Engine object: canvas, modes, the pixel queue and span painting.
#include "Engine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Pixel.h"
#include "support/CLogger.h"

namespace pentrel {

CRenderEngine::CRenderEngine()
{
    InitLineStyles();
    InitText();
}

CRenderEngine::~CRenderEngine()
{
    dashList_.clear();
    FreeLineStyles();
    FreeCanvas();
    FreeText();
}

int CRenderEngine::CreateCanvas(int width, int height)
{
    width_ = width;
    height_ = height;
    std::vector<QueuedPixel>().swap(queue_);
    if (width <= 0 || height <= 0) {
        FreeCanvas();
        return 0;
    }
    const long long count = static_cast<long long>(width) * height;
    if (count > INT_MAX) {
        FreeCanvas();
        return 0;
    }
    clip_ = ClipBox{-25, -25, width + 25, height + 25};
    pixelCount_ = static_cast<int>(count);
    std::free(base_);
    std::free(out_);
    // calloc gives both buffers filled with 0x00000000, opaque black.
    base_ = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t)));
    out_ = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t)));
    try {
        rowX0_.assign(static_cast<size_t>(height), INT_MAX);
        rowX1_.assign(static_cast<size_t>(height), INT_MIN);
        openRows_.clear();
        openRows_.reserve(static_cast<size_t>(height));
        touched_.clear();
        touched_.reserve(static_cast<size_t>(height) * 4);
    } catch (const std::bad_alloc&) {
        FreeCanvas();
        return 0;
    }
    if (base_ == nullptr || out_ == nullptr) {
        FreeCanvas();
        return 0;
    }
    return 1;
}

void CRenderEngine::FreeCanvas()
{
    std::vector<QueuedPixel>().swap(queue_);
    std::free(base_);
    std::free(out_);
    base_ = nullptr;
    out_ = nullptr;
    std::vector<int>().swap(rowX0_);
    std::vector<int>().swap(rowX1_);
    std::vector<int>().swap(openRows_);
    std::vector<Touched>().swap(touched_);
    width_ = 0;
    height_ = 0;
    pixelCount_ = 0;
    queueOpen_ = 0;
    textMode_ = 0;
}

void CRenderEngine::EndDirect()
{
    direct_ = 0;
    if (HasCanvas())
        std::memcpy(base_, out_, static_cast<size_t>(pixelCount_) * sizeof(uint32_t));
}

void CRenderEngine::BeginDirect()
{
    direct_ = 1;
    if (HasCanvas())
        std::memcpy(out_, base_, static_cast<size_t>(pixelCount_) * sizeof(uint32_t));
}

void CRenderEngine::BeginOverlay()
{
    overlay_ = 1;
    BeginDirect();
}

void CRenderEngine::EndOverlay()
{
    overlay_ = 0;
    direct_ = 0;
}

void CRenderEngine::SetDpi(int x, int y)
{
    dpiX_ = x;
    dpiY_ = y;
}

void CRenderEngine::GetDpi(int* x, int* y)
{
    if (x)
        *x = dpiX_;
    if (y)
        *y = dpiY_;
}

// ---- pixels and the queue ----

void CRenderEngine::SetImgPixel(int x, int y, uint32_t pixel)
{
    if ((pixel >> 24) == 255 || x < 0 || y < 0 || x >= width_ || y >= height_ || !HasCanvas())
        return;
    const int index = x + (height_ - 1 - y) * width_;
    if (!queueOpen_) {
        out_[index] = BlendPixel(base_[index], pixel);
        return;
    }
    try {
        if (textMode_) {
            queue_.push_back(QueuedPixel{index, pixel});
        } else {
            queue_.push_back(QueuedPixel{index, BlendPixel(overlay_ ? out_[index] : base_[index], pixel)});
        }
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, textMode_ ? "SetImgTextPixel realloc error" : "SetImgPixel realloc error");
    }
}

void CRenderEngine::BeginPrimitive()
{
    queueOpen_ = 1;
    queue_.clear();
    touched_.clear();
}

void CRenderEngine::CommitPixels()
{
    FlushSpans();
    if (HasCanvas()) {
        for (const QueuedPixel& q : queue_) {
            out_[q.index] = q.pixel;
            if (!overlay_)
                base_[q.index] = q.pixel;
        }
        if (!overlay_) {
            for (const Touched& t : touched_)
                std::memcpy(base_ + t.index, out_ + t.index, static_cast<size_t>(t.count) * sizeof(uint32_t));
        }
    }
    queue_.clear();
    touched_.clear();
    queueOpen_ = 0;
}

// Paints pixels x0..x1 of row y (inside the canvas) with blend(base, pixel).
void CRenderEngine::PaintSpan(int y, int x0, int x1, uint32_t pixel)
{
    const int index = x0 + (height_ - 1 - y) * width_;
    const int n = x1 - x0 + 1;
    uint32_t* o = out_ + index;
    if (pixel <= 0x00FFFFFFu) {
        std::fill(o, o + n, pixel);
    } else {
        const uint32_t* b = base_ + index;
        uint32_t lastDst = ~b[0];
        uint32_t lastRes = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t d = b[i];
            if (d != lastDst) {
                lastDst = d;
                lastRes = BlendPixel(d, pixel);
            }
            o[i] = lastRes;
        }
    }
    if (queueOpen_ && !textMode_) {
        try {
            touched_.push_back(Touched{index, n});
        } catch (const std::bad_alloc&) {
            WriteLog(&g_logger, "SetImgPixel realloc error");
        }
    }
}

void CRenderEngine::SetStrokePixel(uint32_t pixel)
{
    if (pixel != strokePixel_) {
        FlushSpans();
        strokePixel_ = pixel;
    }
}

// Adds pixels x0..x1 of row y to the running stroke; pixels outside the canvas are dropped.
void CRenderEngine::AddSpan(int y, int x0, int x1)
{
    if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
        return;
    if (x0 < 0)
        x0 = 0;
    if (x1 >= width_)
        x1 = width_ - 1;
    if (x0 > x1)
        return;
    int& a = rowX0_[static_cast<size_t>(y)];
    int& b = rowX1_[static_cast<size_t>(y)];
    if (a > b) {
        a = x0;
        b = x1;
        openRows_.push_back(y);
        return;
    }
    if (x0 <= b + 1 && x1 >= a - 1) {
        if (x0 < a)
            a = x0;
        if (x1 > b)
            b = x1;
        return;
    }
    PaintSpan(y, a, b, strokePixel_);
    a = x0;
    b = x1;
}

void CRenderEngine::FlushSpans()
{
    for (int y : openRows_) {
        int& a = rowX0_[static_cast<size_t>(y)];
        int& b = rowX1_[static_cast<size_t>(y)];
        PaintSpan(y, a, b, strokePixel_);
        a = INT_MAX;
        b = INT_MIN;
    }
    openRows_.clear();
}

}  // namespace pentrel
