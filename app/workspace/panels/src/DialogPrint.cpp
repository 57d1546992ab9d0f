/*
 * Runs the print panel: a choice of scale among eight items, a choice of page orientation, and a
 * free description text, all handed to the owner's PrintMapPdf. Both choices are CCheckGroup lists
 * of check boxes that Select keeps to one checked box. Each change is written straight to
 * TheAppData, with printSkaala as the item index and printLand as 0 or 1, so OnInitDialog restores
 * the last choice when the panel is built. OnPrint turns the checked item into a scale number
 * through PrintScaleOfItem, hides the panel and prints.
 */
#include "workspace/panels/DialogPrint.h"

#include <QPlainTextEdit>

#include "shell/AppData.h"
#include "shell/TextTable.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// One scale choice: the text key and default label used by SetTexts, and the scale number passed
// to printing.
struct PrintItem {
    const char16_t* key;
    const char16_t* text;
    int scale;
};

// The order must match the check box ids from IDC_PRINT_MAP upward, since OnInitDialog and
// SetTexts pair item i with control IDC_PRINT_MAP + i.
const PrintItem kItems[] = {
    {u"BT_PRINT_MAP", u"Kaardipilt", 1},        {u"BT_PRINT_2500", u"1 : 2500", 2500},
    {u"BT_PRINT_5K", u"1 : 5000", 5000},        {u"BT_PRINT_10K", u"1 : 10 000", 10000},
    {u"BT_PRINT_25K", u"1 : 25 000", 25000},    {u"BT_PRINT_50K", u"1 : 50 000", 50000},
    {u"BT_PRINT_100K", u"1 : 100 000", 100000}, {u"BT_PRINT_150K", u"1 : 150 000", 150000},
};
// Must equal the number of kItems rows, because it bounds every loop over the items and the index
// check in PrintScaleOfItem.
constexpr int kItemCount = 8;

const ControlRow kRows[] = {
    {IDC_PRINT_SCALE_GROUP, ControlKind::GroupBox, 6, 4, 88, 120, "Vali mõõtkava",
     "LB_PRINT_SCALE"},
    {1115, ControlKind::CheckBox, 14, 17, 74, 11, "Kaardipilt", "BT_PRINT_MAP", WS_TABSTOP},
    {1116, ControlKind::CheckBox, 14, 30, 74, 11, "1 : 2500", "BT_PRINT_2500", WS_TABSTOP},
    {1117, ControlKind::CheckBox, 14, 43, 74, 11, "1 : 5000", "BT_PRINT_5K", WS_TABSTOP},
    {1118, ControlKind::CheckBox, 14, 56, 74, 11, "1 : 10 000", "BT_PRINT_10K", WS_TABSTOP},
    {1119, ControlKind::CheckBox, 14, 69, 74, 11, "1 : 25 000", "BT_PRINT_25K", WS_TABSTOP},
    {1120, ControlKind::CheckBox, 14, 82, 74, 11, "1 : 50 000", "BT_PRINT_50K", WS_TABSTOP},
    {1121, ControlKind::CheckBox, 14, 95, 74, 11, "1 : 100 000", "BT_PRINT_100K", WS_TABSTOP},
    {1122, ControlKind::CheckBox, 14, 108, 74, 11, "1 : 150 000", "BT_PRINT_150K", WS_TABSTOP},
    {IDC_PRINT_PORTRAIT, ControlKind::CheckBox, 102, 10, 80, 11, "Püstasetus", "BT_PRINT_PORTRAIT",
     WS_TABSTOP},
    {IDC_PRINT_LANDSCAPE, ControlKind::CheckBox, 102, 23, 80, 11, "Rõhtasetus",
     "BT_PRINT_LANDSCAPE", WS_TABSTOP},
    {IDC_PRINT_TEXT_LABEL, ControlKind::Label, 102, 42, 120, 9, "Selgitav tekst",
     "LB_PRINT_DESCRIPTION"},
    {IDC_PRINT_TEXT, ControlKind::Edit, 102, 53, 120, 71, nullptr, nullptr,
     ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 6, 132, 106, 18, "Trüki", "BT_PRINT_OK", WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 116, 132, 106, 18, "Loobu", "BT_PRINT_CANCEL", WS_TABSTOP},
};

}  // namespace

// Null boxes are stored too, which keeps positions aligned with indexes; Select and FirstChecked
// skip them. Returns the new count.
int CCheckGroup::Add(CColorCheck* box)
{
    if (boxes.capacity() == boxes.size())
        boxes.reserve(boxes.size() + 512);
    boxes.push_back(box);
    return GetCount();
}

// Checks box i and unchecks all others; an i outside the range unchecks every box.
void CCheckGroup::Select(int i)
{
    for (int k = 0; k < GetCount(); ++k)
        if (boxes[size_t(k)])
            boxes[size_t(k)]->SetCheck(k == i);
}

// Returns the index of the first checked box, or -1 when none is checked.
int CCheckGroup::FirstChecked() const
{
    for (int k = 0; k < GetCount(); ++k)
        if (boxes[size_t(k)] && boxes[size_t(k)]->GetCheck())
            return k;
    return -1;
}

// Example: index 3 gives 10000. An index of -1 from an empty selection, or any out-of-range index,
// gives 1, the same as item 0.
int PrintScaleOfItem(int index)
{
    return index >= 0 && index < kItemCount ? kItems[index].scale : 1;
}

CDialogPrint::CDialogPrint(CMapPanelOwner* mapDialog)
    : CFormTemplate(134, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    const DialogTemplate dlg{134, "Trükkimine", "Tahoma", 9, 228, 156};
    Create(dlg, kRows);
}

BOOL CDialogPrint::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    orientationGroup.Add(GetDlgItem<CColorCheck>(IDC_PRINT_PORTRAIT));
    orientationGroup.Add(GetDlgItem<CColorCheck>(IDC_PRINT_LANDSCAPE));
    // printLand indexes this group in the order the boxes were added: 0 is portrait and 1 is
    // landscape.
    orientationGroup.Select(TheAppData().printLand);
    for (int i = 0; i < kItemCount; ++i) {
        CColorCheck* box = GetDlgItem<CColorCheck>(IDC_PRINT_MAP + i);
        scaleGroup.Add(box);
        if (box)
            connect(box, &QAbstractButton::clicked, this, [this, i] { OnScaleCheck(i); });
    }
    scaleGroup.Select(TheAppData().printSkaala);
    if (auto* portrait = GetDlgItem<CColorCheck>(IDC_PRINT_PORTRAIT))
        connect(portrait, &QAbstractButton::clicked, this, [this] { OnPortrait(); });
    if (auto* landscape = GetDlgItem<CColorCheck>(IDC_PRINT_LANDSCAPE))
        connect(landscape, &QAbstractButton::clicked, this, [this] { OnLandscape(); });
    SetTexts();
    return 1;
}

void CDialogPrint::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_PRINT", u"Trükkimine")));
    SetDlgItemUIText(this, IDOK, CStrW(u"BT_PRINT_OK"), CStrW(u"Trüki"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_PRINT_CANCEL"), CStrW(u"Loobu"));
    SetDlgItemUIText(this, IDC_PRINT_PORTRAIT, CStrW(u"BT_PRINT_PORTRAIT"), CStrW(u"Püstasetus"));
    SetDlgItemUIText(this, IDC_PRINT_LANDSCAPE, CStrW(u"BT_PRINT_LANDSCAPE"), CStrW(u"Rõhtasetus"));
    SetDlgItemUIText(this, IDC_PRINT_SCALE_GROUP, CStrW(u"LB_PRINT_SCALE"),
                     CStrW(u"Vali mõõtkava"));
    SetDlgItemUIText(this, IDC_PRINT_TEXT_LABEL, CStrW(u"LB_PRINT_DESCRIPTION"),
                     CStrW(u"Selgitav tekst"));
    for (int i = 0; i < kItemCount; ++i)
        SetDlgItemUIText(this, IDC_PRINT_MAP + i, CStrW(kItems[i].key), CStrW(kItems[i].text));
}

void CDialogPrint::ApplyColors()
{
    CFormTemplate::ApplyColors();
    for (int id = IDC_PRINT_MAP; id <= IDC_PRINT_LANDSCAPE; ++id)
        ApplyColorsToCheck(GetDlgItem<CColorCheck>(id));
    ApplyColorsToGroup(GetDlgItem<CColorGroup>(IDC_PRINT_SCALE_GROUP));
    ColorGreenButton(GetDlgItem<CColorButton>(IDOK));
    ColorRedButton(GetDlgItem<CColorButton>(IDCANCEL));
}

void CDialogPrint::OnPortrait()
{
    TheAppData().printLand = 0;
    orientationGroup.Select(0);
}

void CDialogPrint::OnLandscape()
{
    TheAppData().printLand = 1;
    orientationGroup.Select(1);
}

void CDialogPrint::OnScaleCheck(int index)
{
    // Clicking an already checked box keeps it checked, because Select checks it again, so a scale
    // stays chosen after any click.
    scaleGroup.Select(index);
    TheAppData().printSkaala = scaleGroup.FirstChecked();
}

void CDialogPrint::OnPrint()
{
    // The panel is hidden before the hand-off to printing; a printLand of 1 requests landscape.
    const int scale = PrintScaleOfItem(scaleGroup.FirstChecked());
    CStrW text;
    if (auto* edit = GetDlgItem<QPlainTextEdit>(IDC_PRINT_TEXT))
        text = CStrW(edit->toPlainText().toStdU16String());
    ShowPanel(SW_HIDE);
    mapDialog->PrintMapPdf(scale, TheAppData().printLand == 1, text);
}

// Cancel only hides the panel; the choices already saved in TheAppData stay.
void CDialogPrint::OnCancelPrint()
{
    ShowPanel(SW_HIDE);
}
