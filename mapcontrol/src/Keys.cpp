// Key commands on key release, and the editing outline. Until the key commands and the vertex
// tools are written, Esc stops a running drawing and the outline stays empty.
#include "GisMap.h"
#include "CMapControl.h"

int CMapControl::OnKeyUp(int virtualKey, LPARAM)
{
    if (virtualKey == VK_ESCAPE && map)
        map->CancelDraw();
    // While the map draws (the drawing lets keys through now and then) nothing else may start.
    if (drawDepth > 0)
        return 1;
    FocusWindow();
    return 1;
}

void CMapControl::BuildVertexHandles()
{
    FreeVertexOutline();
}
