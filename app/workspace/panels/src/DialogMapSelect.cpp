/*
 * This is a horizontal action bar of six image buttons, laid out in one row from kButtons. Each
 * button gets a picture from the shared selection image list plus a caption and tooltip looked up
 * by key. A click is routed by button ID to a handler. Most handlers pass the work to the owning
 * panel owner, which clears the selection, toggles select-several, shows info or copies for
 * editing; next posts a click to the map control. The constructor subscribes to the owner's tool
 * state, so the select-several button mirrors the owner's flag whenever the bar is visible. The
 * work-area handler turns a selected line or area into a boundary WKT with an alarm buffer and
 * saves both.
 */
#include "workspace/panels/DialogMapSelect.h"

#include "Feature.h"
#include "GeoTools.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/messages.h"
#include "platform/qt/Window.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/ImageList.h"
#include "shell/Settings.h"
#include "shell/gui/DialogInputText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/fieldwork/WorkArea.h"

namespace {

// image is an index into the IDB_SELECTION image list. key and tipKey are UI text keys, and text
// and tip are their defaults.
struct SelectButton {
    int id;
    int image;
    const char16_t* key;
    const char16_t* text;
    const char16_t* tipKey;
    const char16_t* tip;
};

// In the order they stand on the bar.
const SelectButton kButtons[] = {
    {IDC_SEL_UNSELECT, 0, u"BT_UNSELECT", u"Eemalda valik", u"TT_UNSELECT",
     u"Eemalda objektid valikust"},
    {IDC_SEL_MULTI, 8, u"BT_SEL_MULTI", u"Vali mitu", u"TT_SEL_MULTI",
     u"Vali kaardilt mitu objekti"},
    {IDC_SEL_NEXT, 1, u"BT_SEL_NEXT", u"Vali järgmine", u"TT_SEL_NEXT",
     u"Vali valitud objekti alla jääv objekt"},
    {IDC_SEL_INFO, 2, u"BT_SEL_INFO", u"Info", u"TT_SEL_INFO",
     u"Näita valitud objekti kohta infot"},
    {IDC_SEL_EDIT, 5, u"BT_SEL_EDIT", u"Muuda", u"TT_SEL_EDIT",
     u"Kopeeri objekt muutmiseks ajutisele kihile"},
    {IDC_SEL_WORK, 11, u"BT_SEL_WORK", u"Töö ala", u"TT_SEL_WORK",
     u"Valitud objekti(de)st tehakse töö ala piir"},
};

constexpr int kButtonWidth = 54;  // dialog units
constexpr int kButtonHeight = 36;

// Each button starts one dialog unit after the previous one, so button i sits at x = 2 + 55 * i;
// the sixth is at 277. The hidden OK and Cancel rows overlap the first button at 2, 2.
std::vector<ControlRow> Rows()
{
    std::vector<ControlRow> rows;
    int x = 2;
    for (const SelectButton& b : kButtons) {
        rows.push_back(
            {b.id, ControlKind::Button, x, 2, kButtonWidth, kButtonHeight, nullptr, nullptr, 0});
        x += kButtonWidth + 1;
    }
    rows.push_back(
        {IDOK, ControlKind::DefaultButton, 2, 2, 10, 10, "OK", nullptr, CTL_HIDDEN | WS_DISABLED});
    rows.push_back({IDCANCEL, ControlKind::Button, 2, 2, 10, 10, "Cancel", nullptr, CTL_HIDDEN});
    return rows;
}

}  // namespace

CDialogMapSelect::CDialogMapSelect(CMapPanelOwner* mapDialog)
    : CActionBar(117, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    const std::vector<ControlRow> rows = Rows();
    // Width is 2 + 6 * 55 + 2 = 334 dialog units and height is 36 + 4 = 40. OnInitDialog later
    // trims the width to the buttons' real right edge.
    const DialogTemplate dlg{117,
                             "Objekt on valitud kihilt ",
                             "Tahoma",
                             9,
                             2 + int(std::size(kButtons)) * (kButtonWidth + 1) + 2,
                             kButtonHeight + 4};
    Create(dlg, rows);
    // While shown, the select-several button follows the dialog's toggle.
    if (mapDialog)
        mapDialog->ToolState().Follow(this, [this] {
            if (isVisible())
                SetMultiCheck(this->mapDialog->IsSelectSeveral());
        });
}

CColorButton* CDialogMapSelect::Button(int id) const
{
    // Gives null when the ID is missing or the control isn't a CColorButton.
    return GetDlgItem<CColorButton>(id);
}

BOOL CDialogMapSelect::OnInitDialog()
{
    CActionBar::OnInitDialog();
    // The bar and every button use a fixed 12-pixel font, whatever the template's point size.
    QFont bar = font();
    bar.setPixelSize(12);
    setFont(bar);
    const CImageList* images = SharedImageList(IDB_SELECTION);
    int right = 0;
    for (const SelectButton& b : kButtons) {
        CColorButton* button = Button(b.id);
        // Missing buttons are skipped, so they get no image, no handler and no place in the
        // buttons group.
        if (!button)
            continue;
        button->setFont(bar);
        // NoFocus keeps the buttons from ever taking keyboard focus.
        button->setFocusPolicy(Qt::NoFocus);
        button->SetImage(images, b.image);
        buttons.Add(button);
        // right ends up one pixel past the last found button's right edge. The bar is then resized
        // to that plus 5 pixels, and the result is kept in initialWidth.
        right = button->geometry().right() + 1;
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            switch (id) {
            case IDC_SEL_UNSELECT:
                OnUnselect();
                break;
            case IDC_SEL_MULTI:
                OnMulti();
                break;
            case IDC_SEL_NEXT:
                OnNext();
                break;
            case IDC_SEL_INFO:
                OnInfo();
                break;
            case IDC_SEL_EDIT:
                OnEdit();
                break;
            // The default branch handles IDC_SEL_WORK and any other ID that reaches it.
            default:
                OnWorkArea();
                break;
            }
        });
    }
    buttons.enabled = 0;  // the buttons keep their places in a row
    resize(right + 5, height());
    initialWidth = width();
    SetTexts();
    // Unlike the other panels, the stored scheme is passed as is, with no fallback when it is 0.
    SetColorScheme(TheAppData().colorScheme);
    return 1;
}

void CDialogMapSelect::SetTexts()
{
    for (const SelectButton& b : kButtons) {
        if (CColorButton* button = Button(b.id)) {
            button->setText(QStr(UiText(b.key, b.text)));
            SetToolTip(button, UiText(b.tipKey, b.tip));
        }
    }
}

void CDialogMapSelect::SetMultiCheck(bool on)
{
    if (CColorButton* b = Button(IDC_SEL_MULTI)) {
        b->SetCheck(on);
        b->update();
    }
}

void CDialogMapSelect::OnInfo()
{
    // The pan tool without SetTool: select-several stays on for the picks after the look.
    if (MapControl* control = mapDialog->GetMapControl())
        control->SetMode(MODE_PAN);
    // The info panel opens only after the mode switch.
    mapDialog->ShowInfoPanel();
}

void CDialogMapSelect::OnUnselect()
{
    MapControl* control = mapDialog->GetMapControl();
    // hold lives until the function returns, so it covers clearing the selection, the switch to
    // pan and the redraw.
    MapToolState::Hold hold(mapDialog->ToolState());
    mapDialog->ClearSelection();
    mapDialog->SetTool(MODE_PAN);
    if (control) {
        // Drawing is re-enabled and the map redrawn under a wait cursor. The bar is then hidden
        // and keyboard focus goes back to the map control.
        CWaitCursor wait;
        control->EnableDrawing(1);
        control->Redraw();
    }
    ShowPanel(SW_HIDE);
    if (control)
        SetFocus(control->GetHwnd());
}

void CDialogMapSelect::OnNext()
{
    MapControl* control = mapDialog->GetMapControl();
    if (!control)
        return;
    // The current mode is read before the switch to pan, so it can be restored afterwards.
    const int tool = control->GetMode();
    MapToolState::Hold hold(mapDialog->ToolState());
    mapDialog->SetTool(MODE_PAN);
    // The Ctrl+click runs after the remembered tool is back: it picks the next object there.
    const QPoint at = mapDialog->GetPanPressPoint();
    // MAKELPARAM packs x into the low word and y into the high word; a press at (120, 45) travels
    // as 120 and 45. MK_CONTROL makes it a Ctrl+click.
    PostMessage(control->GetHwnd(), WM_MAPCTRL_CLICK, MK_CONTROL, MAKELPARAM(at.x(), at.y()));
    mapDialog->SetTool(tool);
}

void CDialogMapSelect::OnCancel()
{
    // Cancel runs the same path as the unselect button.
    OnUnselect();
    ShowPanel(SW_HIDE);
}

void CDialogMapSelect::OnMulti()
{
    // Only the owner's flag is flipped here. The button's check follows through the callback set
    // up in the constructor.
    mapDialog->SetSelectSeveral(!mapDialog->IsSelectSeveral());
}

void CDialogMapSelect::OnEdit()
{
    mapDialog->CopyForEditing();
}

void CDialogMapSelect::OnWorkArea()
{
    MapControl* control = mapDialog->GetMapControl();
    CGisSelection* selection = control ? control->GetSelection() : nullptr;
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    // Both an empty selection and a missing control or tool set give the same warning.
    if (!selection || !tools || selection->GetSelCount() == 0) {
        MessageWarning(GetSafeHwnd(), &TheAppLog(), UiText(u"WN_WARNING", u"Teade"),
                       UiText(u"MSG_WORK_NOT_SELECTED",
                              u"Vali joon või ala, mida soovid määrata tööde piiriks!")
                           .View());
        return;
    }
    const CFeature* first = selection->GetSelFeature(0);
    // Only the first selected feature's type is checked.
    if (first && (first->type == FT_POINT || first->type == FT_MULTIPOINT)) {
        MessageWarning(
            GetSafeHwnd(), &TheAppLog(), UiText(u"WN_WARNING", u"Teade"),
            UiText(u"MSG_WORK_SELECTED_POINT", u"Vali joon(ed) või ala(d)! Punktid pole lubatud!")
                .View());
        return;
    }
    CAppData& settings = TheAppData();
    CStrW value;
    // The current buffer is shown with one decimal. Cancelling the input leaves the buffer and the
    // stored boundary unchanged.
    value.SetNumber(settings.alarmBuffer, 1);
    CDialogInputText input(UiText(u"WN_WORKBUFFER", u"Töö tsoon"),
                           UiText(u"LB_WORKBUFFER", u"Alarm kui piir on lähemal kui (m)"), value,
                           this);
    if (input.DoModal() != IDOK)
        return;
    // The new buffer is kept even if building the area then fails.
    settings.alarmBuffer = ReadAlarmDistance(input.value);
    CFeature* area = BuildWorkAreaLine(tools, selection);
    if (!area) {
        MessageWarning(GetSafeHwnd(), &TheAppLog(), UiText(u"WN_ERROR", u"Viga"),
                       UiText(u"ERR_WORK_ZONE", u"Töö ala tegemine ei õnnestunud!").View());
        return;
    }
    // The feature is converted to WKT before FreeObject releases it. The text is then written to
    // the settings store and flushed, so it persists.
    settings.alarmWkt = CStrW(tools->FeatureToWkt(area));
    tools->FreeObject(area);
    CSettingsStore& store = AppSettingsStore();
    store.WriteString("alarmWkt", settings.alarmWkt);
    store.Flush();
    // The selection is cleared before the owner rebuilds the work area from the new settings.
    mapDialog->ClearSelection();
    mapDialog->RebuildWorkArea();
}
