// The map dialog's work area: the layer WORK_AREA_LAYER and the alarm zone rebuilt from the stored
// work area (the setting alarmWkt) and alarm distance (alarmBuffer).
#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "shell/AppData.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/Sound.h"
#include "workspace/fieldwork/WorkArea.h"

namespace {

constexpr COLORREF kWorkAreaColour = 255;  // red

void StyleWorkAreaLayer(CGisLayer* layer)
{
    CLayerStyle* style = layer->GetStyle();
    if (!style)
        return;
    style->line.colour = kWorkAreaColour;
    style->line.width = 5;
    style->line.style = 2;
    style->area.mode = 1;
    style->area.fillColour = kWorkAreaColour;
    style->area.hatch = 4;
    style->area.outlinePen.colour = kWorkAreaColour;
    style->area.outlinePen.width = 2;
    style->area.outlinePen.style = 2;
}

}  // namespace

void CDialogMap::FreeWorkAreaZone()
{
    if (!workAreaZone)
        return;
    if (MapControl* control = GetMapControl())
        if (CGeoTools* tools = control->GetGeometryTools())
            tools->FreeObject(workAreaZone);
    workAreaZone = nullptr;
}

void CDialogMap::RebuildWorkArea()
{
    PlayProgramSound(CStrW(SOUND_DING));
    FreeWorkAreaZone();
    MapControl* control = GetMapControl();
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    if (!layers || !tools)
        return;
    while (layers->RemoveLayerByName(WORK_AREA_LAYER)) { }
    const CAppData& settings = TheAppData();
    if (settings.alarmWkt.IsEmpty())
        return;
    CFeature* line = tools->FeatureFromWkt(settings.alarmWkt.Utf8().c_str());
    if (!line)
        return;
    host->CreatePointLayer(CStrW(WORK_AREA_LAYER), 0);
    if (CGisLayer* layer = layers->GetLayerByName(WORK_AREA_LAYER)) {
        layer->AddFeature(line, nullptr, nullptr);
        workAreaZone = tools->Buffer(line, settings.alarmBuffer);
        if (workAreaZone)
            layer->AddFeature(workAreaZone, nullptr, nullptr);
        StyleWorkAreaLayer(layer);
    }
    tools->FreeObject(line);
    // At the start the map is drawn once, when the dialog is shown, with the work area on it.
    if (started)
        RedrawAll();
}
