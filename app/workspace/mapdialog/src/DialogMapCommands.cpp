// The map dialog's panels (made on first use, shown, hidden and placed) and its operations on
// the selected objects: delete, cut, split, convert, copy for editing, open a work layer.
#include <QScreen>

#include "Feature.h"
#include "FeatureList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapModes.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "workspace/panels/DialogGps.h"
#include "workspace/panels/DialogInfo.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panels/DialogPrint.h"
#include "workspace/panels/DialogMapEdit.h"
#include "workspace/panels/DialogMapMoodik.h"
#include "workspace/panels/DialogMapSelect.h"
#include "workspace/panels/DialogMapSkaala.h"
#include "workspace/panels/DialogMapTheme.h"
#include "workspace/panels/DialogOtsing.h"
#include "workspace/panels/DialogSettings.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/map/MapHost.h"
#include "shell/QtText.h"
#include "workspace/map/LayerNames.h"

namespace {

// True when the selection holds the two objects that cutting and splitting take; otherwise the
// operator is told (the text of key) what to select.
bool TwoSelected(HWND owner, CGisSelection* selection, const char16_t* key, const char16_t* def)
{
    if (selection->GetSelCount() == 2)
        return true;
    MessageInfo(owner, &TheAppLog(), UiText(u"WN_INFO", u"Teade"), UiText(key, def).View());
    return false;
}

}  // namespace

CFormTemplate* CDialogMap::NewPanel(MapPanel panel)
{
    switch (panel) {
    case MapPanel::Measure:
        return own.measure = new CDialogMapMoodik(this);
    case MapPanel::Selection:
        return new CDialogMapSelect(this);
    case MapPanel::Edit:
        return new CDialogMapEdit(this);
    case MapPanel::Scale:
        return own.scale = new CDialogMapSkaala(this);
    case MapPanel::Gps:
        return new CDialogGps(this, *gps);
    case MapPanel::Settings:
        return own.settings = new CDialogSettings(this);
    case MapPanel::Layers:
        return new CDialogMapTheme(this);
    case MapPanel::Info:
        return own.info = new CDialogInfo(this);
    case MapPanel::Search:
        return own.search = new CDialogOtsing(this);
    case MapPanel::Print:
        return new CDialogPrint(this);
    default:
        return nullptr;
    }
}

CFormTemplate* CDialogMap::MakePanel(MapPanel panel)
{
    CFormTemplate* made = NewPanel(panel);
    if (made && !made->parent()) {
        made->setParent(this, Qt::Tool);
        made->hide();
    }
    // The tool state follows the panel's showing and hiding (eventFilter).
    if (made)
        made->installEventFilter(this);
    return made;
}

CFormTemplate* CDialogMap::EnsurePanel(MapPanel panel)
{
    CFormTemplate*& slot = panels[static_cast<int>(panel)];
    if (!slot)
        slot = MakePanel(panel);
    return slot;
}

bool CDialogMap::IsPanelVisible(MapPanel panel) const
{
    const CFormTemplate* p = panels[static_cast<int>(panel)];
    return p && p->isVisible();
}

void CDialogMap::HidePanel(MapPanel panel)
{
    SwitchPanel(panel, false);
}

void CDialogMap::DestroyPanels()
{
    own = {};
    for (CFormTemplate*& p : panels) {
        delete p;
        p = nullptr;
    }
}

// Places a panel at an offset from the top-left of this window, in screen coordinates, in its
// initial size; moved up, when the screen is too low for it there, to end at the screen's bottom
// (no higher than this window's top).
void CDialogMap::PlacePanel(CFormTemplate* panel, int dx, int dy)
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    int top = origin.y() + dy;
    if (const QScreen* shown = screen()) {
        const int bottom = shown->availableGeometry().bottom() + 1;
        if (top + panel->initialHeight > bottom)
            top = std::max(origin.y(), bottom - panel->initialHeight);
    }
    panel->setGeometry(origin.x() + dx, top, panel->initialWidth, panel->initialHeight);
}

// Shows a panel, made on first use, after prepare has readied it (made: the panel was made just
// now); or hides it where it exists. The panel when shown, else null.
CFormTemplate*
CDialogMap::SwitchPanel(MapPanel which, bool show,
                        const std::function<void(CFormTemplate*, bool made)>& prepare)
{
    const bool made = !GetPanel(which);
    CFormTemplate* panel = show ? EnsurePanel(which) : GetPanel(which);
    if (!panel)
        return nullptr;
    if (show && prepare)
        prepare(panel, made);
    panel->ShowPanel(show ? SW_SHOW : SW_HIDE);
    return show ? panel : nullptr;
}

// Shows a floating panel, made on first use and then put at the map's left 250 px down, after
// prepare has readied it; or hides it. The panel when shown, else null.
CFormTemplate* CDialogMap::ToggleFloatingPanel(MapPanel which, bool show,
                                               const std::function<void(CFormTemplate*)>& prepare)
{
    return SwitchPanel(which, show, [&](CFormTemplate* shown, bool made) {
        if (prepare)
            prepare(shown);
        if (made)
            PlacePanel(shown, 20, 250);
    });
}

void CDialogMap::ShowMeasurePanel(bool show)
{
    MapToolState::Hold hold(toolState);
    SetSelectSeveral(false);
    ToggleFloatingPanel(MapPanel::Measure, show, [this](CFormTemplate*) {
        SetTool(MODE_MEASURE_AREA);
        if (own.measure)
            own.measure->Reset();
    });
}

void CDialogMap::ShowScalePanel(bool show)
{
    MapToolState::Hold hold(toolState);
    SetSelectSeveral(false);
    ToggleFloatingPanel(MapPanel::Scale, show, [this](CFormTemplate*) {
        if (own.scale)
            own.scale->Refresh();
    });
}

void CDialogMap::ShowSettingsDialog(bool show)
{
    // Each show brings the panel up to the program's state: settings changed elsewhere (the
    // tool panel's centring), the running GPS and the work clock.
    SwitchPanel(MapPanel::Settings, show, [this](CFormTemplate*, bool) {
        if (own.settings)
            own.settings->ShowCurrentState();
    });
}

void CDialogMap::ShowSearchPanel(bool show)
{
    if (ToggleFloatingPanel(MapPanel::Search, show, {}) && own.search)
        own.search->FocusSearchText();
}

void CDialogMap::ShowLayersPanel(bool show)
{
    // First shown at the map's left, near the top of the screen, half its initial width.
    SwitchPanel(MapPanel::Layers, show, [this](CFormTemplate* panel, bool made) {
        if (made)
            panel->setGeometry(mapToGlobal(QPoint(0, 0)).x() + 20, 17, panel->initialWidth / 2,
                               panel->initialHeight);
    });
}

void CDialogMap::ShowSelectionPanel(bool show)
{
    if (!show) {
        MapToolState::Hold hold(toolState);
        SwitchPanel(MapPanel::Selection, false);
        SetSelectSeveral(false);
        return;
    }
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    if (!selection || selection->GetSelCount() == 0)
        return;
    SwitchPanel(MapPanel::Selection, true, [this, selection](CFormTemplate* panel, bool) {
        // With or without a blank at the end of the words, one blank before the layer's name.
        CStrW words = UiText(u"WN_SELECT", u"Objekt on valitud kihilt ");
        words.Trim();
        CStrW title;
        title.Format(u"%s %s", words, selection->GetSelLayerName());
        panel->setWindowTitle(ToQString(title));
        PlacePanel(panel, 20, 20);
    });
}

void CDialogMap::ShowEditPanel(bool show)
{
    MapToolState::Hold hold(toolState);
    if (!show)
        SetTool(MODE_PAN);
    // Shown at the map's bottom left; the strip follows the notice given at the end.
    SwitchPanel(MapPanel::Edit, show, [this](CFormTemplate* shown, bool) {
        PlacePanel(shown, 20, height() - 20 - shown->initialHeight);
    });
    toolState.Notice();
}

void CDialogMap::ShowPrintPanel(bool show)
{
    SwitchPanel(MapPanel::Print, show);
}

void CDialogMap::ShowGpsPanel(bool show)
{
    SwitchPanel(MapPanel::Gps, show);
}

void CDialogMap::ShowInfoPanel()
{
    const bool made = !GetPanel(MapPanel::Info);
    CFormTemplate* panel = EnsurePanel(MapPanel::Info);
    MapControl* control = GetMapControl();
    if (!panel || !control)
        return;
    // First shown where the floating panels are, over the map: never over the tool panel.
    if (made)
        PlacePanel(panel, 20, 250);
    CWaitCursor wait;
    control->EnableDrawing(0);
    if (own.info)
        own.info->ShowSelection(control->GetSelection());
    panel->ShowPanel(SW_SHOW);
    control->EnableDrawing(1);
}

void CDialogMap::ClearSelection()
{
    MapControl* control = GetMapControl();
    if (CGisSelection* selection = control ? control->GetSelection() : nullptr)
        selection->ClearSelection();
    OnSelectionChanged();
}

void CDialogMap::DeleteObjects()
{
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    CGisLayer* layer = selection ? selection->GetSelLayer() : nullptr;
    if (!layer)
        return;
    if (!MessageQuestion(
            hwnd, &TheAppLog(), UiText(u"WN_WARNING", u"Hoiatus"),
            UiText(u"MSG_DELETE_OBJECT", u"Kas oled kindel, et soovid valitud objekti kustutatada")
                .View()))
        return;
    if (!layer->IsEditable())
        return;
    while (selection->GetSelCount() > 0) {
        CFeature* feature = selection->GetSelFeature(0);
        // A feature the layer cannot delete would stay selected for ever; drop it instead.
        if (!feature || !layer->DeleteFeature(feature)) {
            if (!feature || !selection->Deselect(feature->id))
                break;
        }
    }
    ClearSelection();
    RedrawAll();
}

void CDialogMap::CutObjects()
{
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    if (!selection || !tools)
        return;
    if (!TwoSelected(hwnd, selection, u"MSG_CUT",
                     u"Vali kaks objekti, esimesena, mida lõigatakse ja teisena, millega lõigata"))
        return;
    CFeature* first = selection->GetSelFeature(0);
    CFeature* result = tools->Clone(first);
    for (int i = 1; result && i < selection->GetSelCount(); ++i) {
        if (CFeature* cut = tools->SubtractFeatures(result, selection->GetSelFeature(i))) {
            tools->FreeObject(result);
            result = cut;
        }
    }
    if (!result) {
        MessageError(hwnd, &TheAppLog(), UiText(u"WN_ERROR", u"Viga"),
                     UiText(u"ERR_CUT", u"Objektide lõikamine ei õnnestunud").View());
        return;
    }
    CGisLayer* selLayer = selection->GetSelLayer();
    CGisLayer* target = control->GetEditLayer() ? control->GetEditLayer() : selLayer;
    if (target) {
        FieldList* attributes = selLayer ? selLayer->GetAttributes(first) : nullptr;
        target->AddFeature(result, attributes, nullptr);
        if (selLayer == target)
            target->DeleteFeature(first);
    }
    tools->FreeObject(result);
    {
        // The deleted object left the selection: the bar and the strip follow what is left.
        MapToolState::Hold hold(toolState);
        SetSelectSeveral(false);
        SelectionChanged();
    }
    RedrawAll();
}

// Adds a split piece to the layer: a piece of several parts as one feature per outer ring.
static void AddSplitPiece(CGeoTools* tools, CGisLayer* layer, CFeature* piece,
                          FieldList* attributes)
{
    if (piece->partCount <= 1) {
        layer->AddFeature(piece, attributes, nullptr);
        return;
    }
    FeatureList* parts = tools->ExplodeFeature(piece, 1);
    if (!parts)
        return;
    for (int i = 0; i < parts->Count(); ++i)
        if (CFeature* part = parts->GetAt(i))
            layer->AddFeature(part, attributes, nullptr);
    tools->FreeFeatureList(parts);
}

void CDialogMap::SplitObjects()
{
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    if (!selection || !tools)
        return;
    if (!TwoSelected(
            hwnd, selection, u"MSG_SPLIT",
            u"Vali kaks objekti, esimesena, mida poolitatakse ja teisena, millega poolitada"))
        return;
    CGisLayer* selLayer = selection->GetSelLayer();
    CGisLayer* editLayer = control->GetEditLayer();
    if (!selLayer || !editLayer)
        return;
    CFeature* first = selection->GetSelFeature(0);
    FeatureList* pieces = tools->SplitFeature(first, selection->GetSelFeature(1));
    if (!pieces)
        return;
    FieldList* attributes = selLayer->GetAttributes(first);
    for (int i = 0; i < pieces->Count(); ++i)
        if (CFeature* piece = pieces->GetAt(i))
            AddSplitPiece(tools, editLayer, piece, attributes);
    tools->FreeFeatureList(pieces);
    selLayer->DeleteFeature(first);
    ClearSelection();
    RedrawAll();
}

// MakeLines and MakeAreas: the union of the selection converted, added to the edit layer; the
// caller then clears the selection.
static void ConvertSelection(MapControl* control, bool toLines)
{
    CGisSelection* selection = control->GetSelection();
    CGeoTools* tools = control->GetGeometryTools();
    if (!selection || !tools || selection->GetSelCount() == 0)
        return;
    CFeature* joined = tools->UnionFeatureList(selection->GetSelList());
    if (joined) {
        CFeature* converted = toLines ? tools->ToPolyline(joined) : tools->ToPolygon(joined);
        if (converted) {
            if (CGisLayer* edit = control->GetEditLayer())
                edit->AddFeature(converted, converted->fields, nullptr);
            tools->FreeObject(converted);
        }
    }
    tools->FreeObject(joined);
}

void CDialogMap::MakeLines()
{
    if (MapControl* control = GetMapControl()) {
        ConvertSelection(control, true);
        ClearSelection();
        RedrawAll();
    }
}

void CDialogMap::MakeAreas()
{
    if (MapControl* control = GetMapControl()) {
        ConvertSelection(control, false);
        ClearSelection();
        RedrawAll();
    }
}

void CDialogMap::CopyForEditing()
{
    MapControl* control = GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    if (!selection || selection->GetSelCount() == 0)
        return;
    MapToolState::Hold hold(toolState);
    SetSelectSeveral(false);
    CGisLayer* layer = selection->GetSelLayer();
    CFeature* feature = selection->GetSelFeature(0);
    if (layer && feature && CStrW(layer->GetLayerName()).DiffersNoCase(CStrW(USER_DRAW_LAYER)))
        host->AddToUserDraw(feature);
    OnSelectionChanged();
    ShowEditPanel(true);
}

void CDialogMap::OpenWorkLayer(const CStrW& path, bool zoomTo)
{
    WriteAppLog(&TheAppLog(), 3, u"Open file: %s", path);
    MapControl* control = GetMapControl();
    CGisLayers* layers = control ? control->GetLayers() : nullptr;
    if (!layers)
        return;
    const int index = layers->AddLayer(nullptr, path.Utf8().c_str(), 4, nullptr);
    CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
    // A file the map does not take as a layer is told as the layer list's "Ava" tells it.
    if (!layer)
        MessageError(GetSafeHwnd(), &TheAppLog(), CStrW(u"Viga"), u"Kihi %s avamine ei õnnestunud",
                     path);
    if (layer) {
        layer->SetSelectable(1);
        if (CLayerStyle* style = layer->GetStyle()) {
            style->line.colour = 0xFF3232;
            style->line.width = 4;
            style->area.mode = 1;
            style->area.hatch = 1;
            style->area.outlinePen.colour = 0xFF3232;
            style->area.outlinePen.width = 4;
            style->area.outlinePen.style = 2;
        }
    }
    WriteAppLog(&TheAppLog(), 3, u"Set autocenter off");
    TheAppData().gpsAutocenter = 0;
    toolState.Notice();
    WriteAppLog(&TheAppLog(), 3, u"Zoom to layer");
    if (zoomTo && layer) {
        layer->SetZoomRange(0, 250000);
        CGeoRect extent;
        if (layer->GetLayerExtent(&extent))
            control->SetViewExtent(extent[0], extent[1], extent[2], extent[3]);
    }
}
