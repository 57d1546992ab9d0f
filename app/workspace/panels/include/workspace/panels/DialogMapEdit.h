// CDialogMapEdit: the edit strip, fourteen buttons in two rows for drawing points, lines, areas,
// circles and buffers into the edit layer, editing vertices, and deleting, cutting, splitting
// and converting the selected objects. The buttons follow the selection and the current tool.
#pragma once

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;
class CColorButton;

enum EditStripId {
    IDC_EDIT_POINT = 1083,
    IDC_EDIT_LINE = 1084,
    IDC_EDIT_REGION = 1085,
    IDC_EDIT_CIRCLE = 1086,
    IDC_EDIT_BUFFER = 1087,
    IDC_EDIT_NODE = 1088,
    IDC_EDIT_DELETE = 1089,
    IDC_EDIT_PAN_SEL = 1002,
    IDC_EDIT_CUT = 1093,
    IDC_EDIT_SPLIT = 1090,
    IDC_EDIT_TOLINE = 1091,
    IDC_EDIT_TOREGION = 1092,
    IDC_EDIT_WORKMAP = 1020,
    IDC_EDIT_ASK_LABEL = 1163,
};

class CDialogMapEdit : public CActionBar {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogMapEdit(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void SetTexts();
    // Enables the buttons by the selection and presses the one of the current tool.
    void Refresh();
    // Presses the button at the list index and releases the others; -1 releases all.
    void PressButton(int index);
    CColorButton* Button(int id) const;

    // The command of a button.
    void OnCommand(int id);
    // Buffers the union of the selection by a width asked from the operator (mapBuffer).
    void OnBuffer();

protected:
    void reject() override { OnCommand(IDCANCEL); }

private:
    void StartDrawing(int tool, int index, bool snap);
    void OnVertices();

    CMapPanelOwner* mapDialog;
};
