// CDialogMapMoodik: the measuring panel. Its two check boxes choose between measuring a length
// (tool 1010) and an area (tool 1011); the map dialog's digitising handler fills its list with
// the segment lengths and its total line with the length or the area.
#pragma once

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;
class CColorButton;
class CColorCheck;
class CColorEdit;
class CColorListBox;

enum MeasureControlId {
    IDC_RULER_DISTANCE = 1039,
    IDC_RULER_AREA = 1040,
    IDC_RULER_LIST = 1041,
    IDC_RULER_TOTAL = 1042,
    IDC_RULER_DELETE = 1043,
    IDC_RULER_FINISH = 1044,
};

class CDialogMapMoodik : public CFormTemplate {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogMapMoodik(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts();
    // Clears the list and the total and sets the length or area tool by measureDist.
    void Reset();
    // True while the panel is shown: the measuring tools report only then.
    bool IsUp() const;

    // What the digitising handler writes.
    void ClearList();
    void AddLine(const CStrW& text);
    int GetLineCount() const;
    CStrW GetLine(int index) const;
    void SetTotal(const CStrW& text);
    CStrW GetTotal() const;
    void EnableDelete(bool on);
    void EnableFinish(bool on);

    // Commands.
    void OnDistance();
    void OnArea();
    void OnDeleteLast();
    void OnFinish();
    void OnClose();

protected:
    void reject() override { OnClose(); }

private:
    void SetChecks(bool distance);

    CMapPanelOwner* mapDialog;
};
