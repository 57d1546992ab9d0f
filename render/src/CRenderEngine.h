// CRenderEngine: the software rasteriser behind CreatePentrel.
//
// Two pixel buffers of one size: the base buffer holds the committed picture, the output
// buffer the picture shown. Each line or area call is one primitive: every pixel it covers is
// blended once against the base buffer, however often the stroke touches it ("one coat"), and
// the result is committed to both buffers at the end of the call. In direct mode primitives
// write output = blend(base, pixel) at once and commit nothing; overlay mode is direct mode whose
// text and symbol commits also leave the base buffer alone.
//
// Internally a stroke does not queue pixel by pixel: the dots it stamps are gathered as spans,
// one open span per canvas row, merged while they touch and painted when they part or when the
// stroke ends. Because every pixel of one stroke gets the same value blend(base, pixel), this
// gives exactly the picture of a per-pixel queue at a fraction of its cost. Text keeps a real
// queue, since its pixels carry their own coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "RenderEngine.h"

class RasterSource;

namespace pentrel {

struct DashWalk;

// Box of a point list: minX, minY, maxX, maxY.
struct Bounds {
    int minX, minY, maxX, maxY;
};

// Clip box of the canvas: 25 pixels outside it on every side.
struct ClipBox {
    int left, top, right, bottom;
};

// A point list after clipping: either the caller's arrays (no copy) or owned copies.
struct ClippedList {
    const int* points = nullptr;
    const int* partCounts = nullptr;
    int partCount = 0;
    bool copied = false;
    std::vector<int> ownPoints;
    std::vector<int> ownCounts;
};

Bounds GetBounds(const int* points, int count);
// Liang-Barsky polygon clipping of each part against the box; open parts are lines, closed
// parts rings. Parts that lie wholly inside the box come back as they are.
void ClipToCanvas(const int* points, const int* partCounts, int partCount, const Bounds& bounds,
                  bool closed, const ClipBox& box, ClippedList& out);

// One row of a pen dot: offsets dy and dx from..to around the stamped point.
struct DotRow {
    int dy, dx0, dx1;
};
struct PenDot {
    const DotRow* rows;
    int rowCount;
    int dotCount;
};
// The dot of a pen width; widths outside 0-10 use the dot of 10.
const PenDot& PenDotOf(int width);

// The dash tables of pen styles 3-25.
struct DashTable {
    int lengths[20];
    int count;
};
const DashTable& DashTableOf(int style);

// Hatch cells of ids 3-175: 32 rows of 32 bits, bit x of row y is position [y][x].
constexpr int kHatchCount = 173;
const uint32_t* HatchCell(int hatchId);

struct QueuedPixel {
    int32_t index;
    uint32_t pixel;
};

// Decoration record of a complex line style (see CLineDecorations).
struct LineDecoration {
    int32_t reserved1 = 1;
    int32_t reserved2 = 0;
    int32_t* spacing = nullptr;  // interval lengths in pen widths, on, off, on, ...
    int32_t spacingCount = 0;
    int32_t phase = 0;  // initial gap in pen widths
    int32_t reserved3 = 0;
    uint32_t colour = 0;             // COLORREF of the shape strokes
    int32_t* shapePoints = nullptr;  // x, y pairs in pen widths: x along the line, y to its left
    int32_t* shapePartCounts = nullptr;
    int32_t shapePartCount = 0;
    int32_t shapePointCount = 0;
};

}  // namespace pentrel

// The decoration list a pen points to.
struct CLineDecorations {
    pentrel::LineDecoration* records;
    int32_t count;
};

namespace pentrel {

class CFontManager;
class CSymbolCache;

class CRenderEngine final : public RenderEngine {
    friend class CFontManager;
    friend class CSymbolCache;

public:
    CRenderEngine();
    ~CRenderEngine();
    CRenderEngine(const CRenderEngine&) = delete;
    CRenderEngine& operator=(const CRenderEngine&) = delete;

    // RenderEngine
    void EndDirect() override;
    void BeginDirect() override;
    void BeginOverlay() override;
    void EndOverlay() override;
    void DrawString(int x, int y, const char* text, const CTextStyle* style, int* extents) override;
    void DrawSymbol(int x, int y, const CSymbolStyle* style, int* corners, bool draw) override;
    void FillRect(int x1, int y1, int x2, int y2, const CBrushStyle* brush) override;
    void DrawLine(int x1, int y1, int x2, int y2, const CPenStyle* pen) override;
    void DrawPolylines(const int* points, const int* partCounts, int partCount,
                       const CPenStyle* pen) override;
    void DrawPolyline(const int* points, int count, const CPenStyle* pen) override;
    void FillPolygons(const int* points, const int* partCounts, int partCount,
                      const CBrushStyle* brush) override;
    void FillPolygon(const int* points, int count, const CBrushStyle* brush) override;
    void DrawImage(const uint8_t* planes, int x, int y, int width, int height,
                   const CImageStyle* style) override;
    void SetImgPixel(int x, int y, uint32_t pixel) override;
    void MeasureString(int x, int y, const char* text, const CTextStyle* style,
                       int* extents) override;
    int CreateCanvas(int width, int height) override;
    void FreeCanvas() override;
    void Flush() override { }
    uint32_t* GetPixels() override { return out_; }
    void SetFontDir(const char* folder) override;
    void SetDpi(int x, int y) override;
    void GetDpi(int* x, int* y) override;
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetFontCount() override;
    CFontInfo GetFontInfo(int index) override;
    void SetDebug(int /*flag*/) override { }
    void InitSymbols() override;

    // Read access for tests and tools.
    // The committed picture at a buffer index (base or, where a row lags, output).
    uint32_t BasePixelAt(int index) const;
    bool IsDirect() const { return direct_ != 0; }
    bool IsOverlay() const { return overlay_ != 0; }
    const ClipBox& Clip() const { return clip_; }

    // Strokes one polyline with a pen by its style id (also outlines and decoration shapes).
    void StrokePolyline(const int* points, int count, const CPenStyle& pen);
    // Fills rings by the even-odd rule; hatch 0/1 nothing, 2 solid, 3-175 patterns.
    void FillRings(const int* points, const int* partCounts, int partCount, uint32_t fillPixel,
                   uint32_t backPixel, int hatch, bool transparentBack);

private:
    // Primitive bracket and painting.
    void BeginPrimitive(bool opaque);
    void CommitPixels();
    void PaintSpan(int y, int x0, int x1, uint32_t pixel);
    void PaintFillSpan(int y, int x0, int x1);
    void SetStrokePixel(uint32_t pixel);
    // Clips x0..x1 of row y to the canvas; false when nothing of the span is on it.
    bool ClipSpan(int y, int& x0, int& x1) const
    {
        if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_))
            return false;
        if (x0 < 0)
            x0 = 0;
        if (x1 >= width_)
            x1 = width_ - 1;
        return x0 <= x1;
    }
    void AddSpan(int y, int x0, int x1);
    void FlushSpans();
    bool HasCanvas() const { return out_ != nullptr; }
    void SettleRow(int y);

    // Lines.
    void StampDot(int x, int y, int width);
    void DrawSegment(int x0, int y0, int x1, int y1, uint32_t pixel, int width);
    void DrawThinSegment(int x0, int y0, int x1, int y1);
    void DashPolyline(const int* points, int count, uint32_t pixel, int width, const int* lengths,
                      int lengthCount, int phase, int scale, bool thick);
    void DashSegment(DashWalk& walk, int x0, int y0, int x1, int y1, uint32_t pixel, int width,
                     const int* lengths, int lengthCount, int phase, int scale, bool thick);
    void DrawPiece(int x0, int y0, int x1, int y1, uint32_t pixel, int width, bool thick);
    void FillThickSegment(int x0, int y0, int x1, int y1, uint32_t pixel, int width);
    void ParseDashString(const char* text);
    void StrokeComplex(const int* points, int count, const CPenStyle& record, int id,
                       uint32_t colour, int pct, int width);
    void DecoratePolyline(const int* points, int count, uint32_t colour, int pct, int width,
                          const LineDecoration& deco);
    void StrokePeriodMarks(const int* points, int count, int id, uint32_t pixel, int width);
    const CPenStyle* BuiltInStyle(int id) const;
    void DrawEndMark(int px, int py, int ex, int ey, int width, uint32_t pixel, int count);
    void StrokeParts(const ClippedList& list, const CPenStyle& pen);
    void InitLineStyles();
    void FreeLineStyles();

    // Text, symbols and images.
    void InitText();
    void FreeText();
    void BeginTextPrimitive(int pct);
    void CommitTextPixels();
    void PrepareTextRow(int y);
    uint32_t ApplyText(uint32_t out, uint32_t base, uint32_t raw) const;
    void TextPixel(int x, int y, uint32_t raw);
    void TextCoverageBlock(int x, int y, const uint8_t* coverage, int pitch, int width, int rows,
                           uint32_t rgb);
    void RecordTouched(int index, int count, int row);

public:
    CFontManager* Fonts() { return fonts_.get(); }
    CSymbolCache* Symbols() { return symbols_.get(); }

private:
    // Areas.
    void FillAndOutline(const ClippedList& list, const CBrushStyle& brush);
    void FillArea(const int* points, const int* partCounts, int partCount,
                  const CBrushStyle* brush);
    // The steps of FillRings: the fill state (false when the fill would paint nothing), the
    // edges, the row scan and a row with horizontal borders.
    bool BeginFill(uint32_t fillPixel, uint32_t backPixel, int hatch, bool transparentBack);
    void GatherFillEdges(const int* points, const int* partCounts, int partCount, int& minY,
                         int& maxY);
    void ScanFillRows(int firstRow, int lastRow);
    void PaintRowWithHorizontals(int y, const int* cross, size_t pairs, size_t& nextHorizontal);

    uint32_t* base_ = nullptr;
    uint32_t* out_ = nullptr;
    std::vector<QueuedPixel> queue_;
    int direct_ = 0;
    int width_ = 0;
    int height_ = 0;
    int pixelCount_ = 0;
    ClipBox clip_{0, 0, 0, 0};
    std::vector<int> dashList_;  // the list last parsed from a dash text
    int queueOpen_ = 0;
    int textMode_ = 0;
    int overlay_ = 0;
    uint32_t textK_ = 0;  // the running text's transparency, scaled to 0-255
    uint32_t textM_ = 0;  // and as a percentage
    int dpiX_ = 96;
    int dpiY_ = 96;
    std::unique_ptr<CFontManager> fonts_;
    std::unique_ptr<CSymbolCache> symbols_;

    // Built-in complex line styles of ids 26-60 (41-45 stay empty).
    std::vector<CPenStyle> lineStyles_;
    std::vector<CLineDecorations> lineDecoLists_;

    // Stroke coverage: one open span per row.
    uint32_t strokePixel_ = 0;
    std::vector<int> rowX0_;
    std::vector<int> rowX1_;
    std::vector<int> openRows_;
    // One segment's interval per row while it is gathered.
    std::vector<int> segLo_;
    std::vector<int> segHi_;
    // The running primitive is wholly opaque: its pixels go to both buffers at once.
    bool opaqueCoat_ = false;
    // Clipped copies of the running call's point lists.
    ClippedList clipScratch_;
    // Spans painted by the running primitive: buffer index and length, copied to base at commit.
    struct Touched {
        int index;
        int count;
        int row;
    };
    // Per canvas row: 1 while the base row is stale and the output row is the committed picture.
    std::vector<uint8_t> rowLag_;
    std::vector<Touched> touched_;

    // Fill state of the running FillRings.
    uint32_t fillPixel_ = 0;
    uint32_t backPixel_ = 0;
    const uint32_t* hatchCell_ = nullptr;
    bool solidFill_ = true;
    bool transparentBack_ = false;
    struct FillEdge {
        int yTop, yBottom;  // rows that get a crossing
        int sx, sy;
        float slope;
    };
    std::vector<FillEdge> edges_;
    struct Horizontal {
        int y, x0, x1;
    };
    std::vector<Horizontal> horizontals_;
    std::vector<FillEdge> activeEdges_;
    std::vector<int> crossings_;
    std::vector<std::pair<int, int>> rowSpans_;
    // The running fill paints every pixel once (no outline follows in the same primitive).
    bool fillOnce_ = false;
};

}  // namespace pentrel
