// Map drawing through the drawing engine. Until the drawing passes exist a drawing draws
// nothing and reports no element.
#include "MapObject.h"

int CGisMap::DrawMap(int full)
{
    (void)full;
    if (!drawingEnabled || !engine || windowWidth == 0 || windowHeight == 0)
        return 0;
    drawCancelled = 0;
    return 0;
}
