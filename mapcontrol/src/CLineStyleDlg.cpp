// The line style dialog (1007): style, colour, width and transparency of a line.
#include "CMapControl.h"
#include "CStyleComboBox.h"
#include "StyleDialogs.h"

namespace {

// The constructor binds these rows by id: 1016 as the colour swatch, slider 1003 with edit 1011
// for width, and slider 1038 with edit 1017 for transparency.
const ControlRow kRows[] = {
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 7, 60, 8, "Stiil"},
    {1015, ControlKind::DropDownList, 7, 17, 110, 120, nullptr, nullptr, WS_TABSTOP},
    {1016, ControlKind::ListBox, 122, 18, 63, 14},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 37, 60, 8, "Suurus"},
    {1003, ControlKind::Slider, 7, 46, 148, 14, nullptr, nullptr, WS_TABSTOP},
    {1011, ControlKind::Edit, 158, 47, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 64, 60, 8, "Läbipaistvus"},
    {1038, ControlKind::Slider, 7, 73, 148, 14, nullptr, nullptr, WS_TABSTOP},
    {1017, ControlKind::Edit, 158, 74, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_SAMPLE, ControlKind::GroupBox, 7, 92, 118, 48, "Näidis"},
    {IDOK, ControlKind::DefaultButton, 132, 100, 53, 15, "OK", nullptr, WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 132, 121, 53, 15, "Loobu", nullptr, WS_TABSTOP},
};
const DialogTemplate kDialog{1007, "Joone stiil", "MS Sans Serif", 8, 192, 146};

}  // namespace

// work is a copy of the caller's pen; the bindings below change only work, and the sample is drawn
// from it.
CLineStyleDlg::CLineStyleDlg(CPenStyle* caller, CMapControl* owner)
    : CStyleDialog(owner, kDialog, kRows), record(caller), work(*caller)
{
    auto* styles = Control<CStyleComboBox>(1015);
    styles->Fill(STYLE_LIST_LINES);
    SelectByPrefix(styles, QString::number(record->style));
    // Only the low 16 bits of the item data become the pen style.
    BindList(1015, [this](int data, const QString&) { work.style = data & 0xFFFF; });
    BindSwatch(1016, record->colour, [this](COLORREF c) { work.colour = c; });
    // Width is held to 1 through 15 and transparency to 0 through 100.
    BindSlider(1003, 1011, 1, 15, record->width, [this](int v) { work.width = v; });
    BindSlider(1038, 1017, 0, 100, record->transparency, [this](int v) { work.transparency = v; });
    EndInit();
}

void CLineStyleDlg::DrawSample(HDC dc, const QRect& r)
{
    // Adding 1 turns QRect's inclusive right and bottom into exclusive edges.
    control->DrawLinePreview(&work, dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}
