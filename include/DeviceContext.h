// The device context handle taken by the map control's printing and style previews.
// An opaque handle of the platform layer (a QPainter, QImage or QPrinter behind it).
// Declared here until the platform's own types carry it; the declaration is the same, so both
// may be seen together.
#pragma once

struct PlatformDC;
using HDC = PlatformDC*;
