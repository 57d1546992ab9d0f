// CDialogPrint: the print panel. The operator picks the scale (or the map image of the current
// view), the page orientation and an explanatory text; "Trüki" hides the panel and prints the
// map to PDF through the map dialog.
#pragma once

#include <vector>

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;

enum PrintPanelId {
    IDC_PRINT_TEXT = 1096,
    IDC_PRINT_MAP = 1115,  // 1115 to 1122: the scale items in index order
    IDC_PRINT_150K = 1122,
    IDC_PRINT_PORTRAIT = 1123,
    IDC_PRINT_LANDSCAPE = 1124,
    IDC_PRINT_SCALE_GROUP = 1144,
    IDC_PRINT_TEXT_LABEL = 1145,
};

// A list of themed check boxes of which at most one is checked.
class CCheckGroup {
public:
    // Appends the box; answers the count.
    int Add(CColorCheck* box);
    // Checks item i and unchecks every other one (all of them when i is outside the list).
    void Select(int i);
    // The index of the first checked item, or -1.
    int FirstChecked() const;
    int GetCount() const { return static_cast<int>(boxes.size()); }

private:
    std::vector<CColorCheck*> boxes;
};

// The scale denominator of a print item: 1 for the map image (index 0) or no item.
int PrintScaleOfItem(int index);

class CDialogPrint : public CFormTemplate {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogPrint(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts();
    void OnPortrait();
    void OnLandscape();
    void OnScaleCheck(int index);
    void OnPrint();
    void OnCancelPrint();

protected:
    void accept() override { OnPrint(); }
    void reject() override { OnCancelPrint(); }

private:
    CMapPanelOwner* mapDialog;
    CCheckGroup scaleGroup;
    CCheckGroup orientationGroup;
};
