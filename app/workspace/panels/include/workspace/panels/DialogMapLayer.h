// CDialogMapLayer: the layer list of the layer management panel. A grid with one row per map
// layer (visible, name, selectable) beside a column of buttons: Up, Down, Open, Remove, Export,
// Style, Show all and Save. Row r shows the layer at index r - 1, index 0 being the top layer.
// Below them, one row per layer of the document that the map keeps without having opened it (its
// files missing), marked as not opened: Remove takes it out of the document's next save.
#pragma once

#include <QTimer>

#include <functional>
#include <vector>

#include "shell/gui/FormTemplate.h"

#include "shell/StrW.h"

class CGisLayer;
class CGisLayers;
class CMapHost;
class MapControl;

// Control ids of the layer list.
enum LayerListId {
    IDC_LAYER_UP = 1012,
    IDC_LAYER_DOWN = 1013,
    IDC_LAYER_OPEN = 1014,
    IDC_LAYER_REMOVE = 1015,
    IDC_LAYER_STYLE = 1016,
    IDC_LAYER_SHOWALL = 1018,
    IDC_LAYER_EXPORT = 1019,
    IDC_LAYER_SAVE = 1020,
    IDC_LAYER_PLACE = 1021,  // where the grid (or the theme buttons) go
};

// Pictures of the small list in the grid.
constexpr int LAYER_PIC_EYE = 3;
constexpr int LAYER_PIC_LOCK = 4;
constexpr int LAYER_PIC_UNCHECKED = 12;
constexpr int LAYER_PIC_CHECKED = 13;

class CColorButton;
// The colours of the layer panel's buttons: white text on dark grey, blue while pressed or
// checked.
void ColorLayerButton(CColorButton* button);

// The file choosers of the layer list; tests fill them so that no dialog waits for a user.
// Open answers the chosen paths (none when cancelled), save the chosen path (empty when
// cancelled).
using LayerOpenFilesHook =
    std::function<std::vector<CStrW>(QWidget* parent, const QString& filter)>;
using LayerSaveFileHook = std::function<CStrW(const QString& filter)>;
LayerOpenFilesHook SetLayerOpenFilesHook(LayerOpenFilesHook hook);
LayerSaveFileHook SetLayerSaveFileHook(LayerSaveFileHook hook);

class CDialogMapLayer : public CFormTemplate {
public:
    // host: the map-control host whose layers the list shows.
    CDialogMapLayer(CMapHost* host, QWidget* parent);
    // Builds the list from its template.
    bool CreateList();

    BOOL OnInitDialog() override;
    void ApplyColors() override;
    // Showing refills the list first.
    int ShowPanel(int cmd) override;
    void SetTexts();

    void FillList();
    void UpdateButtons();
    void RefreshMap();

    void OnLayerUp() { MoveFocusLayer(-1); }
    void OnLayerDown() { MoveFocusLayer(1); }
    void OnLayerOpen();
    void OnLayerRemove();
    void OnLayerStyle();
    void OnLayerShowAll();
    void OnLayerExport();
    void OnLayerSave();
    // Timer 1: the countdown to the one redraw after a series of moves.
    void OnTimer(int id);
    void OnCellClick(CGridCtrl* grid, int row, int column) override;
    // A focus moved by the keys updates the buttons too.
    void OnCellSelChanged(CGridCtrl*, int, int) override { UpdateButtons(); }

    bool IsRedrawTimerRunning() const { return redrawTimer.isActive(); }
    // Called after layers were removed: the selection of a removed layer went with it.
    void SetSelectionNotice(std::function<void()> notice) { selectionNotice = std::move(notice); }

    int redrawCountdown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MapControl* Control() const;
    CGisLayers* Layers() const;
    CStrW RowName(int row) const;
    // The layer of a row; null for a row of a layer kept without being opened.
    CGisLayer* RowLayer(int row) const;
    // The map's index of the kept layer a row shows (GetUnopenedLayerFile); -1 for other rows.
    int KeptIndex(int row) const;
    void FillKeptRows(MapControl* control);
    // The rows of the selected range, top and bottom; false when no cell is selected.
    bool SelectedRows(int* top, int* bottom) const;
    int SelectedCellCount() const;
    // The rows an operation on several layers works on, bottom first.
    std::vector<int> RowsBottomUp() const;
    void SelectRow(int row);
    void MoveFocusLayer(int step);
    void FillRow(int row, CGisLayer* layer);
    void ToggleCell(CGisLayer* layer, int row, int column);

    CMapHost* host;
    QTimer redrawTimer;
    std::function<void()> selectionNotice;
    int firstKeptRow = 1 << 30;  // the row of the first kept layer; past the rows without one
};
