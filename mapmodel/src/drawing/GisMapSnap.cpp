// The snap buffer: one cell of map coordinates per window pixel, filled by the drawing with
// the vertices of the selectable layers, and the search for the drawn vertex nearest a pixel.
#include <cstdlib>

#include "map/CGisMap.h"

void CGisMap::ResetSnapBuffer()
{
    std::free(snapBuffer);
    snapBuffer = nullptr;
    if (!snapBufferOn || windowWidth <= 0 || windowHeight <= 0)
        return;
    snapBuffer = static_cast<CGeoPoint*>(std::calloc(
        static_cast<size_t>(windowWidth) * static_cast<size_t>(windowHeight), sizeof(CGeoPoint)));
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

void CGisMap::PutSnapPoint(int x, int y, const CGeoPoint* vertex)
{
    if (!snapBufferOn || !snapBuffer || !vertex)
        return;
    if (x < 0 || x >= windowWidth || y < 0 || y >= windowHeight)
        return;
    snapBuffer[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(windowWidth)] =
        *vertex;
}

int CGisMap::FindSnapPoint(int* pixel, double* out)
{
    if (!pixel || !out || !snapBufferOn || !snapBuffer)
        return 0;
    const int x = pixel[0];
    const int y = pixel[1];
    if (x <= 0 || y <= 0 || x >= windowWidth || y >= windowHeight)
        return 0;
    auto clampX = [this](int v) { return v < 0 ? 0 : (v >= windowWidth ? windowWidth - 1 : v); };
    auto clampY = [this](int v) { return v < 0 ? 0 : (v >= windowHeight ? windowHeight - 1 : v); };
    // Squares of half-size 0 to 4 round the pixel, each column by column from the left and
    // within a column from the top: the nearest ring wins, then the leftmost, then the topmost.
    for (int r = 0; r <= 4; ++r) {
        const int c0 = clampX(x - r), c1 = clampX(x + r);
        const int r0 = clampY(y - r), r1 = clampY(y + r);
        for (int c = c0; c <= c1; ++c)
            for (int row = r0; row <= r1; ++row) {
                const CGeoPoint& cell =
                    snapBuffer[static_cast<size_t>(c) +
                               static_cast<size_t>(row) * static_cast<size_t>(windowWidth)];
                if (cell.x != 0.0 && cell.y != 0.0) {
                    out[0] = cell.x;
                    out[1] = cell.y;
                    pixel[0] = c;
                    pixel[1] = row;
                    return 1;
                }
            }
    }
    return 0;
}
