// SLD style documents. Until the reader exists, no document is read.
#include "MapObject.h"

bool CGisMap::LoadSld(const char* path)
{
    (void)path;
    return false;
}

void CGisMap::ClearSld()
{
    sld.Clear();
}
