/*
 * Keeps the user's choice of hidden side-panel buttons in the settings store as comma-separated
 * ids, and runs a modal dialog with one check box per button so the user can change that choice.
 * ReadHiddenToolButtons parses the stored text and keeps only ids that belong to a row of
 * ToolButtonRows. WriteHiddenToolButtons turns a set back into that text. The dialog is built when
 * DoModal runs and is filled in OnInitDialog from the set given to the constructor. accept
 * rebuilds that set from the check boxes, and the caller reads it back through Hidden.
 */
#include "ToolPanelCustomize.h"

#include <QStringList>
#include <vector>

#include "Toolbar.h"
#include "shell/AppData.h"
#include "shell/QtText.h"
#include "shell/Settings.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"

namespace {

// Read and write both use this key, so the stored list and the parsed list always refer to the
// same value.
constexpr const char* kHiddenKey = "ToolPanelHidden";
// DialogHeight uses the same step, so the OK and Cancel row still fits below the last check box.
constexpr int kRowStep = 14;

// Linear scan of the button table; ReadHiddenToolButtons uses it to drop stored ids that match no
// current button.
bool IsToolButton(int id)
{
    for (const ToolButtonRow& row : ToolButtonRows())
        if (row.id == id)
            return true;
    return false;
}

// One check box per button (its id the button's), then OK and Cancel.
std::vector<ControlRow> DialogRows()
{
    std::vector<ControlRow> rows;
    // Worked example for the thirteen rows of Toolbar.cpp: the check boxes sit at y = 6, 20, …
    // 174, and the loop leaves y at 188.
    int y = 6;
    for (const ToolButtonRow& row : ToolButtonRows()) {
        // The caption is left empty here; OnInitDialog sets it from ToolButtonCaption.
        rows.push_back(
            {row.id, ControlKind::CheckBox, 8, y, 120, 12, nullptr, nullptr, WS_TABSTOP});
        y += kRowStep;
    }
    // A 6-unit gap, so with thirteen rows OK and Cancel sit at y = 194.
    y += 6;
    rows.push_back({IDOK, ControlKind::DefaultButton, 8, y, 56, 16, "OK", "BT_OK", WS_TABSTOP});
    rows.push_back(
        {IDCANCEL, ControlKind::Button, 72, y, 56, 16, "Loobu", "BT_CANCEL", WS_TABSTOP});
    return rows;
}

int DialogHeight()
{
    // Mirrors DialogRows: top margin, the rows, the gap, the 16-unit button and a bottom margin.
    // With thirteen rows this is 6 + 182 + 6 + 16 + 6 = 216.
    return 6 + static_cast<int>(ToolButtonRows().size()) * kRowStep + 6 + 16 + 6;
}

}  // namespace

std::set<int> ReadHiddenToolButtons(CSettingsStore& store)
{
    std::set<int> ids;
    // A missing key gives the empty default, which yields an empty set, so nothing is hidden.
    const QString text = ToQString(store.GetString(kHiddenKey, CStrW()));
    // Empty pieces such as the one between two commas are skipped, and spaces are trimmed. Pieces
    // that are not integers fail toInt and are ignored. Duplicates collapse in the set.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok && IsToolButton(id))
            ids.insert(id);
    }
    return ids;
}

void WriteHiddenToolButtons(CSettingsStore& store, const std::set<int>& ids)
{
    QStringList parts;
    // std::set iterates in ascending order, so the stored text is sorted and has no duplicates. An
    // empty set writes an empty string, which reads back as nothing hidden.
    for (int id : ids)
        parts.append(QString::number(id));
    store.WriteString(kHiddenKey, FromQString(parts.join(QLatin1Char(','))));
}

// hidden changes only in accept, so after Cancel, Hidden() still returns the set passed in here.
CToolPanelCustomizeDlg::CToolPanelCustomizeDlg(const std::set<int>& h, QWidget* parent)
    : CFormTemplate(ID_VIEW_CUSTOMIZE, parent), hidden(h)
{
}

int CToolPanelCustomizeDlg::DoModal()
{
    const std::vector<ControlRow> rows = DialogRows();
    const DialogTemplate dlg{ID_VIEW_CUSTOMIZE, "Menüü", "Tahoma", 10, 136, DialogHeight()};
    return CFormTemplate::DoModal(dlg, rows);
}

BOOL CToolPanelCustomizeDlg::OnInitDialog()
{
    // The base runs first so the controls exist before GetDlgItem looks them up.
    CFormTemplate::OnInitDialog();
    setFixedSize(size());
    // A colour scheme of zero falls back to COLOR_SCHEME_LIGHT.
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    setWindowTitle(GetUIText(TheAppData(), CStrW(u"WN_TOOLBAR"), CStrW(u"Menüü")));
    for (const ToolButtonRow& row : ToolButtonRows()) {
        auto* check = GetDlgItem<CColorCheck>(row.id);
        if (!check)
            continue;
        ApplyColorsToCheck(check);
        check->setText(ToolButtonCaption(row));
        // A checked box means the button shows, so an id in hidden starts unchecked.
        check->SetCheck(!hidden.contains(row.id));
    }
    ApplyColorsToButton(GetDlgItem<CColorButton>(IDOK));
    ApplyColorsToButton(GetDlgItem<CColorButton>(IDCANCEL));
    SetDlgItemUIText(this, IDOK, CStrW(u"BT_OK"), CStrW(u"OK"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_CANCEL"), CStrW(u"Loobu"));
    return 1;
}

void CToolPanelCustomizeDlg::accept()
{
    // The set is rebuilt from scratch. A row whose check box is not found counts as shown.
    hidden.clear();
    for (const ToolButtonRow& row : ToolButtonRows())
        if (auto* check = GetDlgItem<CColorCheck>(row.id); check && !check->GetCheck())
            hidden.insert(row.id);
    CFormTemplate::accept();
}
