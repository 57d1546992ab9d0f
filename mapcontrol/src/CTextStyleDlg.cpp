// The text style dialog (1010): font, colour, size, halo, angle, italic, bold, underline,
// shadow, placement and transparency of a text.
#include <QAbstractButton>
#include <QCheckBox>

#include <cmath>
#include <cstring>

#include "CMapControl.h"
#include "CStyleComboBox.h"
#include "StyleDialogs.h"

namespace {

// The nine radio buttons 1029 to 1037 form a 3 by 3 grid, with rows at 132, 147 and 162 and
// columns at 13, 42 and 71; only the first has WS_GROUP. The font list 1000 is sorted, and 1016
// and 1006 are colour boxes.
const ControlRow kRows[] = {
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 7, 60, 8, "Font"},
    {1000, ControlKind::DropDownList, 7, 17, 130, 120, nullptr, nullptr, CBS_SORT | WS_TABSTOP},
    {1016, ControlKind::ListBox, 142, 18, 58, 14},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 36, 60, 8, "Suurus"},
    {1003, ControlKind::Slider, 7, 45, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1011, ControlKind::Edit, 110, 46, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {1005, ControlKind::CheckBox, 142, 37, 58, 10, "Äärejoon", nullptr, WS_TABSTOP},
    {1006, ControlKind::ListBox, 142, 49, 58, 12},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 63, 60, 8, "Nurk"},
    {1027, ControlKind::Slider, 7, 72, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1028, ControlKind::Edit, 110, 73, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {1024, ControlKind::CheckBox, 142, 66, 58, 10, "Kursiiv", nullptr, WS_TABSTOP},
    {1025, ControlKind::CheckBox, 142, 78, 58, 10, "Paks", nullptr, WS_TABSTOP},
    {1026, ControlKind::CheckBox, 142, 90, 58, 10, "Alljoonitud", nullptr, WS_TABSTOP},
    {1023, ControlKind::CheckBox, 142, 102, 58, 10, "Vari", nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 90, 60, 8, "Läbipaistvus"},
    {1038, ControlKind::Slider, 7, 99, 100, 14, nullptr, nullptr, WS_TABSTOP},
    {1017, ControlKind::Edit, 110, 100, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::GroupBox, 7, 120, 96, 58, "Positsioon"},
    {1029, ControlKind::RadioButton, 13, 132, 28, 10, "Vü", nullptr, WS_GROUP | WS_TABSTOP},
    {1030, ControlKind::RadioButton, 42, 132, 28, 10, "Kü"},
    {1031, ControlKind::RadioButton, 71, 132, 28, 10, "Pü"},
    {1032, ControlKind::RadioButton, 13, 147, 28, 10, "VK"},
    {1033, ControlKind::RadioButton, 42, 147, 28, 10, "KK"},
    {1034, ControlKind::RadioButton, 71, 147, 28, 10, "PK"},
    {1035, ControlKind::RadioButton, 13, 162, 28, 10, "VA"},
    {1036, ControlKind::RadioButton, 42, 162, 28, 10, "KA"},
    {1037, ControlKind::RadioButton, 71, 162, 28, 10, "PA"},
    {IDC_SAMPLE, ControlKind::GroupBox, 110, 120, 90, 98, "Näidis"},
    {IDOK, ControlKind::DefaultButton, 86, 224, 55, 15, "OK", nullptr, WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 145, 224, 55, 15, "Loobu", nullptr, WS_TABSTOP},
};
const DialogTemplate kDialog{1010, "Teksti stiil", "MS Sans Serif", 8, 207, 246};

// The placement of each button, in the order of the ids 1029 to 1037.
constexpr int kFirstPlacementButton = 1029;
// Read by button: 1029 gives 1, 1030 gives 2, 1031 gives 3, 1032 gives 4, the middle button 1033
// gives 0, and 1034 to 1037 give 5 to 8.
constexpr int kPlacements[9] = {1, 2, 3, 4, 0, 5, 6, 7, 8};

// The same cut as in the combo box: at most STYLE_NAME_SIZE - 1 bytes of UTF-8, always terminated.
void CopyName(char* dest, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    std::strncpy(dest, utf8.constData(), STYLE_NAME_SIZE - 1);
    dest[STYLE_NAME_SIZE - 1] = '\0';
}

}  // namespace

CTextStyleDlg::CTextStyleDlg(CTextStyle* caller, CMapControl* owner)
    : CStyleDialog(owner, kDialog, kRows), record(caller), work(*caller)
{
    auto* fonts = Control<CStyleComboBox>(1000);
    // Each family draws in its own face, and every font is listed.
    fonts->SetOptions(true, FONT_FILTER_ALL);
    fonts->Fill(STYLE_LIST_FONTS);
    SelectByPrefix(fonts, QString::fromUtf8(record->face));
    // The font list's item text, which is the family name, becomes the face.
    BindList(1000, [this](int, const QString& text) { CopyName(work.face, text); });
    BindSwatch(1016, record->colour, [this](COLORREF c) { work.colour = c; });
    BindSlider(1003, 1011, 4, 120, record->size, [this](int v) { work.size = v; });
    BindCheck(1005, record->halo, [this](int v) { work.halo = v; });
    // Choosing a halo colour also turns the halo on, in both the working copy and the check box;
    // when the box was unticked, its own handler then stores 1 again.
    BindSwatch(1006, record->haloColour, [this](COLORREF c) {
        work.haloColour = c;
        work.halo = 1;
        Control<QCheckBox>(1005)->setChecked(true);
    });
    // The angle box shows whole degrees; the stored angle changes only when the user sets one.
    BindSlider(1027, 1028, 0, 360, static_cast<int>(std::trunc(record->angle)),
               [this](int v) { work.angle = v; });
    BindCheck(1024, record->italic, [this](int v) { work.italic = v; });
    BindCheck(1025, record->bold, [this](int v) { work.bold = v; });
    BindCheck(1026, record->underline, [this](int v) { work.underline = v; });
    BindCheck(1023, record->shadow, [this](int v) { work.shadow = v; });
    BindSlider(1038, 1017, 0, 100, record->transparency, [this](int v) { work.transparency = v; });
    for (int i = 0; i < 9; ++i) {
        auto* button = Control<QAbstractButton>(kFirstPlacementButton + i);
        // A stored placement that matches no entry of kPlacements leaves all nine buttons
        // unticked.
        button->setChecked(kPlacements[i] == record->placement);
        // Each click rebuilds the placement from all nine buttons rather than from the clicked
        // one, so every button shares the same handler. If several are ticked, the last in id
        // order wins.
        connect(button, &QAbstractButton::clicked, this, [this] {
            work.placement = 0;  // no button ticked reads as 0
            for (int j = 0; j < 9; ++j)
                if (Control<QAbstractButton>(kFirstPlacementButton + j)->isChecked())
                    work.placement = kPlacements[j];
            RedrawSample();
        });
    }
    EndInit();
}

void CTextStyleDlg::DrawSample(HDC dc, const QRect& r)
{
    // QRect's right and bottom are inclusive, so 1 is added to give the edges just past the pane,
    // as in the symbol dialog.
    control->DrawTextPreview(&work, dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1, nullptr);
}
