// The symbol style dialog (1004): font, symbol, colour, size, angle, transparency, halo and
// shadow of a point symbol.
#include <QCheckBox>

#include <cstring>

#include "CMapControl.h"
#include "CStyleComboBox.h"
#include "StyleDialogs.h"

namespace {

// Ids 1000 and 1001 are style lists, and 1002 and 1006 are colour boxes (ListBox rows). Each
// slider is paired with the edit box beside it through BindSlider. The font list has CBS_SORT but
// the symbol list does not, so its codes stay in ascending order.
const ControlRow kRows[] = {
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 7, 60, 8, "Font"},
    {1000, ControlKind::DropDownList, 7, 17, 130, 120, nullptr, nullptr, CBS_SORT | WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 35, 60, 8, "Sümbol"},
    {1001, ControlKind::DropDownList, 7, 45, 60, 120, nullptr, nullptr, WS_TABSTOP},
    {1002, ControlKind::ListBox, 75, 46, 62, 14},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 64, 60, 8, "Suurus"},
    {1003, ControlKind::Slider, 7, 73, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1011, ControlKind::Edit, 110, 74, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 91, 60, 8, "Keeratud"},
    {1008, ControlKind::Slider, 7, 100, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1012, ControlKind::Edit, 110, 101, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 118, 60, 8, "Läbipaistvus"},
    {1038, ControlKind::Slider, 7, 127, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1017, ControlKind::Edit, 110, 128, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {1005, ControlKind::CheckBox, 150, 8, 52, 10, "Äärejoon", nullptr, WS_TABSTOP},
    {1006, ControlKind::ListBox, 205, 7, 65, 12},
    {1023, ControlKind::CheckBox, 150, 23, 52, 10, "Vari", nullptr, WS_TABSTOP},
    {IDC_SAMPLE, ControlKind::GroupBox, 150, 38, 120, 96, "Näidis"},
    {IDOK, ControlKind::DefaultButton, 150, 140, 58, 15, "OK", nullptr, WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 212, 140, 58, 15, "Loobu", nullptr, WS_TABSTOP},
};
const DialogTemplate kDialog{1004, "Sümboli stiil", "MS Sans Serif", 8, 277, 161};

// The same cut as in the combo box: at most STYLE_NAME_SIZE - 1 bytes of UTF-8, always terminated.
void CopyName(char* dest, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    std::strncpy(dest, utf8.constData(), STYLE_NAME_SIZE - 1);
    dest[STYLE_NAME_SIZE - 1] = '\0';
}

}  // namespace

CSymbolStyleDlg::CSymbolStyleDlg(CSymbolStyle* caller, CMapControl* owner)
    : CStyleDialog(owner, kDialog, kRows), record(caller), work(*caller)
{
    auto* fonts = Control<CStyleComboBox>(1000);
    // Font names show in a plain face, and only fonts with a symbol charmap are listed.
    fonts->SetOptions(false, FONT_FILTER_SYMBOL);
    fonts->Fill(STYLE_LIST_FONTS);
    SelectByPrefix(fonts, QString::fromUtf8(record->name));
    BindSwatch(1002, record->colour, [this](COLORREF c) { work.colour = c; });
    BindSlider(1003, 1011, 4, 120, record->size, [this](int v) { work.size = v; });
    BindSlider(1008, 1012, 0, 360, static_cast<int>(record->angle),
               [this](int v) { work.angle = static_cast<uint32_t>(v); });
    BindSlider(1038, 1017, 0, 100, record->transparency, [this](int v) { work.transparency = v; });
    BindCheck(1005, record->halo, [this](int v) { work.halo = v; });
    BindSwatch(1006, record->haloColour, [this](COLORREF c) {
        // Choosing a halo colour turns the halo on.
        work.haloColour = c;
        work.halo = 1;
        Control<QCheckBox>(1005)->setChecked(true);
    });
    BindCheck(1023, record->shadow, [this](int v) { work.shadow = v; });
    // A symbol item's data is the code itself, so it is stored unchanged.
    BindList(1001, [this](int data, const QString&) { work.code = data; });
    // Runs once while still initialising, so the symbol list is filled for the selected font
    // before EndInit. The font list is connected only afterwards, so the selection above does not
    // trigger it.
    OnFontChange();
    EndInit();
    connect(fonts, &QComboBox::currentIndexChanged, this, [this] { OnFontChange(); });
}

void CSymbolStyleDlg::OnFontChange()
{
    auto* fonts = Control<CStyleComboBox>(1000);
    auto* symbols = Control<CStyleComboBox>(1001);
    // An empty font list leaves the symbol list as it is.
    if (fonts->currentIndex() < 0)
        return;
    const QString family = fonts->currentText();
    symbols->SetSymbolFont(family);
    // An image symbol keeps its name: only its code comes from the list.
    if (record->kind == SYMBOL_FONT_GLYPH)
        CopyName(work.name, family);
    // Forced on during the refill, so clearing and selecting in the symbol list store nothing
    // through BindList. The previous value is restored because this also runs from the
    // constructor, before EndInit.
    const bool was = initialising;
    initialising = true;
    symbols->Fill(STYLE_LIST_SYMBOLS);
    // Example: code 65 is kept when an item starting with 65 is found. When the new font has none,
    // the first item is selected and its code is stored.
    if (!SelectByPrefix(symbols, QString::number(work.code)) && symbols->count() > 0)
        work.code = symbols->ItemData(0);
    initialising = was;
    RedrawSample();
}

void CSymbolStyleDlg::DrawSample(HDC dc, const QRect& r)
{
    // QRect's right and bottom are inclusive, so adding 1 gives the edges just past the pane: a
    // right of 197 is passed as 198.
    control->DrawSymbolPreview(&work, dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}
