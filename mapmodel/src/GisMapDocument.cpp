// Geoset map documents. Until the document forms exist, nothing is read or written.
#include "MapObject.h"

int CGisMap::LoadGeoset(const char* path, int keepView)
{
    (void)path;
    (void)keepView;
    return 0;
}

int CGisMap::OpenGeoset(const char* path)
{
    return LoadGeoset(path, 0);
}

int CGisMap::SaveGeoset(const char* path)
{
    (void)path;
    return 0;
}
