// Text, symbols and font information: the engine's side of the font manager and symbol cache.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CRenderEngine.h"
#include "FontManager.h"
#include "SymbolCache.h"

namespace pentrel {

namespace {

// Text and symbols are placed from an anchor held within this distance of the canvas origin:
// glyph offsets and boxes are added to it in int, and a text or symbol that far out is not
// seen either way.
constexpr int kAnchorLimit = 1 << 30;

int HoldAnchor(int v)
{
    return std::clamp(v, -kAnchorLimit, kAnchorLimit);
}

}  // namespace

void CRenderEngine::InitText()
{
    fonts_ = std::make_unique<CFontManager>(this);
    symbols_ = std::make_unique<CSymbolCache>(this);
}

void CRenderEngine::FreeText()
{
    symbols_.reset();
    fonts_.reset();
}

void CRenderEngine::DrawString(int x, int y, const char* text, const CTextStyle* style,
                               int* extents)
{
    if (extents)
        std::memset(extents, 0, 10 * sizeof(int));
    if (style == nullptr)
        return;
    fonts_->DrawTextRun(HoldAnchor(x), HoldAnchor(y), extents, text, *style, HasCanvas());
}

void CRenderEngine::MeasureString(int x, int y, const char* text, const CTextStyle* style,
                                  int* extents)
{
    if (extents == nullptr)
        return;
    std::memset(extents, 0, 10 * sizeof(int));
    if (style == nullptr)
        return;
    fonts_->DrawTextRun(HoldAnchor(x), HoldAnchor(y), extents, text, *style, false);
}

void CRenderEngine::DrawSymbol(int x, int y, const CSymbolStyle* style, int* corners, bool draw)
{
    if (style == nullptr)
        return;
    int box[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    draw = draw && HasCanvas();
    x = HoldAnchor(x);
    y = HoldAnchor(y);
    if (style->kind == 0) {
        const double angle = static_cast<double>(style->angle);
        if (draw) {
            BeginTextPrimitive(style->transparency);
            fonts_->DrawSymbolWithEffects(x, y, box, *style);
            CommitTextPixels();
        } else {
            fonts_->DrawGlyphSymbol(x, y, box, style->code, style->colour, style->size, angle,
                                    style->name, false);
        }
    } else if (style->kind == 1) {
        symbols_->DrawImageSymbol(x, y, box, style->transparency, style->name,
                                  static_cast<double>(style->angle), draw);
    } else {
        return;  // other kinds leave the caller's corners as they are
    }
    if (corners)
        std::memcpy(corners, box, sizeof(box));
}

void CRenderEngine::SetFontDir(const char* folder)
{
    fonts_->SetFontDir(folder);
}

int CRenderEngine::GetFontCount()
{
    return fonts_->FontCount();
}

CFontInfo CRenderEngine::GetFontInfo(int index)
{
    return fonts_->Info(index);
}

void CRenderEngine::InitSymbols()
{
    symbols_->InitSymbols();
}

}  // namespace pentrel
