// Helpers of the style previews that the style lists and dialogs share.
#pragma once

#include "GeoRect.h"

class CEngineProxy;
class CMapControl;

// The control's preview proxy, made on first use; null when it cannot be made. The style
// lists of the control's dialogs draw through it too, so that the drawing engine, with its
// font scan, is made once for all of them.
CEngineProxy* PreviewProxyOf(CMapControl* control);

// The part of a raster shown in a preview canvas of w x h: the raster's extent (left, top,
// right, bottom), its zoomed size zw x zh and the scroll offsets in zoomed pixels. A zoomed
// size of 0 shows the whole extent.
CGeoRect RasterPreviewWindow(const CGeoRect& extent, int zw, int zh, int sx, int sy, int w, int h);
