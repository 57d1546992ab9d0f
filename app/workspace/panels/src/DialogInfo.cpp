#include "workspace/panels/DialogInfo.h"

#include <vector>

#include "Feature.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/WindowText.h"
#include "shell/gui/HTMLCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/ServiceUrls.h"
#include "workspace/map/LayerNames.h"
#include "workspace/panels/PanelSupport.h"

namespace {

const ControlRow kRows[] = {
    {IDC_INFO_VIEW, ControlKind::Frame, 7, 7, 266, 190, nullptr, nullptr, 0},
    {IDCANCEL, ControlKind::Button, 115, 203, 50, 15, "Loobu", "BT_INFO_CANCEL", WS_TABSTOP},
};

// The page head: the content type and the style sheet of the table class altrows.
const char16_t* const kPageHead =
    u"<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"/></head>"
    u"\t\t\t\t\t\t   "
    u"<style>table.altrows {\tfont-family: "
    u"verdana,arial,sans-serif;\tfont-size:12px;\tcolor:#333333;"
    u"\tborder-width: 1px;\tborder-color: #a9c6c9;\tborder-style: none;\tborder-collapse: "
    u"collapse;}"
    u"table.altrows th {\tborder-width: 1px;\tpadding: 8px;\tborder-style: solid;\tborder-color: "
    u"#a9c6c9;}"
    u"table.altrows td {\tborder-width: 1px;\tpadding: 8px;\tborder-style: solid;\tborder-color: "
    u"#a9c6c9;}"
    u"</style><body>";

CStrW NoData()
{
    CStrW page;
    page.Format(u"<b>%s</b>", HtmlEscape(UiText(u"LB_INFO_NO_DATA", u"Infot ei leitud")));
    return page;
}

}  // namespace

bool IsStandLayer(const CStrW& name)
{
    for (const char* stand : {STANDS_LAYER, ZOD_LAYER, STAND_INFO_LAYER})
        if (name.EqualsNoCase(CStrW(stand)))
            return true;
    return false;
}

CStrW HtmlEscape(const CStrW& text)
{
    std::u16string out;
    for (const char16_t c : text.View()) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return CStrW(out);
}

CDialogInfo::CDialogInfo(CMapPanelOwner* mapDialog)
    : CFormTemplate(106, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    arrangeOnSize = true;
    const DialogTemplate dlg{106, "Info", "Tahoma", 8, 280, 224};
    Create(dlg, kRows);
}

BOOL CDialogInfo::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    SetTexts();
    view = CHTMLCtrl::ReplaceControl(this, IDC_INFO_VIEW);
    if (view)
        view->SetErrorHandler(
            [this](const CStrW& url, const CStrW& error) { ShowRequestFailure(url, error); });
    OnSize(width(), height());
    return 1;
}

void CDialogInfo::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_INFO", u"Info")));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_INFO_CANCEL"), CStrW(u"Loobu"));
}

void CDialogInfo::ApplyColors()
{
    ColorStandardControls();
    ColorRedButton(GetDlgItem<CColorButton>(IDCANCEL));
}

void CDialogInfo::OnSize(int cx, int cy)
{
    CFormTemplate::OnSize(cx, cy);
    QWidget* cancel = GetDlgItem<QWidget>(IDCANCEL);
    if (!view || !cancel)
        return;
    const int top = cy - 10 - cancel->height();
    cancel->move((cx - cancel->width()) / 2, top);
    view->setGeometry(10, 10, cx - 20, top - 20);
    update();
}

void CDialogInfo::ShowHtml(const CStrW& text)
{
    ShowPanel(SW_SHOW);
    CWaitCursor wait;
    if (view)
        view->SetHtml(text, true);
}

void CDialogInfo::ShowRequestFailure(const CStrW& url, const CStrW& error)
{
    const CStrW text = RequestFailedText(error);
    WriteAppLog(&TheAppLog(), 0, u"%s (%s)", text, url);
    CStrW page;
    page.Format(u"<p>%s</p>", HtmlEscape(text).Replace(u"\r\n", u"<br>"));
    if (view)
        view->SetHtml(page, true);
}

void CDialogInfo::ShowSelection(CGisSelection* selection)
{
    if (!selection || selection->GetSelCount() == 0)
        return;
    const CStrW layerName(selection->GetSelLayerName());
    CGisLayer* layer = selection->GetSelLayer();
    CFeature* first = selection->GetSelFeature(0);
    FieldList* fields = layer && first ? layer->GetAttributes(first) : nullptr;
    if (!fields) {
        ShowHtml(NoData());
        return;
    }
    if (!IsStandLayer(layerName)) {
        ShowAttributeTable(selection);
        return;
    }
    const CStrW id(fields->GetValue("ID"));
    if (id.IsEmpty()) {
        ShowHtml(NoData());
        return;
    }
    lastUrl = StandPageUrl(TheAppData().serviceUrl, id);
    CWaitCursor wait;
    if (view)
        view->Navigate(lastUrl);
    ShowPanel(SW_SHOW);
}

void CDialogInfo::ShowAttributeTable(CGisSelection* selection)
{
    const CStrW page = AttributeTablePage(selection);
    ShowPanel(SW_SHOW);
    CWaitCursor wait;
    if (view)
        view->SetHtml(page, true);
}

// The cell of a feature's length (lines) or area (areas) with the map's unit, else "-".
CStrW CDialogInfo::MeasureCell(CFeature* feature)
{
    MapControl* control = mapDialog->GetMapControl();
    CGeoTools* tools = control ? control->GetGeometryTools() : nullptr;
    CMapHost* host = mapDialog->GetHost();
    CStrW cell(u"<td class='color1'>-</td>");
    if (!tools || !host)
        return cell;
    // Three decimals with the decimal comma of every number shown to the operator.
    CStrW number;
    if (feature->type == FT_POLYGON)
        cell.Format(u"<td class='color1'>%s %s</td>", number.SetNumber(tools->GetArea(feature), 3),
                    HtmlEscape(host->GetAreaUnitName()));
    else if (feature->type == FT_LINE)
        cell.Format(u"<td class='color1'>%s %s</td>",
                    number.SetNumber(tools->GetLength(feature), 3),
                    HtmlEscape(host->GetDistanceUnitName()));
    return cell;
}

CStrW CDialogInfo::AttributeTablePage(CGisSelection* selection)
{
    CGisLayer* layer = selection ? selection->GetSelLayer() : nullptr;
    if (!layer)
        return CStrW();
    CStrW header(u"<table class='altrows'><tr><th> </th>");
    std::vector<CStrW> rows;
    for (int i = 0; i < layer->GetFieldCount(); ++i)
        rows.emplace_back(FormatTextOf(u"<tr><td class='color2'>%s</td>",
                                       HtmlEscape(CStrW(layer->GetFieldName(i)))));
    rows.emplace_back(FormatTextOf(u"<tr><td class='color2'>%s</td>",
                                   HtmlEscape(UiText(u"LB_DIST_AREA", u"Pikkus/Pindala"))));
    for (int f = 0; f < selection->GetSelCount(); ++f) {
        header.Append(CStrW(FormatTextOf(u"<th>%d</th>", f + 1)));
        CFeature* feature = selection->GetSelFeature(f);
        FieldList* values = feature ? layer->GetAttributes(feature) : nullptr;
        if (!values)
            continue;
        const int count = values->GetItemCount();
        for (int n = 0; n < count && n < int(rows.size()); ++n) {
            const CStrW value(values->GetValueAt(n));
            rows[size_t(n)].Append(
                value.IsEmpty()
                    ? CStrW(u"<td  class='color1'></td>")
                    : CStrW(FormatTextOf(u"<td class='color1'>%s</td>", HtmlEscape(value))));
        }
        if (count < int(rows.size()))
            rows[size_t(count)].Append(MeasureCell(feature));
    }
    CStrW page(kPageHead);
    page.Append(CStrW(FormatTextOf(u"<h3>%s</h3>", HtmlEscape(CStrW(layer->GetLayerName())))));
    page.Append(header);
    for (const CStrW& row : rows)
        page.Append(row).AppendText(u"</tr>");
    page.AppendText(u"</table></body></html>");
    return page;
}
