#include "WindingUnion.h"

bool UnitePositiveWinding(const ClipPolygonView&, ClipResult& result)
{
    // No engine yet: callers take their other route.
    result.Clear();
    return false;
}
