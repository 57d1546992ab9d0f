// CDialogMapTheme: the layer management panel. It shows either one button per theme of the
// theme list (a click shows or hides the theme's layers) or the layer list; its bottom row
// holds "Sulge" and the toggle between the two.
#pragma once

#include <vector>

#include "shell/gui/FormTemplate.h"
#include "workspace/panels/DialogMapLayer.h"
#include "workspace/panels/ThemeList.h"

class CMapPanelOwner;

class CColorButton;

// Command ids of the theme buttons: the first and the last that has an effect.
constexpr int IDC_THEME_FIRST = 1024;
constexpr int IDC_THEME_LAST = 1074;

class CDialogMapTheme : public CFormTemplate {
public:
    // Builds the panel from its template as a tool window of the map dialog.
    explicit CDialogMapTheme(CMapPanelOwner* mapDialog);
    ~CDialogMapTheme() override;

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    int ShowPanel(int cmd) override;
    void SetTexts();

    void OnToggleView();
    void OnClosePanel();
    void OnThemeButton(int id);
    void UpdateThemeStates();
    void ArrangeControls();

    // The toggle is IDOK, the close button IDCANCEL.
    void accept() override { OnToggleView(); }
    void reject() override { OnClosePanel(); }

    CDialogMapLayer* GetLayerList() const { return layerList; }
    const CThemeList& GetThemeList() const { return themeList; }
    CColorButton* GetThemeButton(int index) const;
    bool AreThemesShown() const { return themesShown; }

private:
    void CreateThemeButtons();

    CMapPanelOwner* mapDialog;
    CDialogMapLayer* layerList = nullptr;
    CThemeList themeList;
    std::vector<CColorButton*> themeButtons;
    bool themesShown = true;
};
