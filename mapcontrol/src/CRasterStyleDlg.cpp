// The raster style dialog (1008): transparency, contrast, brightness, a transparent colour
// (typed or picked from the preview) and greyscale of a raster layer, over a preview of the
// layer's file that can be zoomed and scrolled.
#include <QEvent>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

#include <cmath>

#include "CColorSwatch.h"
#include "CMapControl.h"
#include "StyleDialogs.h"

namespace {

// Identifiers of the preview's scroll bars, zoom buttons, key colour swatch and colour-pick
// button; the bound sliders, edits and check boxes use bare numbers.
constexpr int IDC_VSCROLL = 1054;
constexpr int IDC_HSCROLL = 1055;
constexpr int IDC_ZOOM_IN = 1056;
constexpr int IDC_ZOOM_OUT = 1057;
constexpr int IDC_KEY_COLOUR = 1047;
constexpr int IDC_PICK = 1060;

// The bars sit along the sample group's right and bottom edges (the vertical one at 262 from 16
// down to 140, the horizontal one at 140 from 13 across to 262), and SetUpPreview derives the
// preview pane from their positions.
const ControlRow kRows[] = {
    {IDC_SAMPLE, ControlKind::GroupBox, 7, 4, 271, 150, "Näidis"},
    {IDC_VSCROLL, ControlKind::Custom, 262, 16, 10, 124, nullptr, nullptr, TBS_VERT},
    {IDC_HSCROLL, ControlKind::Custom, 13, 140, 249, 10},
    {IDC_ZOOM_IN, ControlKind::Button, 224, 157, 25, 14, "+", nullptr, WS_TABSTOP},
    {IDC_ZOOM_OUT, ControlKind::Button, 253, 157, 25, 14, "-", nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 160, 80, 8, "Läbipaistvus"},
    {1048, ControlKind::Slider, 7, 169, 120, 14, nullptr, nullptr, WS_TABSTOP},
    {1049, ControlKind::Edit, 130, 170, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 188, 80, 8, "Kontrastsus"},
    {1050, ControlKind::Slider, 7, 197, 120, 14, nullptr, nullptr, WS_TABSTOP},
    {1051, ControlKind::Edit, 130, 198, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {IDC_STATIC_TEXT, ControlKind::Label, 7, 216, 80, 8, "Heledus"},
    {1052, ControlKind::Slider, 7, 225, 120, 14, nullptr, nullptr, WS_TABSTOP},
    {1053, ControlKind::Edit, 130, 226, 27, 12, nullptr, nullptr, WS_TABSTOP},
    {1046, ControlKind::CheckBox, 166, 178, 100, 10, "Läbipaistev värv", nullptr, WS_TABSTOP},
    {IDC_KEY_COLOUR, ControlKind::ListBox, 166, 191, 50, 14},
    {IDC_PICK, ControlKind::Custom, 220, 191, 58, 14, "Select color", nullptr, WS_TABSTOP},
    {1061, ControlKind::CheckBox, 166, 212, 100, 10, "Halltoonides", nullptr, WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 166, 248, 55, 15, "OK", nullptr, WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 223, 248, 55, 15, "Loobu", nullptr, WS_TABSTOP},
};
const DialogTemplate kDialog{1008, "Rastri stiil", "MS Sans Serif", 8, 285, 271};

// The scroll bars and the colour-pick button (a check box that looks like a push button).
QWidget* MakeRasterControl(const ControlRow& row, QWidget* parent)
{
    // A bar's value is a percentage of the zoomed raster's size, which ScrollOffset turns into
    // pixels; DrawSample later resizes the page step to the part shown.
    if (row.id == IDC_VSCROLL || row.id == IDC_HSCROLL) {
        auto* bar = new QScrollBar(row.id == IDC_VSCROLL ? Qt::Vertical : Qt::Horizontal, parent);
        bar->setRange(0, 100);
        bar->setPageStep(10);
        bar->setSingleStep(10);
        return bar;
    }
    // Checkable, so that "checked" means waiting for a click on the preview; eventFilter reads and
    // clears this state.
    if (row.id == IDC_PICK) {
        auto* button = new QPushButton(parent);
        button->setCheckable(true);
        return button;
    }
    return nullptr;
}

// A file the preview can show: none for a query file.
QString PreviewFile(const char* name)
{
    // A null name means there is no preview file, which hides the bars and zoom buttons.
    if (!name)
        return QString();
    const QString file = QString::fromUtf8(name);
    // Compared case-insensitively on the last three characters: "roads.QRY" gives no preview,
    // while "map.tif" is kept.
    return file.right(3).compare("qry", Qt::CaseInsensitive) == 0 ? QString() : file;
}

}  // namespace

int CRasterStyleDlg::ZoomIn(int value)
{
    // Steps of 5 below 30 and of 30 from 30, capped at 150: 25 becomes 30, 30 becomes 60 and 140
    // becomes 150.
    return std::min(150, value + (value >= 30 ? 30 : 5));
}

int CRasterStyleDlg::ZoomOut(int value)
{
    // Steps of 5 up to 30 and of 20 above, floored at 10: 30 becomes 25, 60 becomes 40 and 12
    // becomes 10. ZoomOut does not always undo ZoomIn, so 30 zoomed in and out gives 40.
    return std::max(10, value - (value <= 30 ? 5 : 20));
}

CRasterStyleDlg::CRasterStyleDlg(CImageStyle* caller, CMapControl* owner, const char* rasterFile)
    : CStyleDialog(owner, kDialog, kRows, MakeRasterControl), record(caller), work(*caller),
      file(PreviewFile(rasterFile))
{
    // Each control starts from the caller's record, but every callback writes only to the work
    // copy that the preview draws.
    BindSlider(1048, 1049, 0, 100, record->transparency, [this](int v) { work.transparency = v; });
    BindSlider(1050, 1051, -100, 100, record->contrast, [this](int v) { work.contrast = v; });
    BindSlider(1052, 1053, -100, 100, record->brightness, [this](int v) { work.brightness = v; });
    BindCheck(1046, record->colourKey, [this](int v) { work.colourKey = v; });
    BindSwatch(IDC_KEY_COLOUR, record->keyColour, [this](COLORREF c) { work.keyColour = c; });
    BindCheck(1061, record->greyscale, [this](int v) { work.greyscale = v; });
    SetUpPreview();
    EndInit();
}

void CRasterStyleDlg::SetUpPreview()
{
    auto* vbar = Control<QScrollBar>(IDC_VSCROLL);
    auto* hbar = Control<QScrollBar>(IDC_HSCROLL);
    auto* group = Control<QGroupBox>(IDC_SAMPLE);
    // Without a file, the preview takes the whole sample rectangle and the scroll and zoom
    // controls are hidden.
    if (file.isEmpty()) {
        for (int id : {IDC_VSCROLL, IDC_HSCROLL, IDC_ZOOM_IN, IDC_ZOOM_OUT})
            Control<QWidget>(id)->hide();
        preview = SampleRect();
    } else {
        // The bars are the dialog's children: their rectangles in the group's coordinates.
        const QRect v(group->mapFrom(this, vbar->geometry().topLeft()), vbar->size());
        const QRect h(group->mapFrom(this, hbar->geometry().topLeft()), hbar->size());
        // The pane runs from the horizontal bar's left edge and the vertical bar's top to one
        // pixel short of each bar. For example, a vertical bar at left 255, top 10 and a
        // horizontal bar at left 6, top 131 give (6,10)-(254,130).
        preview = QRect(QPoint(h.left(), v.top()), QPoint(v.left() - 1, h.top() - 1));
    }
    PlaceSample(preview);
    // These connections are made even when the bars are hidden; any value change redraws the
    // preview.
    for (QScrollBar* bar : {vbar, hbar})
        connect(bar, &QScrollBar::valueChanged, this, [this] { RedrawSample(); });
    connect(Control<QPushButton>(IDC_ZOOM_IN), &QPushButton::clicked, this,
            [this] { SetZoom(ZoomIn(zoom)); });
    connect(Control<QPushButton>(IDC_ZOOM_OUT), &QPushButton::clicked, this,
            [this] { SetZoom(ZoomOut(zoom)); });
    // The sample pane is the group's child: its mouse goes through the dialog's filter.
    for (QObject* child : group->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->geometry() == preview) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
}

void CRasterStyleDlg::SetZoom(int value)
{
    zoom = value;
    RedrawSample();
}

QPoint CRasterStyleDlg::ScrollOffset() const
{
    // A bar value of 20 over a zoomed width of 500 gives a 100-pixel offset; before the first
    // draw, zoomed holds whatever it started with.
    return QPoint(Control<QScrollBar>(IDC_HSCROLL)->value() * zoomed[0] / 100,
                  Control<QScrollBar>(IDC_VSCROLL)->value() * zoomed[1] / 100);
}

void CRasterStyleDlg::DrawSample(HDC dc, const QRect& r)
{
    const QPoint offset = ScrollOffset();
    const QByteArray name = file.toUtf8();
    // The ends are passed one past the QRect's inclusive edges, so right minus left equals the
    // pane's width. The call writes the raster's zoomed size into zoomed.
    control->DrawRasterPreview(&work, dc, r.left(), r.top(), r.right() + 1, r.bottom() + 1,
                               offset.x(), offset.y(), file.isEmpty() ? nullptr : name.constData(),
                               zoom, zoomed);
    // A zero zoomed size means no raster was drawn, and the page steps are left unchanged.
    if (zoomed[0] > 0 && zoomed[1] > 0) {
        // The bars' pages: the part of the zoomed raster the preview shows.
        const QSignalBlocker h(Control<QScrollBar>(IDC_HSCROLL));
        const QSignalBlocker v(Control<QScrollBar>(IDC_VSCROLL));
        auto* hbar = Control<QScrollBar>(IDC_HSCROLL);
        auto* vbar = Control<QScrollBar>(IDC_VSCROLL);
        // The page step is the share of the zoomed raster that the pane shows, as a percentage: a
        // pane whose right edge is at 248 over a zoomed width of 496 gives 50, and it is never
        // below 1.
        hbar->setPageStep(std::max(1, preview.right() * 100 / zoomed[0]));
        vbar->setPageStep(std::max(1, preview.bottom() * 100 / zoomed[1]));
    }
}

bool CRasterStyleDlg::eventFilter(QObject* watched, QEvent* event)
{
    auto* pick = Control<QPushButton>(IDC_PICK);
    auto* pane = qobject_cast<QWidget*>(watched);
    // Events for non-widgets, or when the pick button is missing, go straight to the base filter.
    if (!pane || !pick)
        return CStyleDialog::eventFilter(watched, event);
    // While picking, the pane shows a crosshair, and an arrow otherwise.
    if (event->type() == QEvent::MouseMove)
        pane->setCursor(pick->isChecked() ? Qt::CrossCursor : Qt::ArrowCursor);
    // Only a left press during picking is taken; picking ends after one click.
    if (event->type() == QEvent::MouseButtonPress && pick->isChecked()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            pick->setChecked(false);
            pane->setCursor(Qt::ArrowCursor);
            PickColour(mouse->position().toPoint());
            // Consumed, so the press does not reach the pane.
            return true;
        }
    }
    return CStyleDialog::eventFilter(watched, event);
}

void CRasterStyleDlg::PickColour(const QPoint& point)
{
    // Without a raster shown there is no pixel under the pointer.
    if (zoomed[0] <= 0 || zoomed[1] <= 0 || zoom <= 0)
        return;
    const QPoint offset = ScrollOffset();
    const double x = point.x() + offset.x();
    const double y = point.y() + offset.y();
    // The zoomed raster's pixel under the pointer, back at the raster's own size.
    const double fullW = zoomed[0] * 100.0 / zoom;
    const double fullH = zoomed[1] * 100.0 / zoom;
    const auto column = static_cast<int>(std::trunc(fullW * (x * 100.0 / zoomed[0]) / 100.0));
    const auto row = static_cast<int>(std::trunc(fullH * (y * 100.0 / zoomed[1]) / 100.0));
    // The picked colour goes to both the swatch and the work copy, and the redraw shows it
    // applied.
    const COLORREF colour = control->GetRasterPixel(column, row);
    Control<CColorSwatch>(IDC_KEY_COLOUR)->SetColor(colour);
    work.keyColour = colour;
    RedrawSample();
}
