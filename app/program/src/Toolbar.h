// CToolbar: the side tool panel, a column of thirteen large buttons that switch the map tools
// and open or close the map dialog's panels.
#pragma once

#include <set>
#include <span>

#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"

class CColorButton;
class CDialogMap;

// One button of the side tool panel: its control id, caption and tooltip keys with their
// defaults, and its image in the tool image list.
struct ToolButtonRow {
    int id;
    const char16_t* captionKey;
    const char16_t* caption;
    const char16_t* tooltipKey;
    const char16_t* tooltip;
    int image;
};

// The panel's buttons, top to bottom; the last one sits at the bottom of the panel.
std::span<const ToolButtonRow> ToolButtonRows();
// A button's caption from the UI text table.
QString ToolButtonCaption(const ToolButtonRow& row);

class CToolbar : public CFormTemplate {
public:
    // screenHeight decides whether the coordinates button fits (above 900 pixels).
    CToolbar(QWidget* parent, int screenHeight);

    // Builds the panel from its dialog template.
    bool Create();
    BOOL OnInitDialog() override;
    // Titles, captions and tooltips from the UI text table.
    void SetTexts() override;
    // Fixed colours: black buttons, white text, checked RGB 0, 109, 204.
    void SetColorScheme(int id) override;
    // The checked state of a button; nothing for an unknown id.
    void SetCheck(int id, bool checked);
    bool IsChecked(int id) const;
    CColorButton* Button(int id) const;
    // The buttons shown, top to bottom.
    QList<CColorButton*> VisibleButtons() const;
    // The user's choice of buttons: those of the ids are hidden, the others shown (the
    // coordinates button stays hidden on a low screen); the rest share the panel's height.
    void SetHiddenButtons(const std::set<int>& ids);
    const std::set<int>& HiddenButtons() const { return hidden; }

    // The map dialog the buttons act on (the frame's child view's).
    void SetMapDialog(CDialogMap* dialog) { mapDialog = dialog; }
    // The window the exit button closes (the main frame; without one, the panel's own window).
    void SetMainWindow(QWidget* frame) { mainWindow = frame; }
    // The command of a button, as a click runs it.
    void OnCommand(int id);

protected:
    // The panel is part of the main window: Enter and Esc do not close it.
    void done(int) override { }
    void OnSize(int cx, int cy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnGpsCenter();
    // Puts the shown buttons into the panel's stack, the exit button at the bottom.
    void StackButtons();

    CDialogMap* mapDialog = nullptr;
    QWidget* mainWindow = nullptr;
    bool showScale = true;
    std::set<int> hidden;
    CImageList tools;
};
