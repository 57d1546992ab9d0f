/*
 * Runs a search panel. OnSearch sends the typed text to the service's searchaddress request,
 * ReadSearchReply turns the reply into SearchResult entries, and the results list shows their
 * texts. The results vector and the list rows share indexes, so ClearResults empties both together
 * and the list is filled straight from results. Selecting a row marks the place with a point in
 * the user drawing and moves the view there. Keyboard focus returns to the search field after each
 * search and each selection.
 */
#include "workspace/panels/DialogOtsing.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "GeoTools.h"
#include "MapControl.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/FileRoutines.h"
#include "shell/HttpClient.h"
#include "shell/WindowText.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/ServiceUrls.h"
#include "workspace/panels/PanelSupport.h"

namespace {

const ControlRow kRows[] = {
    {IDC_SEARCH_LABEL, ControlKind::Label, 7, 6, 186, 10, "Sisesta aadress või katastritunnus",
     "LB_SEARCH"},
    {IDC_SEARCH_TEXT, ControlKind::Edit, 7, 18, 186, 13, nullptr, nullptr,
     ES_AUTOHSCROLL | WS_TABSTOP},
    {IDOK, ControlKind::DefaultButton, 7, 36, 90, 15, "Otsi", "BT_SEARCH_OK", WS_TABSTOP},
    {IDCANCEL, ControlKind::Button, 103, 36, 90, 15, "Loobu", "BT_SEARCH_CANCEL", WS_TABSTOP},
    {IDC_SEARCH_RESULTS, ControlKind::ListBox, 7, 57, 186, 110, nullptr, nullptr,
     WS_VSCROLL | WS_TABSTOP},
};

// The search asks a person to wait: short time-outs.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kTotalTimeoutMs = 30000;

}  // namespace

// Each reply line must split into exactly four semicolon fields, read as two text parts, then x
// and y; any other line is skipped. Example: "A;B;540000.5;6589000" becomes the text "B (A)" with
// x 540000.5 and y 6589000. A trailing \r is dropped first, so CRLF replies split the same way.
std::vector<SearchResult> ReadSearchReply(const CStrW& reply)
{
    std::vector<SearchResult> found;
    CStrList lines, fields;
    lines.SplitLine(reply.View(), u'\n');
    for (int i = 0; i < lines.GetCount(); ++i) {
        std::u16string_view line(lines.GetAt(i));
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (fields.SplitLine(line, u';') != 4)
            continue;
        SearchResult r;
        r.text.Format(u"%s (%s)", fields.GetAt(1), fields.GetAt(0));
        r.x = CStrW(fields.GetAt(2)).ToDouble();
        r.y = CStrW(fields.GetAt(3)).ToDouble();
        // A place must be a point of the map: "nan" or "inf" would become the view's centre.
        if (std::isfinite(r.x) && std::isfinite(r.y))
            found.push_back(std::move(r));
    }
    return found;
}

// The search text is query-encoded, so spaces or & in it stay inside the search parameter.
CStrW SearchUrl(const CStrW& baseUrl, const CStrW& text)
{
    return ServiceBase(baseUrl)
        .AppendText(u"request/searchaddress.php?search=")
        .Append(EncodeQueryValue(text));
}

CDialogOtsing::CDialogOtsing(CMapPanelOwner* mapDialog)
    : CFormTemplate(125, PanelParentOf(mapDialog)), mapDialog(mapDialog)
{
    setWindowFlags(Qt::Tool);
    const DialogTemplate dlg{125, "Otsing", "Tahoma", 8, 200, 174};
    Create(dlg, kRows);
}

BOOL CDialogOtsing::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    // A colour scheme of 0 falls back to the light scheme.
    SetColorScheme(TheAppData().colorScheme ? TheAppData().colorScheme : COLOR_SCHEME_LIGHT);
    SetTexts();
    // OK and Cancel reach OnSearch and OnCancel through accept and reject.
    if (auto* list = GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS))
        connect(list, &QListWidget::currentRowChanged, this, [this] { OnResultSelected(); });
    if (QWidget* edit = GetDlgItem<QWidget>(IDC_SEARCH_TEXT))
        edit->installEventFilter(this);
    return 1;
}

void CDialogOtsing::SetTexts()
{
    setWindowTitle(QStr(UiText(u"WN_SEARCH", u"Otsing")));
    SetDlgItemUIText(this, IDC_SEARCH_LABEL, CStrW(u"LB_SEARCH"),
                     CStrW(u"Sisesta aadress või katastritunnus"));
    SetDlgItemUIText(this, IDOK, CStrW(u"BT_SEARCH_OK"), CStrW(u"Otsi"));
    SetDlgItemUIText(this, IDCANCEL, CStrW(u"BT_SEARCH_CANCEL"), CStrW(u"Loobu"));
}

void CDialogOtsing::ApplyColors()
{
    ApplyColorsToEdit(GetDlgItem<CColorEdit>(IDC_SEARCH_TEXT));
    ApplyColorsToList(GetDlgItem<QWidget>(IDC_SEARCH_RESULTS));
    ColorStandardControls();
    ColorGreenButton(GetDlgItem<CColorButton>(IDOK));
    ColorRedButton(GetDlgItem<CColorButton>(IDCANCEL));
}

bool CDialogOtsing::eventFilter(QObject* watched, QEvent* event)
{
    // The select-all is queued until after the focus event has been handled, so the mouse press or
    // focus handling that follows does not replace the selection with a cursor position.
    if (event->type() == QEvent::FocusIn && watched == GetDlgItem<QWidget>(IDC_SEARCH_TEXT))
        if (auto* edit = qobject_cast<QLineEdit*>(watched))
            QMetaObject::invokeMethod(
                edit, [edit] { edit->selectAll(); }, Qt::QueuedConnection);
    return CFormTemplate::eventFilter(watched, event);
}

void CDialogOtsing::FocusSearchText()
{
    auto* edit = GetDlgItem<QLineEdit>(IDC_SEARCH_TEXT);
    if (!edit)
        return;
    // The field is there for typing: the panel's window takes the keyboard, so that keys go to
    // the field and not to the window that had them (the map, where "s" switches snapping).
    // Without a window manager nothing else activates a window that is shown.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

void CDialogOtsing::ClearResults()
{
    results.clear();
    if (auto* list = GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS))
        list->clear();
}

void CDialogOtsing::OnSearch()
{
    CWaitCursor wait;
    // Old results are cleared before the length check, so even a rejected search leaves the list
    // empty. A text shorter than two characters is refused without sending any request.
    ClearResults();
    const CStrW text = GetWindowStr(GetDlgItem<QWidget>(IDC_SEARCH_TEXT));
    if (text.GetLength() < 2) {
        MessageWarning(
            GetSafeHwnd(), &TheAppLog(), UiText(u"WN_INFO", u"Teade"), u"%s",
            UiText(u"MSG_SEARCH_2CHAR", u"Otsitav peab olema vähemalt 2 tähemärki pikk"));
        return;
    }
    CHttpClient client;
    client.log = &TheAppLog();
    client.SetTimeouts(kConnectTimeoutMs, kTotalTimeoutMs);
    CStrW reply;
    // On failure the client's error text goes into the message, and results stay empty.
    if (!client.Get(SearchUrl(TheAppData().serviceUrl, text), reply, HTTP_TEXT)) {
        MessageError(GetSafeHwnd(), &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s",
                     RequestFailedText(client.errorText));
        return;
    }
    results = ReadSearchReply(reply);
    if (auto* list = GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS)) {
        // Signals are blocked while the list is filled, and the current row is reset to -1.
        // Building the list therefore does not trigger OnResultSelected, and no place is jumped to
        // until a row is picked.
        const QSignalBlocker quiet(list);
        for (const SearchResult& r : results)
            list->AddItem(r.text, 0);
        list->setCurrentRow(-1);
    }
    FocusSearchText();
}

void CDialogOtsing::OnResultSelected()
{
    auto* list = GetDlgItem<CColorListBox>(IDC_SEARCH_RESULTS);
    // After ClearResults the row can be -1 or beyond results. Both are ignored, as is a missing
    // map control or host.
    const int index = list ? list->currentRow() : -1;
    MapControl* control = mapDialog->GetMapControl();
    CMapHost* host = mapDialog->GetHost();
    if (index < 0 || index >= int(results.size()) || !control || !host)
        return;
    const SearchResult& r = results[size_t(index)];
    const double width = control->GetExtentWidth();
    if (CGeoTools* tools = control->GetGeometryTools()) {
        CFeature* point = tools->CreatePoint(r.x, r.y);
        if (point)
            host->AddToUserDraw(point);
        tools->FreeObject(point);
    }
    // The width is the smaller of kResultViewWidth and the current extent width, so a selection
    // only zooms in, never out. A width of zero or less uses kResultViewWidth.
    host->SetView(width > 0 ? std::min(kResultViewWidth, width) : kResultViewWidth, r.x, r.y);
    FocusSearchText();
}

// Cancel only hides the panel; it does not clear the typed text or the results.
void CDialogOtsing::OnCancel()
{
    ShowPanel(SW_HIDE);
}
