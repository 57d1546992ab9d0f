/*
 * Holds a grid's cells as a vector of rows, with row heights in a parallel vector and a count of
 * leading fixed rows. Every shown function that adds, removes or reorders rows changes both
 * vectors together, and fixedRows is clamped whenever rows shrink. Cell access goes through
 * GetCell, which returns null outside the grid, so setters report false there and getters return
 * empty values. SortByColumn reorders a row range in place by a per-type key: padded numbers,
 * compact dates or plain text.
 */
#include <cmath>

#include "platform/numbers.h"
#include "shell/DateTime.h"
#include "shell/gui/GridCtrl.h"

// New rows get the current column count and height 0; fixedRows shrinks along with the rows.
bool CGridModel::SetRowCount(int count)
{
    if (count < 0)
        return false;
    rows.resize(static_cast<size_t>(count), std::vector<CGridCell>(static_cast<size_t>(columns)));
    rowHeights.resize(static_cast<size_t>(count), 0);
    fixedRows = std::min(fixedRows, count);
    return true;
}

bool CGridModel::SetColumnCount(int count)
{
    if (count < 0)
        return false;
    columns = count;
    for (auto& r : rows)
        r.resize(static_cast<size_t>(count));
    return true;
}

// Growing past the row count adds empty rows first, so the fixed rows always exist.
bool CGridModel::SetFixedRowCount(int count)
{
    if (count < 0)
        return false;
    if (count > GetRowCount())
        SetRowCount(count);
    fixedRows = count;
    return true;
}

// Row 0 holds the headers and is created if the grid has no rows. Returns the new column's index.
int CGridModel::InsertColumn(const CStrW& header)
{
    SetColumnCount(columns + 1);
    if (rows.empty())
        SetRowCount(1);
    rows[0][static_cast<size_t>(columns - 1)].text = header.IsEmpty() ? CStrW() : header;
    return columns - 1;
}

// An out-of-range row, such as -1, appends. The text goes to the first column only, and only when
// there is a column.
int CGridModel::InsertRow(const CStrW& text, int row)
{
    if (row < 0 || row > GetRowCount())
        row = GetRowCount();
    rows.insert(rows.begin() + row, std::vector<CGridCell>(static_cast<size_t>(columns)));
    rowHeights.insert(rowHeights.begin() + row, 0);
    if (columns > 0 && !text.IsEmpty())
        rows[static_cast<size_t>(row)][0].text = text;
    return row;
}

bool CGridModel::DeleteRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    rows.erase(rows.begin() + row);
    rowHeights.erase(rowHeights.begin() + row);
    fixedRows = std::min(fixedRows, GetRowCount());
    return true;
}

void CGridModel::DeleteNonFixedRows()
{
    SetRowCount(fixedRows);
}

bool CGridModel::IsValid(int row, int column) const
{
    return row >= 0 && row < GetRowCount() && column >= 0 && column < columns;
}

CGridCell* CGridModel::GetCell(int row, int column)
{
    return IsValid(row, column) ? &rows[static_cast<size_t>(row)][static_cast<size_t>(column)]
                                : nullptr;
}

const CGridCell* CGridModel::GetCell(int row, int column) const
{
    return IsValid(row, column) ? &rows[static_cast<size_t>(row)][static_cast<size_t>(column)]
                                : nullptr;
}

// Equal text returns true without marking anything. Otherwise the text is cut to a positive
// maxLength, and number cells are rewritten with the cell's decimals. For example, maxLength 5 on
// "123456" stores "12345"; cell and model are marked modified even when the stored result matches
// the old text.
bool CGridModel::SetCellText(int row, int column, const CStrW& text)
{
    CGridCell* cell = GetCell(row, column);
    if (!cell)
        return false;
    if (cell->text == text)
        return true;
    cell->modified = true;
    modified = true;
    CStrW t = text;
    if (cell->maxLength > 0 && t.GetLength() > cell->maxLength)
        t = t.Left(cell->maxLength);
    if (cell->cellType == GRID_CELL_NUMBER)
        t.SetNumber(t.ToDouble(), cell->decimals);
    cell->text = t.IsEmpty() ? CStrW() : t;
    return true;
}

CStrW CGridModel::GetItemText(int row, int column) const
{
    const CGridCell* cell = GetCell(row, column);
    return cell ? cell->text : CStrW();
}

bool CGridModel::SetItemImage(int row, int column, int image)
{
    CGridCell* cell = GetCell(row, column);
    if (cell)
        cell->image = image;
    return cell != nullptr;
}

int CGridModel::GetItemImage(int row, int column) const
{
    const CGridCell* cell = GetCell(row, column);
    return cell ? cell->image : -1;
}

bool CGridModel::SetItemReadOnly(int row, int column, bool readOnly)
{
    CGridCell* cell = GetCell(row, column);
    if (cell)
        cell->readOnly = readOnly;
    return cell != nullptr;
}

bool CGridModel::IsItemReadOnly(int row, int column) const
{
    const CGridCell* cell = GetCell(row, column);
    return cell && cell->readOnly;
}

bool CGridModel::SetCellType(int row, int column, int type, int decimals)
{
    CGridCell* cell = GetCell(row, column);
    if (!cell)
        return false;
    cell->cellType = type;
    cell->decimals = decimals;
    return true;
}

bool CGridModel::SetMaxLength(int row, int column, int maxLength)
{
    CGridCell* cell = GetCell(row, column);
    if (cell)
        cell->maxLength = maxLength;
    return cell != nullptr;
}

namespace {

// The date text with every one-digit field written with two digits ("1.3.2015" becomes
// "01.03.2015"), so that the date reader, which tells the forms apart by their length, reads
// dates by their fields.
CStrW PadDateFields(std::u16string_view t)
{
    std::u16string out;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool digit = t[i] >= u'0' && t[i] <= u'9';
        const bool before = i > 0 && t[i - 1] >= u'0' && t[i - 1] <= u'9';
        const bool after = i + 1 < t.size() && t[i + 1] >= u'0' && t[i + 1] <= u'9';
        // A digit with no digit on either side is a one-digit field and gets a leading zero.
        if (digit && !before && !after)
            out += u'0';
        out += t[i];
    }
    return CStrW(std::u16string_view(out));
}

}  // namespace

// Text containing a dot, space or hyphen is read as a separated date, any other text as a compact
// date; either way the result is returned in compact form.
CStrW CGridModel::GetDateSortText(int row, int column) const
{
    const CGridCell* cell = GetCell(row, column);
    if (!cell)
        return CStrW();
    const std::u16string_view t = cell->text.View();
    const bool separated = t.find_first_of(u". -") != std::u16string_view::npos;
    const COleDateTime v =
        separated ? ParseDateText(PadDateFields(t)) : ParseCompactDate(cell->text);
    return FormatCompactDate(v);
}

CStrW CGridModel::GetSortKey(int row, int column) const
{
    const CGridCell* cell = GetCell(row, column);
    if (!cell)
        return CStrW();
    // Numbers become a zero-padded key 13 characters wide with 5 decimals, so that keys compare as
    // text; for example, 3.5 gives "0000003.50000".
    if (cell->cellType == GRID_CELL_NUMBER)
        return CStrW(FormatC("%013.05f", cell->text.ToDouble()).c_str());
    if (cell->cellType == GRID_CELL_DATE)
        return GetDateSortText(row, column);
    return cell->text;
}

// Returns -1, 0 or 1 for the cell against key. A missing cell or an empty key counts as equal, and
// a cell whose own key is empty sorts before a non-empty key.
int CGridModel::CompareCell(int row, int column, const CStrW& key) const
{
    const CGridCell* cell = GetCell(row, column);
    if (!cell || key.IsEmpty())
        return 0;
    if (cell->cellType == GRID_CELL_NUMBER) {
        // Numbers compare by value: the zero-padded key alone would put -1 before -20.
        const double a = cell->text.ToDouble();
        const double b = key.ToDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const CStrW own = GetSortKey(row, column);
    if (own.IsEmpty())
        return -1;
    const int c = own.View().compare(key.View());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Heights move with their rows.
void CGridModel::SwapRows(int a, int b)
{
    std::swap(rows[static_cast<size_t>(a)], rows[static_cast<size_t>(b)]);
    std::swap(rowHeights[static_cast<size_t>(a)], rowHeights[static_cast<size_t>(b)]);
}

// The sort's comparison: CompareCell, except that an empty key (an unreadable date) sorts
// before every other key instead of equalling all of them, so such a pivot still splits.
int CGridModel::SortCompare(int row, int column, const CStrW& key) const
{
    if (!key.IsEmpty())
        return CompareCell(row, column, key);
    return GetSortKey(row, column).IsEmpty() ? 0 : 1;
}

// Quicksort of rows first to last inclusive, using the middle row's key as pivot. The key is
// copied before any swap, so moving rows does not change it. The inner scans stop at first and
// last and never leave the range, and rows that compare equal are left in place rather than
// swapped.
void CGridModel::SortRange(int column, bool ascending, int first, int last)
{
    while (first < last) {
        const CStrW pivot = GetSortKey((first + last) / 2, column);
        int lo = first, hi = last;
        while (lo <= hi) {
            if (ascending) {
                while (lo < last && SortCompare(lo, column, pivot) < 0)
                    ++lo;
                while (hi > first && SortCompare(hi, column, pivot) > 0)
                    --hi;
            } else {
                while (lo < last && SortCompare(lo, column, pivot) > 0)
                    ++lo;
                while (hi > first && SortCompare(hi, column, pivot) < 0)
                    --hi;
            }
            if (lo <= hi) {
                if (SortCompare(lo, column, GetSortKey(hi, column)) != 0)
                    SwapRows(lo, hi);
                ++lo;
                --hi;
            }
        }
        // Recurse into the smaller part, loop over the larger: the depth stays logarithmic.
        if (hi - first < last - lo) {
            if (first < hi)
                SortRange(column, ascending, first, hi);
            first = lo;
        } else {
            if (lo < last)
                SortRange(column, ascending, lo, last);
            last = hi;
        }
    }
}

// A last of -1 means the final row. Ranges of fewer than two rows, or outside the grid, return
// false without sorting. For example, with 1 fixed row in 4 rows, a click sort covers rows 1 to 3.
bool CGridModel::SortByColumn(int column, bool ascending, int first, int last)
{
    if (column < 0 || column >= columns)
        return false;
    if (last == -1)
        last = GetRowCount() - 1;
    if (first < 0 || last >= GetRowCount() || first >= last)
        return false;
    SortRange(column, ascending, first, last);
    return true;
}

// Returns 0 both for rows outside the grid and for rows never given a height.
int CGridModel::GetRowHeight(int row) const
{
    return (row < 0 || row >= GetRowCount()) ? 0 : rowHeights[static_cast<size_t>(row)];
}

void CGridModel::SetRowHeight(int row, int height)
{
    if (row >= 0 && row < GetRowCount())
        rowHeights[static_cast<size_t>(row)] = height;
}
