// CMapPanelOwner: the map dialog as the panels it makes see it: the window they belong to, its
// map-control host and the operations they start. A panel is given this when it is made and
// includes this header, not the dialog's, so the dialog and its panels do not depend on each
// other.
#pragma once

#include <QPoint>

#include "platform/wintypes.h"
#include "workspace/panelowner/MapToolState.h"

class QWidget;
class CFormTemplate;
class CMapHost;
class CStrW;
class GpsSession;
class MapControl;

// The workspace's panels, in the order the dialog destroys them.
enum class MapPanel {
    Info,
    Layers,
    Measure,
    Gps,
    Selection,
    Edit,
    Scale,
    Search,
    Settings,
    Print,
};
constexpr int MAP_PANEL_COUNT = 10;

class CMapPanelOwner {
public:
    // The window the panels are owned pop-ups of.
    virtual QWidget* PanelParent() = 0;
    // The map-control host (never null while the dialog lives) and its map control (null
    // until the map is made).
    virtual CMapHost* GetHost() const = 0;
    virtual MapControl* GetMapControl() const = 0;
    // The GPS of the map.
    virtual GpsSession& GetGps() const = 0;

    // The panels: one that exists (null before it is first shown), the GPS panel and the
    // information panel of the selection.
    virtual CFormTemplate* GetPanel(MapPanel panel) const = 0;
    virtual void ShowGpsPanel(bool show) = 0;
    virtual void ShowInfoPanel() = 0;

    // The tool state: select-several, the entry that chooses the tool (SetTool; only the host's
    // first pan tool, the click-to-pick and the selection bar's Info set the map's tool
    // directly, since they keep select-several), the notice that the side panel, the selection
    // bar and the edit strip follow.
    virtual bool IsSelectSeveral() const = 0;
    virtual void SetSelectSeveral(bool on) = 0;
    virtual QPoint GetPanPressPoint() const = 0;
    virtual void SetTool(int mode) = 0;
    virtual MapToolState& ToolState() = 0;
    // The UI language changed; the panels are re-texted by the settings panel, the owner
    // re-texts what it shows beside them.
    virtual void LanguageChanged() = 0;
    // Panels that hide themselves through the dialog's own routine.
    virtual void ShowEditPanel(bool show) = 0;
    virtual void ShowScalePanel(bool show) = 0;
    virtual void ShowSelectionPanel(bool show) = 0;

    // The selection's one notice: the selection bar shown with the selection's layer or hidden
    // with select-several cleared, and the tool state's followers told. Every operation that
    // changes the map's selection outside the map control's own tools ends with one of these:
    // ClearSelection empties the selection and gives the notice, SelectionChanged gives it for a
    // selection changed otherwise (objects deleted from their layer, a document opened).
    virtual void ClearSelection() = 0;
    virtual void SelectionChanged() = 0;

    // Operations on the selected objects.
    virtual void DeleteObjects() = 0;
    virtual void CutObjects() = 0;
    virtual void SplitObjects() = 0;
    virtual void MakeLines() = 0;
    virtual void MakeAreas() = 0;
    virtual void CopyForEditing() = 0;

    // The map document, the work area, work orders and printing. OpenMapFile is true when the
    // document was read; otherwise the host's last error says why and a map with layers stays
    // as it was.
    virtual bool OpenMapFile(const CStrW& path) = 0;
    // Whether the map shows the document of path: its last open was of that path and gave the
    // map its layers.
    virtual bool ShowsMapFile(const CStrW& path) const = 0;
    // Tells, in an error box owned by owner, what went wrong at the last open of a document.
    virtual void TellMapFileProblem(HWND owner) = 0;
    virtual void RebuildWorkArea() = 0;
    virtual void MakeWorkOrder() = 0;
    virtual void PrintMapPdf(int scale, bool landscape, const CStrW& text) = 0;

protected:
    ~CMapPanelOwner() = default;
};

// The parent window of a panel made for owner (none without an owner).
inline QWidget* PanelParentOf(CMapPanelOwner* owner)
{
    return owner ? owner->PanelParent() : nullptr;
}
