// The layer management panel: theme buttons, the layer list and the toggle between them.
#include "workspace/panels/DialogMapTheme.h"

#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/FileRoutines.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/map/MapHost.h"

namespace {

// Indexes into the shared tool image list: the close picture, and the toggle's picture for
// switching to the layer list or back to the themes.
constexpr int kPicClose = 48;
constexpr int kPicToLayers = 21;
constexpr int kPicToThemes = 22;

// IDC_LAYER_PLACE is only a frame: CreateThemeButtons splits its rectangle among the theme buttons
// and then hides it.
const ControlRow kRows[] = {
    {IDC_LAYER_PLACE, ControlKind::Frame, 3, 3, 119, 278},
    {IDCANCEL, ControlKind::Button, 3, 286, 60, 33, "Sulge", "BT_LAYER_CANCEL"},
    {IDOK, ControlKind::Button, 125, 286, 125, 33, "Kihid", "BT_LAYER_DETAIL"},
};
const DialogTemplate kTemplate{108, "Kihtide haldus", "MS Sans Serif", 8, 250, 322};

}  // namespace

CDialogMapTheme::CDialogMapTheme(CMapPanelOwner* mapDialog)
    : CFormTemplate(108, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    Create(kTemplate, kRows);
}

// layerList is deleted here; the theme buttons are held only as pointers in themeButtons and
// buttons.
CDialogMapTheme::~CDialogMapTheme()
{
    delete layerList;
    themeList.Clear();
}

BOOL CDialogMapTheme::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    // The layer list starts hidden and disabled, so the panel opens on the theme view until
    // OnToggleView swaps them. Its selection notice captures the owner pointer, not this.
    layerList = new CDialogMapLayer(mapDialog->GetHost(), this);
    layerList->SetSelectionNotice([owner = mapDialog] { owner->SelectionChanged(); });
    layerList->setWindowFlags(Qt::Widget);
    layerList->CreateList();
    layerList->move(0, 0);
    layerList->hide();
    layerList->setEnabled(false);
    // Close and toggle go into buttons so that ApplyColors styles them; CreateThemeButtons later
    // appends each theme button to the same list.
    buttons.Add(GetDlgItem<CColorButton>(IDCANCEL));
    buttons.Add(GetDlgItem<CColorButton>(IDOK));
    if (auto* close = GetDlgItem<CColorButton>(IDCANCEL))
        close->SetImage(&TheAppData().toolImages, kPicClose);
    if (auto* toggle = GetDlgItem<CColorButton>(IDOK))
        toggle->SetImage(&TheAppData().toolImages, kPicToLayers);
    SetTexts();
    // The themes come from themelist.conf in the program folder; a list of zero themes creates no
    // theme buttons.
    themeList.Load(CStrW(TheAppData().programFolder).Append(CStrW(u"themelist.conf")));
    CreateThemeButtons();
    // Colours and sizes are applied only after the theme buttons exist, so those buttons get the
    // colours, the font and the width too.
    ApplyColors();
    ArrangeControls();
    return 1;
}

void CDialogMapTheme::ApplyColors()
{
    CFormTemplate::ApplyColors();
    for (int i = 0; i < buttons.GetCount(); ++i)
        if (auto* b = dynamic_cast<CColorButton*>(buttons.GetAt(i))) {
            ColorLayerButton(b);
            b->setFont(font());
        }
}

void CDialogMapTheme::SetTexts()
{
    SetWindowUIText(this, CStrW(u"WN_LAYER"), CStrW(u"Kihtide haldus"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_LAYER_CANCEL"), CStrW(u"Sulge"));
    // The toggle is labelled with the view it switches to: the layer key while themes are shown,
    // the theme key while layers are.
    if (themesShown)
        SetDlgItemUIText(this, IDOK, CStrW(u"BT_LAYER_DETAIL"), CStrW(u"Kihid"));
    else
        SetDlgItemUIText(this, IDOK, CStrW(u"BT_LAYER_THEME"), CStrW(u"Teemad"));
    if (layerList)
        layerList->SetTexts();
}

CColorButton* CDialogMapTheme::GetThemeButton(int index) const
{
    if (index < 0 || index >= static_cast<int>(themeButtons.size()))
        return nullptr;
    return themeButtons[static_cast<size_t>(index)];
}

void CDialogMapTheme::CreateThemeButtons()
{
    const int n = themeList.GetCount();
    QWidget* place = GetDlgItem<QWidget>(IDC_LAYER_PLACE);
    if (!place || n == 0)
        return;
    place->hide();
    const QRect area = place->geometry();
    // Each button gets an equal share, and the last one runs to two pixels above the bottom, so it
    // takes the remainder. Example: a height of 278 with 4 themes gives h 69 and buttons spanning
    // 1–69, 70–138, 139–207 and 208–276.
    const int h = area.height() / n;
    int top = 1;
    for (int i = 0; i < n; ++i) {
        const int bottom = (i == n - 1) ? area.height() - 2 : top + h - 1;
        auto* button = new CColorButton(this);
        button->setObjectName(QString::number(IDC_THEME_FIRST + i));
        button->setAutoDefault(false);
        button->setGeometry(area.left(), area.top() + top, area.width(), bottom - top);
        SetWindowStr(button, themeList.GetAt(i)->name);
        button->show();
        buttons.Add(button);
        themeButtons.push_back(button);
        // Only ids up to IDC_THEME_LAST get a click handler; buttons past that range are shown but
        // do nothing when clicked.
        if (IDC_THEME_FIRST + i <= IDC_THEME_LAST)
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, i] { OnThemeButton(IDC_THEME_FIRST + i); });
        top = bottom + 1;
    }
}

// A theme button is checked when every item marked on has its layer visible. Items not marked on
// are ignored, so a theme with no such items counts as checked.
void CDialogMapTheme::UpdateThemeStates()
{
    CMapHost* host = mapDialog->GetHost();
    for (int i = 0; i < themeList.GetCount(); ++i) {
        bool all = true;
        for (const auto& item : themeList.GetAt(i)->items)
            if (item->on && !host->IsLayerVisible(item->layerName))
                all = false;
        if (CColorButton* button = GetThemeButton(i))
            button->SetCheck(all);
    }
}

void CDialogMapTheme::OnThemeButton(int id)
{
    CMapHost* host = mapDialog->GetHost();
    MapControl* control = host->GetMapControl();
    const int index = id - IDC_THEME_FIRST;
    const CTheme* theme = themeList.GetAt(index);
    if (!control || !theme || id > IDC_THEME_LAST)
        return;
    // Drawing is turned off around the layer changes and turned back on before the single Redraw
    // at the end.
    control->EnableDrawing(0);
    // A checked button means the theme is fully shown, so a click hides all its layers. Otherwise
    // each layer is set to its item's on flag, which also hides the layers that the theme marks
    // off.
    const bool checked = GetThemeButton(index) && GetThemeButton(index)->GetCheck();
    for (const auto& item : theme->items)
        host->SetLayerVisible(item->layerName, !checked && item->on);
    UpdateThemeStates();
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

void CDialogMapTheme::OnToggleView()
{
    if (!layerList)
        return;
    auto* toggle = GetDlgItem<CColorButton>(IDOK);
    // Switching to layers shows, enables and raises the list over the theme buttons. Switching
    // back disables and hides it and rechecks the theme states, because layers may have changed in
    // the list.
    if (themesShown) {
        layerList->ShowPanel(SW_SHOW);
        layerList->setEnabled(true);
        layerList->raise();
        if (toggle)
            toggle->SetImage(&TheAppData().toolImages, kPicToThemes);
        themesShown = false;
    } else {
        layerList->setEnabled(false);
        layerList->ShowPanel(SW_HIDE);
        if (toggle)
            toggle->SetImage(&TheAppData().toolImages, kPicToLayers);
        UpdateThemeStates();
        themesShown = true;
    }
    for (CColorButton* button : themeButtons)
        button->ShowButton(themesShown);
    SetTexts();
    ArrangeControls();
}

void CDialogMapTheme::ArrangeControls()
{
    // The theme view uses half of initialWidth. Example: an initialWidth of 500 gives w 250, a
    // close button 122 wide, a toggle at x 125 that is 125 wide, and theme buttons 245 wide.
    const int w = themesShown ? initialWidth / 2 : initialWidth;
    resize(w, height());
    if (auto* close = GetDlgItem<QWidget>(IDCANCEL))
        close->setGeometry(close->x(), close->y(), w / 2 - 3, close->height());
    if (auto* toggle = GetDlgItem<QWidget>(IDOK))
        toggle->setGeometry(w / 2, toggle->y(), w / 2, toggle->height());
    for (CColorButton* button : themeButtons)
        button->setGeometry(button->x(), button->y(), w - 5, button->height());
}

void CDialogMapTheme::OnClosePanel()
{
    ShowPanel(SW_HIDE);
}

int CDialogMapTheme::ShowPanel(int cmd)
{
    // The list shows the map's layers as they are now (layers added elsewhere meanwhile).
    if (cmd == SW_SHOW && !themesShown && layerList)
        layerList->FillList();
    return CFormTemplate::ShowPanel(cmd);
}
