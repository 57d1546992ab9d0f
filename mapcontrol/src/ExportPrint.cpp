// Map images and printing. Until they are written both answer that nothing was made.
#include "CMapControl.h"

int CMapControl::ExportMap(const char*, int, int, int, int, int)
{
    return 0;
}

int CMapControl::PrintMap(HDC, int, int, int, int, int)
{
    return 0;
}
