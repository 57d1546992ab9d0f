// The map dialog's digitising handler: the measuring panel's segment lines, total, perimeter
// and area while the measuring tools run, and the object-added step after a drawing tool.
#include "Feature.h"
#include "GeoTools.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/messages.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/DialogMapMoodik.h"
#include "workspace/map/MapHost.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// Phases as OnDigitize takes them from the high word of wParam: the first point, each further
// point, and the end of the drawing.
enum DigitizePhase { PHASE_FIRST = 0, PHASE_NEXT = 1, PHASE_FINISHED = 2 };

// Unit names are read from the host once per digitising message and passed to both measuring
// routines.
struct MeasureUnits {
    CStrW distance;
    CStrW area;
};

CStrW Total(const char16_t* key, const char16_t* def, double value, const CStrW& unit)
{
    // Three decimals with the decimal comma of every number shown to the operator.
    CStrW text, number;
    text.Format(u"%s: %s %s", UiText(key, def), number.SetNumber(value, 3), unit);
    return text;
}

// The number is the index of the segment's end point, so a skipped zero-length segment leaves a
// gap in the numbering.
CStrW SegmentLine(int number, double length, const CStrW& unit)
{
    CStrW text, value;
    text.Format(u"%d. %s %s", number, value.SetNumber(length, 3), unit);
    return text;
}

// One line per segment of nonzero length, numbered by segment.
void ListSegments(CDialogMapMoodik* panel, CGeoTools* tools, CFeature* sketch, const CStrW& unit)
{
    panel->ClearList();
    // Segment i runs from point i-1 to point i, so a sketch of one point lists nothing.
    for (int i = 1; i < sketch->pointCount; ++i) {
        const double d = tools->GetDistance(&sketch->points[i], &sketch->points[i - 1]);
        // A repeated point gives a segment of length zero, which gets no line.
        if (d != 0)
            panel->AddLine(SegmentLine(i, d, unit));
    }
}

// At the first point there is nothing to delete yet, so only finishing is enabled.
void StartMeasure(CDialogMapMoodik* panel)
{
    panel->ClearList();
    panel->SetTotal(CStrW());
    panel->EnableDelete(false);
    panel->EnableFinish(true);
}

void MeasureLength(CDialogMapMoodik* panel, CGeoTools* tools, int phase, CFeature* sketch,
                   const MeasureUnits& u)
{
    if (phase == PHASE_FIRST) {
        StartMeasure(panel);
    } else if (phase == PHASE_NEXT) {
        ListSegments(panel, tools, sketch, u.distance);
        // A length total needs at least one segment, that is, two points.
        if (sketch->pointCount > 1)
            panel->SetTotal(
                Total(u"LB_RULER_DISTANCE_SUM", u"Kokku", tools->GetLength(sketch), u.distance));
        panel->EnableDelete(true);
    } else if (phase == PHASE_FINISHED) {
        panel->SetTotal(
            Total(u"LB_RULER_DISTANCE_SUM", u"Kokku", tools->GetLength(sketch), u.distance));
        // Both buttons stay off until the next first point calls StartMeasure again.
        panel->EnableDelete(false);
        panel->EnableFinish(false);
    }
}

// The sketch measured as an area: its type set to area for the call and restored after.
double SketchArea(CGeoTools* tools, CFeature* sketch)
{
    const int32_t type = sketch->type;
    sketch->type = FT_POLYGON;
    const double area = tools->GetArea(sketch);
    sketch->type = type;
    return area;
}

void MeasureArea(CDialogMapMoodik* panel, CGeoTools* tools, int phase, CFeature* sketch,
                 const MeasureUnits& u)
{
    if (phase == PHASE_FIRST) {
        StartMeasure(panel);
    } else if (phase == PHASE_NEXT) {
        ListSegments(panel, tools, sketch, u.distance);
        // Fewer than three points enclose nothing, so the area total waits for the third point.
        if (sketch->pointCount > 2)
            panel->SetTotal(
                Total(u"LB_RULER_AREA_SUM", u"Pindala", SketchArea(tools, sketch), u.area));
        panel->EnableDelete(true);
    } else if (phase == PHASE_FINISHED) {
        // The map has closed the ring: the last segment runs back to the first point.
        const int n = sketch->pointCount;
        if (n >= 2) {
            const double d = tools->GetDistance(&sketch->points[n - 2], &sketch->points[n - 1]);
            if (d > 0)
                panel->AddLine(SegmentLine(panel->GetLineCount() + 1, d, u.distance));
        }
        // The perimeter goes into the list as a line, because the total field shows the area.
        panel->AddLine(
            Total(u"LB_RULER_PERIMETER", u"ümbermõõt", tools->GetLength(sketch), u.distance));
        panel->SetTotal(Total(u"LB_RULER_AREA_SUM", u"Pindala", SketchArea(tools, sketch), u.area));
        panel->EnableDelete(false);
        panel->EnableFinish(false);
    }
}

}  // namespace

LRESULT CDialogMap::OnDigitize(WPARAM wParam, LPARAM lParam)
{
    // The tool sits in the masked low bits and the phase in the high 16 bits, so wParam = (2 <<
    // 16) | tool gives phase 2, finished.
    const int tool = static_cast<int>(wParam & DIGITIZE_MODE_MASK);
    const int phase = static_cast<int>((wParam >> 16) & 0xFFFF);
    auto* sketch = reinterpret_cast<CFeature*>(lParam);
    // The drawing tools report only their end, posting object-added so the follow-up runs after
    // this handler returns.
    if (tool == MODE_ADD_LINE || tool == MODE_ADD_POLYGON || tool == MODE_ADD_CIRCLE) {
        if (phase == PHASE_FINISHED)
            PostMessage(hwnd, WM_MAPDLG_OBJECTADDED, 0, 0);
        return 0;
    }
    // Digitising by any other tool is ignored.
    if (tool != MODE_MEASURE_LENGTH && tool != MODE_MEASURE_AREA)
        return 0;
    CDialogMapMoodik* panel = own.measure;
    MapControl* control = GetMapControl();
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    // own.measure is set only when NewPanel makes the measuring panel and is emptied by
    // DestroyPanels, so nothing is measured before the panel exists or while it is down.
    if (!panel || !panel->IsUp() || !tools || !sketch)
        return 0;
    const MeasureUnits units{host->GetDistanceUnitName(), host->GetAreaUnitName()};
    if (tool == MODE_MEASURE_LENGTH)
        MeasureLength(panel, tools, phase, sketch, units);
    else
        MeasureArea(panel, tools, phase, sketch, units);
    // Every path returns 0.
    return 0;
}
