/*
 * Shows a modal dialog that asks for one line of text. The dialog has a prompt label, a
 * single-line edit holding the starting value, and OK and cancel buttons built from the rows
 * below. The constructor stores title, prompt and value. DoModal builds the form from the template
 * on first use. OnInitDialog then applies colours and copies the stored strings into the controls,
 * and accept reads the edit back into value before closing.
 */
#include "shell/gui/DialogInputText.h"

#include "shell/AppData.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"

namespace {

constexpr int IDC_PROMPT = 1095;
constexpr int IDC_VALUE = 1096;

const ControlRow kRows[] = {
    {IDC_VALUE, ControlKind::Edit, 12, 18, 180, 12, nullptr, nullptr, ES_AUTOHSCROLL | WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 6, 54, 66, 18, "OK", "BT_OK", WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 126, 54, 66, 18, "Loobu", "BT_CANCEL", WS_TABSTOP},
    // The prompt is a plain label above the field, so it never reads as a second field.
    {IDC_PROMPT, ControlKind::Label, 6, 6, 180, 8, "Väärtus"},
};

// Returns a default-constructed CStrW in place of an empty one; non-empty text passes through
// unchanged.
CStrW NullWhenEmpty(const CStrW& s)
{
    return s.IsEmpty() ? CStrW() : s;
}

}  // namespace

const DialogTemplate CDialogInputText::kTemplate{120, "Kirje", "Tahoma", 12, 198, 75};

CDialogInputText::CDialogInputText(const CStrW& t, const CStrW& p, const CStrW& v, QWidget* parent)
    : CFormTemplate(120, parent), title(NullWhenEmpty(t)), prompt(NullWhenEmpty(p)),
      value(NullWhenEmpty(v))
{
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

int CDialogInputText::DoModal()
{
    return CFormTemplate::DoModal(kTemplate, kRows);
}

BOOL CDialogInputText::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    setFixedSize(size());
    // A colour scheme id of zero falls back to the light scheme.
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    ApplyColorsToButton(GetDlgItem<CColorButton>(IDOK));
    ApplyColorsToButton(GetDlgItem<CColorButton>(IDCANCEL));
    ApplyColorsToEdit(GetDlgItem<CColorEdit>(IDC_VALUE));
    SetWindowStr(GetDlgItem<QWidget>(IDC_PROMPT), prompt);
    SetWindowStr(GetDlgItem<QWidget>(IDC_VALUE), value);
    setWindowTitle(QStr(title));
    SetDlgItemUIText(this, IDOK, CStrW(u"BT_OK"), CStrW(u"OK"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_CANCEL"), CStrW(u"Loobu"));
    if (QWidget* field = GetDlgItem<QWidget>(IDC_VALUE))
        field->setFocus();
    update();
    return 1;
}

void CDialogInputText::accept()
{
    // Read before the base accept, which closes the dialog with IDOK through done.
    value = NullWhenEmpty(GetWindowStr(GetDlgItem<QWidget>(IDC_VALUE)));
    CFormTemplate::accept();
}
