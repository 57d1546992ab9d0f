// CDialogMap: the window that shows the map. It owns the map-control host, the GPS session and
// the workspace's panels, receives the map control's owner notifications and keeps the program's
// tool state (MapToolState): the select-several toggle and the notice that the checked buttons of
// the side tool panel, the selection bar and the edit strip follow.
//
// The dialog and its panels choose the map's tool with SetTool. Three steps set the map control's
// tool directly, since SetTool's clearing of select-several would undo them: the host's pan tool
// when it makes the map (CMapHost::Create, before the dialog has a map), the click-to-pick's pick
// tool for one click and back to the pan tool (the click adds to the selection while
// select-several is on), and the selection bar's Info, which goes back to the pan tool and keeps
// select-several for the next picks. The map's own message (WM_MAPCTRL_MODECHANGED) brings their
// tool-state notice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gui/FormTemplate.h"

#include "platform/wintypes.h"
#include "shell/StrW.h"
#include "workspace/mapdialog/InfoWorker.h"
#include "workspace/panelowner/MapPanelOwner.h"
#include "workspace/panelowner/MapToolState.h"

class CMapHost;
class MapControl;
class CGisLayer;
class GpsSession;
struct CFeature;
class CDialogInfo;
class CDialogMapMoodik;
class CDialogMapSkaala;
class CDialogOtsing;
class CDialogSettings;
struct FileReplacementError;

// Posted by the map dialog to itself after a drawing tool has added an object.
constexpr UINT WM_MAPDLG_OBJECTADDED = 1224;

// Control identifiers of the side tool panel's buttons.
enum ToolButtonId {
    IDC_TB_ZOOMIN = 1000,
    IDC_TB_ZOOMOUT = 1001,
    IDC_TB_PAN_SEL = 1002,
    IDC_TB_GPS_CENTER = 1003,
    IDC_TB_RULER = 1004,
    IDC_TB_LAYERS = 1005,
    IDC_TB_EDITTOOL = 1006,
    IDC_TB_SETTINGS = 1007,
    IDC_TB_EXIT = 1098,
    IDC_TB_SCALE = 1101,
    IDC_TB_SEARCH = 1109,
    IDC_TB_OPEN_WORK = 1014,
    IDC_TB_PRINT = 1114,
};

class CDialogMap : public CFormTemplate, public CMapPanelOwner {
public:
    explicit CDialogMap(QWidget* parent = nullptr);
    ~CDialogMap() override;
    CDialogMap(const CDialogMap&) = delete;
    CDialogMap& operator=(const CDialogMap&) = delete;

    // The start sequence: the map control, the last map document with the in-memory layers,
    // the hidden base layers, units, the stored view, drawing on, the pan tool.
    bool CreateMap();
    // Stores the view into the settings mapX, mapY and mapZ: its centre and its width in map
    // units, whatever the distance unit, as CreateMap restores it. Nothing without a map.
    void StoreView();
    // Opens a map document and rebuilds the in-memory layers; a document that cannot be read
    // changes nothing on a map that has layers (false, the host's last error says why). A
    // document read whose layers all fail to open leaves an empty map (false). What went wrong
    // (those, or layers refused for a device, pipe or socket in their place or beside them) is
    // kept for TellMapFileProblem.
    bool OpenMapFile(const CStrW& path) override;
    // Whether the last open of a document was of the path and did not give the map its layers.
    bool ShowsMapFile(const CStrW& path) const override;
    // Tells what went wrong at the last open of a document in an error box (logged) owned by
    // owner; nothing when nothing did.
    void TellMapFileProblem(HWND owner) override;
    // After the first drawing of a document opened (with the dialog on screen): its layers of
    // their own files that the drawing tried and could not open (the driver refused the file)
    // are told once, with the open's problem while that waits to be told, else in a logged
    // error box of their own. Layers hidden or outside their zoom range are not opened for it.
    void TellUnopenedLayers();
    // What every open of a document leaves (OpenMapFile, the start's too): the memory layers,
    // "User-Draw" the layer drawing goes into, the settings' units, the pan tool.
    void SetUpOpenedMap();
    void CreateMemoryLayers();
    // Rebuilds the layer WORK_AREA_LAYER and the alarm zone from the settings alarmWkt and
    // alarmBuffer (rings once; no layer and no zone when alarmWkt is empty or unreadable), and
    // draws the map with it once the map has started.
    void RebuildWorkArea() override;
    // The work-area alarm zone: a band of the alarm distance on both sides of the work area's
    // lines; owned by the dialog, null when there is no work area.
    CFeature* GetWorkAreaZone() const { return workAreaZone; }
    // The GPS of the map: it runs whether or not its panel exists; its starts and stops are
    // tool-state notices.
    GpsSession& GetGps() const override { return *gps; }
    // Chooses the map's tool (MODE_...): clears select-several, sets the tool, hides the
    // measuring panel unless the tool measures, and gives one tool-state notice at once (or at
    // the end of the hold around it).
    void SetTool(int mode) override;
    // The tool state and its notice; panels follow it and raise it.
    MapToolState& ToolState() override { return toolState; }

    // Panels: show (true) or hide (false).
    void ShowMeasurePanel(bool show);
    void ShowScalePanel(bool show) override;
    void ShowSettingsDialog(bool show);
    void ShowSearchPanel(bool show);
    void ShowLayersPanel(bool show);
    void ShowSelectionPanel(bool show) override;
    void ShowEditPanel(bool show) override;
    void ShowPrintPanel(bool show);
    void ShowInfoPanel() override;
    // The GPS panel, made on first use: shown (true) or hidden (false).
    void ShowGpsPanel(bool show) override;
    // Hides a panel when it exists.
    void HidePanel(MapPanel panel);
    bool IsPanelVisible(MapPanel panel) const;
    CFormTemplate* GetPanel(MapPanel panel) const override
    {
        return panels[static_cast<int>(panel)];
    }

    // The selection emptied, or changed otherwise, and its notice given (OnSelectionChanged).
    void ClearSelection() override;
    void SelectionChanged() override { OnSelectionChanged(); }

    // Operations on the selected objects.
    void DeleteObjects() override;
    void CutObjects() override;
    void SplitObjects() override;
    void MakeLines() override;
    void MakeAreas() override;
    void CopyForEditing() override;
    // Opens a data file as a work layer, zoomed to when zoomTo is set.
    void OpenWorkLayer(const CStrW& path, bool zoomTo);

    // Work orders, received work, the map image and printing.
    // Packs the selected objects and a picture of the view into an archive the operator names.
    void MakeWorkOrder() override;
    // Opens a received work archive, layer file or document the operator chooses.
    void OpenWork();
    // Writes the view as path's base name + ".jpg" with its registration file (".tab" or
    // ".jpgw" by path's extension); true when both were written. A failed write is told in a
    // box naming the file with the system's reason (the step in the log).
    bool SaveMapImage(const CStrW& path);
    // The files a map image to path writes: the image and, for a ".tab" or ".jpgw" path, its
    // registration file.
    static std::vector<std::string> MapImageFiles(const CStrW& path);
    // True (after its box) when the map image to path is refused: one of its files is a file of
    // an open layer or no regular file.
    bool RefuseMapImage(const CStrW& path);
    // The save dialog of the map image (empty for Cancel).
    CStrW AskMapImagePath();
    // Prints the map at scale 1 : scale (1: the current view) with the text to a PDF file and
    // opens it.
    void PrintMapPdf(int scale, bool landscape, const CStrW& text) override;

    CMapHost* GetHost() const override { return host; }
    MapControl* GetMapControl() const override;
    HWND Hwnd() const { return hwnd; }
    QWidget* PanelParent() override { return this; }
    bool IsSelectSeveral() const override { return toolState.IsSelectSeveral(); }
    // The pixel position of the last left-button press in the pan tool.
    QPoint GetPanPressPoint() const override { return QPoint(panX, panY); }
    void SetSelectSeveral(bool on) override { toolState.SetSelectSeveral(on); }

    // The side tool panel's buttons: the dialog sets their checked state through this hook, at
    // once and then at every tool-state notice.
    using ToolButtonHook = std::function<void(int buttonId, bool checked)>;
    void SetToolButtonHook(ToolButtonHook hook);
    // The UI language changed (the settings panel re-texts the panels): the dialog calls the
    // hook its owner set, through which the main frame re-texts the side tool panel.
    void LanguageChanged() override;
    void SetLanguageHook(std::function<void()> hook);

    // The map dialog's key handling (its pre-translation of key releases): true when the key
    // was consumed. Key releases reach it from the map window and from the dialog itself.
    bool HandleKeyUp(UINT virtualKey);

    // Asks the stand information service for the stand at the map point (a request of its
    // own, on a worker thread); the stand is added to STAND_INFO_LAYER and selected when it comes.
    void StartInfoRequest(double x, double y);
    // A stand request has ended (not after a cancel): keeps its error text and writes a
    // failure to the log; nothing is shown and the map stays as it was.
    void OnInfoRequestDone(const CInfoJob& finished, bool added);
    // The job of the last request; its error text once that request has ended.
    const CInfoJob& GetInfoJob() const { return infoJob; }
    CInfoRequests& GetInfoRequests() { return infoRequests; }

    // The owner notifications of the map control and the messages it passes on.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnSize(int width, int height) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // A panel shown or hidden, by whatever route, is a change of the tool state.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The map dialog is part of the main window: Enter and Esc do not close it.
    void done(int) override { }
    // The selection changed: the selection bar is shown for a selection, hidden without one.
    virtual LRESULT OnSelectionChanged();

private:
    // SaveMapImage without its box: false with failure set (its file empty when nothing was
    // tried), the step logged.
    bool WriteMapImage(const CStrW& path, FileReplacementError* failure);
    // The system's reason of a failed map image, or where to read it.
    static CStrW MapImageFailureReason(const FileReplacementError& failure);
    // The box text of a document that did not open: the file and the reason.
    static CStrW DocumentProblem(const CStrW& path, const CStrW& reason);
    // Brings the tool panel's checked buttons in line with the panels, the GPS and the tool;
    // follows the tool-state notice.
    void UpdateToolbar();
    void OnModeChanged();
    LRESULT OnToolDone(WPARAM mode, CFeature* sketch);
    LRESULT OnMapRedrawn();
    // Measuring progress of the measuring tools, and the end of a drawn line, area or circle.
    LRESULT OnDigitize(WPARAM wParam, LPARAM lParam);
    void OnObjectAdded();
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(WPARAM flags, int x, int y);
    void SetButton(int id, bool checked);
    CFormTemplate* MakePanel(MapPanel panel);
    // A new object of the panel's class, given this dialog (and the GPS panel the session).
    CFormTemplate* NewPanel(MapPanel panel);
    CFormTemplate* EnsurePanel(MapPanel panel);
    void PlacePanel(CFormTemplate* panel, int dx, int dy);
    CFormTemplate* SwitchPanel(MapPanel which, bool show,
                               const std::function<void(CFormTemplate*, bool made)>& prepare = {});
    CFormTemplate* ToggleFloatingPanel(MapPanel which, bool show,
                                       const std::function<void(CFormTemplate*)>& prepare);
    void DestroyPanels();
    void FreeWorkAreaZone();
    void AskLabel(CGisLayer* layer, CFeature* feature);
    void RedrawAll();
    // A redraw from the event loop; several asked in a row give one.
    void QueueRedraw();
    int LastEditFeatureId(CGisLayer** layer);
    void OpenWorkArchive(const CStrW& archive);
    // True once the dialog's host has made its map control (F5 saves only then).
    bool HasMap() const;

    CMapHost* host = nullptr;
    HWND hwnd = nullptr;
    CInfoJob infoJob;
    CInfoRequests infoRequests{this};
    CFeature* workAreaZone = nullptr;
    std::unique_ptr<GpsSession> gps;
    MapToolState toolState;
    int panX = 0;
    int panY = 0;
    CFormTemplate* panels[MAP_PANEL_COUNT] = {};
    // The panels by their classes, for the calls only they take; null while a panel is not made.
    struct OwnPanels {
        CDialogMapMoodik* measure = nullptr;
        CDialogMapSkaala* scale = nullptr;
        CDialogSettings* settings = nullptr;
        CDialogOtsing* search = nullptr;
        CDialogInfo* info = nullptr;
    } own;
    ToolButtonHook toolButtonHook;
    std::function<void()> languageHook;
    bool settingTool = false;       // inside SetTool, which gives its own notice
    bool modeNoticeQueued = false;  // a notice of the map's tool change waits (OnModeChanged)
    bool drawWhenShown = false;     // the map is ready but the dialog was not yet on screen
    bool tellWhenShown = false;     // the start's map document problem waits for the show
    CStrW shownMapFile;             // the document the map shows (read, with a layer); or empty
    CStrW mapFileProblem;           // the box text of what went wrong at the last open
    bool problemUntold = false;     // that text waits for TellMapFileProblem
    bool layersToCheck = false;     // the next drawing's unopened layers are to be told
    bool redrawPending = false;
    bool started = false;   // CreateMap has run: a document opened later is drawn at once
    unsigned drawings = 0;  // the full drawings RedrawAll made
};
