// The grid's cells without any window: typed texts, length limits, the modified state, sort
// keys and the type-aware sort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gui/GridCtrl.h"

namespace {

// A grid with a header row and one column holding the texts, every cell of the given type.
CGridModel Column(const std::vector<const char16_t*>& texts, int type, int decimals = 0)
{
    CGridModel m;
    m.InsertColumn(CStrW(u"h"));
    m.SetFixedRowCount(1);
    for (const char16_t* t : texts) {
        const int r = m.InsertRow(CStrW());
        m.SetCellType(r, 0, type, decimals);
        // The text goes straight into the cell, past SetCellText, so a number cell keeps it as
        // written ("2,5" stays "2,5") instead of being reformatted to its decimals.
        m.GetCell(r, 0)->text = CStrW(t);
    }
    return m;
}

std::vector<std::u16string> Texts(const CGridModel& m)
{
    std::vector<std::u16string> out;
    // Starts at the fixed row count, so the header "h" is never among the texts compared.
    for (int r = m.GetFixedRowCount(); r < m.GetRowCount(); ++r)
        out.emplace_back(m.GetItemText(r, 0).View());
    return out;
}

using Texts16 = std::vector<std::u16string>;

struct SortCase {
    const char* name;
    std::vector<const char16_t*> cells;
    int type;
    bool ascending;
    Texts16 expected;
};

TEST(GridModel, SortsByTheCellType)
{
    // Dates read as day.month.year or year-month-day, so 12.02.2015 (12 February) comes before
    // 1.3.2015 (1 March); a text that reads as no date sorts first.
    const SortCase cases[] = {
        {"numbers by value", {u"100", u"9", u"10"}, GRID_CELL_NUMBER, true, {u"9", u"10", u"100"}},
        {"the same as text", {u"100", u"9", u"10"}, GRID_CELL_TEXT, true, {u"10", u"100", u"9"}},
        {"negative numbers by value, -20 before -1",
         {u"5", u"-1", u"-20", u"0"},
         GRID_CELL_NUMBER,
         true,
         {u"-20", u"-1", u"0", u"5"}},
        {"decimal commas",
         {u"2,5", u"2,25", u"-0,5"},
         GRID_CELL_NUMBER,
         true,
         {u"-0,5", u"2,25", u"2,5"}},
        {"descending numbers",
         {u"9", u"100", u"10"},
         GRID_CELL_NUMBER,
         false,
         {u"100", u"10", u"9"}},
        {"dates by their fields",
         {u"1.3.2015", u"12.02.2015", u"2015-01-05"},
         GRID_CELL_DATE,
         true,
         {u"2015-01-05", u"12.02.2015", u"1.3.2015"}},
        {"an unreadable date first",
         {u"1.3.2015", u"kunagi", u"20150105"},
         GRID_CELL_DATE,
         true,
         {u"kunagi", u"20150105", u"1.3.2015"}},
        {"an unreadable date as the pivot still sorts",
         {u"3.3.2015", u"1.1.2015", u"x", u"2.2.2015", u"4.4.2015"},
         GRID_CELL_DATE,
         true,
         {u"x", u"1.1.2015", u"2.2.2015", u"3.3.2015", u"4.4.2015"}},
        {"texts by code unit, case not folded",
         {u"b", u"B", u"a", u"A"},
         GRID_CELL_TEXT,
         true,
         {u"A", u"B", u"a", u"b"}},
        {"equal texts stay", {u"x", u"x", u"x"}, GRID_CELL_TEXT, true, {u"x", u"x", u"x"}},
        {"empty texts first", {u"b", u"", u"a"}, GRID_CELL_TEXT, true, {u"", u"a", u"b"}},
    };
    for (const SortCase& c : cases) {
        CGridModel m = Column(c.cells, c.type);
        // Row 1 as the first keeps the header out of the sort; -1 as the last row takes it to the
        // grid's end.
        EXPECT_TRUE(m.SortByColumn(0, c.ascending, 1, -1)) << c.name;
        EXPECT_EQ(Texts(m), c.expected) << c.name;
    }
}

TEST(GridModel, SortsManyRowsLikeAStableReference)
{
    std::vector<std::u16string> own;
    std::vector<const char16_t*> ptrs;
    unsigned seed = 12345;
    for (int i = 0; i < 500; ++i) {
        // The step wraps modulo 2^32; the shift drops the low bits, whose cycles are short, and %
        // 2001 - 1000 gives values from -1000 to 1000, so 500 draws likely repeat.
        seed = seed * 1103515245u + 12345u;
        own.push_back(std::u16string(CStrW().SetNumber(int((seed >> 8) % 2001) - 1000, 0).View()));
    }
    // ptrs is filled only once own is complete, because a push_back into own may move its strings
    // and leave earlier c_str pointers dangling.
    for (const auto& s : own)
        ptrs.push_back(s.c_str());
    CGridModel m = Column(ptrs, GRID_CELL_NUMBER);
    ASSERT_TRUE(m.SortByColumn(0, true, 1));
    // -1e9 is below the smallest value, -1000, so the first row always passes.
    double last = -1e9;
    for (int r = 1; r < m.GetRowCount(); ++r) {
        const double v = m.GetItemText(r, 0).ToDouble();
        EXPECT_LE(last, v) << r;
        last = v;
    }
    EXPECT_EQ(m.GetRowCount(), 501);
}

TEST(GridModel, SortMovesWholeRowsAndRefusesBadRanges)
{
    CGridModel m;
    m.InsertColumn(CStrW(u"Nimi"));
    m.InsertColumn(CStrW(u"Pilt"));
    m.SetFixedRowCount(1);
    for (const char16_t* t : {u"c", u"a", u"b"}) {
        const int r = m.InsertRow(CStrW(t));
        // Image and height follow the letter (a 0, b 1, c 2), so after the sort row r holds r - 1
        // in both only if whole rows moved with their text.
        m.SetItemImage(r, 1, int(t[0] - u'a'));
        m.SetRowHeight(r, 20 + int(t[0] - u'a'));
    }
    ASSERT_TRUE(m.SortByColumn(0, true, 1));
    EXPECT_EQ(Texts(m), (Texts16{u"a", u"b", u"c"}));
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(m.GetItemImage(r, 1), r - 1);
        EXPECT_EQ(m.GetRowHeight(r), 20 + r - 1);
    }
    EXPECT_EQ(m.GetItemText(0, 0).Utf8(), "Nimi");  // the header stays
    // Column 2 does not exist; a range from row 2 to row 2 is refused, as is one ending at row 7,
    // past the last row 3.
    EXPECT_FALSE(m.SortByColumn(2, true, 1));
    EXPECT_FALSE(m.SortByColumn(0, true, 2, 2));
    EXPECT_FALSE(m.SortByColumn(0, true, 1, 7));
}

struct TextCase {
    const char* name;
    int type, decimals, maxLength;
    const char16_t* before;
    const char16_t* set;
    const char16_t* stored;
    bool modified;
};

TEST(GridModel, SetCellTextByTypeAndLength)
{
    // Number cells take a dot or a comma, round to their decimals and store a comma (12.3456 with
    // 2 gives 12,35); text that is no number stores zero. Text cells are cut to maxLength, with 0
    // meaning no limit.
    const TextCase cases[] = {
        {"number with 2 decimals", GRID_CELL_NUMBER, 2, 0, u"", u"3", u"3,00", true},
        {"the same number text again changes nothing", GRID_CELL_NUMBER, 2, 0, u"3,00", u"3,00",
         u"3,00", false},
        {"rounded", GRID_CELL_NUMBER, 2, 0, u"", u"12.3456", u"12,35", true},
        {"a decimal comma", GRID_CELL_NUMBER, 1, 0, u"", u"12,25", u"12,3", true},
        {"not a number", GRID_CELL_NUMBER, 2, 0, u"", u"abc", u"0,00", true},
        {"negative", GRID_CELL_NUMBER, 0, 0, u"", u"-20", u"-20", true},
        {"cut to the maximum length", GRID_CELL_TEXT, 0, 5, u"", u"Kuusik123", u"Kuusi", true},
        {"a text within the limit", GRID_CELL_TEXT, 0, 5, u"", u"Mänd", u"Mänd", true},
        {"no limit", GRID_CELL_TEXT, 0, 0, u"", u"Kuusik123", u"Kuusik123", true},
        {"the same text", GRID_CELL_TEXT, 0, 0, u"Kask", u"Kask", u"Kask", false},
        {"a date cell keeps its text", GRID_CELL_DATE, 0, 0, u"", u"1.3.2015", u"1.3.2015", true},
    };
    for (const TextCase& c : cases) {
        CGridModel m;
        m.InsertColumn(CStrW());
        const int r = m.InsertRow(CStrW());
        m.SetCellType(r, 0, c.type, c.decimals);
        m.SetMaxLength(r, 0, c.maxLength);
        // The earlier text is put in directly, so only SetCellText can mark the cell; an equal
        // text leaves it unmodified.
        m.GetCell(r, 0)->text = CStrW(c.before);
        EXPECT_TRUE(m.SetCellText(r, 0, CStrW(c.set))) << c.name;
        EXPECT_EQ(std::u16string(m.GetItemText(r, 0).View()), std::u16string(c.stored)) << c.name;
        EXPECT_EQ(m.GetCell(r, 0)->modified, c.modified) << c.name;
        EXPECT_EQ(m.IsModified(), c.modified) << c.name;
    }
    CGridModel m;
    EXPECT_FALSE(m.SetCellText(0, 0, CStrW(u"x")));
}

TEST(GridModel, SortKeysAndComparisons)
{
    CGridModel m = Column({u"12,5", u"1.3.2015", u"kask", u""}, GRID_CELL_TEXT);
    // Rows 1 and 2 are retyped after their texts were put in, so each key comes from the text as
    // written.
    m.SetCellType(1, 0, GRID_CELL_NUMBER);
    m.SetCellType(2, 0, GRID_CELL_DATE);
    // A number key is zero-padded to a fixed width, with a dot and five decimals, so keys of
    // non-negative numbers order as their values.
    EXPECT_EQ(m.GetSortKey(1, 0).Utf8(), "0000012.50000");
    // A date key is year, month, day, hours, minutes and seconds as 14 digits.
    EXPECT_EQ(m.GetSortKey(2, 0).Utf8(), "20150301000000");
    EXPECT_EQ(m.GetDateSortText(2, 0).Utf8(), "20150301000000");
    EXPECT_EQ(m.GetDateSortText(3, 0).Utf8(), "");
    EXPECT_EQ(m.GetDateSortText(9, 0).Utf8(), "");
    EXPECT_EQ(m.GetSortKey(3, 0).Utf8(), "kask");
    // CompareCell gives -1, 0 or 1 for the cell against the key: texts by code unit ("Kask" sorts
    // before "kask", so the cell is greater), numbers by value ("-3" is below 12.5); an empty key
    // or a row outside the grid gives 0.
    struct {
        int row;
        const char16_t* key;
        int result;
    } cases[] = {
        {3, u"kask", 0}, {3, u"kasv", -1}, {3, u"kari", 1},
        {3, u"Kask", 1}, {4, u"a", -1},  // an empty cell key
        {3, u"", 0},                     // an empty key
        {9, u"a", 0},                    // outside the grid
        {1, u"13", -1},  {1, u"12,5", 0},  {1, u"-3", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.CompareCell(c.row, 0, CStrW(c.key)), c.result)
            << c.row << " " << CStrW(c.key).Utf8();
}

TEST(GridModel, RowsColumnsAndCells)
{
    CGridModel m;
    EXPECT_EQ(m.InsertColumn(CStrW(u"A")), 0);
    EXPECT_EQ(m.InsertColumn(CStrW(u"B")), 1);
    // Inserting the first column makes the header row, so the grid has one row before any
    // InsertRow.
    EXPECT_EQ(m.GetRowCount(), 1);
    m.SetFixedRowCount(1);
    EXPECT_EQ(m.InsertRow(CStrW(u"r1")), 1);
    // The second argument inserts at row 1, pushing "r1" down to row 2.
    EXPECT_EQ(m.InsertRow(CStrW(u"r0"), 1), 1);
    EXPECT_EQ(m.GetItemText(2, 0).Utf8(), "r1");
    m.SetItemReadOnly(1, 1, true);
    EXPECT_TRUE(m.IsItemReadOnly(1, 1));
    EXPECT_FALSE(m.IsItemReadOnly(1, 0));
    EXPECT_EQ(m.GetItemImage(1, 1), -1);
    EXPECT_FALSE(m.SetItemImage(5, 0, 3));
    m.DeleteNonFixedRows();
    EXPECT_EQ(m.GetRowCount(), 1);
    EXPECT_EQ(m.GetItemText(0, 1).Utf8(), "B");
    EXPECT_FALSE(m.DeleteRow(3));
}

}  // namespace
