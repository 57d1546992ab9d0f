/*
 * Shows a CGridModel in a QTableWidget. The model holds text, images, read-only flags and row
 * heights, and the table items mirror it. Every change goes to the model first, then UpdateItem or
 * Refresh copies it into items. While redraw is off nothing is copied, and SetRedraw(true)
 * rebuilds everything later. GridCellDelegate paints from the grid's text, image and colour fields
 * rather than from item state. Clicks, key moves and edits change the focus cell and post
 * WM_GRID_* messages, with row and column packed into wParam, to ownerHwnd.
 */
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/messages.h"
#include "platform/qt/Window.h"
#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"
#include "shell/gui/GridCtrl.h"
#include "shell/gui/ThemedControls.h"

// Paints a cell (background by fixed or selected state, picture, text) and ends in-place
// edits through the grid's typed SetCellText.
class GridCellDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's Qt parent and so deletes it.
    explicit GridCellDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), grid(grid) { }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int row = index.row(), column = index.column();
        const bool fixed = row < grid->GetFixedRowCount();
        const bool selected = !fixed && grid->selectionModel()->isSelected(index);
        const QRect r = option.rect;
        // Fixed rows take the fixed colour regardless of the selection model.
        p->fillRect(r, ColorOf(fixed      ? grid->fixedBkColor
                               : selected ? grid->selectedBkColor
                                          : grid->bkColor));
        const int image = grid->GetItemImage(row, column);
        const QString text = QStr(grid->GetItemText(row, column));
        int x = r.left() + 2;
        // Out-of-range image indexes draw nothing. With no text the picture is centred; otherwise
        // it sits 2 pixels in from the left and the text starts 2 pixels after it. For example, a
        // 16-pixel image in a cell at x=100 puts the text at 100+2+16+2 = 120.
        if (grid->images && image >= 0 && image < grid->images->GetImageCount()) {
            const QSize s = grid->images->GetImageSize();
            const int ix = text.isEmpty() ? r.left() + (r.width() - s.width()) / 2 : x;
            grid->images->Draw(*p, image, ix, r.top() + (r.height() - s.height()) / 2);
            x = ix + s.width() + 2;
        }
        if (text.isEmpty())
            return;
        p->setPen(ColorOf(fixed      ? grid->fixedTextColor
                          : selected ? grid->selectedTextColor
                                     : grid->textColor));
        p->setFont(grid->font());
        p->drawText(QRect(x, r.top(), r.right() - x - 1, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->setText(QStr(grid->GetItemText(index.row(), index.column())));
    }

    // The edited text goes through EndInPlaceEdit, not the model index, so the owner gets the edit
    // messages and the model applies its length and number rules.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            grid->EndInPlaceEdit(index.row(), index.column(), StrW(e->text()));
    }

private:
    CGridCtrl* grid;
};

namespace {

// Answers every message with 0. The grid's handle is only passed as lParam in posted messages so
// the owner can find the grid.
LRESULT GridProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

}  // namespace

// Headers are hidden because the model's fixed rows serve as the header. Editing starts only from
// mouseDoubleClickEvent, not from Qt's triggers.
CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setItemDelegate(new GridCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    hwnd = AttachWindow(this, &GridProc, this);
    SetGridLineColor(gridLineColor);
}

CGridCtrl::~CGridCtrl() = default;

// Row goes in the low 16 bits and column in the high 16; negatives wrap, so -1 becomes 0xFFFF.
// Nothing is posted until an owner is set, and a posted message reaches the owner only after the
// current event ends.
void CGridCtrl::PostCellMessage(UINT msg, int row, int column)
{
    if (!ownerHwnd)
        return;
    const WPARAM w = (static_cast<WPARAM>(static_cast<uint16_t>(row)) |
                      (static_cast<WPARAM>(static_cast<uint16_t>(column)) << 16));
    PostMessage(ownerHwnd, msg, w, reinterpret_cast<LPARAM>(hwnd));
}

// Qt drops items beyond a smaller size, and new cells have no item until UpdateItem creates one.
void CGridCtrl::SyncShape()
{
    if (rowCount() != cells.GetRowCount())
        setRowCount(cells.GetRowCount());
    if (columnCount() != cells.GetColumnCount())
        setColumnCount(cells.GetColumnCount());
}

// Creates the item on first use. Fixed rows are only enabled, so they can be neither selected nor
// edited. Other cells are selectable, and editable when the grid is editable and the cell is not
// read-only.
void CGridCtrl::UpdateItem(int row, int column)
{
    if (!redraw)
        return;
    SyncShape();
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, column, it);
    }
    it->setText(QStr(cells.GetItemText(row, column)));
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (row >= cells.GetFixedRowCount())
        f |= Qt::ItemIsSelectable;
    if (editable && !cells.IsItemReadOnly(row, column) && row >= cells.GetFixedRowCount())
        f |= Qt::ItemIsEditable;
    it->setFlags(f);
}

// Rebuilds every item and applies model row heights above 0; a height of 0 leaves the table's
// default section size.
void CGridCtrl::Refresh()
{
    if (!redraw)
        return;
    SyncShape();
    for (int r = 0; r < cells.GetRowCount(); ++r) {
        for (int c = 0; c < cells.GetColumnCount(); ++c)
            UpdateItem(r, c);
        if (cells.GetRowHeight(r) > 0)
            setRowHeight(r, cells.GetRowHeight(r));
    }
    viewport()->update();
}

bool CGridCtrl::SetRowCount(int count)
{
    const bool ok = cells.SetRowCount(count);
    Refresh();
    return ok;
}

bool CGridCtrl::SetColumnCount(int count)
{
    const bool ok = cells.SetColumnCount(count);
    Refresh();
    return ok;
}

bool CGridCtrl::SetFixedRowCount(int count)
{
    const bool ok = cells.SetFixedRowCount(count);
    Refresh();
    return ok;
}

int CGridCtrl::InsertColumn(const CStrW& header)
{
    const int c = cells.InsertColumn(header);
    Refresh();
    return c;
}

int CGridCtrl::InsertRow(const CStrW& text, int row)
{
    const int r = cells.InsertRow(text, row);
    // The fast path applies only when the table is exactly one row short of the model; any other
    // mismatch goes through Refresh, which does nothing while redraw is off.
    if (redraw && rowCount() + 1 == cells.GetRowCount()) {
        // Only the new row is made; the others keep their items.
        insertRow(r);
        for (int c = 0; c < cells.GetColumnCount(); ++c)
            UpdateItem(r, c);
    } else {
        Refresh();
    }
    return r;
}

// Deleting the focus row resets focus to none. Like InsertRow, a table exactly one row longer than
// the model just removes that row.
bool CGridCtrl::DeleteRow(int row)
{
    const bool ok = cells.DeleteRow(row);
    if (ok && row == focusRow)
        focusRow = focusColumn = -1;
    if (ok && redraw && rowCount() == cells.GetRowCount() + 1)
        removeRow(row);
    else
        Refresh();
    return ok;
}

// Leaves only the fixed rows, drops focus and selection, and scrolls to the top. No selection
// messages are posted.
void CGridCtrl::DeleteNonFixedRows()
{
    cells.DeleteNonFixedRows();
    focusRow = focusColumn = -1;
    clearSelection();
    Refresh();
    scrollToTop();
}

bool CGridCtrl::SetCellText(int row, int column, const CStrW& text)
{
    const bool ok = cells.SetCellText(row, column, text);
    if (ok)
        UpdateItem(row, column);
    return ok;
}

bool CGridCtrl::SetItemImage(int row, int column, int image)
{
    // Images are painted by the delegate from the model, so a repaint is enough and no item
    // changes.
    const bool ok = cells.SetItemImage(row, column, image);
    if (ok && redraw)
        viewport()->update();
    return ok;
}

bool CGridCtrl::SetItemReadOnly(int row, int column, bool readOnly)
{
    const bool ok = cells.SetItemReadOnly(row, column, readOnly);
    if (ok)
        UpdateItem(row, column);
    return ok;
}

bool CGridCtrl::SortByColumn(int column, bool ascending, int first, int last)
{
    const bool ok = cells.SortByColumn(column, ascending, first, last);
    Refresh();
    return ok;
}

// List mode selects whole rows, and SetFocusCell then selects the full row.
void CGridCtrl::SetListMode(bool on)
{
    listMode = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void CGridCtrl::SetColumnResize(bool on)
{
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void CGridCtrl::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < columnCount())
        setColumnWidth(column, width);
}

namespace {

// A row as high as its font's text and the pictures of the grid need.
int FittedRowHeight(const QFont& font, const CImageList* images)
{
    // Text height plus 6, or image height plus 4 if larger. For example, a 13-pixel font with
    // 16-pixel images gives max(19, 20) = 20.
    int h = QFontMetrics(font).height() + 6;
    if (images)
        h = std::max(h, images->GetImageSize().height() + 4);
    return h;
}

}  // namespace

void CGridCtrl::AutoSizeRow(int row)
{
    if (row >= 0 && row < cells.GetRowCount())
        SetRowHeight(row, FittedRowHeight(font(), images));
}

// The model keeps the height even when the table does not yet have the row, and Refresh applies it
// once the row exists.
void CGridCtrl::SetRowHeight(int row, int height)
{
    cells.SetRowHeight(row, height);
    if (row >= 0 && row < rowCount())
        setRowHeight(row, height);
}

void CGridCtrl::SetBkColor(COLORREF c)
{
    bkColor = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorOf(c));
    pal.setColor(QPalette::Window, ColorOf(c));
    setPalette(pal);
    viewport()->update();
}

void CGridCtrl::SetFixedBkColor(COLORREF c)
{
    fixedBkColor = c;
    viewport()->update();
}

void CGridCtrl::SetFixedTextColor(COLORREF c)
{
    fixedTextColor = c;
    viewport()->update();
}

void CGridCtrl::SetSelectedBkColor(COLORREF c)
{
    selectedBkColor = c;
    viewport()->update();
}

void CGridCtrl::SetSelectedTextColor(COLORREF c)
{
    selectedTextColor = c;
    viewport()->update();
}

void CGridCtrl::SetGridLineColor(COLORREF c)
{
    gridLineColor = c;
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(ColorOf(c).name()));
}

// The list is held through a const pointer that the defaulted destructor never frees. The default
// row height is refitted to the picture size.
void CGridCtrl::SetImageList(const CImageList* list)
{
    images = list;
    verticalHeader()->setDefaultSectionSize(FittedRowHeight(font(), images));
    viewport()->update();
}

// Only rows with an explicit model height are refitted; the others follow the new default section
// size.
void CGridCtrl::SetGridFont(const QFont& f)
{
    setFont(f);
    verticalHeader()->setDefaultSectionSize(FittedRowHeight(font(), images));
    for (int r = 0; r < cells.GetRowCount(); ++r)
        if (cells.GetRowHeight(r) > 0)
            AutoSizeRow(r);
}

// Does nothing when the cell is unchanged. Otherwise it posts SELCHANGING with the old cell, moves
// focus, selects the row (in list mode) or the cell and scrolls to it, then posts SELCHANGED with
// the new cell. A negative row or column clears the selection instead.
void CGridCtrl::SetFocusCell(int row, int column)
{
    if (row == focusRow && column == focusColumn)
        return;
    PostCellMessage(WM_GRID_SELCHANGING, focusRow, focusColumn);
    focusRow = row;
    focusColumn = column;
    if (row >= 0 && column >= 0) {
        if (listMode)
            SetSelectedRange(row, 0, row, cells.GetColumnCount() - 1);
        else
            SetSelectedRange(row, column, row, column);
        if (QTableWidgetItem* it = item(row, column))
            scrollToItem(it);
    } else {
        clearSelection();
    }
    PostCellMessage(WM_GRID_SELCHANGED, focusRow, focusColumn);
}

// Clears first, so an out-of-range request leaves nothing selected.
void CGridCtrl::SetSelectedRange(int minRow, int minColumn, int maxRow, int maxColumn)
{
    clearSelection();
    if (minRow < 0 || minColumn < 0 || maxRow >= rowCount() || maxColumn >= columnCount())
        return;
    setRangeSelected(QTableWidgetSelectionRange(minRow, minColumn, maxRow, maxColumn), true);
}

void CGridCtrl::ClearSelection()
{
    clearSelection();
    viewport()->update();
}

void CGridCtrl::SetRedraw(bool on)
{
    redraw = on;
    setUpdatesEnabled(on);
    if (on)
        Refresh();
}

QString CGridCtrl::ShownText(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

// Returns the column as x and the row as y, or (-1, -1) off the cells.
QPoint CGridCtrl::CellAt(const QPoint& pos) const
{
    const QModelIndex i = indexAt(pos);
    return i.isValid() ? QPoint(i.column(), i.row()) : QPoint(-1, -1);
}

// Both in-place edits and the Delete key end here, Delete with empty text. Both messages are
// posted, so the owner handles BEGINEDIT only after the text has already changed.
void CGridCtrl::EndInPlaceEdit(int row, int column, const CStrW& text)
{
    PostCellMessage(WM_GRID_BEGINEDIT, row, column);
    SetCellText(row, column, text);
    PostCellMessage(WM_GRID_ENDEDIT, row, column);
}

// Records the pressed cell for the release handler. A left click on a fixed row sorts the
// non-fixed rows by that column when sortOnClick and list mode are on. A second click on the same
// column flips the order, and a new column starts ascending. Other left clicks move focus. The
// base handler is never called, so Qt's own mouse selection does not run.
void CGridCtrl::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint cell = CellAt(event->position().toPoint());
    downRow = cell.y();
    downColumn = cell.x();
    if (event->button() != Qt::LeftButton || downRow < 0)
        return;
    if (downRow < cells.GetFixedRowCount()) {
        if (sortOnClick && listMode) {
            sortAscending = (sortColumn == downColumn) ? !sortAscending : true;
            sortColumn = downColumn;
            SortByColumn(downColumn, sortAscending, cells.GetFixedRowCount(), -1);
        }
        return;
    }
    SetFocusCell(downRow, downColumn);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Posts CLICK for any left release after a press on a cell, fixed rows included, even if the
    // pointer has since moved.
    if (event->button() == Qt::LeftButton && downRow >= 0)
        PostCellMessage(WM_GRID_CLICK, downRow, downColumn);
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || cell.y() < 0)
        return;
    // DBLCLICK is posted for any cell; only items that UpdateItem flagged editable then open an
    // editor.
    PostCellMessage(WM_GRID_DBLCLICK, cell.y(), cell.x());
    if (QTableWidgetItem* it = item(cell.y(), cell.x()); it && (it->flags() & Qt::ItemIsEditable))
        editItem(it);
}

// Up, Down, Home and End move within the non-fixed rows and keep the column, or use 0 when there
// is none. Down with no focus goes to the first non-fixed row. For example, with 1 fixed row and 5
// rows, Up from row 1 stays at 1 and End goes to 4. With no non-fixed rows nothing moves.
void CGridCtrl::keyPressEvent(QKeyEvent* event)
{
    const int fixed = cells.GetFixedRowCount();
    const int last = cells.GetRowCount() - 1;
    int row = focusRow;
    switch (event->key()) {
    case Qt::Key_Up:
        row = std::max(fixed, focusRow - 1);
        break;
    case Qt::Key_Down:
        row = focusRow < 0 ? fixed : std::min(last, focusRow + 1);
        break;
    case Qt::Key_Home:
        row = fixed;
        break;
    case Qt::Key_End:
        row = last;
        break;
    case Qt::Key_Delete:
        if (editable && focusRow >= fixed && !cells.IsItemReadOnly(focusRow, focusColumn))
            EndInPlaceEdit(focusRow, focusColumn, CStrW());
        return;
    default:
        QTableWidget::keyPressEvent(event);
        return;
    }
    if (row >= fixed && row <= last)
        SetFocusCell(row, std::max(0, focusColumn));
}
