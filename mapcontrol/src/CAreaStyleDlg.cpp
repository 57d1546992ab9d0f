// The area style dialog (1009): the fill (pattern, colours, transparent background,
// transparency) and the outline (shown or not, style, colour, width) of an area.
#include "CColorSwatch.h"
#include "CMapControl.h"
#include "CStyleComboBox.h"
#include "StyleDialogs.h"

namespace {

// The constructor binds these rows by id: 1018, 1019 and 1016 are the fill, background and outline
// colour swatches, and each slider (1038, 1003) is paired with the edit box beside it (1017,
// 1011).
const ControlRow kRows[] = {
    {IDC_STATIC_TEXT, ControlKind::GroupBox, 7, 4, 188, 92, "Sisu"},
    {IDC_STATIC_TEXT, ControlKind::Label, 14, 15, 60, 8, "Muster"},
    {1021, ControlKind::DropDownList, 14, 25, 100, 120, nullptr, nullptr, WS_TABSTOP},
    {1018, ControlKind::ListBox, 120, 26, 68, 14},
    {1022, ControlKind::CheckBox, 14, 46, 100, 10, "Taust läbipaistev", nullptr, WS_TABSTOP},
    {1019, ControlKind::ListBox, 120, 44, 68, 14},
    {IDC_STATIC_TEXT, ControlKind::Label, 14, 62, 60, 8, "Läbipaistvus"},
    {1038, ControlKind::Slider, 14, 71, 140, 14, nullptr, nullptr, WS_TABSTOP},
    {1017, ControlKind::Edit, 160, 72, 28, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::GroupBox, 7, 100, 188, 78, "Äärejoon"},
    {1020, ControlKind::CheckBox, 14, 111, 100, 10, "Näita äärejoont", nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 14, 123, 60, 8, "Stiil"},
    {1015, ControlKind::DropDownList, 14, 132, 100, 120, nullptr, nullptr, WS_TABSTOP},
    {1016, ControlKind::ListBox, 120, 133, 68, 14},
    {IDC_STATIC_TEXT, ControlKind::Label, 14, 151, 60, 8, "Paksus"},
    {1003, ControlKind::Slider, 14, 160, 140, 14, nullptr, nullptr, WS_TABSTOP},
    {1011, ControlKind::Edit, 160, 161, 28, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_SAMPLE, ControlKind::GroupBox, 7, 182, 120, 38, "Näidis"},
    {IDOK, ControlKind::DefaultButton, 135, 184, 60, 15, "OK", nullptr, WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 135, 204, 60, 15, "Loobu", nullptr, WS_TABSTOP},
};
// Dialog 1009's caption, font and size, handed to CStyleDialog with the rows.
const DialogTemplate kDialog{1009, "Ala stiil", "MS Sans Serif", 8, 202, 226};

}  // namespace

// record is the caller's brush and work a copy of it; every binding below writes only into work,
// and the sample is drawn from work.
CAreaStyleDlg::CAreaStyleDlg(CBrushStyle* caller, CMapControl* owner)
    : CStyleDialog(owner, kDialog, kRows), record(caller), work(*caller)
{
    auto* patterns = Control<CStyleComboBox>(1021);
    patterns->Fill(STYLE_LIST_PATTERNS);
    // The starting entry is chosen from the current hatch number given as text.
    SelectByPrefix(patterns, QString::number(record->hatch));
    // Only the low 16 bits of the item data become the hatch: data 0x00030005 gives hatch 5.
    BindList(1021, [this](int data, const QString&) { work.hatch = data & 0xFFFF; });
    BindSwatch(1018, record->fillColour, [this](COLORREF c) { work.fillColour = c; });
    // A transparent background has no colour to choose.
    BindCheck(1022, record->mode, [this](int v) {
        work.mode = v;
        // The background swatch is shown only while the check is 0, so a nonzero mode hides it.
        Control<CColorSwatch>(1019)->setVisible(v == 0);
    });
    // Sets the swatch from the starting mode as well, so it opens right before the check is
    // touched.
    Control<CColorSwatch>(1019)->setVisible(record->mode == 0);
    BindSwatch(1019, record->backColour, [this](COLORREF c) { work.backColour = c; });
    // Transparency runs from 0 to 100.
    BindSlider(1038, 1017, 0, 100, record->transparency, [this](int v) { work.transparency = v; });
    BindCheck(1020, record->outline, [this](int v) { work.outline = v; });
    auto* styles = Control<CStyleComboBox>(1015);
    styles->Fill(STYLE_LIST_LINES);
    SelectByPrefix(styles, QString::number(record->outlinePen.style));
    BindList(1015, [this](int data, const QString&) { work.outlinePen.style = data & 0xFFFF; });
    BindSwatch(1016, record->outlinePen.colour, [this](COLORREF c) { work.outlinePen.colour = c; });
    // Outline width is held to 1 through 15.
    BindSlider(1003, 1011, 1, 15, record->outlinePen.width,
               [this](int v) { work.outlinePen.width = v; });
    EndInit();
}

void CAreaStyleDlg::DrawSample(HDC dc, const QRect& r)
{
    // QRect's right() and bottom() are the last pixels inside, so adding 1 gives exclusive edges:
    // a 100 x 40 rect at (10, 20) passes 10, 20, 110, 60.
    control->DrawAreaPreview(&work, dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}
