// CDialogOtsing: the address search panel. The operator types an address or a cadastral unit
// code, the panel asks the stand information service for matches and lists them; choosing a
// match marks the place in USER_DRAW_LAYER and centres the map on it.
#pragma once

#include <vector>

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;

enum SearchPanelId {
    IDC_SEARCH_TEXT = 1110,
    IDC_SEARCH_RESULTS = 1112,
    IDC_SEARCH_LABEL = 1125,
};

struct SearchResult {
    CStrW text;  // "name (kind)"
    double x = 0, y = 0;
};

// The matches of a search reply: lines of four fields separated by ';' (kind, name, x, y);
// lines with another number of fields, or whose x or y is no finite number, are skipped.
std::vector<SearchResult> ReadSearchReply(const CStrW& reply);
// "request/searchaddress.php?search=" below the base address, with the text percent-encoded.
CStrW SearchUrl(const CStrW& baseUrl, const CStrW& text);

class CDialogOtsing : public CFormTemplate {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogOtsing(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts() override;
    void ClearResults();
    void OnSearch();
    void OnResultSelected();
    void OnCancel();
    // Activates the panel's window and focuses the search field with its whole text selected.
    void FocusSearchText();

    const std::vector<SearchResult>& GetResults() const { return results; }
    // The widest view a chosen match is shown in, metres.
    static constexpr double kResultViewWidth = 2500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override { OnSearch(); }
    void reject() override { OnCancel(); }

private:
    CMapPanelOwner* mapDialog;
    std::vector<SearchResult> results;
};
