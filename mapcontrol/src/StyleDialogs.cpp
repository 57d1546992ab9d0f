// The style dialogs. Until they are written no dialog opens (nothing is changed).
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
