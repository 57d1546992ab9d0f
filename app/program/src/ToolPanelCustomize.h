// The customisation of the side tool panel, command 133: the user chooses which of its buttons
// show. The choice is kept in the settings value "ToolPanelHidden", the ids of the hidden buttons
// separated by commas, so a button a later version adds shows until the user hides it.
#pragma once

#include <set>

#include "shell/gui/FormTemplate.h"

class CSettingsStore;

// The command that opens the customisation (the frame's pane menu item "Muuda" sends it).
constexpr int ID_VIEW_CUSTOMIZE = 133;

// The ids of the hidden buttons as stored; ids of no button of the panel are left out.
std::set<int> ReadHiddenToolButtons(CSettingsStore& store);
void WriteHiddenToolButtons(CSettingsStore& store, const std::set<int>& ids);

// A check box per button of the panel, checked when the button shows; OK takes the choice.
class CToolPanelCustomizeDlg : public CFormTemplate {
public:
    CToolPanelCustomizeDlg(const std::set<int>& hidden, QWidget* parent);
    // Runs the dialog (through the modal-run hook); IDOK or IDCANCEL.
    int DoModal();
    // The buttons to hide, as the check boxes said at OK.
    const std::set<int>& Hidden() const { return hidden; }

protected:
    BOOL OnInitDialog() override;
    void accept() override;

private:
    std::set<int> hidden;
};
