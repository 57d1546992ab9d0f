// The style dialogs and the style previews. Until they are written no dialog opens (nothing is
// changed) and the previews draw nothing.
#include "CMapControl.h"

bool CMapControl::EditSymbolStyle(CSymbolStyle*)
{
    return false;
}

bool CMapControl::EditLineStyle(CPenStyle*)
{
    return false;
}

bool CMapControl::EditAreaStyle(CBrushStyle*)
{
    return false;
}

bool CMapControl::EditTextStyle(CTextStyle*)
{
    return false;
}

bool CMapControl::EditRasterStyle(CImageStyle*, const char*)
{
    return false;
}

void CMapControl::DrawSymbolPreview(const CSymbolStyle*, HDC, int, int, int, int)
{
}

void CMapControl::DrawLinePreview(const CPenStyle*, HDC, int, int, int, int)
{
}

void CMapControl::DrawAreaPreview(const CBrushStyle*, HDC, int, int, int, int)
{
}

void CMapControl::DrawTextPreview(const CTextStyle*, HDC, int, int, int, int, const char*)
{
}

void CMapControl::DrawRasterPreview(const CImageStyle*, HDC, int, int, int, int, int, int,
                                    const char*, int, int* out)
{
    if (out) {
        out[0] = 0;
        out[1] = 0;
    }
}

COLORREF CMapControl::GetRasterPixel(int, int)
{
    return 0;
}
