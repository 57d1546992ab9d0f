#include "workspace/fieldwork/WorkArea.h"

#include "Feature.h"
#include "GeoTools.h"
#include "GisSelection.h"

namespace {

// A copy of the feature marked as a line, so that an area contributes its rings.
CFeature* CloneAsLine(CGeoTools* tools, CFeature* feature)
{
    CFeature* copy = feature ? tools->Clone(feature) : nullptr;
    if (copy)
        copy->type = FT_LINE;
    return copy;
}

}  // namespace

CFeature* BuildWorkAreaLine(CGeoTools* tools, CGisSelection* selection)
{
    if (!tools || !selection || selection->GetSelCount() == 0)
        return nullptr;
    CFeature* area = CloneAsLine(tools, selection->GetSelFeature(0));
    // The count is read again each time: the selection may change under the toolkit's calls.
    for (int i = 1; area && i < selection->GetSelCount(); ++i) {
        CFeature* next = CloneAsLine(tools, selection->GetSelFeature(i));
        if (!next)
            continue;
        CFeature* joined = tools->UnionFeatures(area, next);
        tools->FreeObject(next);
        if (joined) {
            tools->FreeObject(area);
            area = joined;
        }
    }
    return area;
}

double ReadAlarmDistance(const CStrW& text)
{
    return text.ToDouble();
}
