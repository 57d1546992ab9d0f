// Modes and the sketch. Until the modes' checks and the sketch tools exist, a mode change
// clears the sketch, tells the owner and takes the new mode.
#include <cstdlib>

#include "Feature.h"
#include "MapObject.h"

void CGisMap::SetMode(int newMode)
{
    ClearSketch();
    NotifyModeChange(newMode, mode);
    mode = newMode;
}

int CGisMap::GetMode()
{
    return mode;
}

void CGisMap::BeginSketch()
{
}

void CGisMap::ClearSketch()
{
    if (!sketch)
        return;
    sketch->partCount = 0;
    sketch->pointCount = 0;
    std::free(sketch->partCounts);
    sketch->partCounts = nullptr;
    std::free(sketch->points);
    sketch->points = nullptr;
    geoTools.FreeObject(sketch);
    sketch = nullptr;
    sketchActive = 0;
}

void CGisMap::AddSketchPoint(const CGeoPoint* point)
{
    (void)point;
}

CGeoPoint* CGisMap::GetLastSketchPoint()
{
    return nullptr;
}

void CGisMap::FinishSketch(bool shift, bool ctrl)
{
    (void)shift;
    (void)ctrl;
    sketchActive = 0;
}

CFeature* CGisMap::GetSketch()
{
    return sketch;
}

int CGisMap::IsSketchActive()
{
    return sketchActive;
}

void CGisMap::DrawSketch()
{
}
