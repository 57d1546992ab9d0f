// The snap buffer: one cell of map coordinates per window pixel, filled by the drawing.
#include <cstdlib>

#include "MapObject.h"

void CGisMap::ResetSnapBuffer()
{
    std::free(snapBuffer);
    snapBuffer = nullptr;
    if (!snapBufferOn || windowWidth <= 0 || windowHeight <= 0)
        return;
    snapBuffer = static_cast<CGeoPoint*>(
        std::calloc(static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight),
                    sizeof(CGeoPoint)));
    if (!snapBuffer)
        snapBufferOn = 0;
}

int CGisMap::EnableSnapBuffer(int flag)
{
    snapBufferOn = flag;
    ResetSnapBuffer();
    return snapBufferOn ? DrawMap(1) : 0;
}

int CGisMap::IsSnapBufferOn()
{
    return snapBufferOn;
}

int CGisMap::FindSnapPoint(int* pixel, double* out)
{
    (void)pixel;
    (void)out;
    return 0;
}
