/*
 * Shows a floating strip of map-editing buttons for a map panel owner and keeps their enabled and
 * checked states in step with the map. The kButtons table drives the strip: Rows() turns it into
 * the dialog layout, OnInitDialog connects each button's click to OnCommand, and SetTexts labels
 * the buttons. OnCommand hands most commands to the owner and handles drawing starts, vertex
 * editing, buffering and the label toggle itself. Refresh enables buttons from the map selection
 * and its layer's editability and checks the button of the current map mode. The owner's tool
 * state calls Refresh whenever the strip is visible.
 */
#include "workspace/panels/DialogMapEdit.h"

#include "Feature.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "MapModes.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/FileRoutines.h"
#include "shell/ImageList.h"
#include "shell/gui/DialogInputText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/map/MapHost.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/map/LayerNames.h"

namespace {

// One button of the strip. Row and column are 1-based cells of the two-row grid, each text is
// looked up by key with the given default, and the picture is an index into the named shared image
// list.
struct EditButton {
    int id;
    int row, column;
    const char16_t* key;
    const char16_t* text;
    const char16_t* tipKey;
    const char16_t* tip;
    int imageList;
    int image;
};

// In the order of the strip's button list: the index presses one button.
const EditButton kButtons[] = {
    {IDC_EDIT_POINT, 1, 3, u"BT_EDIT_POINT", u"Lisa punkt", u"TT_EDIT_POINT",
     u"Lisa kaardile punkt", IDB_TOOLS, 31},
    {IDC_EDIT_LINE, 1, 4, u"BT_EDIT_LINE", u"Lisa joon", u"TT_EDIT_LINE", u"Joonista kaardile joon",
     IDB_TOOLS, 32},
    {IDC_EDIT_REGION, 1, 5, u"BT_EDIT_REGION", u"Lisa ala", u"TT_EDIT_REGION",
     u"Joonista kaardile ala", IDB_TOOLS, 33},
    {IDC_EDIT_CIRCLE, 1, 6, u"BT_EDIT_CIRCLE", u"Lisa ring", u"TT_EDIT_CIRCLE",
     u"Joonista kaardile ring", IDB_TOOLS, 34},
    {IDC_EDIT_BUFFER, 2, 2, u"BT_EDIT_BUFFER", u"Lisa puhver", u"TT_EDIT_BUFFER",
     u"Tee valitud objektile etteantud laiusega puhver", IDB_TOOLS, 35},
    {IDC_EDIT_NODE, 2, 1, u"BT_EDIT_NODE", u"Muuda tippe", u"TT_EDIT_NODE",
     u"Muuda valitud objekti nurgapunkte. \\nKlikk, valib tipu. \\nHiirega lohistades saab tippe "
     u"nihutada. "
     u"\\nShift all hoides, saab valida mitu tippu. \\nDel - kustutab valitud tipu(d). \\nCtrl "
     u"lisab uue tipu.",
     IDB_TOOLS, 36},
    {IDC_EDIT_DELETE, 1, 7, u"BT_EDIT_DELETE", u"Kustuta objekt", u"TT_EDIT_DELETE",
     u"Kustuta kaardilt valitud kaardiobjekt", IDB_TOOLS, 37},
    {IDC_EDIT_PAN_SEL, 1, 1, u"BT_EDIT_PAN_SEL", u"Nihuta/Vali", u"TT_EDIT_PAN_SEL",
     u"Nihuta kaarti, klik valib kaardilt objekti", IDB_TOOLS, 18},
    {IDC_EDIT_CUT, 2, 3, u"BT_EDIT_CUT", u"Lõika objekti", u"TT_EDIT_CUT",
     u"Vali objekt, mida lõigata ja siis Shift klahvi all hoides objektid, millega soovid lõigata",
     IDB_TOOLS, 63},
    {IDC_EDIT_SPLIT, 2, 4, u"BT_EDIT_SPLIT", u"Poolita objekt", u"TT_EDIT_SPLIT",
     u"Vali objekt, mida poolitada ja siis Shift klahvi all hoides vali objekt, millega soovid "
     u"poolitada",
     IDB_TOOLS, 38},
    {IDC_EDIT_TOLINE, 2, 5, u"BT_EDIT_TOLINE", u"Tee jooneks", u"TT_EDIT_TOLINE",
     u"Valitud objektidest tehakse joonobjekt", IDB_TOOLS, 39},
    {IDC_EDIT_TOREGION, 2, 6, u"BT_EDIT_TOREGION", u"Tee alaks", u"TT_EDIT_TOREGION",
     u"Valitud objektidest tehakse ala", IDB_TOOLS, 40},
    {IDC_EDIT_WORKMAP, 2, 7, u"BT_EDIT_WORKMAP", u"Tööde kaart", u"TT_EDIT_WORKMAP",
     u"Valitud objekti(de)st ja aluskaardist tehakse tööde kaart", IDB_SELECTION, 14},
    {IDC_EDIT_ASK_LABEL, 1, 2, u"BT_EDIT_ASK_LABEL", u"Lipikud", u"TT_EDIT_ASK_LABEL",
     u"Objekti lisamisel küsitakse objektile teksti", IDB_SELECTION, 15},
};

// Each grid cell is this wide and kButtonHeight high, so column 3 starts at x = 1 + 2 * 54 = 109.
constexpr int kButtonWidth = 54;  // dialog units
constexpr int kButtonHeight = 36;
// Position of IDC_EDIT_PAN_SEL in kButtons, the eighth entry. The button list shares these
// positions because OnInitDialog adds buttons in table order, so reordering kButtons means
// changing this and IndexOfTool too.
constexpr int kPanIndex = 7;

// Places each button from its row and column. For example, IDC_EDIT_BUFFER at row 2, column 2 gets
// x = 1 + 54 = 55 and y = 1 + 36 = 37.
std::vector<ControlRow> Rows()
{
    std::vector<ControlRow> rows;
    for (const EditButton& b : kButtons)
        rows.push_back({b.id, ControlKind::Button, 1 + (b.column - 1) * kButtonWidth,
                        1 + (b.row - 1) * kButtonHeight, kButtonWidth, kButtonHeight, nullptr,
                        nullptr, 0});
    // OK and Cancel exist but are hidden, and OK is also disabled. The Cancel command is handled
    // in OnCommand by hiding the panel.
    rows.push_back(
        {IDOK, ControlKind::DefaultButton, 1, 1, 10, 10, "OK", nullptr, CTL_HIDDEN | WS_DISABLED});
    rows.push_back({IDCANCEL, ControlKind::Button, 1, 1, 10, 10, "Cancel", nullptr, CTL_HIDDEN});
    return rows;
}

// The tool's button in the list, -1 for a tool without one.
int IndexOfTool(int tool)
{
    switch (tool) {
    // Both the pan and the pick mode show the pan/select button as pressed.
    case MODE_PAN:
    case MODE_PICK:
        return kPanIndex;
    case MODE_ADD_POINT:
        return 0;
    case MODE_ADD_LINE:
        return 1;
    case MODE_ADD_POLYGON:
        return 2;
    case MODE_ADD_CIRCLE:
        return 3;
    // Index 5 is the IDC_EDIT_NODE entry, so vertex mode shows the vertex button as pressed.
    case MODE_MOVE_VERTEX:
        return 5;
    // A mode with no button, such as the area-measuring mode OnVertices passes through, gets -1,
    // and PressButton(-1) matches no button.
    default:
        return -1;
    }
}

// Turns map drawing back on before redrawing, with a wait cursor for the duration, after vertex
// and buffer edits.
void Redraw(MapControl* control)
{
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

}  // namespace

// Builds the strip from Rows() and registers it with the owner's tool state when an owner is
// given.
CDialogMapEdit::CDialogMapEdit(CMapPanelOwner* mapDialog)
    : CActionBar(119, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    // Qt::Tool makes the strip a floating tool window.
    setWindowFlags(Qt::Tool);
    const std::vector<ControlRow> rows = Rows();
    // The size covers the grid: seven columns of 54 plus the offset of 1 gives 379, and two rows
    // of 36 plus 1 gives 73.
    const DialogTemplate dlg{119, "Muutmise vahendid", "Tahoma", 9, 379, 73};
    Create(dlg, rows);
    // While shown, the strip's buttons follow the tool and the selection.
    if (mapDialog)
        mapDialog->ToolState().Follow(this, [this] {
            if (isVisible())
                Refresh();
        });
}

CColorButton* CDialogMapEdit::Button(int id) const
{
    return GetDlgItem<CColorButton>(id);
}

BOOL CDialogMapEdit::OnInitDialog()
{
    CActionBar::OnInitDialog();
    for (const EditButton& b : kButtons) {
        CColorButton* button = Button(b.id);
        // A missing button is still added, so that list positions stay equal to kButtons indexes,
        // which PressButton, kPanIndex and IndexOfTool rely on.
        buttons.Add(button);
        if (!button)
            continue;
        button->SetGradient(false);
        // Clicking a button does not take keyboard focus away from where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->SetImage(SharedImageList(b.imageList), b.image);
        const int id = b.id;
        // The id is captured by value, so each button sends its own command.
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    }
    buttons.enabled = 0;  // the buttons keep their places in the two rows
    SetTexts();
    SetColorScheme(TheAppData().colorScheme);
    return 1;
}

// Looks up the title and each button's text and tooltip by key, falling back to the table's
// defaults.
void CDialogMapEdit::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_EDIT", u"Muutmise vahendid")));
    for (const EditButton& b : kButtons) {
        if (CColorButton* button = Button(b.id)) {
            button->setText(QStr(UiText(b.key, b.text)));
            SetToolTip(button, UiText(b.tipKey, b.tip));
        }
    }
}

// Checks only the button at index and unchecks every other one, so any index outside the list
// unchecks them all.
void CDialogMapEdit::PressButton(int index)
{
    for (int i = 0; i < buttons.GetCount(); ++i) {
        auto* b = dynamic_cast<CColorButton*>(buttons.GetAt(i));
        // Null entries are skipped but still count as positions.
        if (!b)
            continue;
        b->SetCheck(i == index);
        b->update();
    }
}

// Must run after any change of mode or selection; StartDrawing, OnVertices, OnBuffer and several
// commands call it at their end.
void CDialogMapEdit::Refresh()
{
    MapControl* control = mapDialog->GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    // Without a map control or selection, every button is disabled, including the drawing and pan
    // tools.
    if (!selection) {
        for (const EditButton& b : kButtons)
            if (CColorButton* button = Button(b.id))
                button->setEnabled(false);
        return;
    }
    auto enable = [this](int id, bool on) {
        if (CColorButton* b = Button(id))
            b->setEnabled(on);
    };
    const int n = selection->GetSelCount();
    // Buffer, to-line and to-region need only a selection. Delete and vertex editing also need an
    // editable selection layer.
    if (n > 0) {
        for (int id : {IDC_EDIT_BUFFER, IDC_EDIT_TOLINE, IDC_EDIT_TOREGION})
            enable(id, true);
        CGisLayer* layer = selection->GetSelLayer();
        const bool editable = layer && layer->IsEditable();
        enable(IDC_EDIT_DELETE, editable);
        enable(IDC_EDIT_NODE, editable);
        // Cut and split need at least two selected objects, so with n = 1 they stay disabled even
        // on an editable layer.
        enable(IDC_EDIT_CUT, editable && n > 1);
        enable(IDC_EDIT_SPLIT, editable && n > 1);
    } else {
        for (int id : {IDC_EDIT_NODE, IDC_EDIT_DELETE, IDC_EDIT_BUFFER, IDC_EDIT_TOLINE,
                       IDC_EDIT_TOREGION, IDC_EDIT_CUT, IDC_EDIT_SPLIT})
            enable(id, false);
    }
    // Clears every check first, then checks the current mode's button, if it has one.
    PressButton(-1);
    PressButton(IndexOfTool(control->GetMode()));
    // This must come after PressButton, which also unchecks this button (index 13); the check
    // shows whether askLabel is 1.
    if (CColorButton* label = Button(IDC_EDIT_ASK_LABEL)) {
        label->SetCheck(TheAppData().askLabel == 1);
        label->update();
    }
}

// Switches the owner to a drawing tool and presses its button. The index must match the tool's
// place in kButtons.
void CDialogMapEdit::StartDrawing(int tool, int index, bool snap)
{
    MapControl* control = mapDialog->GetMapControl();
    if (!control)
        return;
    mapDialog->SetTool(tool);
    // Only line and region drawing pass true. Passing false does not turn the snap buffer off.
    if (snap)
        control->EnableSnapBuffer(1);
    PressButton(index);
    Refresh();
}

// Toggles vertex editing: a checked vertex button returns to pan, otherwise the map enters
// MODE_MOVE_VERTEX.
void CDialogMapEdit::OnVertices()
{
    MapControl* control = mapDialog->GetMapControl();
    if (!control)
        return;
    CColorButton* button = Button(IDC_EDIT_NODE);
    {
        MapToolState::Hold hold(mapDialog->ToolState());
        // The Hold object lives only for this block, so it is released before the focus change and
        // redraw below.
        if (button && button->GetCheck()) {
            // Through the area tool: the pan tool alone would keep the vertex marks.
            mapDialog->SetTool(MODE_MEASURE_AREA);
            mapDialog->SetTool(MODE_PAN);
        } else {
            mapDialog->SetTool(MODE_MOVE_VERTEX);
        }
    }
    // Gives the map control keyboard focus after the mode change.
    SetFocus(control->GetHwnd());
    Redraw(control);
    Refresh();
}

// Receives every button click by command id. Ids not listed are ignored.
void CDialogMapEdit::OnCommand(int id)
{
    switch (id) {
    case IDC_EDIT_POINT:
        StartDrawing(MODE_ADD_POINT, 0, false);
        break;
    case IDC_EDIT_LINE:
        StartDrawing(MODE_ADD_LINE, 1, true);
        break;
    case IDC_EDIT_REGION:
        StartDrawing(MODE_ADD_POLYGON, 2, true);
        break;
    case IDC_EDIT_CIRCLE:
        StartDrawing(MODE_ADD_CIRCLE, 3, false);
        break;
    case IDC_EDIT_BUFFER:
        OnBuffer();
        break;
    case IDC_EDIT_NODE:
        OnVertices();
        break;
    case IDC_EDIT_DELETE:
        // The deletion changes the selection, so the button states are refreshed.
        mapDialog->DeleteObjects();
        Refresh();
        break;
    case IDC_EDIT_PAN_SEL:
        PressButton(kPanIndex);
        mapDialog->SetTool(MODE_PAN);
        Refresh();
        break;
    case IDC_EDIT_CUT:
        mapDialog->CutObjects();
        break;
    case IDC_EDIT_SPLIT:
        mapDialog->SplitObjects();
        break;
    case IDC_EDIT_TOLINE:
        mapDialog->MakeLines();
        break;
    case IDC_EDIT_TOREGION:
        mapDialog->MakeAreas();
        break;
    case IDC_EDIT_WORKMAP:
        mapDialog->MakeWorkOrder();
        break;
    case IDC_EDIT_ASK_LABEL:
        // Flips between 0 and 1; any nonzero value becomes 0. Refresh then shows the new check.
        TheAppData().askLabel = TheAppData().askLabel == 0 ? 1 : 0;
        Refresh();
        break;
    case IDCANCEL:
        // Cancel hides the strip through the owner rather than closing it here.
        mapDialog->ShowEditPanel(false);
        break;
    default:
        break;
    }
}

// Joins the selected features, asks for a buffer width, and stores the buffered shape on the user
// drawing layer.
void CDialogMapEdit::OnBuffer()
{
    MapControl* control = mapDialog->GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    CGisLayer* layer = selection ? selection->GetSelLayer() : nullptr;
    // No layer, no tools or a null union returns before any prompt, leaving nothing to free.
    CFeature* joined = layer && tools ? tools->UnionFeatureList(selection->GetSelList()) : nullptr;
    if (!joined)
        return;
    CAppData& settings = TheAppData();
    CStrW value;
    // The prompt is prefilled with the last width used, kept in app data.
    value.Format(u"%d", settings.mapBuffer);
    CDialogInputText input(UiText(u"WN_BUFFER", u"Puhver"),
                           UiText(u"LB_BUFFER", u"Sisesta puhver (m)"), value, this);
    if (input.DoModal() == IDOK) {
        // The entered width is stored as the new default before buffering, whether or not Buffer
        // succeeds.
        settings.mapBuffer = input.value.ToInt();
        if (CFeature* buffer = tools->Buffer(joined, settings.mapBuffer)) {
            // When the selection is already on the user drawing layer, the buffer is added there
            // with the union's fields. Otherwise it goes to the user drawing layer as a new
            // feature with no fields, the source layer is untouched, and nothing is added when
            // that layer is missing.
            if (CStrW(layer->GetLayerName()).EqualsNoCase(CStrW(USER_DRAW_LAYER))) {
                // One buffered object is replaced: deleted by its own id, not by the id of
                // the union, a new record whose id may name another feature of the layer.
                if (selection->GetSelCount() == 1)
                    if (CFeature* only = selection->GetSelFeature(0))
                        layer->DeleteFeature(only);
                // The buffer is added with its own fields.
                layer->AddFeature(buffer, buffer->fields, nullptr);
            } else if (CGisLayer* userDraw =
                           control->GetLayers()->GetLayerByName(USER_DRAW_LAYER)) {
                userDraw->AddFeature(buffer, nullptr, nullptr);
            }
            // Once added, the buffer is freed here, just as joined is freed at the end.
            tools->FreeObject(buffer);
            // Leaves the tool in pan mode with no selection, so the consumed objects are not
            // reused by mistake.
            MapToolState::Hold hold(mapDialog->ToolState());
            mapDialog->SetTool(MODE_PAN);
            mapDialog->ClearSelection();
        }
        Redraw(control);
    }
    // joined is freed on every path after it was made, whether the prompt was accepted or
    // cancelled.
    tools->FreeObject(joined);
    Refresh();
}
