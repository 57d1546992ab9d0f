// CDialogMapSelect: the selection bar, a strip of six large buttons shown while a selection
// exists: clear the selection, select several, the next object under the last pick, information,
// copy for editing, and the selected lines and areas as the work area.
#pragma once

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;
class CColorButton;

enum SelectBarId {
    IDC_SEL_UNSELECT = 1078,
    IDC_SEL_MULTI = 1079,
    IDC_SEL_NEXT = 1080,
    IDC_SEL_INFO = 1081,
    IDC_SEL_EDIT = 1100,
    IDC_SEL_WORK = 1005,
};

class CDialogMapSelect : public CActionBar {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogMapSelect(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void SetTexts();
    // The select-several button's pressed state (the map dialog's flag).
    void SetMultiCheck(bool on);
    CColorButton* Button(int id) const;

    void OnInfo();
    void OnUnselect();
    void OnNext();
    void OnCancel();
    void OnMulti();
    void OnEdit();
    void OnWorkArea();

protected:
    void reject() override { OnCancel(); }

private:
    CMapPanelOwner* mapDialog;
};
