// The layer list: the grid of layers and the operations of its buttons.
#include "workspace/panels/DialogMapLayer.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMouseEvent>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "GeoRect.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "SourceKinds.h"
#include "shell/AppData.h"
#include "shell/AppLog.h"
#include "shell/TextTable.h"
#include "shell/FileRoutines.h"
#include "shell/WindowText.h"
#include "shell/gui/GridCtrl.h"
#include "shell/gui/ThemedControls.h"
#include "support/FileReplacement.h"
#include "support/LayerFileSet.h"
#include "workspace/panels/DialogMapStyle.h"
#include "workspace/panels/PanelSupport.h"
#include "workspace/map/MapHost.h"
#include "workspace/map/LayerNames.h"

namespace {

// The only timer id OnTimer acts on.
constexpr int kRedrawTimer = 1;
constexpr int kRedrawPeriod = 100;  // ms
// After a layer move, drawing stays off for eleven timeouts: ticks 1 to 10 bring the countdown
// from 10 to 0, and tick 11 redraws, about 1.1 s later. Each further move resets the countdown, so
// quick repeated moves end in a single redraw.
constexpr int kRedrawTicks = 10;
// Upper zoom bound given to each newly opened raster layer, with 0 as the lower bound.
constexpr double kRasterZoomMax = 150000;
// Column 1 holds layer names; column 0 shows visibility and column 2 the padlock.
constexpr int kNameColumn = 1;

// Two filter groups in the ";;"-separated form Qt file dialogs take.
const char kOpenFilter[] =
    "Vector Files (*.tab *.shp *.dgn *.qry *.mif *.gpx) (*.tab *.shp *.dgn *.qry *.mif *.gpx);;"
    "Raster Files (*.tif *.bmp *.jpg *.gif *.png *.ecw *.dat) (*.tif *.bmp *.jpg *.gif *.png *.ecw "
    "*.dat)";
const char kExportFilter[] = "MapInfo file (*.tab) (*.tab);;Shape file (*.shp) (*.shp)";

// Buttons are stacked at x = 3, each 35 units below the previous one. The hidden Cancel button
// shares Save's place. IDC_LAYER_PLACE only marks where the grid is put.
const ControlRow kRows[] = {
    {IDC_LAYER_UP, ControlKind::Button, 3, 3, 62, 33, "Üles", "BT_LAYER_UP"},
    {IDC_LAYER_DOWN, ControlKind::Button, 3, 38, 62, 33, "Alla", "BT_LAYER_DOWN"},
    {IDC_LAYER_OPEN, ControlKind::Button, 3, 73, 62, 33, "Ava", "BT_LAYER_OPEN"},
    {IDC_LAYER_REMOVE, ControlKind::Button, 3, 108, 62, 33, "Eemalda", "BT_LAYER_CLOSE"},
    {IDC_LAYER_EXPORT, ControlKind::Button, 3, 143, 62, 33, "Ekspordi", "BT_LAYER_SAVEAS"},
    {IDC_LAYER_STYLE, ControlKind::Button, 3, 178, 62, 33, "Stiil", "BT_LAYER_STYLE"},
    {IDC_LAYER_SHOWALL, ControlKind::Button, 3, 213, 62, 33, "Kogu kiht", "BT_LAYER_SHOWALL"},
    {IDC_LAYER_SAVE, ControlKind::Button, 3, 248, 62, 33, "Salvesta", "BT_LAYER_SAVE"},
    {IDCANCEL, ControlKind::Button, 3, 248, 62, 33, "Sulge", nullptr, CTL_HIDDEN},
    {IDC_LAYER_PLACE, ControlKind::Frame, 68, 3, 179, 278},
};
const DialogTemplate kTemplate{107, nullptr, "MS Sans Serif", 8, 250, 284};

// One button of the layer list: its picture, its text and its tooltip, each text by key with
// its default.
struct ButtonRow {
    int id;
    // Index into the app's toolImages list.
    int picture;
    const char16_t* key;
    const char16_t* text;
    const char16_t* tipKey;
    const char16_t* tip;
};
// In the order of the button list.
const ButtonRow kButtons[] = {
    {IDC_LAYER_UP, 45, u"BT_LAYER_UP", u"Üles", u"TT_LAYER_UP", u"Nihuta valitud kihti üles"},
    {IDC_LAYER_DOWN, 46, u"BT_LAYER_DOWN", u"Alla", u"TT_LAYER_DOWN", u"Nihuta valitud kihti alla"},
    {IDC_LAYER_OPEN, 47, u"BT_LAYER_OPEN", u"Ava", u"TT_LAYER_OPEN", u"Ava kaardikiht"},
    {IDC_LAYER_REMOVE, 4, u"BT_LAYER_CLOSE", u"Eemalda", u"TT_LAYER_CLOSE",
     u"Sulge valitud kaardikiht"},
    {IDC_LAYER_EXPORT, 50, u"BT_LAYER_SAVEAS", u"Ekspordi", u"TT_LAYER_SAVEAS",
     u"Salvesta valitud kiht uue nimega"},
    {IDC_LAYER_STYLE, 49, u"BT_LAYER_STYLE", u"Stiil", u"TT_LAYER_STYLE",
     u"Muuda valitud kihi stiili"},
    {IDC_LAYER_SHOWALL, 27, u"BT_LAYER_SHOWALL", u"Kogu kiht", u"TT_LAYER_SHOWALL",
     u"Suurenda nii, et kiht mahuks kaardiaknasse"},
    {IDC_LAYER_SAVE, 44, u"BT_LAYER_SAVE", u"Salvesta", u"TT_LAYER_SAVE",
     u"Salvesta kaardi kujundus"},
    {IDCANCEL, 9, nullptr, nullptr, nullptr, nullptr},
};

// QString stores UTF-16, so its units are taken as char16_t directly, with a length of size()
// units rather than relying on a terminator.
CStrW FromQString(const QString& s)
{
    return CStrW(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                     static_cast<size_t>(s.size())));
}

// Returns an empty list when the dialog is cancelled.
std::vector<CStrW> ChooseOpenFiles(QWidget* parent, const QString& filter)
{
    std::vector<CStrW> paths;
    for (const QString& f : QFileDialog::getOpenFileNames(parent, QString(), QString(), filter))
        paths.push_back(FromQString(f));
    return paths;
}

// A name typed without a suffix gets .shp. Cancel gives an empty string, which OnLayerExport
// treats as no export.
CStrW ChooseSaveFile(const QString& filter)
{
    QFileDialog dialog(nullptr, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("shp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return CStrW();
    return FromQString(dialog.selectedFiles().front());
}

LayerOpenFilesHook& OpenHook()
{
    // Empty until SetLayerOpenFilesHook is called; while empty, OnLayerOpen uses the Qt file
    // dialog.
    static LayerOpenFilesHook hook;
    return hook;
}

LayerSaveFileHook& SaveHook()
{
    // Empty until SetLayerSaveFileHook is called; while empty, OnLayerExport uses ChooseSaveFile.
    static LayerSaveFileHook hook;
    return hook;
}

// The mark after the name of a layer the map keeps without having opened it.
CStrW NotOpenedMark()
{
    // The mark is " (" + text + ")". RowName strips exactly this string, so both must build it the
    // same way.
    CStrW mark(u" (");
    mark.Append(UiText(u"LB_LAYER_NOT_OPENED", u"avamata")).AppendText(u")");
    return mark;
}

}  // namespace

// Sets the text, background and hot colours and the gradient ends of one layer-list button. A null
// button is ignored.
void ColorLayerButton(CColorButton* button)
{
    if (!button)
        return;
    constexpr COLORREF kText = 0xFFFFFF, kBack = 0x636363, kDark = 0x3A3A3A, kHot = 0xCC6D00;
    button->SetColors(kText, kBack, kText, kHot);
    button->topColor = ARGB(kBack);
    button->bottomColor = ARGB(kDark);
    button->hotColor = ARGB(kHot);
    button->update();
}

// Returns the previous hook, so a caller can put it back later.
LayerOpenFilesHook SetLayerOpenFilesHook(LayerOpenFilesHook hook)
{
    return std::exchange(OpenHook(), std::move(hook));
}

LayerSaveFileHook SetLayerSaveFileHook(LayerSaveFileHook hook)
{
    return std::exchange(SaveHook(), std::move(hook));
}

// The timer is only configured here; MoveFocusLayer starts it and OnTimer stops it.
CDialogMapLayer::CDialogMapLayer(CMapHost* host, QWidget* parent)
    : CFormTemplate(107, parent), host(host)
{
    redrawTimer.setInterval(kRedrawPeriod);
    QObject::connect(&redrawTimer, &QTimer::timeout, this, [this] { OnTimer(kRedrawTimer); });
}

bool CDialogMapLayer::CreateList()
{
    return Create(kTemplate, kRows);
}

BOOL CDialogMapLayer::OnInitDialog()
{
    CFormTemplate::OnInitDialog();
    SetColorScheme(TheAppData().colorScheme);
    // The app's small images are the pictures used by the grid cells.
    imageList = &TheAppData().smallImages;
    CreateGrid();
    // The grid takes the frame's place and the frame is hidden.
    if (QWidget* place = GetDlgItem<QWidget>(IDC_LAYER_PLACE)) {
        grid->setGeometry(place->geometry());
        place->hide();
    }
    AddGridColumn(CStrW(), 37);
    AddGridColumn(UiText(u"LB_LAYER_NAME", u"Nimi"), 130);
    AddGridColumn(CStrW(), 37);
    // Row 0 is the header, holding the eye and padlock pictures. Layer rows start at 1, which is
    // why every row check requires row >= 1.
    grid->SetItemImage(0, 0, LAYER_PIC_EYE);
    grid->SetItemImage(0, 2, LAYER_PIC_LOCK);
    grid->SetListMode(true);
    grid->SetSortOnClick(false);
    grid->SetColumnResize(false);
    // The name column takes the width the two picture columns leave, so the list fills its
    // panel.
    grid->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    // Lets eventFilter see mouse presses on the grid before the grid handles them.
    grid->viewport()->installEventFilter(this);
    for (const ButtonRow& row : kButtons) {
        auto* button = GetDlgItem<CColorButton>(row.id);
        // Null buttons are added too, so that positions in the list follow kButtons.
        buttons.Add(button);
        if (!button)
            continue;
        button->SetImage(&TheAppData().toolImages, row.picture);
        // IDCANCEL falls through to default, so its click does nothing here.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id = row.id] {
            switch (id) {
            case IDC_LAYER_UP:
                OnLayerUp();
                break;
            case IDC_LAYER_DOWN:
                OnLayerDown();
                break;
            case IDC_LAYER_OPEN:
                OnLayerOpen();
                break;
            case IDC_LAYER_REMOVE:
                OnLayerRemove();
                break;
            case IDC_LAYER_STYLE:
                OnLayerStyle();
                break;
            case IDC_LAYER_SHOWALL:
                OnLayerShowAll();
                break;
            case IDC_LAYER_EXPORT:
                OnLayerExport();
                break;
            case IDC_LAYER_SAVE:
                OnLayerSave();
                break;
            default:
                break;
            }
        });
    }
    CreateToolTips();
    ApplyColors();
    SetTexts();
    return 1;
}

void CDialogMapLayer::ApplyColors()
{
    // After the base colours, each button is recoloured and given the dialog's font.
    CFormTemplate::ApplyColors();
    for (const ButtonRow& row : kButtons)
        if (auto* button = GetDlgItem<CColorButton>(row.id)) {
            ColorLayerButton(button);
            button->setFont(font());
        }
}

void CDialogMapLayer::SetTexts()
{
    for (const ButtonRow& row : kButtons) {
        // The IDCANCEL row has no key and keeps its template text.
        if (!row.key)
            continue;
        SetDlgItemUIText(this, row.id, CStrW(row.key), CStrW(row.text));
        SetToolTip(GetDlgItem<QWidget>(row.id), UiText(row.tipKey, row.tip));
    }
    // Re-sets the name column's header text, which the button loop does not cover.
    if (grid)
        grid->SetItemText(0, 1, UiText(u"LB_LAYER_NAME", u"Nimi"));
}

int CDialogMapLayer::ShowPanel(int cmd)
{
    // The list is refilled on each show, so it matches layers changed while it was hidden.
    if (cmd == SW_SHOW)
        FillList();
    return CFormTemplate::ShowPanel(cmd);
}

MapControl* CDialogMapLayer::Control() const
{
    return host ? host->GetMapControl() : nullptr;
}

CGisLayers* CDialogMapLayer::Layers() const
{
    MapControl* control = Control();
    return control ? control->GetLayers() : nullptr;
}

CStrW CDialogMapLayer::RowName(int row) const
{
    if (!grid)
        return CStrW();
    // Reads column 1, the name column.
    const CStrW text = grid->GetItemText(row, 1);
    // A layer refused for want of descriptors is shown with the mark (FillRow), which is no part
    // of its name.
    CGisLayers* layers = Layers();
    const CStrW markText = NotOpenedMark();
    const std::u16string_view mark = markText.View();
    const std::u16string_view shown = text.View();
    // The mark is stripped only from a layer row that ends with it and whose full shown text is
    // not itself a layer name. A layer whose real name happens to end with the mark therefore
    // keeps it.
    if (KeptIndex(row) < 0 && layers && shown.size() > mark.size() &&
        shown.substr(shown.size() - mark.size()) == mark &&
        !layers->GetLayerByName(text.Utf8().c_str()))
        return text.Left(static_cast<int>(shown.size() - mark.size()));
    return text;
}

CGisLayer* CDialogMapLayer::RowLayer(int row) const
{
    CGisLayers* layers = Layers();
    // Gives null for the header, rows out of range and kept rows, so every caller must check the
    // result.
    if (!layers || !grid || row < 1 || row >= grid->GetRowCount() || KeptIndex(row) >= 0)
        return nullptr;
    return layers->GetLayerByName(RowName(row).Utf8().c_str());
}

int CDialogMapLayer::KeptIndex(int row) const
{
    // Kept rows follow the layer rows. For example, with 5 layers the header is row 0, the layers
    // are rows 1 to 5 and firstKeptRow is 6, so row 7 gives index 1, the index later passed to
    // DropUnopenedLayer.
    if (!grid || row < firstKeptRow || row >= grid->GetRowCount())
        return -1;
    return row - firstKeptRow;
}

// The rows of the document's layers that the map keeps without having opened them: the name the
// map would have given the layer, marked as not opened, without the pictures of visibility and
// selectability, which they do not have.
void CDialogMapLayer::FillKeptRows(MapControl* control)
{
    // Set before any kept row is inserted, so it is the row just after the last layer row.
    firstKeptRow = grid->GetRowCount();
    // A null control inserts no rows. Otherwise the loop ends at the first index whose file is
    // null.
    for (int i = 0; control; ++i) {
        const char* file = control->GetUnopenedLayerFile(i);
        if (!file)
            break;
        const char* name = control->GetUnopenedLayerName(i);
        // A null name shows only the mark.
        CStrW text(name ? name : "");
        text.Append(NotOpenedMark());
        // No pictures are set on kept rows, so clicking their columns 0 or 2 ends in OnCellClick's
        // path for rows with no layer.
        const int row = grid->InsertRow(CStrW());
        grid->SetItemText(row, 1, text);
        grid->SetItemReadOnly(row, 1, true);
    }
}

void CDialogMapLayer::FillRow(int row, CGisLayer* layer)
{
    // Only a visibility value of exactly 1 shows as checked.
    grid->SetItemImage(row, 0, layer->IsVisible() == 1 ? LAYER_PIC_CHECKED : LAYER_PIC_UNCHECKED);
    CStrW name(layer->GetLayerName());
    // Asking does not open the layer.
    if (layer->IsRefusedForOpenFileLimit())
        name.Append(NotOpenedMark());
    grid->SetItemText(row, 1, name);
    grid->SetItemReadOnly(row, 1, true);
    // Only vector layers get a padlock. The picture is inverted: a selectable layer shows
    // unchecked and a locked one checked.
    if (layer->GetLayerType() == LAYER_VECTOR)
        grid->SetItemImage(row, 2, layer->IsSelectable() ? LAYER_PIC_UNCHECKED : LAYER_PIC_CHECKED);
}

void CDialogMapLayer::FillList()
{
    CGisLayers* layers = Layers();
    if (!layers || !grid)
        return;
    // Painting is off while rows are rebuilt. DeleteNonFixedRows keeps the header row.
    grid->SetRedraw(false);
    grid->DeleteNonFixedRows();
    // Null layers are skipped, so a row's position need not match the layer's index; lookups
    // therefore go by name.
    for (int i = 0; i < layers->GetLayerCount(); ++i)
        if (CGisLayer* layer = layers->GetLayer(i))
            FillRow(grid->InsertRow(CStrW()), layer);
    FillKeptRows(Control());
    {
        CWaitCursor wait;
        grid->SetRedraw(true);
    }
    // Rebuilding moves the focus and selection, so the buttons are recomputed.
    UpdateButtons();
}

bool CDialogMapLayer::SelectedRows(int* top, int* bottom) const
{
    const QList<QTableWidgetSelectionRange> ranges =
        grid ? grid->selectedRanges() : QList<QTableWidgetSelectionRange>();
    // With no selection, it returns false and leaves top and bottom as the caller set them.
    if (ranges.isEmpty())
        return false;
    *top = ranges.front().topRow();
    *bottom = ranges.front().bottomRow();
    // The result spans all ranges, so ranges over rows 2–3 and 6 give top 2 and bottom 6,
    // including the unselected rows 4 and 5.
    for (const QTableWidgetSelectionRange& r : ranges) {
        *top = std::min(*top, r.topRow());
        *bottom = std::max(*bottom, r.bottomRow());
    }
    return true;
}

int CDialogMapLayer::SelectedCellCount() const
{
    // Counts cells, not rows. One fully selected row already counts 3.
    return grid ? static_cast<int>(grid->selectionModel()->selectedIndexes().size()) : 0;
}

std::vector<int> CDialogMapLayer::RowsBottomUp() const
{
    std::vector<int> rows;
    int top = 0, bottom = 0;
    // Several selected cells give every row in the span from bottom to top. Otherwise it gives the
    // focus row, and the list is empty when no layer row has focus.
    if (SelectedCellCount() > 1 && SelectedRows(&top, &bottom)) {
        for (int r = bottom; r >= top; --r)
            rows.push_back(r);
    } else if (grid && grid->GetFocusRow() >= 1) {
        rows.push_back(grid->GetFocusRow());
    }
    return rows;
}

void CDialogMapLayer::UpdateButtons()
{
    if (!grid)
        return;
    const int f = grid->GetFocusRow();
    const int rows = grid->GetRowCount();
    int top = 0, bottom = 0;
    // A kept layer that did not open can only be removed.
    const bool oneRow = SelectedRows(&top, &bottom) && top == bottom && KeptIndex(f) < 0;
    auto enable = [this](int id, bool on) {
        if (QWidget* w = GetDlgItem<QWidget>(id))
            w->setEnabled(on);
    };
    // Rows 1 and 2 hold the program's own layers, so Up needs a focus of 4 or more and Down and
    // Remove need 3 or more. For example, f = 3 enables Down and Remove but not Up.
    enable(IDC_LAYER_UP, 3 < f && f < rows && oneRow);
    enable(IDC_LAYER_DOWN, 2 < f && f < rows && oneRow);
    enable(IDC_LAYER_REMOVE, 2 < f && f < rows);
    // Style works on any layer row, but kept rows have no layer to style.
    enable(IDC_LAYER_STYLE, 0 < f && f < rows && KeptIndex(f) < 0);
    enable(IDC_LAYER_EXPORT, 0 < f && f < rows && oneRow);
    enable(IDC_LAYER_SHOWALL, f < rows && oneRow);
    enable(IDC_LAYER_OPEN, true);
    enable(IDC_LAYER_SAVE, true);
}

void CDialogMapLayer::SelectRow(int row)
{
    // Out-of-range rows are ignored, for example a focus row past the end after a removal.
    if (!grid || row < 1 || row >= grid->GetRowCount())
        return;
    // Focuses the name cell and selects the whole row across all columns.
    grid->SetFocusCell(row, 1);
    grid->SetSelectedRange(row, 0, row, grid->GetColumnCount() - 1);
    grid->viewport()->update();
}

void CDialogMapLayer::RefreshMap()
{
    MapControl* control = Control();
    if (!control || !grid)
        return;
    {
        CWaitCursor wait;
        control->EnableDrawing(1);
        control->Redraw();
    }
    // The focus is restored by row position after FillList rebuilds the rows, not by layer.
    const int focus = grid->GetFocusRow();
    FillList();
    SelectRow(focus);
    UpdateButtons();
}

void CDialogMapLayer::ToggleCell(CGisLayer* layer, int row, int column)
{
    // The current picture decides the new state, so the grid and the layer must already agree.
    const bool wasChecked = grid->GetItemImage(row, column) == LAYER_PIC_CHECKED;
    if (column == 0) {
        layer->SetVisible(wasChecked ? 0 : 1);
        grid->SetItemImage(row, 0, wasChecked ? LAYER_PIC_UNCHECKED : LAYER_PIC_CHECKED);
    } else if (layer->GetLayerType() == LAYER_VECTOR) {
        // Column 2 shows the padlock state: checked means locked (not selectable).
        const bool wasUnlocked = grid->GetItemImage(row, 2) == LAYER_PIC_UNCHECKED;
        layer->SetSelectable(wasUnlocked ? 0 : 1);
        grid->SetItemImage(row, 2, wasUnlocked ? LAYER_PIC_CHECKED : LAYER_PIC_UNCHECKED);
    }
}

void CDialogMapLayer::OnCellClick(CGridCtrl*, int row, int column)
{
    MapControl* control = Control();
    if (!control || !grid)
        return;
    // Header or out-of-range clicks only recompute the buttons.
    if (row < 1 || row >= grid->GetRowCount() || column < 0 || column > 2) {
        UpdateButtons();
        return;
    }
    CGisLayer* layer = RowLayer(row);
    // Kept rows have no layer, so a click there only updates the buttons.
    if (!layer) {
        UpdateButtons();
        return;
    }
    // The padlock of a read-only vector layer stays as it is; a raster row has none.
    if (column == 2 && layer->GetLayerType() == LAYER_VECTOR && layer->IsReadOnly())
        return;
    // A click on a name only moves the selection; it toggles nothing.
    if (column == 1) {
        UpdateButtons();
        return;
    }
    // Toggles, reselects the row and redraws the map so the change shows at once.
    ToggleCell(layer, row, column);
    SelectRow(row);
    UpdateButtons();
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

// Shift and a left click extend the selection from the focus row to the clicked row, so that
// Remove and Style can act on several layers.
bool CDialogMapLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (grid && watched == grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // CellAt's y is the row under the pointer.
        const int row = grid->CellAt(mouse->position().toPoint()).y();
        const int focus = grid->GetFocusRow();
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier) &&
            row >= 1 && focus >= 1) {
            grid->SetSelectedRange(std::min(row, focus), 0, std::max(row, focus),
                                   grid->GetColumnCount() - 1);
            UpdateButtons();
            return true;
        }
    }
    return CFormTemplate::eventFilter(watched, event);
}

// A step of -1 moves the focus layer up and +1 moves it down. The map is redrawn later by the
// timer, not here.
void CDialogMapLayer::MoveFocusLayer(int step)
{
    MapControl* control = Control();
    CGisLayers* layers = Layers();
    if (!control || !layers || !grid)
        return;
    const int f = grid->GetFocusRow();
    // Moving up needs f >= 3. Moving down stops at the row equal to the layer count: with 5
    // layers, f = 5 returns.
    if (step < 0 ? f < 3 : (f < 1 || f >= layers->GetLayerCount()))
        return;
    if (KeptIndex(f) >= 0)
        return;
    const CStrW name = RowName(f);
    // Drawing stays off and the countdown restarts, so a run of moves ends in a single redraw from
    // OnTimer.
    redrawCountdown = kRedrawTicks;
    control->EnableDrawing(0);
    redrawTimer.start();
    // The layer is found by name, because rows and layer indexes are offset by the header and by
    // any skipped layers.
    const int k = layers->IndexOfLayerName(name.Utf8().c_str());
    if (k >= 0)
        layers->MoveLayer(k, k + step);
    FillList();
    // The focus follows the moved layer to its new row.
    SelectRow(f + step);
    UpdateButtons();
}

void CDialogMapLayer::OnTimer(int id)
{
    if (id != kRedrawTimer)
        return;
    // Each tick before the countdown reaches 0 only decrements it.
    if (redrawCountdown > 0) {
        --redrawCountdown;
        return;
    }
    redrawTimer.stop();
    if (MapControl* control = Control())
        control->EnableDrawing(1);
    // Refills the list and redraws the map, which also restores the focus row.
    RefreshMap();
}

void CDialogMapLayer::OnLayerOpen()
{
    CGisLayers* layers = Layers();
    if (!layers)
        return;
    // Index of the first raster before any file is added, or the layer count when there is none.
    int firstRaster = layers->GetLayerCount();
    for (int i = 0; i < layers->GetLayerCount(); ++i)
        if (CGisLayer* layer = layers->GetLayer(i);
            layer && layer->GetLayerType() == LAYER_RASTER) {
            firstRaster = i;
            break;
        }
    const QString filter = QString::fromLatin1(kOpenFilter);
    const std::vector<CStrW> paths =
        OpenHook() ? OpenHook()(this, filter) : ChooseOpenFiles(this, filter);
    if (paths.empty())
        return;
    for (const CStrW& path : paths) {
        const int index = layers->AddLayer(nullptr, path.Utf8().c_str(), 2, nullptr);
        CGisLayer* layer = index >= 0 ? layers->GetLayer(index) : nullptr;
        if (!layer) {
            // A file that fails to open is reported, and the remaining files are still tried.
            MessageError(GetSafeHwnd(), &TheAppLog(), CStrW(u"Viga"),
                         u"Kihi %s avamine ei õnnestunud", path);
            continue;
        }
        if (layer->GetLayerType() == LAYER_VECTOR) {
            layer->SetSelectable(1);
        } else {
            // Above the rasters the map held before, below every vector layer.
            layers->MoveLayer(index, firstRaster);
            layer->SetZoomRange(0, kRasterZoomMax);
        }
    }
    FillList();
    RefreshMap();
}

void CDialogMapLayer::OnLayerRemove()
{
    CGisLayers* layers = Layers();
    if (!layers || !grid)
        return;
    MapControl* control = Control();
    // Bottom up: a kept layer's index stays right while those below it go first.
    for (int row : RowsBottomUp()) {
        // The top two layers (the program's own) are never removed from here.
        if (row < 3)
            continue;
        // A kept row is dropped by its index among kept rows; any other row's layer is removed by
        // name.
        if (const int kept = KeptIndex(row); kept >= 0)
            control->DropUnopenedLayer(kept);
        else
            layers->RemoveLayerByName(RowName(row).Utf8().c_str());
    }
    // Runs when set, after the removals and before the list is rebuilt.
    if (selectionNotice)
        selectionNotice();
    FillList();
    RefreshMap();
}

void CDialogMapLayer::OnLayerStyle()
{
    MapControl* control = Control();
    // Styling starts from the focus row's layer, even when several rows are selected.
    if (!control || !grid || grid->GetFocusRow() < 1)
        return;
    CGisLayer* layer = RowLayer(grid->GetFocusRow());
    if (!layer)
        return;
    if (layer->GetLayerType() == LAYER_VECTOR) {
        CDialogMapStyle style(layer, host, this);
        style.Run();
    } else if (CLayerStyle* s = layer->GetStyle()) {
        // Rasters have no style dialog here; their image style is edited through the map control
        // with the layer's file.
        control->EditRasterStyle(&s->image, layer->GetFileName());
    }
    // With several cells selected, every other layer row in the span, including unselected rows
    // between ranges, takes the focus layer's style through SetStyle. Kept rows are skipped
    // because they have no layer.
    if (SelectedCellCount() > 1)
        for (int row : RowsBottomUp())
            if (CGisLayer* other = RowLayer(row); other && other != layer)
                other->SetStyle(layer->GetStyle());
    CWaitCursor wait;
    control->EnableDrawing(1);
    control->Redraw();
}

void CDialogMapLayer::OnLayerShowAll()
{
    MapControl* control = Control();
    CGisLayer* layer = (control && grid) ? RowLayer(grid->GetFocusRow()) : nullptr;
    CGeoRect extent;
    if (!layer || !layer->GetLayerExtent(&extent) || extent.IsNull())
        return;
    // Indexes 0 and 2 are the x bounds and 1 and 3 the y bounds.
    const double width = std::fabs(extent[2] - extent[0]);
    const double height = std::fabs(extent[3] - extent[1]);
    if (width > 0 && height > 0) {
        control->SetViewExtent(extent[0], extent[1], extent[2], extent[3]);
        return;
    }
    // A single point or a straight row of points has no area to fit: the view is centred on it,
    // as wide as the row (or as wide as it was).
    const CGeoRect view = control->GetViewExtent();
    const double side = std::max(width, height);
    // A single point at (100, 200) keeps the current view width and is centred at (100, 200). A
    // row from (0, 5) to (40, 5) gets width 40 and centre (20, 5).
    control->SetView(side > 0 ? side : std::fabs(view[2] - view[0]), (extent[0] + extent[2]) / 2,
                     (extent[1] + extent[3]) / 2);
}

void CDialogMapLayer::OnLayerExport()
{
    if (!Control() || !grid || grid->GetFocusRow() < 1)
        return;
    // The name is read before the file dialog, for the failure message.
    const CStrW name = RowName(grid->GetFocusRow());
    const QString filter = QString::fromLatin1(kExportFilter);
    const CStrW path = SaveHook() ? SaveHook()(filter) : ChooseSaveFile(filter);
    if (path.IsEmpty())
        return;
    // The layer is looked up after the dialog, so a kept row or a missing layer exports nothing.
    CGisLayer* layer = RowLayer(grid->GetFocusRow());
    if (!layer)
        return;
    // No file of an open layer is written over or removed (the layer would stay on the old
    // files, gone from the folder, and its later edits would be lost), and nothing that is no
    // regular file: the operator is told which file and why.
    if (RefuseWriteAndTell(GetSafeHwnd(), Layers(), LayerSetNames(path.Utf8()), true))
        return;
    int result = 0;
    {
        CWaitCursor wait;
        // ExportLayer returns 0 on failure, which is reported with the layer's name and the
        // reason.
        result = layer->ExportLayer(path.Utf8().c_str());
    }
    if (result == 0)
        WarnLayerNotSaved(GetSafeHwnd(), name, ExportFailureText(layer, path.Utf8()));
}

// The settings USER_DRAW_LAYER is made with when the map dialog creates it.
static void StoreUserDrawSettings(CGisLayer* layer, CAppData& s)
{
    // Layer settings come first. The zoom bounds are cut to whole numbers by the casts.
    s.stTmpVisible = layer->IsVisible();
    s.stTmpLabelVisible = layer->IsAutoLabel();
    s.stTmpLableDupl = layer->GetLabelDuplicates();
    s.stTmpOverlap = layer->GetLabelOverlap();
    s.stTmpPartial = layer->GetLabelPartial();
    s.stTmpLabelZoom = layer->IsLabelZoomOn();
    s.stTmpZoomLayer = layer->IsZoomRangeOn();
    s.stTmpMaxZoom = static_cast<int>(layer->GetZoomMax());
    s.stTmpMinZoom = static_cast<int>(layer->GetZoomMin());
    s.stTmpMaxLblZoom = static_cast<int>(layer->GetLabelZoomMax());
    s.stTmpMinLblZoom = static_cast<int>(layer->GetLabelZoomMin());
    const CLayerStyle* style = layer->GetStyle();
    // Without a style, only the layer settings are stored, and the stored style values keep what
    // they held before.
    if (!style)
        return;
    s.stTmpLnColor = static_cast<int>(style->line.colour);
    s.stTmpLnWidth = style->line.width;
    s.stTmpLnStyle = style->line.style;
    s.stTmpLnAlpha = style->line.transparency;
    s.stTmpTrans = style->area.mode;
    s.stTmpBgColor = static_cast<int>(style->area.backColour);
    s.stTmpFgColor = static_cast<int>(style->area.fillColour);
    s.stTmpAlpha = style->area.transparency;
    s.stTmpPattern = style->area.hatch;
    s.stTmpBorderColor = static_cast<int>(style->area.outlinePen.colour);
    s.stTmpBorderWidth = style->area.outlinePen.width;
    s.stTmpBorderStyle = style->area.outlinePen.style;
}

void CDialogMapLayer::OnLayerSave()
{
    if (!Control())
        return;
    // A document that could not be written is told with its file and the reason; the old
    // document stays as it was.
    if (!host->SaveDocument())
        MessageError(
            GetSafeHwnd(), &TheAppLog(), UiText(u"WN_ERROR", u"Viga"), u"%s\r\n%s",
            FormatTextOf(
                UiText(u"ERR_SAVE_MAP_FILE", u"Kaardifaili %s salvestamine ei õnnestunud").View(),
                host->GetDocumentPath()),
            host->GetLastError());
    // After any save attempt, successful or not, the user drawing layer's current settings become
    // the app defaults. A missing layer stores nothing.
    if (CGisLayer* userDraw = Layers() ? Layers()->GetLayerByName(USER_DRAW_LAYER) : nullptr)
        StoreUserDrawSettings(userDraw, TheAppData());
}
