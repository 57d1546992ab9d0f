// The layer style panel and its style sample buttons.
#include "workspace/panels/DialogMapStyle.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "GisLayer.h"
#include "MapControl.h"
#include "platform/qt/DeviceContext.h"
#include "shell/AppData.h"
#include "shell/WindowText.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"
#include "workspace/panels/PanelSupport.h"

namespace {

// This is the cap on both zoom bounds and on non-cadastre label bounds for the base layers in
// ApplyZoomRanges.
constexpr double kBaseZoomLimit = 5000;
// This is the cap on the cadastre layer's label zoom bounds.
constexpr double kCadastreLabelLimit = 2500;
// This is the buffer size for one field name from GetFieldInfo.
constexpr int kFieldNameSize = 256;

// CreateControl turns the four style button rows into CMapStyleButton. The labels numbered 1146 to
// 1150 only ever get texts, so they have no named IDs. The OK row is hidden and disabled.
const ControlRow kRows[] = {
    {IDC_STYLE_GROUP_STYLE, ControlKind::GroupBox, 5, 3, 250, 54, "Stiil", "LB_STYLE"},
    {IDC_STYLE_POINT, ControlKind::Button, 11, 14, 56, 36, "Punkt"},
    {IDC_STYLE_LINE, ControlKind::Button, 72, 14, 56, 36, "Joon"},
    {IDC_STYLE_AREA, ControlKind::Button, 133, 14, 56, 36, "Ala"},
    {IDC_STYLE_TEXT, ControlKind::Button, 194, 14, 56, 36, "Tekst"},
    {IDC_STYLE_ZOOM, ControlKind::CheckBox, 8, 61, 240, 13, "Kiht on nähtav vahemikus",
     "BT_STYLE_ZOOM"},
    {1146, ControlKind::Label, 18, 78, 62, 8, "Suurendus alates", "LB_STYLE_ZOOM_MIN"},
    {IDC_STYLE_ZOOM_MAX, ControlKind::Edit, 82, 76, 50, 12, nullptr, nullptr, ES_AUTOHSCROLL},
    {1147, ControlKind::Label, 140, 78, 58, 8, "Suurendus kuni", "LB_STYLE_ZOOM_MAX"},
    {IDC_STYLE_ZOOM_MIN, ControlKind::Edit, 200, 76, 50, 12, nullptr, nullptr, ES_AUTOHSCROLL},
    {IDC_STYLE_GROUP_LABEL, ControlKind::GroupBox, 5, 94, 250, 100, "Lipikud", "LB_STYLE_LABEL"},
    {IDC_STYLE_LABEL_ON, ControlKind::CheckBox, 12, 105, 236, 13, "Lipikud on kaardil nähtavad",
     "BT_STYLE_LABEL"},
    {1150, ControlKind::Label, 22, 122, 58, 8, "Lipiku veerg", "LB_STYLE_LABEL_COLUMN"},
    {IDC_STYLE_LABEL_COLUMN, ControlKind::DropDownList, 82, 120, 168, 100, nullptr, nullptr,
     WS_VSCROLL},
    {IDC_STYLE_LABEL_ZOOM, ControlKind::CheckBox, 12, 136, 236, 13, "Lipikud on nähtavad vahemikus",
     "BT_STYLE_LABEL_ZOOM"},
    {1148, ControlKind::Label, 22, 152, 58, 8, "Suurendus alates", "LB_STYLE_LABEL_ZOOM_MIN"},
    {IDC_STYLE_LABEL_ZOOM_MAX, ControlKind::Edit, 82, 150, 50, 12, nullptr, nullptr,
     ES_AUTOHSCROLL},
    {1149, ControlKind::Label, 140, 152, 58, 8, "Suurendus kuni", "LB_STYLE_LABEL_ZOOM_MAX"},
    {IDC_STYLE_LABEL_ZOOM_MIN, ControlKind::Edit, 200, 150, 50, 12, nullptr, nullptr,
     ES_AUTOHSCROLL},
    {IDC_STYLE_LABEL_DUP, ControlKind::CheckBox, 12, 165, 116, 13, "Luba korduvaid lipikuid",
     "BT_STYLE_LABEL_DUP"},
    {IDC_STYLE_LABEL_OVER, ControlKind::CheckBox, 132, 165, 118, 13, "Luba lipikutel kattuda",
     "BT_STYLE_LABEL_OVER"},
    {IDC_STYLE_LABEL_PART, ControlKind::CheckBox, 12, 179, 236, 13,
     "Näita osaliselt nähtavatel objektidel", "BT_STYLE_LABEL_PART"},
    {IDOK, ControlKind::Button, 130, 199, 60, 16, "OK", nullptr, CTL_HIDDEN | WS_DISABLED},
    {IDCANCEL, ControlKind::Button, 195, 199, 60, 16, "Sulge", "BT_STYLE_CLOSE"},
};
// Run builds the modal dialog from this template, whose ID matches the one given to CFormTemplate
// in the constructor.
const DialogTemplate kTemplate{109, "Kihi stiil", "MS Sans Serif", 8, 260, 220};

// One control's text by key with its default.
struct TextRow {
    int id;
    const char16_t* key;
    const char16_t* text;
};
// SetTexts applies these rows in order. The four style buttons and the hidden OK button have no
// entry here.
const TextRow kTexts[] = {
    {IDCANCEL, u"BT_STYLE_CLOSE", u"Sulge"},
    {IDC_STYLE_ZOOM, u"BT_STYLE_ZOOM", u"Kiht on nähtav vahemikus"},
    {1146, u"LB_STYLE_ZOOM_MIN", u"Suurendus alates"},
    {1147, u"LB_STYLE_ZOOM_MAX", u"Suurendus kuni"},
    {IDC_STYLE_LABEL_ON, u"BT_STYLE_LABEL", u"Lipikud on kaardil nähtavad"},
    {1150, u"LB_STYLE_LABEL_COLUMN", u"Lipiku veerg"},
    {IDC_STYLE_LABEL_ZOOM, u"BT_STYLE_LABEL_ZOOM", u"Lipikud on nähtavad vahemikus"},
    {1148, u"LB_STYLE_LABEL_ZOOM_MIN", u"Suurendus alates"},
    {1149, u"LB_STYLE_LABEL_ZOOM_MAX", u"Suurendus kuni"},
    {IDC_STYLE_LABEL_DUP, u"BT_STYLE_LABEL_DUP", u"Luba korduvaid lipikuid"},
    {IDC_STYLE_LABEL_OVER, u"BT_STYLE_LABEL_OVER", u"Luba lipikutel kattuda"},
    {IDC_STYLE_LABEL_PART, u"BT_STYLE_LABEL_PART", u"Näita osaliselt nähtavatel objektidel"},
    {IDC_STYLE_GROUP_LABEL, u"LB_STYLE_LABEL", u"Lipikud"},
    {IDC_STYLE_GROUP_STYLE, u"LB_STYLE", u"Stiil"},
};

// The order here matches the kinds array in OnInitDialog index for index, so point, line, area and
// text pair up.
const int kStyleButtons[] = {IDC_STYLE_POINT, IDC_STYLE_LINE, IDC_STYLE_AREA, IDC_STYLE_TEXT};
// These lists are only used to colour the checks and edits.
const int kChecks[] = {IDC_STYLE_ZOOM,      IDC_STYLE_LABEL_ON,   IDC_STYLE_LABEL_ZOOM,
                       IDC_STYLE_LABEL_DUP, IDC_STYLE_LABEL_OVER, IDC_STYLE_LABEL_PART};
const int kEdits[] = {IDC_STYLE_ZOOM_MAX, IDC_STYLE_ZOOM_MIN, IDC_STYLE_LABEL_ZOOM_MAX,
                      IDC_STYLE_LABEL_ZOOM_MIN};

// Top and left get the first colour, and bottom and right the second. Swapping the pair turns a
// raised frame into a sunken one.
void Draw3dRect(QPainter& p, const QRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    p.setPen(ColorOf(topLeft));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(ColorOf(bottomRight));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

// --- CMapStyleButton --------------------------------------------------------------------------

// The sample fills the button moved in by 7 pixels, above a line for the button's caption.
void CMapStyleButton::DrawSample(QPainter& painter)
{
    // Room for the caption is taken off only when the inner rect is taller than two caption lines.
    // With a 15-pixel caption, a 50-pixel-high inner rect shrinks to 35.
    const int caption = fontMetrics().height() + 2;
    QRect r = rect().adjusted(7, 7, -7, -7);
    if (r.height() > 2 * caption)
        r.setBottom(r.bottom() - caption);
    // The device context wraps the painter so the map control's preview calls draw onto this
    // button. If it can't be made, no sample is drawn, and the frame is still painted in
    // paintEvent.
    HDC dc = CreatePainterDC(&painter);
    if (!dc)
        return;
    // QRect's right() and bottom() are inclusive, so 1 is added to pass exclusive edges. With left
    // 7 and width 42, right() is 48 and rt is 49.
    const int l = r.left(), t = r.top(), rt = r.right() + 1, b = r.bottom() + 1;
    switch (kind) {
    case STYLE_SAMPLE_SYMBOL:
        mapControl->DrawSymbolPreview(&style->symbol, dc, l, t, rt, b);
        break;
    case STYLE_SAMPLE_LINE:
        mapControl->DrawLinePreview(&style->line, dc, l, t, rt, b);
        break;
    case STYLE_SAMPLE_AREA:
        mapControl->DrawAreaPreview(&style->area, dc, l, t, rt, b);
        break;
    case STYLE_SAMPLE_TEXT:
        mapControl->DrawTextPreview(&style->text, dc, l, t, rt, b, "Aa");
        break;
    default:
        break;
    }
    DeleteDC(dc);
}

void CMapStyleButton::paintEvent(QPaintEvent* event)
{
    // The base button background is painted first. The sample and the caption come only when both
    // mapControl and style are set.
    CColorButton::paintEvent(event);
    QPainter painter(this);
    if (mapControl && style) {
        DrawSample(painter);
        const int h = fontMetrics().height();
        painter.setPen(ColorOf(isEnabled() ? textColor : disabledTextColor));
        painter.setFont(font());
        // The caption band is one font line high and ends 7 pixels above the bottom edge, below
        // the area the sample uses.
        painter.drawText(QRect(0, height() - 7 - h, width(), h),
                         Qt::AlignCenter | Qt::TextSingleLine, CaptionText());
    }
    // The frame is always drawn, inset 2 pixels at the top and left and 3 at the bottom and right.
    // Disabled wins over pressed, and pressed uses the normal colours swapped.
    const QRect frame = rect().adjusted(2, 2, -3, -3);
    if (!isEnabled())
        Draw3dRect(painter, frame, 0xC0C0C0, 0x969696);
    else if (pressed)
        Draw3dRect(painter, frame, 0, 0xC4C4C4);
    else
        Draw3dRect(painter, frame, 0xC4C4C4, 0);
}

void CMapStyleButton::mousePressEvent(QMouseEvent* event)
{
    // Only the left button sets pressed, which paintEvent uses to draw the sunken frame.
    if (event->button() == Qt::LeftButton)
        pressed = 1;
    CColorButton::mousePressEvent(event);
}

void CMapStyleButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = 0;
    CColorButton::mouseReleaseEvent(event);
}

void CMapStyleButton::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging out of the button while pressed clears pressed and repaints it raised. Moving back
    // in does not press it again, because only a left-button press sets it.
    if (!rect().contains(event->position().toPoint()) && pressed) {
        pressed = 0;
        update();
    }
}

// --- CDialogMapStyle --------------------------------------------------------------------------

CDialogMapStyle::CDialogMapStyle(CGisLayer* layer, CMapHost* host, QWidget* parent)
    : CFormTemplate(109, parent), layer(layer), host(host)
{
}

int CDialogMapStyle::Run()
{
    // DoModal builds the controls from kTemplate and kRows and returns the code the dialog ends
    // with. ApplyAndClose always ends it with IDCANCEL.
    return DoModal(kTemplate, kRows);
}

QWidget* CDialogMapStyle::CreateControl(const ControlRow& row)
{
    // The four style buttons become sample buttons with autoDefault off. Every other row uses the
    // base control.
    if (std::find(std::begin(kStyleButtons), std::end(kStyleButtons), row.id) !=
        std::end(kStyleButtons)) {
        auto* button = new CMapStyleButton(this);
        button->setAutoDefault(false);
        return button;
    }
    return CFormTemplate::CreateControl(row);
}

MapControl* CDialogMapStyle::Control() const
{
    // Gives null without a host, and then the style buttons draw no sample and the style editors
    // are not opened.
    return host ? host->GetMapControl() : nullptr;
}

BOOL CDialogMapStyle::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    // The layer's style and label style are copied into the dialog, so the editors work on these
    // copies. Only OnPointStyle and ApplyAndClose write them back to the layer.
    if (layer) {
        if (const CLayerStyle* s = layer->GetStyle())
            style = *s;
        if (const CTextStyle* t = layer->GetLabelStyle())
            labelHolder.text = *t;
    }
    const int kinds[] = {STYLE_SAMPLE_SYMBOL, STYLE_SAMPLE_LINE, STYLE_SAMPLE_AREA,
                         STYLE_SAMPLE_TEXT};
    // i walks kStyleButtons and kinds in step; 4 is the length of both. The text button points at
    // labelHolder, and the other three at style.
    for (int i = 0; i < 4; ++i)
        if (auto* b = GetDlgItem<CMapStyleButton>(kStyleButtons[i])) {
            b->kind = kinds[i];
            b->style = kinds[i] == STYLE_SAMPLE_TEXT ? &labelHolder : &style;
            b->mapControl = Control();
            buttons.Add(b);
        }
    // The close button joins the sample buttons in the buttons group.
    buttons.Add(GetDlgItem<CColorButton>(IDCANCEL));
    auto connectClick = [this](int id, void (CDialogMapStyle::*handler)()) {
        if (auto* w = GetDlgItem<QAbstractButton>(id))
            QObject::connect(w, &QAbstractButton::clicked, this,
                             [this, handler] { (this->*handler)(); });
    };
    connectClick(IDC_STYLE_POINT, &CDialogMapStyle::OnPointStyle);
    connectClick(IDC_STYLE_LINE, &CDialogMapStyle::OnLineStyle);
    connectClick(IDC_STYLE_AREA, &CDialogMapStyle::OnAreaStyle);
    connectClick(IDC_STYLE_TEXT, &CDialogMapStyle::OnTextStyle);
    // Only these three checks get a click handler. The other checks are only read when the dialog
    // applies.
    for (int id : {IDC_STYLE_LABEL_ON, IDC_STYLE_LABEL_ZOOM, IDC_STYLE_ZOOM})
        connectClick(id, &CDialogMapStyle::OnCheckChanged);
    ApplyColors();
    SetTexts();
    // Controls are filled last, after colours and texts, so the enabling reflects the layer's
    // values.
    FillControls();
    return 1;
}

void CDialogMapStyle::ApplyColors()
{
    // The base colouring runs first, and then each check, edit, group and the column list is
    // coloured on its own.
    CFormTemplate::ApplyColors();
    for (int id : kChecks)
        ApplyColorsToCheck(GetDlgItem<CColorCheck>(id));
    for (int id : kEdits)
        ApplyColorsToEdit(GetDlgItem<CColorEdit>(id));
    ApplyColorsToGroup(GetDlgItem<CColorGroup>(IDC_STYLE_GROUP_LABEL));
    ApplyColorsToGroup(GetDlgItem<CColorGroup>(IDC_STYLE_GROUP_STYLE));
    ApplyColorsToList(GetDlgItem<QWidget>(IDC_STYLE_LABEL_COLUMN));
}

void CDialogMapStyle::SetTexts()
{
    for (const TextRow& t : kTexts)
        SetDlgItemUIText(this, t.id, CStrW(t.key), CStrW(t.text));
}

bool CDialogMapStyle::IsChecked(int id) const
{
    const auto* check = GetDlgItem<CColorCheck>(id);
    // A missing check counts as unchecked.
    return check && check->GetCheck();
}

void CDialogMapStyle::SetChecked(int id, bool on)
{
    if (auto* check = GetDlgItem<CColorCheck>(id))
        check->SetCheck(on);
}

void CDialogMapStyle::FillControls()
{
    // Without a layer, the controls keep their template state.
    if (!layer)
        return;
    CStrW title = UiText(u"WN_STYLE", u"Kihi stiil");
    // The title becomes the translated title, then " : ", then the layer name.
    title.Append(CStrW(u" : ")).Append(CStrW(layer->GetLayerName()));
    SetWindowStr(this, title);
    // Each flag counts as on only when it equals 1.
    SetChecked(IDC_STYLE_ZOOM, layer->IsZoomRangeOn() == 1);
    SetWindowNumber(GetDlgItem<QWidget>(IDC_STYLE_ZOOM_MAX), layer->GetZoomMax(), 1);
    SetWindowNumber(GetDlgItem<QWidget>(IDC_STYLE_ZOOM_MIN), layer->GetZoomMin(), 1);
    SetChecked(IDC_STYLE_LABEL_ZOOM, layer->IsLabelZoomOn() == 1);
    SetWindowNumber(GetDlgItem<QWidget>(IDC_STYLE_LABEL_ZOOM_MAX), layer->GetLabelZoomMax(), 1);
    SetWindowNumber(GetDlgItem<QWidget>(IDC_STYLE_LABEL_ZOOM_MIN), layer->GetLabelZoomMin(), 1);
    SetChecked(IDC_STYLE_LABEL_DUP, layer->GetLabelDuplicates() == 1);
    SetChecked(IDC_STYLE_LABEL_OVER, layer->GetLabelOverlap() == 1);
    SetChecked(IDC_STYLE_LABEL_PART, layer->GetLabelPartial() == 1);
    SetChecked(IDC_STYLE_LABEL_ON, layer->IsAutoLabel() == 1);
    if (auto* column = GetDlgItem<CStrComboBox>(IDC_STYLE_LABEL_COLUMN)) {
        column->ResetContent();
        for (int i = 0; i < layer->GetFieldCount(); ++i) {
            // name is zeroed on each pass, so a name that isn't filled in stays empty. Fields
            // whose info call fails are left out of the list.
            char name[kFieldNameSize] = {};
            int type = 0, width = 0, precision = 0;
            if (layer->GetFieldInfo(i, name, &type, &width, &precision))
                column->AddString(CStrW(name));
        }
        // The previous pick is cleared before the layer's label expression is looked up among the
        // field names.
        column->setCurrentIndex(-1);
        column->SelectString(CStrW(layer->GetLabelExpression()));
    }
    UpdateEnabling();
}

void CDialogMapStyle::UpdateEnabling()
{
    auto enable = [this](int id, bool on) {
        if (QWidget* w = GetDlgItem<QWidget>(id))
            w->setEnabled(on);
    };
    // The zoom edits follow the zoom check. The label zoom check needs labels on, and the label
    // zoom edits need both checks. With labels off and label zoom checked, the edits stay
    // disabled.
    const bool zoom = IsChecked(IDC_STYLE_ZOOM);
    enable(IDC_STYLE_ZOOM_MAX, zoom);
    enable(IDC_STYLE_ZOOM_MIN, zoom);
    const bool labels = IsChecked(IDC_STYLE_LABEL_ON);
    const bool labelZoom = labels && IsChecked(IDC_STYLE_LABEL_ZOOM);
    enable(IDC_STYLE_LABEL_ZOOM, labels);
    enable(IDC_STYLE_LABEL_ZOOM_MAX, labelZoom);
    enable(IDC_STYLE_LABEL_ZOOM_MIN, labelZoom);
}

void CDialogMapStyle::OnPointStyle()
{
    MapControl* control = Control();
    // The symbol editor's result decides the write-back: when it reports a change and a layer
    // exists, the style goes to the layer at once. The line, area and text editors only change the
    // copies.
    if (control && control->EditSymbolStyle(&style.symbol) && layer)
        layer->SetStyle(&style);
    update();
}

void CDialogMapStyle::OnLineStyle()
{
    if (MapControl* control = Control())
        control->EditLineStyle(&style.line);
    update();
}

void CDialogMapStyle::OnAreaStyle()
{
    if (MapControl* control = Control())
        control->EditAreaStyle(&style.area);
    update();
}

void CDialogMapStyle::OnTextStyle()
{
    if (MapControl* control = Control())
        control->EditTextStyle(&labelHolder.text);
    update();
}

void CDialogMapStyle::ApplyZoomRanges()
{
    // a and c come from the max edits, and b and d from the min edits. SetZoomRange gets the min
    // value first.
    const double a = GetWindowDouble(GetDlgItem<QWidget>(IDC_STYLE_ZOOM_MAX));
    const double b = GetWindowDouble(GetDlgItem<QWidget>(IDC_STYLE_ZOOM_MIN));
    const double c = GetWindowDouble(GetDlgItem<QWidget>(IDC_STYLE_LABEL_ZOOM_MAX));
    const double d = GetWindowDouble(GetDlgItem<QWidget>(IDC_STYLE_LABEL_ZOOM_MIN));
    // layer must not be null; ApplyAndClose calls this only inside its layer check. Layer names
    // are compared without regard to case.
    const CStrW name(layer->GetLayerName());
    const bool cadastre = name.EqualsNoCase(CStrW(CADASTRE_LAYER));
    const bool base = cadastre || name.EqualsNoCase(CStrW(NOTICES_LAYER)) ||
                      name.EqualsNoCase(CStrW(STANDS_LAYER)) || name.EqualsNoCase(CStrW(ZOD_LAYER));
    if (!base) {
        // For other layers the edits go through unchanged, and each range is on only when its
        // check is.
        layer->SetZoomRange(b, a);
        layer->EnableZoomRange(IsChecked(IDC_STYLE_ZOOM) ? 1 : 0);
        layer->SetLabelZoomMax(c);
        layer->SetLabelZoomMin(d);
        layer->EnableLabelZoom(IsChecked(IDC_STYLE_LABEL_ZOOM) ? 1 : 0);
        return;
    }
    // The base layers always keep both ranges on and within a view width of 5000 map units
    // (the cadastre's labels within 2500).
    const double labelLimit = cadastre ? kCadastreLabelLimit : kBaseZoomLimit;
    // On a base layer a zoom max of 8000 becomes 5000. For the cadastre, a label max of 4000
    // becomes 2500 and a label min of 1000 stays. Both ranges are switched on whatever the checks
    // show.
    layer->SetZoomRange(std::min(b, kBaseZoomLimit), std::min(a, kBaseZoomLimit));
    layer->EnableZoomRange(1);
    layer->SetLabelZoomMax(std::min(c, labelLimit));
    layer->SetLabelZoomMin(std::min(d, labelLimit));
    layer->EnableLabelZoom(1);
}

void CDialogMapStyle::ApplyAndClose()
{
    if (layer) {
        // The label column changes only when a row is picked and its text isn't empty. Otherwise
        // the layer keeps its expression.
        if (auto* column = GetDlgItem<CStrComboBox>(IDC_STYLE_LABEL_COLUMN);
            column && column->currentIndex() >= 0) {
            const CStrW name = column->GetItemText(column->currentIndex());
            if (!name.IsEmpty())
                layer->SetLabelExpression(name.Utf8().c_str());
        }
        layer->SetLabelStyle(&labelHolder.text);
        layer->SetAutoLabel(IsChecked(IDC_STYLE_LABEL_ON) ? 1 : 0);
        layer->SetLabelDuplicates(IsChecked(IDC_STYLE_LABEL_DUP) ? 1 : 0);
        layer->SetLabelOverlap(IsChecked(IDC_STYLE_LABEL_OVER) ? 1 : 0);
        layer->SetLabelPartial(IsChecked(IDC_STYLE_LABEL_PART) ? 1 : 0);
        // The style and the label settings are written before ApplyZoomRanges. Those ranges are
        // the last thing applied.
        layer->SetStyle(&style);
        ApplyZoomRanges();
    }
    // The dialog ends with IDCANCEL whether or not there was a layer to apply to.
    done(IDCANCEL);
}
