// CDialogMapSkaala: the coordinates and scale panel. It shows the centre of the map view in the
// national grid (X, Y) and in degrees (Lat, Lon) with the view's width in metres, keeps the two
// pairs in step when either is typed, and moves the map to the typed place.
#pragma once

#include "shell/gui/FormTemplate.h"

class CMapPanelOwner;

enum ScalePanelId {
    IDC_SCALE_LAT = 1103,
    IDC_SCALE_LON = 1102,
    IDC_SCALE_X = 1047,
    IDC_SCALE_Y = 1048,
    IDC_SCALE_WIDTH = 1106,
};

class CDialogMapSkaala : public CFormTemplate {
public:
    // Made and built as an owned pop-up of the map dialog, hidden.
    explicit CDialogMapSkaala(CMapPanelOwner* mapDialog);

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    void SetTexts();
    // Fills the fields from the current view.
    void Refresh();
    // Recomputes Lat and Lon from X and Y (fromXY), or X and Y from Lat and Lon.
    void SyncCoordinates(bool fromXY);
    void OnOK();
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

private:
    CMapPanelOwner* mapDialog;
    // A latitude or longitude field has the focus and has not been taken over yet.
    bool geoFieldActive = false;
};
