#include "Toolbar.h"

#include <QMainWindow>
#include <QPainter>
#include <QPushButton>

#include "GisMap.h"
#include "MapControl.h"
#include "MapModes.h"
#include "shell/AppData.h"
#include "workspace/DialogMap.h"

namespace {

struct ButtonSpec {
    int id;
    const char16_t* captionKey;
    const char16_t* caption;
    const char16_t* tooltipKey;
    const char16_t* tooltip;
    int image;
};

// Top to bottom; the last one sits at the bottom of the panel.
const ButtonSpec kButtons[] = {
    {IDC_TB_OPEN_WORK, u"BT_OPEN_WORK", u"Ava töö", u"TT_OPEN_WORK", u"Avab kaardile töökäsu", 30},
    {IDC_TB_GPS_CENTER, u"BT_GPS_CENTER", u"Asukoht keskel", u"TT_GPS_CENTER", u"GPS asukoht alati kaardi keskel", 24},
    {IDC_TB_ZOOMIN, u"BT_ZOOMIN", u"Suurenda", u"TT_ZOOMIN", u"Suurenda kaarti", 16},
    {IDC_TB_ZOOMOUT, u"BT_ZOOMOUT", u"Vähenda", u"TT_ZOOMOUT", u"Vähenda kaarti", 17},
    {IDC_TB_PAN_SEL, u"BT_PAN_SEL", u"Nihuta/Vali", u"TT_PAN_SEL", u"Nihuta kaarti, klik valib kaardilt objekti", 18},
    {IDC_TB_SEARCH, u"BT_SEARCH", u"Otsi", u"TT_SEARCH", u"Otsitakse aadressi või katastritunnust", 29},
    {IDC_TB_SCALE, u"BT_SCALE", u"X | Y | Z", u"TT_SCALE", u"Määra kaardi mõõtkava ja keskpunkt", 19},
    {IDC_TB_RULER, u"BT_RULER", u"Joonlaud", u"TT_RULER", u"Pindala või pikkuse mõõdik", 20},
    {IDC_TB_PRINT, u"BT_PRINT", u"Salvesta kaart", u"TT_PRINT", u"Salvesta mõõtkavas kaart", 42},
    {IDC_TB_EDITTOOL, u"BT_EDITTOOL", u"Muuda", u"TT_EDITTOOL", u"Avatakse tööriistariba kaardiobjektide lisamiseks ja muutmiseks", 23},
    {IDC_TB_LAYERS, u"BT_LAYERS", u"Kihid", u"TT_LAYERS", u"Kaardikihitide halduse aken", 21},
    {IDC_TB_SETTINGS, u"BT_SETTINGS", u"Seaded", u"TT_SETTINGS", u"Erinevad programmi seaded", 54},
    {IDC_TB_EXIT, u"BT_EXIT", u"Välju", u"TT_EXIT", u"Tarkvarast väljumine", 59},
};

// Black buttons, white text; a checked or pressed button is RGB 0, 109, 204; each with a
// 3-pixel RGB 51, 51, 51 line along its bottom edge.
const char* const kButtonStyle =
    "QPushButton { background: #000000; color: #ffffff; border: none;"
    " border-bottom: 3px solid #333333; font-weight: bold; padding: 2px; }"
    "QPushButton:hover { background: #333333; }"
    "QPushButton:checked, QPushButton:pressed { background: #006dcc; }";

QString Text(const char16_t* key, const char16_t* def)
{
    return GetUIText(TheAppData(), CStrW(key), CStrW(def));
}

}  // namespace

CToolbar::CToolbar(QWidget* parent, int screenHeight) : QWidget(parent), showScale(screenHeight > 900)
{
    setObjectName(QStringLiteral("121"));
    setStyleSheet(QString::fromLatin1(kButtonStyle));
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::number(spec.id));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        const int id = spec.id;
        connect(button, &QPushButton::clicked, this, [this, button, id](bool nowChecked) {
            // The checked state belongs to the map dialog's UpdateToolbar: a click does not
            // toggle it, the command decides from the state it had.
            button->setChecked(!nowChecked);
            OnCommand(id);
        });
    }
    if (!showScale)
        Button(IDC_TB_SCALE)->hide();
    SetTexts();
}

QPushButton* CToolbar::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QList<QPushButton*> CToolbar::VisibleButtons() const
{
    QList<QPushButton*> list;
    for (const ButtonSpec& spec : kButtons)
        if (QPushButton* b = Button(spec.id); b && !b->isHidden())
            list.append(b);
    return list;
}

void CToolbar::SetTexts()
{
    setWindowTitle(Text(u"WN_TOOLBAR", u"Menüü"));
    for (const ButtonSpec& spec : kButtons) {
        QPushButton* b = Button(spec.id);
        b->setText(Text(spec.captionKey, spec.caption));
        b->setToolTip(Text(spec.tooltipKey, spec.tooltip));
    }
    update();
}

void CToolbar::SetCheck(int id, bool checked)
{
    if (QPushButton* b = Button(id))
        b->setChecked(checked);
}

bool CToolbar::IsChecked(int id) const
{
    QPushButton* b = Button(id);
    return b && b->isChecked();
}

// A column of equal buttons with 1-pixel margins and spacing; the exit button at the bottom.
void CToolbar::Arrange()
{
    const QList<QPushButton*> buttons = VisibleButtons();
    if (buttons.isEmpty())
        return;
    const int margin = 1;
    const int spacing = 1;
    const int count = static_cast<int>(buttons.size());
    const int usable = height() - 2 * margin - (count - 1) * spacing;
    const int each = std::max(0, std::min(usable / count, 96));
    const int w = std::max(0, width() - 2 * margin);
    int y = margin;
    for (int i = 0; i + 1 < count; ++i) {
        buttons[i]->setGeometry(margin, y, w, each);
        y += each + spacing;
    }
    buttons.last()->setGeometry(margin, std::max(y, height() - margin - each), w, each);
}

void CToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void CToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CToolbar::OnGpsCenter()
{
    CAppData& settings = TheAppData();
    if (settings.gpsRunning) {
        settings.gpsAutocenter = settings.gpsAutocenter == 1 ? 0 : 1;
        SetCheck(IDC_TB_GPS_CENTER, settings.gpsAutocenter == 1);
    } else {
        // The GPS is started through the GPS panel, when it exists.
        if (mapDialog && mapDialog->GetPanel(MapPanel::Gps))
            mapDialog->UpdateToolbar();
        settings.gpsAutocenter = 1;
        SetCheck(IDC_TB_GPS_CENTER, settings.gpsRunning);
    }
}

void CToolbar::OnCommand(int id)
{
    if (id == IDC_TB_EXIT) {
        if (QWidget* frame = window())
            QMetaObject::invokeMethod(frame, "close", Qt::QueuedConnection);
        return;
    }
    if (id == IDC_TB_GPS_CENTER) {
        OnGpsCenter();
        return;
    }
    CDialogMap* dlg = mapDialog;
    if (!dlg)
        return;
    MapControl* control = dlg->GetMapControl();
    auto setTool = [control](int mode) {
        if (control)
            control->SetMode(mode);
    };
    const bool checked = IsChecked(id);
    switch (id) {
    case IDC_TB_ZOOMIN:
    case IDC_TB_ZOOMOUT:
    case IDC_TB_PAN_SEL:
        dlg->SetSelectSeveral(false);
        setTool(id == IDC_TB_ZOOMIN ? MODE_ZOOM_IN : id == IDC_TB_ZOOMOUT ? MODE_ZOOM_OUT : MODE_PAN);
        dlg->HidePanel(MapPanel::Measure);
        dlg->UpdateToolbar();
        break;
    case IDC_TB_RULER:
        if (!checked) {
            dlg->ShowMeasurePanel(true);
            break;
        }
        dlg->SetSelectSeveral(false);
        setTool(MODE_PAN);
        dlg->HidePanel(MapPanel::Measure);
        dlg->UpdateToolbar();
        break;
    case IDC_TB_LAYERS:
        checked ? (dlg->HidePanel(MapPanel::Layers), dlg->UpdateToolbar()) : dlg->ShowLayersPanel(true);
        break;
    case IDC_TB_SETTINGS:
        checked ? (dlg->HidePanel(MapPanel::Settings), dlg->UpdateToolbar()) : dlg->ShowSettingsDialog(true);
        break;
    case IDC_TB_EDITTOOL:
        if (!checked) {
            dlg->ShowEditPanel(true);
            break;
        }
        setTool(MODE_PAN);
        dlg->HidePanel(MapPanel::Edit);
        dlg->UpdateToolbar();
        break;
    case IDC_TB_SCALE:
        if (!checked) {
            dlg->ShowScalePanel(true);
            break;
        }
        dlg->SetSelectSeveral(false);
        dlg->HidePanel(MapPanel::Scale);
        dlg->UpdateToolbar();
        break;
    case IDC_TB_SEARCH:
        checked ? (dlg->HidePanel(MapPanel::Search), dlg->UpdateToolbar()) : dlg->ShowSearchPanel(true);
        break;
    case IDC_TB_PRINT:
        dlg->ShowPrintPanel(true);
        break;
    default:
        break;  // opening a work archive belongs to the work-order part
    }
}
