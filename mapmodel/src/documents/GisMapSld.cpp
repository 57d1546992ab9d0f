// SLD style documents: LoadSld reads one into the map's rules (replacing any earlier one, also
// when the new one cannot be read), ClearSld forgets it. The map is not redrawn.
#include "map/CGisMap.h"

bool CGisMap::LoadSld(const char* path)
{
    return sld.ReadSld(path, nullptr);
}

void CGisMap::ClearSld()
{
    sld.Clear();
}
