/*
 * The measuring panel is a tool window with a distance check and an area check that exclude each
 * other, a read-only total field, a list of measured lines, and buttons to drop the last line,
 * finish or close. The distance-or-area choice lives in TheAppData().measureDist, where 1 means
 * distance and any other value means area. OnDistance and OnArea write that value, and Reset reads
 * it back, clears the total and the list, and switches the owner's map tool to the matching
 * measure mode. Delete and finish reach the map control through messages, so the list must stay in
 * step with the control's sketch.
 */
#include "workspace/panels/DialogMapMoodik.h"

#include "MapControl.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "platform/messages.h"
#include "shell/AppData.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// Each row gives the control ID, kind, x, y, width and height in dialog units, then the default
// text, the text key and the extra style flags. The OK row is hidden and disabled and sits on the
// cancel button's spot, so it can never be clicked.
const ControlRow kRows[] = {
    {IDC_RULER_DISTANCE, ControlKind::CheckBox, 6, 4, 78, 12, "Pikkus", "LB_RULER_DISTANCE",
     WS_TABSTOP},
    {IDC_RULER_AREA, ControlKind::CheckBox, 6, 18, 78, 12, "Ala", "LB_RULER_AREA", WS_TABSTOP},
    {IDC_RULER_TOTAL, ControlKind::Edit, 6, 34, 78, 14, nullptr, nullptr,
     ES_READONLY | ES_AUTOHSCROLL},
    {IDC_RULER_DELETE, ControlKind::Button, 6, 52, 78, 16, "Kustuta viimane", "BT_RULER_DELETE",
     WS_TABSTOP},
    {IDC_RULER_LIST, ControlKind::ListBox, 3, 72, 84, 92, nullptr, nullptr,
     WS_VSCROLL | WS_TABSTOP},
    {IDC_RULER_FINISH, ControlKind::Button, 6, 168, 78, 16, "Lõpeta mõõtmine", "BT_RULER_OK",
     WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 6, 187, 78, 16, "Loobu", "BT_RULER_CANCEL", WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 6, 187, 10, 10, "OK", nullptr, CTL_HIDDEN | WS_DISABLED},
};

}  // namespace

// mapDialog is dereferenced without a check in Reset and in the button handlers, so it must not be
// null. Create builds the controls from kRows at 90 by 207 dialog units, and OnInitDialog then
// looks them up by ID.
CDialogMapMoodik::CDialogMapMoodik(CMapPanelOwner* mapDialog)
    : CFormTemplate(111, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    const DialogTemplate dlg{111, "Mõõdik", "Tahoma", 12, 90, 207};
    Create(dlg, kRows);
}

BOOL CDialogMapMoodik::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    // A stored colour scheme of 0 falls back to the light scheme.
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    SetTexts();
    // Only the value 1 counts as distance. Any other value, including 0, checks the area box.
    const bool distance = TheAppData().measureDist == 1;
    SetChecks(distance);
    auto* distanceBox = GetDlgItem<CColorCheck>(IDC_RULER_DISTANCE);
    auto* areaBox = GetDlgItem<CColorCheck>(IDC_RULER_AREA);
    if (distanceBox)
        connect(distanceBox, &QAbstractButton::clicked, this, [this] { OnDistance(); });
    if (areaBox)
        connect(areaBox, &QAbstractButton::clicked, this, [this] { OnArea(); });
    if (auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST))
        connect(list, &QListWidget::currentRowChanged, this, [this] { EnableDelete(true); });
    if (auto* b = GetDlgItem<QPushButton>(IDC_RULER_DELETE))
        connect(b, &QPushButton::clicked, this, [this] { OnDeleteLast(); });
    if (auto* b = GetDlgItem<QPushButton>(IDC_RULER_FINISH))
        connect(b, &QPushButton::clicked, this, [this] { OnFinish(); });
    if (auto* b = GetDlgItem<QPushButton>(IDCANCEL))
        connect(b, &QPushButton::clicked, this, [this] { OnClose(); });
    return 1;
}

// The text keys and defaults are the same ones kRows carries, so a language change gives the same
// result as the first build.
void CDialogMapMoodik::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_RULER", u"Mõõdik")));
    SetDlgItemUIText(this, IDC_RULER_DISTANCE, CStrW(u"LB_RULER_DISTANCE"), CStrW(u"Pikkus"));
    SetDlgItemUIText(this, IDC_RULER_AREA, CStrW(u"LB_RULER_AREA"), CStrW(u"Ala"));
    SetDlgItemUIText(this, IDC_RULER_DELETE, CStrW(u"BT_RULER_DELETE"), CStrW(u"Kustuta viimane"));
    SetDlgItemUIText(this, IDC_RULER_FINISH, CStrW(u"BT_RULER_OK"), CStrW(u"Lõpeta mõõtmine"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_RULER_CANCEL"), CStrW(u"Loobu"));
}

void CDialogMapMoodik::ApplyColors()
{
    ApplyColorsToCheck(GetDlgItem<CColorCheck>(IDC_RULER_DISTANCE));
    ApplyColorsToCheck(GetDlgItem<CColorCheck>(IDC_RULER_AREA));
    ApplyColorsToEdit(GetDlgItem<CColorEdit>(IDC_RULER_TOTAL));
    ApplyColorsToButton(GetDlgItem<CColorButton>(IDC_RULER_DELETE));
    ApplyColorsToList(GetDlgItem<QWidget>(IDC_RULER_LIST));
    // The finish and cancel buttons are coloured after ColorStandardControls, so their green and
    // red are set last.
    ColorStandardControls();
    // The finish button green, the close button red.
    ColorGreenButton(GetDlgItem<CColorButton>(IDC_RULER_FINISH));
    ColorRedButton(GetDlgItem<CColorButton>(IDCANCEL));
}

bool CDialogMapMoodik::IsUp() const
{
    // The panel counts as up only when its window exists, its own visible flag is set, and Qt
    // reports it visible.
    return GetSafeHwnd() && visible && isVisible();
}

// The area box always takes the opposite state, so exactly one of the two is checked whenever both
// controls exist. update() repaints the custom-drawn checks.
void CDialogMapMoodik::SetChecks(bool distance)
{
    if (auto* b = GetDlgItem<CColorCheck>(IDC_RULER_DISTANCE)) {
        b->SetCheck(distance);
        b->update();
    }
    if (auto* b = GetDlgItem<CColorCheck>(IDC_RULER_AREA)) {
        b->SetCheck(!distance);
        b->update();
    }
}

// The total and the list are cleared first, and delete is disabled because the list is now empty.
// The tool switch comes last, so the new measure mode starts on an empty panel.
void CDialogMapMoodik::Reset()
{
    SetTotal(CStrW());
    ClearList();
    EnableDelete(false);
    const bool distance = TheAppData().measureDist == 1;
    SetChecks(distance);
    mapDialog->SetTool(distance ? MODE_MEASURE_LENGTH : MODE_MEASURE_AREA);
}

void CDialogMapMoodik::ClearList()
{
    if (auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST))
        list->clear();
}

void CDialogMapMoodik::AddLine(const CStrW& text)
{
    if (auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST))
        list->AddItem(text, 0);
}

int CDialogMapMoodik::GetLineCount() const
{
    auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST);
    // Gives 0 when the list control can't be found.
    return list ? list->count() : 0;
}

CStrW CDialogMapMoodik::GetLine(int index) const
{
    auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST);
    // index goes to GetItemText unchecked. A missing list gives an empty string.
    return list ? list->GetItemText(index) : CStrW();
}

void CDialogMapMoodik::SetTotal(const CStrW& text)
{
    SetWindowStr(GetDlgItem<QWidget>(IDC_RULER_TOTAL), text);
}

CStrW CDialogMapMoodik::GetTotal() const
{
    return GetWindowStr(GetDlgItem<QWidget>(IDC_RULER_TOTAL));
}

void CDialogMapMoodik::EnableDelete(bool on)
{
    if (auto* b = GetDlgItem<QWidget>(IDC_RULER_DELETE))
        b->setEnabled(on);
}

void CDialogMapMoodik::EnableFinish(bool on)
{
    if (auto* b = GetDlgItem<QWidget>(IDC_RULER_FINISH))
        b->setEnabled(on);
}

void CDialogMapMoodik::OnDistance()
{
    // The choice is written to the shared app data, so Reset and the next OnInitDialog pick it up
    // again.
    TheAppData().measureDist = 1;
    Reset();
}

void CDialogMapMoodik::OnArea()
{
    TheAppData().measureDist = 0;
    Reset();
}

void CDialogMapMoodik::OnDeleteLast()
{
    auto* list = GetDlgItem<CColorListBox>(IDC_RULER_LIST);
    MapControl* control = mapDialog->GetMapControl();
    // Nothing happens on an empty list or without a map control, so the sketch is never stepped
    // back without a row to drop with it.
    if (!list || list->count() == 0 || !control)
        return;
    SendMessage(control->GetHwnd(), WM_MAPCTRL_SKETCH_BACK, 0, 0);
    // The sketch is stepped back first, and then the last row is removed. takeItem only detaches
    // the row, and delete frees it.
    delete list->takeItem(list->count() - 1);
}

void CDialogMapMoodik::OnFinish()
{
    // Only the map control is told. The list and the total are left as they are.
    if (MapControl* control = mapDialog->GetMapControl())
        SendMessage(control->GetHwnd(), WM_MAPCTRL_SKETCH_FINISH, 0, 0);
}

void CDialogMapMoodik::OnClose()
{
    // The pan tool goes without the measuring panel.
    mapDialog->SetTool(MODE_PAN);
}
