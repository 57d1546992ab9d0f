// The panels' grid: a plain model of cells (text, picture, read-only, typed cells with a
// type-aware sort) and its view, a table whose row 0 is the header, which posts the cell
// messages (WM_GRID_...) to its owner window.
#pragma once

#include <QTableWidget>

#include <functional>
#include <vector>

#include "platform/wintypes.h"
#include "shell/StrW.h"

class CImageList;

// Cell types.
constexpr int GRID_CELL_TEXT = 0;
constexpr int GRID_CELL_NUMBER = 2;
constexpr int GRID_CELL_DATE = 5;

struct CGridCell {
    CStrW text;
    int image = -1;
    bool readOnly = false;
    bool modified = false;
    int cellType = GRID_CELL_TEXT;
    int decimals = 0;
    int maxLength = 0;  // 0 or less: no limit
};

// The cells, without any window.
class CGridModel {
public:
    int GetRowCount() const { return static_cast<int>(rows.size()); }
    int GetColumnCount() const { return columns; }
    int GetFixedRowCount() const { return fixedRows; }
    bool SetRowCount(int count);
    bool SetColumnCount(int count);
    bool SetFixedRowCount(int count);
    // Appends a column whose header (row 0) is the text; answers its index.
    int InsertColumn(const CStrW& header);
    // Inserts a row before row (at the end for -1) with the text in column 0; its index.
    int InsertRow(const CStrW& text, int row = -1);
    bool DeleteRow(int row);
    void DeleteNonFixedRows();

    bool IsValid(int row, int column) const;
    CGridCell* GetCell(int row, int column);
    const CGridCell* GetCell(int row, int column) const;
    // Sets a cell's text by its type and length limit (marking it and the grid modified);
    // false for a cell outside the grid.
    bool SetCellText(int row, int column, const CStrW& text);
    CStrW GetItemText(int row, int column) const;
    bool SetItemImage(int row, int column, int image);
    int GetItemImage(int row, int column) const;
    bool SetItemReadOnly(int row, int column, bool readOnly);
    bool IsItemReadOnly(int row, int column) const;
    bool SetCellType(int row, int column, int type, int decimals = 0);
    bool SetMaxLength(int row, int column, int maxLength);
    bool IsModified() const { return modified; }

    // Sort keys: the text; a number as "%013.05f"; a date as yyyymmddhhmmss (empty when
    // unreadable).
    CStrW GetDateSortText(int row, int column) const;
    CStrW GetSortKey(int row, int column) const;
    // The cell against a sort key: negative, 0 or positive (number cells by value).
    int CompareCell(int row, int column, const CStrW& key) const;
    // Sorts the rows first..last (-1: the last row) by the column.
    bool SortByColumn(int column, bool ascending, int first, int last = -1);

    int GetRowHeight(int row) const;
    void SetRowHeight(int row, int height);

private:
    void SwapRows(int a, int b);
    void SortRange(int column, bool ascending, int first, int last);
    int SortCompare(int row, int column, const CStrW& key) const;

    std::vector<std::vector<CGridCell>> rows;
    std::vector<int> rowHeights;
    int columns = 0;
    int fixedRows = 0;
    bool modified = false;
};

// The grid window. Row 0 (with one fixed row) shows the column headers.
class CGridCtrl : public QTableWidget {
public:
    explicit CGridCtrl(QWidget* parent = nullptr);
    ~CGridCtrl() override;

    CGridModel& Model() { return cells; }
    const CGridModel& Model() const { return cells; }
    HWND GetSafeHwnd() const { return hwnd; }
    // The window that receives the cell messages.
    void SetOwner(HWND owner) { ownerHwnd = owner; }

    int GetRowCount() const { return cells.GetRowCount(); }
    int GetColumnCount() const { return cells.GetColumnCount(); }
    int GetFixedRowCount() const { return cells.GetFixedRowCount(); }
    bool SetRowCount(int count);
    bool SetColumnCount(int count);
    bool SetFixedRowCount(int count);
    int InsertColumn(const CStrW& header);
    int InsertRow(const CStrW& text, int row = -1);
    bool DeleteRow(int row);
    void DeleteNonFixedRows();

    bool SetCellText(int row, int column, const CStrW& text);
    bool SetItemText(int row, int column, const CStrW& text)
    {
        return SetCellText(row, column, text);
    }
    CStrW GetItemText(int row, int column) const { return cells.GetItemText(row, column); }
    bool SetItemImage(int row, int column, int image);
    int GetItemImage(int row, int column) const { return cells.GetItemImage(row, column); }
    bool SetItemReadOnly(int row, int column, bool readOnly);
    CStrW GetDateSortText(int row, int column) const { return cells.GetDateSortText(row, column); }
    int CompareCell(int row, int column, const CStrW& key) const
    {
        return cells.CompareCell(row, column, key);
    }
    bool SortByColumn(int column, bool ascending, int first, int last = -1);

    void SetEditable(bool on) { editable = on; }
    bool IsEditable() const { return editable; }
    void SetListMode(bool on);
    void SetColumnResize(bool on);
    void SetSortOnClick(bool on) { sortOnClick = on; }
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const { return columnWidth(column); }
    void AutoSizeRow(int row);
    void SetRowHeight(int row, int height);

    void SetBkColor(COLORREF c);
    void SetFixedBkColor(COLORREF c);
    void SetFixedTextColor(COLORREF c);
    void SetSelectedBkColor(COLORREF c);
    void SetSelectedTextColor(COLORREF c);
    void SetGridLineColor(COLORREF c);
    void SetImageList(const CImageList* list);
    void SetGridFont(const QFont& font);

    // The focus cell (-1, -1 for none); changing it posts SELCHANGING and SELCHANGED.
    void SetFocusCell(int row, int column);
    int GetFocusRow() const { return focusRow; }
    void SetSelectedRange(int minRow, int minColumn, int maxRow, int maxColumn);
    void ClearSelection();
    // Redrawing off keeps the window as it is until it is switched on again.
    void SetRedraw(bool on);
    // Shows the model's cells again (after changes made through Model()).
    void Refresh();
    // The text shown for a cell (after its type's formatting), for tests and checks.
    QString ShownText(int row, int column) const;
    // The cell under a point of the viewport, (-1, -1) for none.
    QPoint CellAt(const QPoint& viewportPos) const;

    // Posts one cell message to the owner.
    void PostCellMessage(UINT msg, int row, int column);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class GridCellDelegate;
    void UpdateItem(int row, int column);
    void EndInPlaceEdit(int row, int column, const CStrW& text);
    void SyncShape();

    CGridModel cells;
    HWND hwnd = nullptr;
    HWND ownerHwnd = nullptr;
    const CImageList* images = nullptr;
    bool editable = false;
    bool listMode = false;
    bool sortOnClick = false;
    bool redraw = true;
    bool sortAscending = true;
    int sortColumn = -1;
    int focusRow = -1, focusColumn = -1;
    int downRow = -1, downColumn = -1;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF fixedBkColor = 0xF0F0F0;
    COLORREF fixedTextColor = 0;
    COLORREF textColor = 0;
    COLORREF selectedBkColor = 0xFAF1DE;
    COLORREF selectedTextColor = 0;
    COLORREF gridLineColor = 0xA5A5A5;
};
