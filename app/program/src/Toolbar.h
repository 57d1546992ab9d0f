// CToolbar: the side tool panel, a column of thirteen large buttons that switch the map tools
// and open or close the map dialog's panels.
#pragma once

#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"

class CColorButton;
class CDialogMap;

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

    // The map dialog the buttons act on (the frame's child view's).
    void SetMapDialog(CDialogMap* dialog) { mapDialog = dialog; }
    // The command of a button, as a click runs it.
    void OnCommand(int id);

protected:
    // The panel is part of the main window: Enter and Esc do not close it.
    void done(int) override { }
    void OnSize(int cx, int cy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnGpsCenter();

    CDialogMap* mapDialog = nullptr;
    bool showScale = true;
    CImageList tools;
};
