// The work area: the selected lines and areas as one line geometry, whose neighbourhood (a band
// of the alarm distance on both sides of every line) makes the GPS ring.
#pragma once

#include "shell/StrW.h"
#include "workspace/map/LayerNames.h"

class CGeoTools;
class CGisSelection;
struct CFeature;

// The selected objects as one line feature: each one taken as a line (an area gives its
// boundary rings) and all united, parts meeting at an end point merged. The caller frees the
// result with the toolkit's FreeObject. Null for an empty selection or when the toolkit fails.
// The selection's own records are left as they are.
CFeature* BuildWorkAreaLine(CGeoTools* tools, CGisSelection* selection);

// The alarm distance as typed: a decimal comma or a full stop; text that is not a number is 0.
double ReadAlarmDistance(const CStrW& text);
