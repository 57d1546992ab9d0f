/*
 * Shows information on the map selection in an HTML view that replaces the panel's placeholder
 * frame. ShowSelection chooses the page. For the stand layers it loads the service's stand page by
 * the first selected object's ID. For other layers it builds an attribute table with one column
 * per selected object and one row per field plus a length or area row, bounded in cells and
 * characters. Request errors of the view come back through the handler set in OnInitDialog; they
 * replace the page with the failure text and are logged. Texts put into markup go through
 * HtmlEscape.
 */
#include "workspace/panels/DialogInfo.h"

#include <algorithm>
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

// The frame is only a placeholder: OnInitDialog replaces it with the HTML view, and OnSize lays
// out the view and the button.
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

// The attribute table's cells (rows times columns) and the characters of its cells, markup
// included, at most: a table the operator can still read through.
constexpr qsizetype kAttributeTableCells = 1000;
// With 1000 cells the field rows are capped at 498. Those 498 rows plus the header and measure
// rows make 500 rows, and 500 rows times two columns (the names column and one object column) make
// 1000 cells.
constexpr qsizetype kAttributeTableChars = 64 * 1024;

// What the attribute table leaves out, as a paragraph before it; empty when nothing.
CStrW LeftOutNote(int objects, int fields)
{
    // Example: 3 objects and 0 fields give the bold too-large line and one line with the count 3.
    // The format strings are escaped before the count goes in; %d survives because HtmlEscape does
    // not touch '%'.
    if (objects <= 0 && fields <= 0)
        return CStrW();
    CStrW note(u"<p><b>");
    note.Append(HtmlEscape(UiText(u"LB_INFO_TOO_LARGE", u"Tabel on näitamiseks liiga suur.")));
    note.AppendText(u"</b>");
    if (objects > 0)
        note.AppendText(u"<br>").Append(CStrW(FormatTextOf(
            HtmlEscape(UiText(u"LB_INFO_OBJECTS_LEFT_OUT", u"Näitamata objekte: %d")).View(),
            objects)));
    if (fields > 0)
        note.AppendText(u"<br>").Append(CStrW(FormatTextOf(
            HtmlEscape(UiText(u"LB_INFO_FIELDS_LEFT_OUT", u"Näitamata välju: %d")).View(),
            fields)));
    note.AppendText(u"</p>");
    return note;
}

// The page for a selection with nothing to show: the escaped no-data text in bold, without the
// page head.
CStrW NoData()
{
    CStrW page;
    page.Format(u"<b>%s</b>", HtmlEscape(UiText(u"LB_INFO_NO_DATA", u"Infot ei leitud")));
    return page;
}

}  // namespace

// Matches the three stand layers without regard to case. These layers get the service's stand page
// instead of the attribute table.
bool IsStandLayer(const CStrW& name)
{
    for (const char* stand : {STANDS_LAYER, ZOD_LAYER, STAND_INFO_LAYER})
        if (name.EqualsNoCase(CStrW(stand)))
            return true;
    return false;
}

// Replaces the five characters that carry meaning in HTML with entities; every other character is
// copied as it is. Example: a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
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
    // The window is built here; the HTML view is built only in OnInitDialog.
    setWindowFlags(Qt::Tool);
    arrangeOnSize = true;
    const DialogTemplate dlg{106, "Info", "Tahoma", 8, 280, 224};
    Create(dlg, kRows);
}

BOOL CDialogInfo::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    // A zero colour scheme in the application data falls back to the light one.
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    SetTexts();
    // When the replacement fails, view stays null and every later use of it is skipped.
    view = CHTMLCtrl::ReplaceControl(this, IDC_INFO_VIEW);
    if (view)
        view->SetErrorHandler(
            [this](const CStrW& url, const CStrW& error) { ShowRequestFailure(url, error); });
    // Lays out the view and the button once at the current size, before any resize arrives.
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
    // Example: a 560×448 panel with a 100×30 button puts the button at (230, 408) and makes the
    // view 540×388, leaving 10-pixel margins.
    const int top = cy - 10 - cancel->height();
    cancel->move((cx - cancel->width()) / 2, top);
    view->setGeometry(10, 10, cx - 20, top - 20);
    update();
}

void CDialogInfo::ShowHtml(const CStrW& text)
{
    // The panel is shown before the page is set; the wait cursor lasts for the rest of the method.
    ShowPanel(SW_SHOW);
    CWaitCursor wait;
    if (view)
        view->SetHtml(text, true);
}

void CDialogInfo::ShowRequestFailure(const CStrW& url, const CStrW& error)
{
    // The failure text is logged with the URL that failed. On the page it is escaped and its CRLF
    // breaks become <br>. The panel is not shown here.
    const CStrW text = RequestFailedText(error);
    WriteAppLog(&TheAppLog(), 0, u"%s (%s)", text, url);
    CStrW page;
    page.Format(u"<p>%s</p>", HtmlEscape(text).Replace(u"\r\n", u"<br>"));
    if (view)
        view->SetHtml(page, true);
}

void CDialogInfo::ShowSelection(CGisSelection* selection)
{
    // A null or empty selection leaves the panel as it is.
    if (!selection || selection->GetSelCount() == 0)
        return;
    const CStrW layerName(selection->GetSelLayerName());
    CGisLayer* layer = selection->GetSelLayer();
    CFeature* first = selection->GetSelFeature(0);
    // Only the first selected object is checked: without its attributes the no-data page is shown,
    // even for a non-stand layer.
    FieldList* fields = layer && first ? layer->GetAttributes(first) : nullptr;
    if (!fields) {
        ShowHtml(NoData());
        return;
    }
    if (!IsStandLayer(layerName)) {
        ShowAttributeTable(selection);
        return;
    }
    // A stand needs the first object's ID attribute. The page URL is built from the service
    // address in the application data and kept in lastUrl.
    const CStrW id(fields->GetValue("ID"));
    if (id.IsEmpty()) {
        ShowHtml(NoData());
        return;
    }
    lastUrl = StandPageUrl(TheAppData().serviceUrl, id);
    CWaitCursor wait;
    if (view)
        view->Navigate(lastUrl);
    // Unlike ShowHtml, this path shows the panel after navigation has started.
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
    // The cell keeps its dash when the map control's geometry tools or the host are missing, and
    // for object types other than areas and lines.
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
    // No selection or no selected layer gives an empty page.
    if (!layer)
        return CStrW();
    // The table is held to what the view lays out in time: all its rows (header, fields and
    // the measure row) times its columns (names and objects) within the page's cells, and its
    // texts within the page's characters. Fields are cut only when one object does not fit
    // with all of them; objects that do not fit are left out from the end.
    const int fieldCount = std::max(0, layer->GetFieldCount());
    // The field count is clamped at zero, and fields past the cell budget's 498 are cut.
    const int shownFields = int(std::min<qsizetype>(fieldCount, kAttributeTableCells / 2 - 2));
    const qsizetype rowCount = shownFields + 2;
    // chars counts only the field-name rows; the page head and the header row are not counted.
    qsizetype chars = 0;
    CStrW header(u"<table class='altrows'><tr><th> </th>");
    std::vector<CStrW> rows;
    for (int i = 0; i < shownFields; ++i) {
        rows.emplace_back(FormatTextOf(u"<tr><td class='color2'>%s</td>",
                                       HtmlEscape(CStrW(layer->GetFieldName(i)))));
        chars += qsizetype(rows.back().GetLength());
    }
    rows.emplace_back(FormatTextOf(u"<tr><td class='color2'>%s</td>",
                                   HtmlEscape(UiText(u"LB_DIST_AREA", u"Pikkus/Pindala"))));
    // The last row holds each object's length or area.
    const size_t measureRow = rows.size() - 1;
    // The row of a feature's value n or of its measure after count values; -1 when not shown.
    auto rowOf = [&](int n) {
        return n < shownFields ? int(n) : n == fieldCount ? int(measureRow) : -1;
    };
    const int objectCount = selection->GetSelCount();
    int shownObjects = 0;
    for (int f = 0; f < objectCount; ++f) {
        // The table would have f+2 columns: the names plus f+1 objects. Example: 10 fields give 12
        // rows, so the loop stops at f = 82 (12 × 84 > 1000) and at most 82 objects are shown. The
        // first object always passes, since there are at most 500 rows.
        if (rowCount * (f + 2) > kAttributeTableCells)
            break;
        // Cells are collected first, so an object that breaks the character limit is dropped
        // whole.
        std::vector<std::pair<int, CStrW>> cells;
        qsizetype cellChars = 0;
        CFeature* feature = selection->GetSelFeature(f);
        FieldList* values = feature ? layer->GetAttributes(feature) : nullptr;
        if (values) {
            const int count = values->GetItemCount();
            // Values past index fieldCount are ignored, and those mapped to -1 (cut fields) are
            // skipped.
            for (int n = 0; n < count && n <= fieldCount; ++n) {
                if (rowOf(n) < 0)
                    continue;
                const CStrW value(values->GetValueAt(n));
                cells.emplace_back(rowOf(n), value.IsEmpty()
                                                 ? CStrW(u"<td  class='color1'></td>")
                                                 : CStrW(FormatTextOf(u"<td class='color1'>%s</td>",
                                                                      HtmlEscape(value))));
                cellChars += qsizetype(cells.back().second.GetLength());
            }
            // The measure cell goes to the row rowOf gives for the value count; with exactly
            // fieldCount values that is the measure row.
            if (count <= fieldCount && rowOf(count) >= 0)
                cells.emplace_back(rowOf(count), MeasureCell(feature));
        }
        // After the first object, an object whose cells would push the text past 64 KiB ends the
        // table. The first object is always kept, so a non-empty selection shows at least one
        // column.
        if (f > 0 && chars + cellChars > kAttributeTableChars)
            break;
        chars += cellChars;
        // Columns are numbered from 1. An object without attributes still gets its number but no
        // cells.
        header.Append(CStrW(FormatTextOf(u"<th>%d</th>", f + 1)));
        for (const auto& [row, cell] : cells)
            rows[size_t(row)].Append(cell);
        ++shownObjects;
    }
    CStrW page(kPageHead);
    page.Append(CStrW(FormatTextOf(u"<h3>%s</h3>", HtmlEscape(CStrW(layer->GetLayerName())))));
    // Both counts are what the limits dropped; LeftOutNote adds nothing when both are zero.
    page.Append(LeftOutNote(objectCount - shownObjects, fieldCount - shownFields));
    page.Append(header);
    for (const CStrW& row : rows)
        page.Append(row).AppendText(u"</tr>");
    page.AppendText(u"</table></body></html>");
    return page;
}
