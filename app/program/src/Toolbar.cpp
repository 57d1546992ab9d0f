/*
 * Holds the table of side-panel buttons and CToolbar, the panel built from it. Create lays out one
 * button per table row plus a hidden, disabled OK and Cancel. OnInitDialog connects each click to
 * OnCommand, then sets the images, texts and fixed colours. StackButtons decides which buttons
 * enter the panel's stack, using the hidden set from SetHiddenButtons and showScale, and it pins
 * the exit button to the bottom. OnCommand sends a click to closing the main window, to GPS
 * centring, or to the map dialog given by SetMapDialog. Without that dialog, the other buttons do
 * nothing.
 */
#include "Toolbar.h"

#include "FrameToolTip.h"
#include "MainFrame.h"
#include <QMainWindow>
#include <QPainter>
#include "shell/gui/ThemedControls.h"
#include "platform/qt/ControlTable.h"

#include "MapModes.h"
#include "shell/AppData.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/mapdialog/DialogMap.h"
#include "workspace/panelowner/MapToolState.h"

namespace {

// Top to bottom; the last one sits at the bottom of the panel.
const ToolButtonRow kButtons[] = {
    {IDC_TB_OPEN_WORK, u"BT_OPEN_WORK", u"Ava töö", u"TT_OPEN_WORK", u"Avab kaardile töökäsu", 30},
    {IDC_TB_GPS_CENTER, u"BT_GPS_CENTER", u"Asukoht keskel", u"TT_GPS_CENTER",
     u"GPS asukoht alati kaardi keskel", 24},
    {IDC_TB_ZOOMIN, u"BT_ZOOMIN", u"Suurenda", u"TT_ZOOMIN", u"Suurenda kaarti", 16},
    {IDC_TB_ZOOMOUT, u"BT_ZOOMOUT", u"Vähenda", u"TT_ZOOMOUT", u"Vähenda kaarti", 17},
    {IDC_TB_PAN_SEL, u"BT_PAN_SEL", u"Nihuta/Vali", u"TT_PAN_SEL",
     u"Nihuta kaarti, klik valib kaardilt objekti", 18},
    {IDC_TB_SEARCH, u"BT_SEARCH", u"Otsi", u"TT_SEARCH", u"Otsitakse aadressi või katastritunnust",
     29},
    {IDC_TB_SCALE, u"BT_SCALE", u"X | Y | Z", u"TT_SCALE", u"Määra kaardi mõõtkava ja keskpunkt",
     19},
    {IDC_TB_RULER, u"BT_RULER", u"Joonlaud", u"TT_RULER", u"Pindala või pikkuse mõõdik", 20},
    {IDC_TB_PRINT, u"BT_PRINT", u"Salvesta kaart", u"TT_PRINT", u"Salvesta mõõtkavas kaart", 42},
    {IDC_TB_EDITTOOL, u"BT_EDITTOOL", u"Muuda", u"TT_EDITTOOL",
     u"Avatakse tööriistariba kaardiobjektide lisamiseks ja muutmiseks", 23},
    {IDC_TB_LAYERS, u"BT_LAYERS", u"Kihid", u"TT_LAYERS", u"Kaardikihitide halduse aken", 21},
    {IDC_TB_SETTINGS, u"BT_SETTINGS", u"Seaded", u"TT_SETTINGS", u"Erinevad programmi seaded", 54},
    {IDC_TB_EXIT, u"BT_EXIT", u"Välju", u"TT_EXIT", u"Tarkvarast väljumine", 59},
};

// Looks up a UI text by key, with def as the fallback; both button captions and tooltips go
// through it.
QString Text(const char16_t* key, const char16_t* def)
{
    return GetUIText(TheAppData(), CStrW(key), CStrW(def));
}

}  // namespace

std::span<const ToolButtonRow> ToolButtonRows()
{
    // The span views the namespace-scope array, so it stays valid for the whole program run.
    return kButtons;
}

QString ToolButtonCaption(const ToolButtonRow& row)
{
    return Text(row.captionKey, row.caption);
}

CToolbar::CToolbar(QWidget* parent, int screenHeight)
    : CFormTemplate(121, parent), showScale(screenHeight > 900)
{
    // Qt::Widget makes the panel a child widget inside its parent rather than a window of its own.
    setWindowFlags(Qt::Widget);
    arrangeOnSize = true;
}

bool CToolbar::Create()
{
    std::vector<ControlRow> controls;
    int y = 2;
    // Buttons are placed 28 units apart from y = 2. With thirteen rows the exit button sits at
    // 338, the loop leaves y at 366, and the template height becomes 380.
    for (const ToolButtonRow& row : kButtons) {
        controls.push_back({row.id, ControlKind::Button, 2, y, 76, 26, nullptr, nullptr, 0});
        y += 28;
    }
    // OK and Cancel are created hidden and disabled, so they never show or take a click.
    controls.push_back(
        {IDOK, ControlKind::DefaultButton, 2, y, 30, 12, "OK", nullptr, CTL_HIDDEN | WS_DISABLED});
    controls.push_back({IDCANCEL, ControlKind::Button, 34, y, 30, 12, "Cancel", nullptr,
                        CTL_HIDDEN | WS_DISABLED});
    const DialogTemplate dlg{121, "Menüü", "MS Sans Serif", 8, 80, y + 14};
    return CFormTemplate::Create(dlg, controls);
}

BOOL CToolbar::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    // The image list is loaded here; the SetImage loop below points each button into it by the
    // row's image index.
    LoadProgramImageList(tools, IDB_TOOLS);
    imageList = &tools;
    for (const ToolButtonRow& row : kButtons) {
        CColorButton* button = Button(row.id);
        if (!button)
            continue;
        button->setFocusPolicy(Qt::NoFocus);
        const int id = row.id;
        // id is captured by value, so each button runs OnCommand with its own row's id, the same
        // path a direct OnCommand call takes.
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        // On a low screen the scale button is also drawn disabled, besides being left out of the
        // stack.
        if (id == IDC_TB_SCALE && !showScale)
            button->drawEnabled = 0;
        button->SetGradient(false);
    }
    StackButtons();
    SetTexts();
    for (const ToolButtonRow& row : kButtons)
        if (CColorButton* b = Button(row.id))
            b->SetImage(&tools, row.image);
    buttons.margin = 1;
    buttons.spacing = 1;
    ApplyColors();
    // The argument is ignored by this class's SetColorScheme, which always applies the fixed
    // colours.
    SetColorScheme(TheAppData().colorScheme);
    return 1;
}

CColorButton* CToolbar::Button(int id) const
{
    return GetDlgItem<CColorButton>(id);
}

void CToolbar::SetHiddenButtons(const std::set<int>& ids)
{
    hidden = ids;
    StackButtons();
}

void CToolbar::StackButtons()
{
    // The stack is rebuilt from scratch on each call. bottomIndex stays -1 when the exit button is
    // hidden, so no button is pinned.
    buttons.Clear();
    buttons.bottomIndex = -1;
    for (const ToolButtonRow& row : kButtons) {
        CColorButton* b = Button(row.id);
        if (!b)
            continue;
        // A button is left out when the user hid it, or when it is the scale button on a low
        // screen.
        const bool shown = !hidden.contains(row.id) && (row.id != IDC_TB_SCALE || showScale);
        b->setVisible(shown);
        if (!shown)
            continue;
        const int index = buttons.Add(b);
        if (row.id == IDC_TB_EXIT)
            buttons.bottomIndex = index;
    }
    // Arranging is skipped while the panel has no size yet, for example before its first layout.
    if (width() > 0 && height() > 0)
        buttons.Arrange(width(), height());
    update();
}

QList<CColorButton*> CToolbar::VisibleButtons() const
{
    QList<CColorButton*> list;
    for (const ToolButtonRow& row : kButtons)
        if (CColorButton* b = Button(row.id); b && !b->isHidden())
            list.append(b);
    return list;
}

void CToolbar::SetTexts()
{
    setWindowTitle(Text(u"WN_TOOLBAR", u"Menüü"));
    for (const ToolButtonRow& row : kButtons) {
        CColorButton* b = Button(row.id);
        if (!b)
            continue;
        const QString caption = Text(row.captionKey, row.caption);
        b->setText(caption);
        CreateToolTips();
        // The tooltip combines the caption with the row's tooltip text, both looked up through
        // Text.
        b->setToolTip(FrameToolTip(caption, Text(row.tooltipKey, row.tooltip)));
    }
    update();
}

void CToolbar::SetColorScheme(int)
{
    // These colours are fixed, whatever scheme id is passed.
    textColor = editTextColor = 0xFFFFFF;
    backColor = buttonBottomColor = disabledBackColor = 0x000000;
    lineColor = 13397248;  // RGB 0, 109, 204
    disabledTextColor = 0x333333;
    // Every button, also one the user hid for now: it looks the same when shown again.
    for (const ToolButtonRow& row : kButtons) {
        CColorButton* b = Button(row.id);
        if (!b)
            continue;
        b->gradient = 0;
        b->bottomLine = 1;
        b->rightLine = 0;
        b->SetColors(textColor, backColor, editTextColor, lineColor);
        b->topColor = ARGB(lineColor);
        b->bottomColor = ARGB(buttonBottomColor);
        b->hotColor = 0xFF333333;
        b->disabledTextColor = disabledTextColor;
        b->disabledBackColor = disabledBackColor;
    }
    update();
}

void CToolbar::SetCheck(int id, bool checked)
{
    // An unknown id changes nothing.
    if (CColorButton* b = Button(id)) {
        b->SetCheck(checked);
        b->update();
    }
}

bool CToolbar::IsChecked(int id) const
{
    CColorButton* b = Button(id);
    // An unknown id reads as unchecked.
    return b && b->GetCheck();
}

void CToolbar::OnSize(int cx, int cy)
{
    CFormTemplate::OnSize(cx, cy);
}

void CToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole panel black behind the buttons.
    painter.fillRect(rect(), Qt::black);
}

void CToolbar::OnGpsCenter()
{
    CAppData& settings = TheAppData();
    // Without a map dialog, centring is set on and the button is shown unchecked.
    if (!mapDialog) {
        settings.gpsAutocenter = 1;
        SetCheck(IDC_TB_GPS_CENTER, false);  // no GPS runs without a map
        return;
    }
    // The button follows the tool state's notice (centring on and the GPS running): one
    // notice for the step, the GPS's own start included.
    MapToolState::Hold step(mapDialog->ToolState());
    GpsSession& gps = mapDialog->GetGps();
    if (gps.IsRunning()) {
        // While the GPS runs, the button toggles centring: 1 becomes 0, and any other value
        // becomes 1.
        settings.gpsAutocenter = settings.gpsAutocenter == 1 ? 0 : 1;
    } else {
        // A stopped GPS is started and centring is forced on, whatever its earlier value.
        gps.Start();
        settings.gpsAutocenter = 1;
    }
    // The notice comes after both the GPS state and the setting have changed.
    mapDialog->ToolState().Notice();
}

void CToolbar::OnCommand(int id)
{
    if (id == IDC_TB_EXIT) {
        // The main frame closes, also when the pane floats in a window of its own.
        QWidget* frame = mainWindow;
        if (!frame)
            frame = window();
        // The queued call makes close run from the event loop after this click handler has
        // returned.
        QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
        return;
    }
    if (id == IDC_TB_GPS_CENTER) {
        OnGpsCenter();
        return;
    }
    // Every command below acts on the map dialog, so without one the click is ignored.
    CDialogMap* dlg = mapDialog;
    if (!dlg)
        return;
    // A checked panel button hides its panel, an unchecked one shows it; the dialog's notice
    // brings the buttons in line afterwards.
    const bool show = !IsChecked(id);
    switch (id) {
    case IDC_TB_ZOOMIN:
        dlg->SetTool(MODE_ZOOM_IN);
        break;
    case IDC_TB_ZOOMOUT:
        dlg->SetTool(MODE_ZOOM_OUT);
        break;
    case IDC_TB_PAN_SEL:
        dlg->SetTool(MODE_PAN);
        break;
    case IDC_TB_RULER:
        // An unchecked ruler opens the measure panel; a checked one switches to the pan tool.
        show ? dlg->ShowMeasurePanel(true) : dlg->SetTool(MODE_PAN);
        break;
    case IDC_TB_LAYERS:
        dlg->ShowLayersPanel(show);
        break;
    case IDC_TB_SETTINGS:
        dlg->ShowSettingsDialog(show);
        break;
    case IDC_TB_EDITTOOL:
        dlg->ShowEditPanel(show);
        break;
    case IDC_TB_SCALE:
        dlg->ShowScalePanel(show);
        break;
    case IDC_TB_SEARCH:
        dlg->ShowSearchPanel(show);
        break;
    case IDC_TB_PRINT:
        // Print always opens its panel, whatever the checked state.
        dlg->ShowPrintPanel(true);
        break;
    case IDC_TB_OPEN_WORK:
        // Opening a work ignores show.
        dlg->OpenWork();
        break;
    default:
        // Ids with no case here, such as a button not in this switch, do nothing.
        break;
    }
}
