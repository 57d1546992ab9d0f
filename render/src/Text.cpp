// Fonts, text, symbols and images (not yet drawn).
#include "Engine.h"

namespace pentrel {

void CRenderEngine::InitText() {}
void CRenderEngine::FreeText() {}
void CRenderEngine::DrawString(int, int, const char*, const CTextStyle*, int* extents)
{
    if (extents)
        for (int i = 0; i < 10; ++i)
            extents[i] = 0;
}
void CRenderEngine::MeasureString(int x, int y, const char* text, const CTextStyle* style, int* extents)
{
    if (extents)
        DrawString(x, y, text, style, extents);
}
void CRenderEngine::DrawSymbol(int, int, const CSymbolStyle*, int*, bool) {}
void CRenderEngine::DrawImage(const uint8_t*, int, int, int, int, const CImageStyle*) {}
void CRenderEngine::SetFontDir(const char*) {}
int CRenderEngine::GetFontCount() { return 0; }
CFontInfo CRenderEngine::GetFontInfo(int) { return CFontInfo{}; }
void CRenderEngine::InitSymbols() {}

}  // namespace pentrel
