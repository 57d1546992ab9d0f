/*
 * Forwards the positive-winding union unchanged to the noding routine.
 */
#include "WindingUnion.h"

#include "NodedUnion.h"

bool UnitePositiveWinding(const ClipPolygonView& contours, ClipResult& result)
{
    return UnitePositiveByNoding(contours, result);
}
