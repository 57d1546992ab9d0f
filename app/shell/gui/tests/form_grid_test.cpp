// The panel base with its schemes, colour copies, hooks and grid, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "GuiTestUtil.h"
#include "platform/messages.h"
#include "shell/ImageList.h"
#include "shell/gui/FormTemplate.h"
#include "shell/gui/GridCtrl.h"
#include "shell/gui/ThemedControls.h"

namespace {

// One grid hook call as the panel reported it. The name points at a string literal, and row and
// column are the values passed to the hook.
struct Hook {
    const char* name;
    int row, column;
    // Compares the names by their text and not by pointer, so an expected Hook built from a
    // separate literal still matches the recorded one.
    bool operator==(const Hook& o) const
    {
        return std::string(name) == o.name && row == o.row && column == o.column;
    }
};

// Lets gtest print a Hook as name(row, column) when an EXPECT_EQ on hook vectors fails, instead of
// dumping its raw bytes.
void PrintTo(const Hook& h, std::ostream* os)
{
    *os << h.name << "(" << h.row << ", " << h.column << ")";
}

// Panel that appends one Hook per grid callback in call order, so tests can check both which hooks
// fired and their sequence.
class RecordingPanel : public CFormTemplate {
public:
    // Uses id 900, the same id kDialog carries, so the template given to Create describes this
    // panel.
    RecordingPanel() : CFormTemplate(900, nullptr) { }
    void OnCellSelChanging(CGridCtrl*, int r, int c) override
    {
        hooks.push_back({"SelChanging", r, c});
    }
    void OnCellDblClick(CGridCtrl*, int r, int c) override { hooks.push_back({"DblClick", r, c}); }
    void OnCellSelChanged(CGridCtrl*, int r, int c) override
    {
        hooks.push_back({"SelChanged", r, c});
    }
    void OnCellBeginEdit(CGridCtrl*, int r, int c) override
    {
        hooks.push_back({"BeginEdit", r, c});
    }
    void OnCellEndEdit(CGridCtrl*, int r, int c) override { hooks.push_back({"EndEdit", r, c}); }
    void OnCellNotify(CGridCtrl*, int r, int c) override { hooks.push_back({"Notify", r, c}); }
    void OnCellClick(CGridCtrl* g, int r, int c) override
    {
        hooks.push_back({"Click", r, c});
        // Kept so a test can check that the grid pointer handed to the hook is the panel's own
        // grid.
        clickedGrid = g;
    }
    std::vector<Hook> hooks;
    CGridCtrl* clickedGrid = nullptr;
};

// One control of each kind the panel themes, with ids 1000 to 1005. Tests look controls up by
// these ids through GetDlgItem.
const ControlRow kRows[] = {
    {1000, ControlKind::Button, 4, 4, 60, 14, "Üks"},
    {1001, ControlKind::Edit, 4, 22, 60, 12},
    {1002, ControlKind::CheckBox, 4, 38, 60, 12, "Vali"},
    {1003, ControlKind::GroupBox, 70, 4, 60, 40, "Grupp"},
    {1004, ControlKind::DropDownList, 4, 54, 60, 60},
    {1005, ControlKind::Label, 70, 50, 60, 8, "Silt"},
};
const DialogTemplate kDialog{900, "Paneel", "Tahoma", 9, 140, 120};

// Create builds typed controls from the rows, so each id must come back as its themed class. A
// second Create on the same panel must fail.
TEST(FormTemplate, ControlsAreThemedAndFoundById)
{
    RecordingPanel panel;
    ASSERT_TRUE(panel.Create(kDialog, kRows));
    EXPECT_FALSE(panel.Create(kDialog, kRows));
    EXPECT_NE(panel.GetDlgItem<CColorButton>(1000), nullptr);
    EXPECT_NE(panel.GetDlgItem<CColorEdit>(1001), nullptr);
    EXPECT_NE(panel.GetDlgItem<CColorCheck>(1002), nullptr);
    EXPECT_NE(panel.GetDlgItem<CColorGroup>(1003), nullptr);
    EXPECT_NE(panel.GetDlgItem<CStrComboBox>(1004), nullptr);
    EXPECT_NE(panel.GetDlgItem<QLabel>(1005), nullptr);
    // initialWidth must match the width the panel has right after Create.
    EXPECT_EQ(panel.initialWidth, panel.width());
    // The tooltip font is one pixel smaller than the base font.
    EXPECT_EQ(panel.tipFont.pixelSize(), panel.baseFont.pixelSize() - 1);
    EXPECT_NE(panel.GetSafeHwnd(), nullptr);
    panel.SetColorScheme(217);
    panel.ApplyColorsToButton(panel.GetDlgItem<CColorButton>(1000));
    panel.ApplyColorsToEdit(panel.GetDlgItem<CColorEdit>(1001));
    panel.ApplyColorsToCheck(panel.GetDlgItem<CColorCheck>(1002));
    panel.ApplyColorsToGroup(panel.GetDlgItem<CColorGroup>(1003));
    panel.ApplyColorsToList(panel.GetDlgItem<CStrComboBox>(1004));
    panel.GetDlgItem<CStrComboBox>(1004)->AddString(CStrW(u"Meeter"));
    panel.GetDlgItem<CColorCheck>(1002)->SetCheck(true);
    panel.show();
    Settle();
    const QImage img = Grab(&panel, "panel-controls");
    // Scheme 217's back colour in the table below is 0xF4F4F4, so the bottom-right pixel shows
    // that the painted background follows SetColorScheme.
    EXPECT_EQ(img.pixel(img.width() - 2, img.height() - 2) & 0xFFFFFF,
              0xF4F4F4u);  // the scheme's background
}

// Expected colours for one scheme id, in the order the assertions below read them.
struct SchemeCase {
    int id;
    COLORREF back, line, bottom, disabledText, disabledBack, accent, text;
};

TEST(FormTemplate, ColourSchemesReachTheButtons)
{
    const SchemeCase cases[] = {
        {209, 0xD1EEF0, 0xBFE7EA, 0x71C8D0, 0xB4B9B4, 0xD1EEF0, 0x46AAF0, 0},
        {216, 0x505050, 0x8C8C8C, 0x282828, 0x878787, 0x505050, 0xFAA032, 0xFFFFFF},
        {217, 0xF4F4F4, 0xFFFFFF, 0xB4B4B4, 0xC0C0C0, 0xF4F4F4, 0xF9C07F, 0},
    };
    for (const SchemeCase& c : cases) {
        RecordingPanel panel;
        panel.Create(kDialog, kRows);
        auto* b = panel.GetDlgItem<CColorButton>(1000);
        // A null entry is added on purpose: SetColorScheme walks the button list and must cope
        // with an empty slot.
        panel.buttons.Add(b);
        panel.buttons.Add(nullptr);
        panel.SetColorScheme(c.id);
        EXPECT_EQ(panel.backColor, c.back) << c.id;
        EXPECT_EQ(panel.textColor, c.text) << c.id;
        EXPECT_EQ(panel.editBackColor, 0xFFFFFFu) << c.id;
        EXPECT_EQ(b->backColor, c.back) << c.id;
        EXPECT_EQ(b->textColor, c.text) << c.id;
        EXPECT_EQ(b->hotBack, c.line) << c.id;
        EXPECT_EQ(b->frameColor, c.accent) << c.id;
        // The top and bottom line colours are stored in ARGB form, while the other button colours
        // stay plain COLORREF values.
        EXPECT_EQ(b->topColor, ARGB(c.line)) << c.id;
        EXPECT_EQ(b->bottomColor, ARGB(c.bottom)) << c.id;
        EXPECT_EQ(b->disabledTextColor, c.disabledText) << c.id;
        EXPECT_EQ(b->disabledBackColor, c.disabledBack) << c.id;
    }
}

// An unknown id such as 4711 leaves the panel's colours as scheme 217 set them. It still pushes
// them to the listed buttons again, so the button's changed back colour returns to 0xF4F4F4.
TEST(FormTemplate, UnknownSchemeKeepsColoursAndReappliesThem)
{
    RecordingPanel panel;
    panel.Create(kDialog, kRows);
    auto* b = panel.GetDlgItem<CColorButton>(1000);
    panel.buttons.Add(b);
    panel.SetColorScheme(217);
    b->backColor = 0x123456;  // changed behind the panel's back
    panel.SetColorScheme(4711);
    EXPECT_EQ(panel.backColor, 0xF4F4F4u);
    EXPECT_EQ(b->backColor, 0xF4F4F4u);
}

// Under dark scheme 216, each ApplyColorsTo call copies a different choice of colours. Edits get
// black text on white, and checks take the scheme's disabled text colour 0x878787. Groups use the
// scheme's line colour 0x8C8C8C as hotBack, and lists get a white hot background with black hot
// text.
TEST(FormTemplate, ColourCopiesPerControlKind)
{
    RecordingPanel panel;
    panel.Create(kDialog, kRows);
    panel.SetColorScheme(216);
    auto* e = panel.GetDlgItem<CColorEdit>(1001);
    panel.ApplyColorsToEdit(e);
    EXPECT_EQ(e->textColor, 0u);
    EXPECT_EQ(e->backColor, 0xFFFFFFu);
    EXPECT_EQ(e->hotText, 0xFFFFFFu);
    EXPECT_EQ(e->disabledTextColor, 0xFFFFFFu);
    auto* c = panel.GetDlgItem<CColorCheck>(1002);
    panel.ApplyColorsToCheck(c);
    EXPECT_EQ(c->hotBack, 0xFFFFFFu);
    EXPECT_EQ(c->disabledTextColor, 0x878787u);
    auto* g = panel.GetDlgItem<CColorGroup>(1003);
    panel.ApplyColorsToGroup(g);
    EXPECT_EQ(g->hotBack, 0x8C8C8Cu);
    auto* l = panel.GetDlgItem<CStrComboBox>(1004);
    panel.ApplyColorsToList(l);
    EXPECT_EQ(l->hotBack, 0xFFFFFFu);
    EXPECT_EQ(l->hotText, 0u);
    // The ApplyColorsTo calls accept null and do nothing that would fail the test.
    panel.ApplyColorsToButton(nullptr);
    panel.ApplyColorsToEdit(nullptr);
}

TEST(FormTemplate, ActionBarMakesEveryButtonFlatAndDark)
{
    // The action bar starts with no margin or spacing between buttons. It applies its own flat
    // look on top of any scheme: no gradient, a one-pixel bottom and right line, and background
    // 0x636363 instead of scheme 217's 0xF4F4F4.
    CActionBar bar(119, nullptr);
    bar.Create({119, "Riba", "Tahoma", 9, 120, 40}, kRows);
    bar.separators = 1;
    auto* b = bar.GetDlgItem<CColorButton>(1000);
    bar.buttons.Add(b);
    EXPECT_EQ(bar.buttons.margin, 0);
    EXPECT_EQ(bar.buttons.spacing, 0);
    bar.SetColorScheme(217);
    EXPECT_EQ(b->gradient, 0);
    EXPECT_EQ(b->bottomLine, 1);
    EXPECT_EQ(b->rightLine, 1);
    EXPECT_EQ(b->topColor, 0xFF006DCCu);
    EXPECT_EQ(b->bottomColor, 0xFF525252u);
    EXPECT_EQ(b->hotColor, 0xFF686868u);
    // hotBack is a COLORREF and topColor is ARGB, so their shared colour bytes appear in opposite
    // order: 0xCC6D00 against 0xFF006DCC.
    EXPECT_EQ(b->hotBack, 0xCC6D00u);
    EXPECT_EQ(bar.backColor, 0x636363u);
    bar.resize(120, 40);
    bar.show();
    Settle();
    const QImage img = Grab(&bar, "action-bar");
    EXPECT_EQ(img.pixel(img.width() - 2, img.height() - 2) & 0xFFFFFF, 0x636363u);
}

// The panel restacks its buttons on a resize only when arrangeOnSize is set. In that case the
// button becomes the 118-wide rectangle at (1, 4) inside the 120-wide panel; otherwise it keeps
// the geometry Create gave it.
TEST(FormTemplate, SizeChangesRestackOnlyPanelsThatAskForIt)
{
    for (bool arrange : {false, true}) {
        RecordingPanel panel;
        panel.Create(kDialog, kRows);
        auto* b = panel.GetDlgItem<CColorButton>(1000);
        const QRect before = b->geometry();
        panel.buttons.Add(b);
        panel.arrangeOnSize = arrange;
        panel.show();
        panel.resize(120, 300);
        Settle();
        EXPECT_EQ(b->geometry(), arrange ? QRect(1, 4, 118, 115) : before) << arrange;
        b->ShowButton(false);
        EXPECT_TRUE(b->isHidden());
        b->ShowButton(true);
        EXPECT_FALSE(b->isHidden());
    }
}

// ShowPanel returns the previous visible flag. The first SW_SHOW returns 0 and sets visible to 1,
// and the following SW_HIDE returns 1.
TEST(FormTemplate, ShowPanelSetsTheFlagAndAnswersTheOldState)
{
    RecordingPanel panel;
    panel.Create(kDialog, kRows);
    EXPECT_EQ(panel.ShowPanel(SW_SHOW), 0);
    EXPECT_EQ(panel.visible, 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.ShowPanel(SW_HIDE), 1);
    EXPECT_EQ(panel.visible, 0);
    EXPECT_FALSE(panel.isVisible());
}

// The low word of wParam is the row and the high word is the column. So 2 | (1 << 16) becomes
// Click(2, 1), 3 becomes Notify(3, 0), and 0xFFFFFFFF gives -1 for both.
TEST(FormTemplate, PanelMessagesReachTheirHooks)
{
    RecordingPanel panel;
    panel.Create(kDialog, kRows);
    const HWND h = panel.GetSafeHwnd();
    PostMessage(h, WM_GRID_CLICK, 2 | (1 << 16), 0);
    PostMessage(h, WM_GRID_SELCHANGED, 0xFFFFFFFF, 0);
    PostMessage(h, WM_GRID_NOTIFY, 3, 0);
    // SendMessage runs the hook before it returns, so BeginEdit is recorded first even though it
    // is sent last. The posted messages follow in the order they were posted.
    SendMessage(h, WM_GRID_BEGINEDIT, 4 | (2 << 16), 0);
    // A message the panel does not handle must add no hook, so the vector holds exactly four
    // entries.
    PostMessage(h, 0x1083, 1, 0);  // not a panel message
    SpinUntil([&] { return panel.hooks.size() >= 4; });
    Settle();
    const std::vector<Hook> expected = {
        {"BeginEdit", 4, 2}, {"Click", 2, 1}, {"SelChanged", -1, -1}, {"Notify", 3, 0}};
    EXPECT_EQ(panel.hooks, expected);
}

// Expected widths are not a plain ratio of dpi to 96. 144 and 168 dpi both give 149, and 110 dpi
// leaves 100 unscaled, so each case pins an exact step.
TEST(FormTemplate, GridColumnWidthsScaleWithTheScreen)
{
    const struct {
        int width, dpi, expected;
    } cases[] = {{100, 96, 100},  {100, 120, 132}, {100, 144, 149}, {100, 168, 149},
                 {100, 192, 162}, {100, 240, 221}, {37, 300, 82},   {100, 110, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(ScaleGridColumnWidth(c.width, c.dpi), c.expected) << c.width << " at " << c.dpi;
}

TEST(FormTemplate, GridClickOnRowTwoReachesTheHooks)
{
    RecordingPanel panel;
    // An empty control list is enough, because the grid comes from CreateGrid, which runs only
    // after Create.
    panel.Create(kDialog, {});
    panel.SetColorScheme(217);
    ASSERT_TRUE(panel.CreateGrid());
    CGridCtrl* grid = panel.GetGrid();
    panel.AddGridColumn(CStrW(u"Nimi"), 130);
    panel.AddGridColumn(CStrW(), 37);
    // The grid keeps one fixed header row, so inserted data rows start at row 1 and row 0 shows
    // the column title.
    EXPECT_EQ(grid->GetFixedRowCount(), 1);
    EXPECT_EQ(grid->GetColumnWidth(0), 130);
    for (const char16_t* t : {u"Kuusik", u"Kaasik", u"Männik"})
        grid->InsertRow(CStrW(t));
    grid->SetCellText(2, 1, CStrW(u"x"));
    grid->setGeometry(0, 0, 200, 150);
    panel.resize(220, 160);
    panel.show();
    Settle();
    Grab(&panel, "panel-grid");
    EXPECT_EQ(grid->ShownText(0, 0), QStringLiteral("Nimi"));

    const QRect cell = grid->visualRect(grid->model()->index(2, 0));
    const QPoint at = cell.center();
    // Events go to the viewport, so the global position is mapped from viewport coordinates.
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QApplication::sendEvent(grid->viewport(), &release);
    SpinUntil([&] { return panel.hooks.size() >= 3; });
    // With no focus row yet, the first click reports SelChanging(-1, -1). After that it reports
    // SelChanged and Click for row 2, column 0, the "Kaasik" row.
    const std::vector<Hook> expected = {
        {"SelChanging", -1, -1}, {"SelChanged", 2, 0}, {"Click", 2, 0}};
    EXPECT_EQ(panel.hooks, expected);
    EXPECT_EQ(panel.clickedGrid, grid);
    EXPECT_EQ(grid->GetFocusRow(), 2);
    // Whole-row selection, in the selected colour.
    const QImage img = Grab(grid, "grid-row-2-selected");
    // Column 1 of the clicked row has the selected colour too, which shows that the whole row is
    // selected and not just the clicked cell.
    const QPoint second = grid->visualRect(grid->model()->index(2, 1)).center();
    EXPECT_EQ(img.pixel(grid->viewport()->mapTo(grid, second)) & 0xFFFFFF, 0xDEF1FAu);

    panel.hooks.clear();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    SpinUntil([&] { return !panel.hooks.empty(); });
    ASSERT_FALSE(panel.hooks.empty());
    EXPECT_EQ(panel.hooks[0], (Hook{"DblClick", 2, 0}));
}

TEST(FormTemplate, GridInPlaceEditStoresTheTypedText)
{
    RecordingPanel panel;
    panel.Create(kDialog, {});
    panel.CreateGrid();
    panel.AddGridColumn(CStrW(u"Pindala"), 100);
    CGridCtrl* grid = panel.GetGrid();
    grid->InsertRow(CStrW(u"1"));
    // The number type with 2 shows up in the stored text: "12.3456" typed in the editor is kept as
    // "12,35", rounded to two places with a comma.
    grid->Model().SetCellType(1, 0, GRID_CELL_NUMBER, 2);
    grid->InsertRow(CStrW(u"lukus"));
    grid->SetItemReadOnly(2, 0, true);
    grid->SetEditable(true);
    grid->Refresh();
    grid->setGeometry(0, 0, 150, 120);
    panel.show();
    QApplication::setActiveWindow(&panel);
    Settle();
    for (int row : {1, 2}) {
        const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
        Settle();
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        // Row 2 is read-only, so a double click must not open a visible editor there. Its turn in
        // the loop therefore adds no hook.
        if (row == 2) {
            EXPECT_TRUE(editor == nullptr || !editor->isVisible())
                << "a read-only cell is not edited";
            continue;
        }
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("12.3456"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        Settle();
    }
    EXPECT_EQ(grid->GetItemText(1, 0).Utf8(), "12,35");
    EXPECT_TRUE(grid->Model().IsModified());
    // Only row 1 was edited, so exactly one BeginEdit and one EndEdit for row 1 must appear among
    // the recorded hooks.
    SpinUntil([&] { return panel.hooks.size() >= 5; });
    std::vector<std::string> names;
    for (const Hook& h : panel.hooks)
        if (std::string(h.name) == "BeginEdit" || std::string(h.name) == "EndEdit")
            names.push_back(std::string(h.name) + std::to_string(h.row));
    EXPECT_EQ(names, (std::vector<std::string>{"BeginEdit1", "EndEdit1"}));
}

TEST(FormTemplate, GridShowsCellPicturesCentred)
{
    CImageList small;
    ASSERT_TRUE(LoadProgramImageList(small, IDB_SMALL));
    RecordingPanel panel;
    panel.Create(kDialog, {});
    panel.SetColorScheme(217);
    panel.imageList = &small;
    panel.CreateGrid();
    panel.AddGridColumn(CStrW(), 37);
    panel.AddGridColumn(CStrW(u"Nimi"), 130);
    panel.AddGridColumn(CStrW(), 37);
    CGridCtrl* grid = panel.GetGrid();
    // Header row 0 gets pictures in columns 0 and 2. Each layer row then sets picture indices,
    // where -1 sets no picture.
    grid->SetItemImage(0, 0, 3);
    grid->SetItemImage(0, 2, 4);
    const struct {
        const char16_t* name;
        int visible, locked;
    } layers[] = {{u"eraldised", 13, 12}, {u"kataster", 12, 13}, {u"ortofoto", 13, -1}};
    for (const auto& l : layers) {
        const int r = grid->InsertRow(CStrW());
        grid->SetItemImage(r, 0, l.visible);
        grid->SetCellText(r, 1, CStrW(l.name));
        grid->SetItemReadOnly(r, 1, true);
        grid->SetItemImage(r, 2, l.locked);
    }
    grid->setGeometry(0, 0, 210, 140);
    panel.resize(220, 150);
    panel.show();
    Settle();
    const QImage img = Grab(grid, "layer-grid");
    // The checked box's green tick is in row 1's first cell, centred; row 2's box is empty.
    auto cellImage = [&](int row, int column) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        return img.copy(QRect(grid->viewport()->mapTo(grid, r.topLeft()), r.size()));
    };
    // As the expectations show, index 13 draws green pixels and index 12 draws none. So the green
    // appears in row 1 column 0 and row 2 column 2 only.
    EXPECT_GT(CountNear(cellImage(1, 0), 0x2E7D32, 0x20), 5);
    EXPECT_EQ(CountNear(cellImage(2, 0), 0x2E7D32, 0x20), 0);
    EXPECT_GT(CountNear(cellImage(2, 2), 0x2E7D32, 0x20), 5);
    EXPECT_EQ(CountNear(cellImage(3, 2), 0x2E7D32, 0x20), 0);
    const QImage box = cellImage(1, 0);
    int left = box.width(), right = 0;
    // Each pixel is copied as a 1x1 image so CountNear can test it. This gives the leftmost and
    // rightmost green columns, whose midpoint must lie within 4 pixels of the cell's centre.
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            if (CountNear(box.copy(x, y, 1, 1), 0x2E7D32, 0x20)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_NEAR((left + right) / 2.0, box.width() / 2.0, 4.0);
    EXPECT_GE(grid->rowHeight(1), 28);
}

TEST(FormTemplate, GridViewFollowsInsertedAndDeletedRows)
{
    // A bare grid with no panel. Inserting "a" at index 1 puts it before "b", giving Nimi, a, b,
    // c.
    CGridCtrl grid;
    grid.InsertColumn(CStrW(u"Nimi"));
    grid.SetFixedRowCount(1);
    grid.InsertRow(CStrW(u"b"));
    grid.InsertRow(CStrW(u"a"), 1);
    grid.InsertRow(CStrW(u"c"));
    grid.SetRedraw(false);
    grid.InsertRow(CStrW(u"d"));  // shown when redrawing is on again
    // With redraw off, "d" is stored but rowCount() still reports the 4 rows shown. Redraw on
    // brings "d" into view, and DeleteRow(2) removes "b", leaving Nimi, a, c, d.
    EXPECT_EQ(grid.rowCount(), 4);
    grid.SetRedraw(true);
    grid.DeleteRow(2);
    QStringList shown;
    for (int r = 0; r < grid.rowCount(); ++r)
        shown << grid.ShownText(r, 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Nimi"), QStringLiteral("a"), QStringLiteral("c"),
                                  QStringLiteral("d")}));
    // Only the fixed header row remains.
    grid.DeleteNonFixedRows();
    EXPECT_EQ(grid.rowCount(), 1);
}

// A click on header row 0 reports Click(0, 0) only. There is no SelChanging or SelChanged, and the
// focus row stays -1.
TEST(FormTemplate, GridHeaderCellsDoNotTakeTheFocus)
{
    RecordingPanel panel;
    panel.Create(kDialog, {});
    panel.CreateGrid();
    panel.AddGridColumn(CStrW(u"Nimi"), 100);
    panel.GetGrid()->InsertRow(CStrW(u"a"));
    panel.GetGrid()->setGeometry(0, 0, 150, 100);
    panel.show();
    Settle();
    CGridCtrl* grid = panel.GetGrid();
    const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QApplication::sendEvent(grid->viewport(), &release);
    SpinUntil([&] { return !panel.hooks.empty(); });
    const std::vector<Hook> expected = {{"Click", 0, 0}};
    EXPECT_EQ(panel.hooks, expected);
    EXPECT_EQ(grid->GetFocusRow(), -1);
}

}  // namespace
