// CDialogInfo: the information panel. It shows the service's page of a selected forest stand,
// or a table of the attributes of the selected objects of any other layer.
#pragma once

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;
class CGisSelection;
class CHTMLCtrl;
struct CFeature;

constexpr int IDC_INFO_VIEW = 1011;

// Layers whose objects are forest stands with a page of their own at the service.
bool IsStandLayer(const CStrW& layerName);
// The text with & < > " ' written as entities, for a page.
CStrW HtmlEscape(const CStrW& text);

class CDialogInfo : public CFormTemplate {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogInfo(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts() override;
    // Shows the page of a selected stand, or the attribute table of the selection.
    void ShowSelection(CGisSelection* selection);
    // One column per selected feature, one row per field of the layer and a last row with
    // each feature's length or area. A table too large for the view to lay out in time shows
    // the objects and fields that fit and says before it how many are left out.
    void ShowAttributeTable(CGisSelection* selection);
    // Shows the panel with the text as its page.
    void ShowHtml(const CStrW& text);
    // The attribute table's page.
    CStrW AttributeTablePage(CGisSelection* selection);
    // A stand page that could not be fetched: the reason is written to the log and shown in
    // the panel in place of the page.
    void ShowRequestFailure(const CStrW& url, const CStrW& error);

    CHTMLCtrl* GetView() const { return view; }
    CStrW lastUrl;  // the stand page asked for last

protected:
    void OnSize(int cx, int cy) override;
    void accept() override { }
    void reject() override { ShowPanel(SW_HIDE); }

private:
    CStrW MeasureCell(CFeature* feature);

    CMapPanelOwner* mapDialog;
    CHTMLCtrl* view = nullptr;
};
