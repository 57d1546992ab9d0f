// CToolbar: the side tool panel, a column of thirteen large buttons that switch the map tools
// and open or close the map dialog's panels.
#pragma once

#include <QWidget>

class QPushButton;
class CDialogMap;

class CToolbar : public QWidget {
public:
    // screenHeight decides whether the coordinates button fits (above 900 pixels).
    CToolbar(QWidget* parent, int screenHeight);

    // Titles, captions and tooltips from the UI text table.
    void SetTexts();
    // The checked state of a button; nothing for an unknown id.
    void SetCheck(int id, bool checked);
    bool IsChecked(int id) const;
    QPushButton* Button(int id) const;
    // The buttons shown, top to bottom.
    QList<QPushButton*> VisibleButtons() const;

    // The map dialog the buttons act on (the frame's child view's).
    void SetMapDialog(CDialogMap* dialog) { mapDialog = dialog; }
    // The command of a button, as a click runs it.
    void OnCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    void OnGpsCenter();

    CDialogMap* mapDialog = nullptr;
    bool showScale = true;
};
