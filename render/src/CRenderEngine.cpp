// Engine object: canvas, modes, the pixel queue and span painting.
#include "CRenderEngine.h"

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
    // The recorded size stays (GetWidth and GetHeight report it); without buffers nothing draws.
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
    if (!HasCanvas() || index < 0 || index >= pixelCount_)
        return 0;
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
    // A lagging row's output already shows its committed picture, and every direct write settles
    // the row before it reads the base or makes the output differ (SettleRow): such rows are left
    // to lag, so that rows nothing is drawn on are never copied. Any other row shows its
    // committed picture again, without what an overlay left in the output.
    const size_t rowBytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    for (int y = 0; y < height_; ++y) {
        if (rowLag_[static_cast<size_t>(y)])
            continue;
        const size_t offset = static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_);
        std::memcpy(out_ + offset, base_ + offset, rowBytes);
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
    if (textMode_) {
        TextPixel(x, y, pixel);
        return;
    }
    try {
        queue_.push_back(
            QueuedPixel{index, BlendPixel(overlay_ ? out_[index] : BasePixelAt(index), pixel)});
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, "SetImgPixel realloc error");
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
        // Inside text (an underline): the pixels join the text's coat like glyph pixels.
        PrepareTextRow(y);
        for (int i = 0; i < n; ++i)
            out_[index + i] = ApplyText(out_[index + i], base_[index + i], pixel);
        RecordTouched(index, n, y);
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

// Text pixels carry their coverage in TT. A fully covered pixel (T = 0) is blended over the
// committed picture with the text's transparency, so it replaces what earlier coats of the same
// text left (a halo under a letter); an edge pixel is blended over the output as it stands.
// The pixels of one text are applied in the order they come, straight into the output (which
// nothing else reads until the text ends): the same result as queueing them and applying the
// queue at the end, without the queue. At the end the touched pixels are committed.
void CRenderEngine::BeginTextPrimitive(int pct)
{
    textMode_ = 1;
    BeginPrimitive(false);
    pct = ClampPercent(pct);
    textK_ = static_cast<uint32_t>(pct * 255 / 100);
    textM_ = static_cast<uint32_t>(pct);
}

// Makes row y ready for text pixels. Where the base is read (the text has a transparency, so
// fully covered pixels blend over the committed picture) or must stay as it is (overlay), the
// row's base must hold its own picture. Opaque text on a lagging row needs neither: its fully
// covered pixels are its colour, and the output row stays the committed one.
inline void CRenderEngine::PrepareTextRow(int y)
{
    if (overlay_ || textK_ != 0)
        SettleRow(y);
}

inline uint32_t CRenderEngine::ApplyText(uint32_t out, uint32_t base, uint32_t raw) const
{
    const uint32_t t = raw >> 24;
    const uint32_t rgb = raw & 0x00FFFFFFu;
    if (t == 0)
        return BlendPixel(base, (textK_ << 24) | rgb);
    return BlendPixel(out, (std::min(t + textK_ + textM_, 255u) << 24) | rgb);
}

void CRenderEngine::TextPixel(int x, int y, uint32_t raw)
{
    if ((raw >> 24) == 255 || x < 0 || y < 0 || x >= width_ || y >= height_ || !HasCanvas())
        return;
    PrepareTextRow(y);
    const int index = x + (height_ - 1 - y) * width_;
    out_[index] = ApplyText(out_[index], base_[index], raw);
    RecordTouched(index, 1, y);
}

// A glyph's coverage (0 none ... 255 full), rows of `pitch` bytes, its top-left pixel at
// canvas (x, y).
void CRenderEngine::TextCoverageBlock(int x, int y, const uint8_t* coverage, int pitch, int width,
                                      int rows, uint32_t rgb)
{
    if (!HasCanvas() || width <= 0 || rows <= 0)
        return;
    const int first = x < 0 ? -x : 0;
    const int last = x + width > width_ ? width_ - 1 - x : width - 1;
    const int top = y < 0 ? -y : 0;
    const int bottom = y + rows > height_ ? height_ - 1 - y : rows - 1;
    if (first > last || top > bottom)
        return;
    const int n = last - first + 1;
    for (int i = top; i <= bottom; ++i) {
        const int cy = y + i;
        const uint8_t* cov = coverage + static_cast<ptrdiff_t>(i) * pitch + first;
        PrepareTextRow(cy);
        const int index = x + first + (height_ - 1 - cy) * width_;
        uint32_t* o = out_ + index;
        if (textK_ == 0 && RunIsOpaque(o, n)) {
            // Opaque text over opaque pixels: every coverage c gives (s * c + o * (255 - c)) / 255
            // per channel, full coverage the text colour and none the pixel itself.
            BlendCoverageOverOpaque(o, cov, n, rgb);
        } else {
            const uint32_t* b = base_ + index;
            for (int k = 0; k < n; ++k) {
                const uint32_t c = cov[k];
                if (c != 0)
                    o[k] = ApplyText(o[k], b[k], ((255u - c) << 24) | rgb);
            }
        }
        if (overlay_ || !rowLag_[static_cast<size_t>(cy)]) {
            // Only covered pixels are committed: base and output may differ beside them.
            for (int k = 0; k < n;) {
                if (cov[k] == 0) {
                    ++k;
                    continue;
                }
                const int start = k;
                while (k < n && cov[k] != 0)
                    ++k;
                RecordTouched(index + start, k - start, cy);
            }
        }
    }
}

void CRenderEngine::RecordTouched(int index, int count, int row)
{
    if (!touched_.empty()) {
        Touched& t = touched_.back();
        if (t.row == row && index >= t.index && index + count <= t.index + t.count)
            return;
    }
    try {
        touched_.push_back(Touched{index, count, row});
    } catch (const std::bad_alloc&) {
        WriteLog(&g_logger, "SetImgTextPixel realloc error");
    }
}

void CRenderEngine::CommitTextPixels()
{
    if (HasCanvas() && !overlay_) {
        for (const Touched& t : touched_)
            if (!rowLag_[static_cast<size_t>(t.row)])
                std::memcpy(base_ + t.index, out_ + t.index,
                            static_cast<size_t>(t.count) * sizeof(uint32_t));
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
    if (!ClipSpan(y, x0, x1))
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
