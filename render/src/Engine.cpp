// Engine object: canvas, modes, the pixel queue and span painting.
#include "Engine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FontManager.h"
#include "Pixel.h"
#include "SymbolCache.h"
#include "support/CLogger.h"

namespace pentrel {

CRenderEngine::CRenderEngine()
{
    InitText();
    InitLineStyles();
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
        segLo_.assign(static_cast<size_t>(height), INT_MAX);
        segHi_.assign(static_cast<size_t>(height), INT_MIN);
        rowLag_.assign(static_cast<size_t>(height), 1);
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
    std::vector<int>().swap(segLo_);
    std::vector<int>().swap(segHi_);
    std::vector<uint8_t>().swap(rowLag_);
    std::vector<int>().swap(openRows_);
    std::vector<Touched>().swap(touched_);
    width_ = 0;
    height_ = 0;
    pixelCount_ = 0;
    queueOpen_ = 0;
    textMode_ = 0;
}

// ---- the committed picture ----
//
// Where the base buffer holds the same picture as the output buffer, keeping two copies up to
// date costs a second write of every pixel. So each row may lag: a lagging row's committed
// picture is its output row, and its base row is stale (or scratch space of the running
// primitive). Rows lag after EndDirect (which would copy output over base) and where an opaque
// primitive covers a whole row; a row stops lagging when something must make base and output
// differ (direct and overlay mode, single pixels blended into the output).

uint32_t CRenderEngine::BasePixelAt(int index) const
{
    const int row = height_ - 1 - index / width_;
    return rowLag_[static_cast<size_t>(row)] ? out_[index] : base_[index];
}

void CRenderEngine::SettleRow(int y)
{
    uint8_t& lag = rowLag_[static_cast<size_t>(y)];
    if (lag) {
        const size_t offset = static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_);
        std::memcpy(base_ + offset, out_ + offset, static_cast<size_t>(width_) * sizeof(uint32_t));
        lag = 0;
    }
}

void CRenderEngine::EndDirect()
{
    direct_ = 0;
    // Output becomes the committed picture: every row lags instead of a copy.
    if (HasCanvas())
        std::fill(rowLag_.begin(), rowLag_.end(), 1);
}

void CRenderEngine::BeginDirect()
{
    direct_ = 1;
    if (!HasCanvas())
        return;
    const size_t rowBytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    for (int y = 0; y < height_; ++y) {
        const size_t offset = static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_);
        if (rowLag_[static_cast<size_t>(y)])
            std::memcpy(base_ + offset, out_ + offset, rowBytes);
        else
            std::memcpy(out_ + offset, base_ + offset, rowBytes);
        rowLag_[static_cast<size_t>(y)] = 0;
    }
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
        // The output gets a pixel the base does not: the row's base must be its own.
        SettleRow(y);
        out_[index] = BlendPixel(base_[index], pixel);
        return;
    }
    try {
        if (textMode_) {
            queue_.push_back(QueuedPixel{index, pixel});
        } else {
            queue_.push_back(QueuedPixel{index, BlendPixel(overlay_ ? out_[index] : BasePixelAt(index), pixel)});
        }
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, textMode_ ? "SetImgTextPixel realloc error" : "SetImgPixel realloc error");
    }
}

// Opens the bracket of one primitive. An opaque primitive (every pixel it paints has TT = 0)
// replaces what lies below whatever the base holds, so it writes its pixels at once; any other
// is blended against the unchanged committed picture and committed at the end.
void CRenderEngine::BeginPrimitive(bool opaque)
{
    queueOpen_ = 1;
    opaqueCoat_ = opaque;
    queue_.clear();
    touched_.clear();
}

void CRenderEngine::CommitPixels()
{
    FlushSpans();
    if (HasCanvas()) {
        for (const QueuedPixel& q : queue_) {
            if (overlay_)
                SettleRow(height_ - 1 - q.index / width_);
            out_[q.index] = q.pixel;
            if (!overlay_)
                base_[q.index] = q.pixel;
        }
        // Spans of a lagging row were composed in its base row; others in the output.
        for (const Touched& t : touched_) {
            const size_t n = static_cast<size_t>(t.count) * sizeof(uint32_t);
            if (rowLag_[static_cast<size_t>(t.row)])
                std::memcpy(out_ + t.index, base_ + t.index, n);
            else if (!overlay_)
                std::memcpy(base_ + t.index, out_ + t.index, n);
        }
    }
    queue_.clear();
    touched_.clear();
    queueOpen_ = 0;
    opaqueCoat_ = false;
}

// Paints pixels x0..x1 of row y (inside the canvas) with blend(committed picture, pixel).
void CRenderEngine::PaintSpan(int y, int x0, int x1, uint32_t pixel)
{
    const int index = x0 + (height_ - 1 - y) * width_;
    const int n = x1 - x0 + 1;
    if (queueOpen_ && textMode_) {
        // Inside text (an underline): the raw pixels join the text queue.
        try {
            for (int i = 0; i < n; ++i)
                queue_.push_back(QueuedPixel{index + i, pixel});
        } catch (const std::bad_alloc&) {
            WriteLog(&g_logger, "SetImgTextPixel realloc error");
        }
        return;
    }
    const bool inPrimitive = queueOpen_ && !textMode_;
    // An overlay commit leaves the base alone: the row's base must be its own first.
    if (overlay_)
        SettleRow(y);
    uint8_t& lag = rowLag_[static_cast<size_t>(y)];
    if (inPrimitive && opaqueCoat_) {
        std::fill(out_ + index, out_ + index + n, pixel);
        if (!lag && !overlay_) {
            if (n == width_)
                lag = 1;  // the whole row is one picture again
            else
                std::fill(base_ + index, base_ + index + n, pixel);
        }
        return;
    }
    const uint32_t* src;
    uint32_t* dst;
    if (!inPrimitive) {
        // Direct mode: output = blend(base) at once.
        SettleRow(y);
        src = base_ + index;
        dst = out_ + index;
    } else if (lag && fillOnce_) {
        // Each pixel is painted once: blend in place; the output row stays the committed one.
        src = out_ + index;
        dst = out_ + index;
    } else if (lag) {
        // The committed row is the output row; compose in the base row, copy at commit.
        src = out_ + index;
        dst = base_ + index;
    } else {
        src = base_ + index;
        dst = out_ + index;
    }
    if (pixel <= 0x00FFFFFFu) {
        std::fill(dst, dst + n, pixel);
    } else if (n >= 8 && RunIsOpaque(src, n)) {
        BlendRunOverOpaque(src, dst, n, pixel);
    } else {
        uint32_t lastDst = ~src[0];
        uint32_t lastRes = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t d = src[i];
            if (d != lastDst) {
                lastDst = d;
                lastRes = BlendPixel(d, pixel);
            }
            dst[i] = lastRes;
        }
    }
    if (inPrimitive && dst != src) {
        try {
            touched_.push_back(Touched{index, n, y});
        } catch (const std::bad_alloc&) {
            WriteLog(&g_logger, "SetImgPixel realloc error");
        }
    }
}

void CRenderEngine::BeginTextPrimitive()
{
    textMode_ = 1;
    BeginPrimitive(false);
}

// Text pixels carry their coverage in TT. Fully covered pixels (T = 0) are blended over the
// committed picture with the text's transparency, so they replace what earlier coats of the
// same text left (a halo under a letter); edge pixels are blended over the output as it is.
void CRenderEngine::CommitTextPixels(int pct)
{
    pct = ClampPercent(pct);
    const uint32_t k = static_cast<uint32_t>(pct * 255 / 100);
    const uint32_t m = static_cast<uint32_t>(pct);
    if (HasCanvas()) {
        for (const QueuedPixel& q : queue_) {
            const int row = height_ - 1 - q.index / width_;
            if (overlay_)
                SettleRow(row);
            else if (rowLag_[static_cast<size_t>(row)])
                base_[q.index] = out_[q.index];  // the committed pixel, before any coat of this text
        }
        for (const QueuedPixel& q : queue_) {
            const uint32_t t = q.pixel >> 24;
            const uint32_t rgb = q.pixel & 0x00FFFFFFu;
            if (t == 0)
                out_[q.index] = BlendPixel(base_[q.index], (std::min(k, 255u) << 24) | rgb);
            else
                out_[q.index] = BlendPixel(out_[q.index], (std::min(t + k + m, 255u) << 24) | rgb);
        }
        if (!overlay_)
            for (const QueuedPixel& q : queue_)
                base_[q.index] = out_[q.index];
    }
    queue_.clear();
    touched_.clear();
    queueOpen_ = 0;
    textMode_ = 0;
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
