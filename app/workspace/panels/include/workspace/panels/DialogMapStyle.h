// CDialogMapStyle: the style panel of one vector layer, run modally from the layer list. It
// edits copies of the layer's style and label style (point, line, area and text samples that
// open the map control's style dialogs), the layer's and the labels' zoom ranges, the label
// column and the label options, and writes everything back to the layer when it closes.
// CMapStyleButton is the button that shows a style sample drawn by the map control.
#pragma once

#include "shell/gui/FormTemplate.h"
#include "shell/gui/ThemedControls.h"

#include "LayerStyle.h"

class CGisLayer;
class CMapHost;
class MapControl;

enum MapStyleId {
    IDC_STYLE_POINT = 1022,
    IDC_STYLE_LINE = 1023,
    IDC_STYLE_AREA = 1024,
    IDC_STYLE_ZOOM_MAX = 1025,  // beside "Suurendus alates"
    IDC_STYLE_ZOOM_MIN = 1026,  // beside "Suurendus kuni"
    IDC_STYLE_LABEL_ON = 1027,
    IDC_STYLE_LABEL_COLUMN = 1028,
    IDC_STYLE_LABEL_ZOOM = 1029,
    IDC_STYLE_LABEL_ZOOM_MAX = 1030,
    IDC_STYLE_LABEL_ZOOM_MIN = 1031,
    IDC_STYLE_TEXT = 1032,
    IDC_STYLE_LABEL_DUP = 1033,
    IDC_STYLE_LABEL_OVER = 1034,
    IDC_STYLE_LABEL_PART = 1035,
    IDC_STYLE_GROUP_LABEL = 1036,
    IDC_STYLE_GROUP_STYLE = 1037,
    IDC_STYLE_ZOOM = 1038,
};

// Sample kinds of CMapStyleButton.
enum MapStyleKind {
    STYLE_SAMPLE_NONE = 0,
    STYLE_SAMPLE_SYMBOL = 1,
    STYLE_SAMPLE_LINE = 2,
    STYLE_SAMPLE_AREA = 3,
    STYLE_SAMPLE_TEXT = 4,
};

class CMapStyleButton : public CColorButton {
public:
    explicit CMapStyleButton(QWidget* parent = nullptr) : CColorButton(parent) { }

    int kind = STYLE_SAMPLE_NONE;
    CLayerStyle* style = nullptr;      // not owned
    MapControl* mapControl = nullptr;  // draws the sample; not owned
    int pressed = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent*) override { }
    void leaveEvent(QEvent*) override { }

private:
    void DrawSample(QPainter& painter);
};

class CDialogMapStyle : public CFormTemplate {
public:
    // host: the map-control host whose map draws the samples and is redrawn.
    CDialogMapStyle(CGisLayer* layer, CMapHost* host, QWidget* parent);
    // Builds the panel and runs it modally.
    int Run();

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts();
    void FillControls();
    void UpdateEnabling();

    void OnPointStyle();
    void OnLineStyle();
    void OnAreaStyle();
    void OnTextStyle();
    void OnCheckChanged() { UpdateEnabling(); }
    // Writes the panel's values to the layer and ends the modal run ("Sulge", Esc, close box).
    void ApplyAndClose();

    void accept() override { ApplyAndClose(); }
    void reject() override { ApplyAndClose(); }

    CLayerStyle labelHolder;  // only its text part: the label style
    CLayerStyle style;        // the working copy of the layer's style

protected:
    QWidget* CreateControl(const ControlRow& row) override;

private:
    MapControl* Control() const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool on);
    void ApplyZoomRanges();

    CGisLayer* layer;
    CMapHost* host;
};
