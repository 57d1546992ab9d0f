// The layer management panel over the real map: the theme list file, theme buttons, the layer
// grid's moves with their one delayed redraw, the button states, opening, removing, styling,
// exporting and saving layers.
#include <QAbstractButton>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "testing/GdalFeatures.h"
#include "GeoRect.h"
#include "Feature.h"
#include "GeoTools.h"
#include "GisSelection.h"
#include "LayerStyle.h"
#include "SourceKinds.h"
#include "layer_fixture.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapStyle.h"
#include "workspace/panels/ThemeList.h"
#include "testing/ChildRun.h"
#include "testing/OpenFileLimit.h"
#include "testing/WindowPictures.h"
#include "workspace/map/LayerNames.h"

namespace {

namespace fs = std::filesystem;

// One row of the parse table: a theme-list text and the form Describe gives for what Parse read
// from it.
struct ThemeCase {
    const char* text;
    // "theme:layer+" for ON items, "theme:layer-" for OFF items, themes separated by '|'
    const char* expected;
};

// Flattens a parsed list so that one string comparison checks every theme and item. Each theme
// gives its name and ':', then each item's layer name with '+' when on or '-' when off, and themes
// are joined by '|'. For example, a theme A with x on followed by a nameless theme with an empty
// off item gives "A:x+|:-", and an empty list gives "".
std::string Describe(const CThemeList& list)
{
    std::string out;
    for (int i = 0; i < list.GetCount(); ++i) {
        // The '|' goes only between themes, so the string neither starts nor ends with one.
        if (i)
            out += "|";
        out += list.GetAt(i)->name.Utf8() + ":";
        for (const auto& item : list.GetAt(i)->items)
            out += item->layerName.Utf8() + (item->on ? "+" : "-");
    }
    return out;
}

}  // namespace

// Each text is parsed by a new list. Items before the first '#' line are dropped, lines are
// trimmed of blanks and "\r", and the word before the separator decides on or off regardless of
// letter case. A line with an unknown word or no separator adds nothing.
TEST(ThemeListTest, LinesAreReadByTheirWordAndSeparator)
{
    // Trace of the sixth case. "ON;early" comes before any theme and is dropped. "  ON;x  \r"
    // trims to an on item x under A. The blank line adds nothing. "#" opens a theme with an empty
    // name, and "OFF;" adds an off item with an empty layer name. Together these give "A:x+|:-".
    const ThemeCase cases[] = {
        {"#Teed\non;roads\n", "Teed:roads+"},
        {"#Teed\nON ;roads\n", "Teed:"},           // a blank before the separator
        {"#Teed\nOff,roads\n", "Teed:roads-"},     // a comma when there is no ';'
        {"#Teed\nON;a,b\n", "Teed:a,b+"},          // the first ';' splits
        {"#Teed\nmaybe;roads\nroads\n", "Teed:"},  // unknown word, no separator
        {"ON;early\n#A\n  ON;x  \r\n\n#\nOFF;\n",
         "A:x+|:-"},  // before any theme; trimmed; empty names
        {"#A\nON;eraldised\n#B\n\t OFF;kataster\t\n", "A:eraldised+|B:kataster-"},
        {"", ""},
    };
    for (const ThemeCase& c : cases) {
        CThemeList list;
        // Parse answers true exactly when the expected form is non-empty. So a theme whose lines
        // all fail still counts as read, as "Teed:" shows, and only the empty text answers false.
        EXPECT_EQ(list.Parse(c.text), std::string(c.expected) != "") << c.text;
        EXPECT_EQ(Describe(list), c.expected) << c.text;
    }
}

// The same theme file is given once as UTF-8 bytes and once as Latin-1 bytes. Both must come out
// as the same UTF-8 names.
TEST(ThemeListTest, LayerNamesWithEstonianLettersMatchInUtf8AndLatin1)
{
    const std::string utf8 = "#M\xC3\xB5isa\nON;p\xC3\xB5ld\xC3\xA4\xC3\xB6\xC3\xBC\xC5\xA1\n";
    // The Latin-1 text lacks the last letter of the UTF-8 layer name, and the expectation for b
    // below is shorter by that letter.
    const std::string latin1 = "#M\xF5isa\nON;p\xF5ld\xE4\xF6\xFC\n";
    CThemeList a, b;
    ASSERT_TRUE(a.Parse(utf8));
    ASSERT_TRUE(b.Parse(latin1));
    EXPECT_EQ(a.GetAt(0)->name.Utf8(), "Mõisa");
    EXPECT_EQ(a.GetAt(0)->items[0]->layerName.Utf8(), "põldäöüš");
    EXPECT_EQ(b.GetAt(0)->name.Utf8(), "Mõisa");
    EXPECT_EQ(b.GetAt(0)->items[0]->layerName.Utf8(), "põldäöü");
}

// Loading a path that does not exist answers false and leaves the list empty. A header longer than
// kLinePiece is read in pieces without losing the lines after it.
TEST(ThemeListTest, ALongLineArrivesInPiecesAndAMissingFileGivesNoThemes)
{
    CThemeList list;
    EXPECT_FALSE(list.Load(CStrW(u"/nonexistent/themelist.conf")));
    EXPECT_EQ(list.GetCount(), 0);
    // With its '#', the header line is kLinePiece + 10 characters long. The name keeps kLinePiece
    // - 1 of them. The leftover x's have no separator and add no item, so ":a+" follows the name
    // directly.
    const std::string longName(CThemeList::kLinePiece + 10, 'x');
    ASSERT_TRUE(list.Parse("#" + longName.substr(1) + "\nON;a\n"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0)->name.GetLength(), CThemeList::kLinePiece - 1);
    EXPECT_EQ(Describe(list).substr(list.GetAt(0)->name.GetLength()), ":a+");
}

// The layer panel tests use LayerFixture unchanged. Each test starts from the in-memory layers
// over the view SetUp sets.
class LayerPanelTest : public LayerFixture { };

// AddTemp puts each new layer at the top, so the map lists roads, stands, photo from the top down.
TEST_F(LayerPanelTest, ThemeButtonsShowAndHideTheirLayers)
{
    for (const char* name : {"photo", "stands", "roads"})
        AddTemp(name);
    // The theme file is written into the test's folder, because the panel looks for it in the
    // program folder.
    QFile conf(QDir(folder.path()).filePath("themelist.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(
        "#Metsakaart\nON;stands\non;roads\nOFF;photo\n#Puudub\nON;missing\n#Foto\nON;photo\n");
    conf.close();
    // The program folder points at the test folder only while the panel is first shown, which is
    // when it reads themelist.conf. It is restored at once, so later code finds the program's own
    // files.
    TheAppData().programFolder = CStrW((folder.path() + "/").toStdU16String());
    dialog->ShowLayersPanel(true);
    TheAppData().programFolder = CStrW(BinDir().c_str());
    auto* panel = dynamic_cast<CDialogMapTheme*>(dialog->GetPanel(MapPanel::Layers));
    ASSERT_NE(panel, nullptr);
    // "Puudub" counts as a theme and gets a button even though its only layer is missing from the
    // map.
    ASSERT_EQ(panel->GetThemeList().GetCount(), 3);
    CColorButton* forest = panel->GetThemeButton(0);
    EXPECT_EQ(forest->text(), "Metsakaart");
    // The first theme button carries control id 1024.
    EXPECT_EQ(ControlId(forest), 1024);
    // The buttons stack downward in the order of the file.
    EXPECT_LT(forest->geometry().bottom(), panel->GetThemeButton(1)->geometry().top());
    CGisLayer* photo = layers->GetLayerByName("photo");
    CGisLayer* stands = layers->GetLayerByName("stands");
    CGisLayer* roads = layers->GetLayerByName("roads");
    // Every layer starts in the opposite state from what Metsakaart asks for, so each assertion
    // below shows a change the click made.
    photo->SetVisible(1);
    stands->SetVisible(0);
    roads->SetVisible(0);

    // Clicking an unchecked theme applies its items: ON layers are shown and OFF layers, here
    // photo, are hidden.
    QTest::mouseClick(forest, Qt::LeftButton);
    EXPECT_EQ(stands->IsVisible(), 1);
    EXPECT_EQ(roads->IsVisible(), 1);
    EXPECT_EQ(photo->IsVisible(), 0);
    EXPECT_TRUE(forest->GetCheck());
    EXPECT_FALSE(panel->GetThemeButton(1)->GetCheck());  // names a layer the map lacks
    EXPECT_FALSE(panel->GetThemeButton(2)->GetCheck());

    // A checked theme hides every layer it names, ON layers too.
    QTest::mouseClick(forest, Qt::LeftButton);
    EXPECT_EQ(stands->IsVisible(), 0);
    EXPECT_EQ(roads->IsVisible(), 0);
    EXPECT_EQ(photo->IsVisible(), 0);
    EXPECT_FALSE(forest->GetCheck());

    // Checking Foto and then Metsakaart leaves only Metsakaart checked. Its OFF entry for photo
    // leaves photo hidden.
    QTest::mouseClick(panel->GetThemeButton(2), Qt::LeftButton);
    QTest::mouseClick(forest, Qt::LeftButton);
    EXPECT_EQ(photo->IsVisible(), 0);
    EXPECT_TRUE(forest->GetCheck());
    EXPECT_FALSE(panel->GetThemeButton(2)->GetCheck());
}

// The hook records the last state given to each toolbar button, so the test can see the panel
// check and uncheck the layers button.
TEST_F(LayerPanelTest, ToggleSwitchesBetweenThemesAndTheListAndCloseUnchecksTheToolbar)
{
    std::map<int, bool> checked;
    dialog->SetToolButtonHook([&](int id, bool on) { checked[id] = on; });
    dialog->ShowLayersPanel(true);
    auto* panel = dynamic_cast<CDialogMapTheme*>(dialog->GetPanel(MapPanel::Layers));
    ASSERT_NE(panel, nullptr);
    // Showing the panel checks the layers button on the toolbar.
    EXPECT_TRUE(checked[IDC_TB_LAYERS]);
    // In the themes view the panel is about half its initialWidth. The line with 397 checks this
    // to within a pixel.
    const int half = panel->width();
    auto* toggle = panel->GetDlgItem<CColorButton>(IDOK);
    EXPECT_EQ(toggle->text(), "Kihid");
    EXPECT_FALSE(panel->GetLayerList()->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), "Teemad");
    EXPECT_EQ(toggle->GetImageIndex(), 22);
    EXPECT_TRUE(panel->GetLayerList()->isVisible());
    EXPECT_TRUE(panel->GetLayerList()->isEnabled());
    EXPECT_EQ(panel->width(), panel->initialWidth);
    EXPECT_NEAR(half, panel->initialWidth / 2, 1);
    // The grid has one row per layer plus its header row.
    EXPECT_EQ(panel->GetLayerList()->GetGrid()->GetRowCount(), layers->GetLayerCount() + 1);
    // The columns fill the list: the name column takes the width the pictures leave.
    CGridCtrl* grid = panel->GetLayerList()->GetGrid();
    // Events are processed once so that the column widths set on resize are applied before they
    // are read.
    QCoreApplication::processEvents();
    // The three columns together fill the viewport to within 2 pixels. The two picture columns
    // have equal widths.
    const int columns = grid->GetColumnWidth(0) + grid->GetColumnWidth(1) + grid->GetColumnWidth(2);
    EXPECT_NEAR(columns, grid->viewport()->width(), 2);
    EXPECT_EQ(grid->GetColumnWidth(0), grid->GetColumnWidth(2));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), "Kihid");
    EXPECT_FALSE(panel->GetLayerList()->isVisible());
    // Escape closes the panel, and closing it unchecks the toolbar button recorded above.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(checked[IDC_TB_LAYERS]);
}

// The panels work on the map of the dialog that made them, also when another dialog has made
// its map since.
TEST_F(LayerPanelTest, PanelsWorkOnTheMapOfTheirOwnDialog)
{
    AddTemp("only-here");
    CountingDialog other;
    other.resize(400, 300);
    ASSERT_TRUE(other.CreateMap());
    ASSERT_NE(other.GetMapControl(), nullptr);
    CGisLayers* otherLayers = other.GetMapControl()->GetLayers();
    ASSERT_LT(otherLayers->IndexOfLayerName("only-here"), 0);

    CDialogMapLayer* list = List();
    const int row = RowOf(list, "only-here");
    ASSERT_GT(row, 0);
    // The user drawing layer also appears in the list.
    EXPECT_GT(RowOf(list, USER_DRAW_LAYER), 0);
    // A click on the row's eye hides the layer of this map and redraws this map only.
    CGridCtrl* grid = list->GetGrid();
    // Column 0 holds the eye picture. Clicking its centre toggles that row's visibility.
    const QRect eye = grid->visualRect(grid->model()->index(row, 0));
    CGisLayer* own = layers->GetLayerByName("only-here");
    ASSERT_EQ(own->IsVisible(), 1);
    // Both redraw counters are zeroed, so that exactly one redraw can be attributed to the click.
    dialog->redraws = 0;
    other.redraws = 0;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, eye.center());
    Pump();
    EXPECT_EQ(own->IsVisible(), 0);
    EXPECT_EQ(dialog->redraws, 1);
    EXPECT_EQ(other.redraws, 0);
}

// After the adds, the map lists top1, top2, a, b, c, d. Row 0 is the header, so c is on row 5.
TEST_F(LayerPanelTest, TwoUpClicksMoveTwiceAndRedrawOnceWhenTheCountdownEnds)
{
    for (const char* name : {"d", "c", "b", "a"})
        AddTemp(name);
    AddTemp("top2");
    AddTemp("top1");
    CDialogMapLayer* list = List();
    const int row = RowOf(list, "c");
    ASSERT_EQ(row, 5);
    Focus(list, row);
    dialog->redraws = 0;
    auto* up = list->GetDlgItem<QAbstractButton>(IDC_LAYER_UP);
    // Each click moves c one place up, past b and then past a. The redraw is only scheduled, not
    // done.
    up->click();
    up->click();
    // The countdown reads 10 after the second click, so two clicks do not add up their delays.
    EXPECT_EQ(list->redrawCountdown, 10);
    EXPECT_TRUE(list->IsRedrawTimerRunning());
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"top1", "top2", "c", "a", "b", "d"}));
    EXPECT_EQ(list->GetGrid()->GetFocusRow(), 3);
    EXPECT_EQ(RowOf(list, "c"), 3);
    // Each OnTimer call counts down once. Reaching zero still draws nothing: the redraw comes on
    // the next tick, which also stops the timer.
    while (list->redrawCountdown > 0)
        list->OnTimer(1);
    Pump();
    EXPECT_EQ(dialog->redraws, 0);
    EXPECT_TRUE(list->IsRedrawTimerRunning());
    list->OnTimer(1);
    Pump();
    EXPECT_EQ(dialog->redraws, 1);
    EXPECT_FALSE(list->IsRedrawTimerRunning());
    // The focus stays on c's new row through the delayed redraw.
    EXPECT_EQ(list->GetGrid()->GetFocusRow(), 3);
}

// The layers are listed as a, b, c, d on rows 1 to 4. The table shows rows 1 and 2 may be neither
// moved nor removed, and row 3 may move down but not up. Row -1 means no focus, which disables
// every button except Open and Save.
TEST_F(LayerPanelTest, ButtonStatesFollowTheFocusRow)
{
    for (const char* name : {"d", "c", "b", "a"})
        AddTemp(name);
    CDialogMapLayer* list = List();
    struct Case {
        int row;
        bool up, down, remove, style, exportLayer, showAll;
    };
    // For example, row 3 can go down but not up, because going up would place it among the first
    // two rows, which do not move.
    const Case cases[] = {
        {-1, false, false, false, false, false, false}, {1, false, false, false, true, true, true},
        {2, false, false, false, true, true, true},     {3, false, true, true, true, true, true},
        {4, true, true, true, true, true, true},
    };
    // Open and Save stay enabled in every case, whatever row holds the focus.
    for (const Case& c : cases) {
        Focus(list, c.row);
        auto on = [&](int id) { return list->GetDlgItem<QWidget>(id)->isEnabled(); };
        EXPECT_EQ(on(IDC_LAYER_UP), c.up) << c.row;
        EXPECT_EQ(on(IDC_LAYER_DOWN), c.down) << c.row;
        EXPECT_EQ(on(IDC_LAYER_REMOVE), c.remove) << c.row;
        EXPECT_EQ(on(IDC_LAYER_STYLE), c.style) << c.row;
        EXPECT_EQ(on(IDC_LAYER_EXPORT), c.exportLayer) << c.row;
        EXPECT_EQ(on(IDC_LAYER_SHOWALL), c.showAll) << c.row;
        EXPECT_TRUE(on(IDC_LAYER_OPEN));
        EXPECT_TRUE(on(IDC_LAYER_SAVE));
    }
    // Several rows selected: no moves, no export.
    SelectRows(list, 4, 3, 4);
    EXPECT_FALSE(list->GetDlgItem<QWidget>(IDC_LAYER_UP)->isEnabled());
    EXPECT_FALSE(list->GetDlgItem<QWidget>(IDC_LAYER_EXPORT)->isEnabled());
    EXPECT_TRUE(list->GetDlgItem<QWidget>(IDC_LAYER_REMOVE)->isEnabled());
}

// The open hook returns four paths: the first raster, a file that is not a shapefile, the second
// raster and the points.
TEST_F(LayerPanelTest, OpenedRastersGoBelowTheVectorsTheSecondAboveTheFirst)
{
    const std::string r1 = MakeRaster("one.tif"), r2 = MakeRaster("two.tif");
    const std::string points = MakePoints("punktid.shp", {1200, 1300});
    // This file holds plain text, so opening it must fail with one error box while the other three
    // files still open.
    const std::string broken = Path("broken.shp");
    QFile bad(QString::fromStdString(broken));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a shapefile");
    bad.close();
    CDialogMapLayer* list = List();
    const int vectors = layers->GetLayerCount();
    // The file chooser is answered by the hook. The filter it gets must offer shapefiles.
    SetLayerOpenFilesHook([&](QWidget*, const QString& filter) {
        EXPECT_TRUE(filter.contains("*.shp"));
        return std::vector<CStrW>{CStrW(r1.c_str()), CStrW(broken.c_str()), CStrW(r2.c_str()),
                                  CStrW(points.c_str())};
    });
    // The recorder answers each box with IDOK, so the failed open does not stop the rest of the
    // list.
    BoxRecorder boxes(IDOK);
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_OPEN)->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text, "Kihi " + broken + " avamine ei õnnestunud");
    const std::vector<std::string> names = Names();
    // Only three of the four files become layers.
    ASSERT_EQ(static_cast<int>(names.size()), vectors + 3);
    // The opened vector goes third, right below the two top layers.
    EXPECT_EQ(names[2], "punktid");
    // Rasters go to the bottom, each one above the raster opened before it, so two sits above one.
    EXPECT_EQ(names[names.size() - 2], "two");
    EXPECT_EQ(names.back(), "one");
    // Each opened raster gets the zoom range 0 to 150000, switched on.
    for (const char* raster : {"one", "two"}) {
        CGisLayer* layer = layers->GetLayerByName(raster);
        EXPECT_EQ(layer->GetLayerType(), LAYER_RASTER);
        EXPECT_EQ(layer->GetZoomMin(), 0);
        EXPECT_EQ(layer->GetZoomMax(), 150000);
        EXPECT_EQ(layer->IsZoomRangeOn(), 1);
    }
    EXPECT_NE(layers->GetLayerByName("punktid")->IsSelectable(), 0);
    EXPECT_EQ(list->GetGrid()->GetRowCount(), static_cast<int>(names.size()) + 1);

    // A third raster goes above the rasters that were there and below the vectors.
    const std::string r3 = MakeRaster("three.tif");
    SetLayerOpenFilesHook(
        [&](QWidget*, const QString&) { return std::vector<CStrW>{CStrW(r3.c_str())}; });
    list->OnLayerOpen();
    const std::vector<std::string> after = Names();
    EXPECT_EQ(std::vector<std::string>(after.end() - 3, after.end()),
              (std::vector<std::string>{"three", "two", "one"}));
}

// The raster is added through AddLayer, and the two vectors through AddTemp. Of the vectors, lukus
// is read-only and selectable, and vektor is selectable.
TEST_F(LayerPanelTest, CellClicksToggleVisibilityAndLockAndARasterRowOnlySelects)
{
    const std::string raster = MakeRaster("foto.tif");
    const int index = layers->AddLayer(nullptr, raster.c_str(), -1, nullptr);
    ASSERT_GE(index, 0);
    CGisLayer* locked = AddTemp("lukus");
    locked->SetReadOnly(1);
    locked->SetSelectable(1);
    CGisLayer* vector = AddTemp("vektor");
    vector->SetSelectable(1);
    CDialogMapLayer* list = List();
    CGridCtrl* grid = list->GetGrid();
    auto click = [&](int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        Pump();
    };
    CGisLayer* photo = layers->GetLayer(index);
    const int photoRow = RowOf(list, "foto");
    // A raster row has no picture in column 2, so nothing there can be toggled.
    EXPECT_EQ(grid->GetItemImage(photoRow, 2), -1);
    dialog->redraws = 0;
    // A click on that empty cell only moves the focus. Visibility and the missing picture stay as
    // they were, and one map redraw is counted.
    click(photoRow, 2);
    EXPECT_EQ(grid->GetFocusRow(), photoRow);
    EXPECT_EQ(photo->IsVisible(), 1);
    EXPECT_EQ(grid->GetItemImage(photoRow, 2), -1);
    EXPECT_EQ(dialog->redraws, 1);

    struct Case {
        const char* layer;
        int column;
        int visible, selectable;  // afterwards
        int picture0, picture2;
    };
    // The cases run in order, and each starts from the state the previous one left. For vektor,
    // column 0 shows 12 when the layer is hidden and 13 when it is shown, and column 2 shows 12
    // when it is selectable and 13 when it is not. For lukus, a click on column 2 changes nothing.
    const Case cases[] = {
        {"vektor", 0, 0, 1, 12, 12}, {"vektor", 0, 1, 1, 13, 12}, {"vektor", 2, 1, 0, 13, 13},
        {"vektor", 2, 1, 1, 13, 12}, {"lukus", 2, 1, 1, 13, 12},  // read-only: no change
        {"foto", 0, 0, 0, 12, -1},
    };
    for (const Case& c : cases) {
        const int row = RowOf(list, c.layer);
        click(row, c.column);
        CGisLayer* layer = layers->GetLayerByName(c.layer);
        EXPECT_EQ(layer->IsVisible(), c.visible) << c.layer << c.column;
        // Selectability is checked only for vector layers. A raster row has no lock column, and
        // its picture2 stays -1.
        if (layer->GetLayerType() == LAYER_VECTOR) {
            EXPECT_EQ(layer->IsSelectable() != 0, c.selectable != 0) << c.layer << c.column;
        }
        EXPECT_EQ(grid->GetItemImage(row, 0), c.picture0) << c.layer << c.column;
        EXPECT_EQ(grid->GetItemImage(row, 2), c.picture2) << c.layer << c.column;
    }
}

// The map lists top1, top2, a, b, c, d, e on rows 1 to 7. The selection covers a to c with the
// focus on c, so c is the style source.
TEST_F(LayerPanelTest, StyleIsCopiedToTheOtherSelectedRowsAndRemoveTakesTheRange)
{
    for (const char* name : {"e", "d", "c", "b", "a", "top2", "top1"})
        AddTemp(name);
    CGisLayer* source = layers->GetLayerByName("c");
    source->GetStyle()->line.colour = 0x123456;
    source->GetStyle()->line.width = 3;
    layers->GetLayerByName("a")->SetAutoLabel(1);
    CDialogMapLayer* list = List();
    SelectRows(list, RowOf(list, "c"), RowOf(list, "a"), RowOf(list, "c"));
    int runs = 0;
    // The style dialog is rejected without changes. The test still expects c's style to reach a
    // and b, which shows that the copy does not wait for OK.
    SetModalRunHook([&](QDialog* d) {
        ++runs;
        EXPECT_NE(dynamic_cast<CDialogMapStyle*>(d), nullptr);
        // The dialog's title names the focused layer, here c.
        EXPECT_TRUE(d->windowTitle().endsWith(" : c"));
        d->reject();
        return d->result();
    });
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_STYLE)->click();
    EXPECT_EQ(runs, 1);
    for (const char* name : {"a", "b"}) {
        EXPECT_EQ(layers->GetLayerByName(name)->GetStyle()->line.colour, 0x123456u) << name;
        EXPECT_EQ(layers->GetLayerByName(name)->GetStyle()->line.width, 3) << name;
    }
    // d lies outside the selection and keeps its own line colour.
    EXPECT_NE(layers->GetLayerByName("d")->GetStyle()->line.colour, 0x123456u);
    EXPECT_EQ(layers->GetLayerByName("a")->IsAutoLabel(), 1);  // labels are not copied
    EXPECT_EQ(layers->GetLayerByName("b")->IsAutoLabel(), 0);

    // Remove over rows 1 to 4 keeps the two top layers.
    SelectRows(list, 4, 1, 4);
    // Rows 1 to 4 are top1, top2, a and b. Only a and b are removed, and c rises to third place.
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_REMOVE)->click();
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"top1", "top2", "c"}));
    EXPECT_EQ(layers->GetLayerByName("a"), nullptr);
    EXPECT_EQ(layers->GetLayerByName("b"), nullptr);
    EXPECT_EQ(list->GetGrid()->GetRowCount(), layers->GetLayerCount() + 1);
}

// The points lie at x 1300 and 1700 on y 1500. The view after Show all spans exactly that width
// and is centred on y 1500.
TEST_F(LayerPanelTest, ShowAllFitsTheLayerAndStyleOnARasterOpensTheImageDialog)
{
    const std::string points = MakePoints("kaugel.shp", {1300, 1700});
    ASSERT_GE(layers->AddLayer(nullptr, points.c_str(), 2, nullptr), 0);
    const std::string raster = MakeRaster("foto.tif");
    ASSERT_GE(layers->AddLayer(nullptr, raster.c_str(), -1, nullptr), 0);
    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "kaugel"));
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_SHOWALL)->click();
    const CGeoRect view = control->GetViewExtent();
    // A row of points: centred on it, as wide as the row.
    EXPECT_NEAR(view[0], 1300, 1e-6);
    EXPECT_NEAR(view[2], 1700, 1e-6);
    EXPECT_NEAR((view[1] + view[3]) / 2, 1500, 1e-6);

    // Style on a raster row opens a dialog that is not CDialogMapStyle. The hook records which
    // kind ran and cancels it.
    Focus(list, RowOf(list, "foto"));
    std::vector<std::string> seen;
    SetModalRunHook([&](QDialog* d) {
        seen.push_back(dynamic_cast<CDialogMapStyle*>(d) ? "style panel" : "image dialog");
        d->reject();
        return int(IDCANCEL);
    });
    dialog->redraws = 0;
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_STYLE)->click();
    Pump();
    EXPECT_EQ(seen, std::vector<std::string>{"image dialog"});
    // Even the cancelled image dialog is followed by one map redraw.
    EXPECT_EQ(dialog->redraws, 1);
}

// The points of a layer file with their names, read with GDAL, to a tenth of a map unit (a
// MapInfo file without a coordinate system keeps its coordinates on a coarser grid).
static std::vector<std::string> ReadBack(const std::string& path)
{
    // Each feature becomes a string holding its x and y times ten, rounded to a whole number,
    // followed by NIMI. For example, the second point at x 1250 gives "12500 15000 nr 2".
    std::vector<std::string> points;
    const bool opened = ForEachFeature(path, [&](OGRFeatureH f) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        char text[128];
        std::snprintf(text, sizeof text, "%.0f %.0f %s", OGR_G_GetX(g, 0) * 10,
                      OGR_G_GetY(g, 0) * 10,
                      OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "NIMI")));
        points.push_back(text);
    });
    // ForEachFeature answers whether the file could be opened. An unreadable file both fails the
    // check and returns no points.
    EXPECT_TRUE(opened) << path;
    return points;
}

TEST_F(LayerPanelTest, ExportWritesTabAndShpByTheExtensionAndReportsAFailure)
{
    const std::string source = MakePoints("allikas.shp", {1100, 1250, 1400});
    ASSERT_GE(layers->AddLayer(nullptr, source.c_str(), 2, nullptr), 0);
    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "allikas"));
    const std::vector<std::string> expected = ReadBack(source);
    ASSERT_EQ(expected.size(), 3u);
    // The target's extension picks the output format. Both files must read back the same three
    // points and names as the source, and no box may appear.
    for (const char* name : {"valja.tab", "valja.shp"}) {
        const std::string target = Path(name);
        // The save chooser is answered by the hook. Its filter must offer MapInfo .tab files.
        SetLayerSaveFileHook([&](const QString& filter) {
            EXPECT_TRUE(filter.contains("*.tab"));
            return CStrW(target.c_str());
        });
        BoxRecorder boxes;
        list->GetDlgItem<QAbstractButton>(IDC_LAYER_EXPORT)->click();
        EXPECT_TRUE(boxes.boxes.empty()) << name;
        EXPECT_EQ(ReadBack(target), expected) << name;
    }
    // The .tab file must have been written by GDAL's "MapInfo File" driver, not just given the
    // extension.
    GDALDatasetH tab =
        GDALOpenEx(Path("valja.tab").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(tab, nullptr);
    EXPECT_STREQ(GDALGetDriverShortName(GDALGetDatasetDriver(tab)), "MapInfo File");
    GDALClose(tab);

    // The chosen folder does not exist, so writing fails. The box names the layer and the path,
    // and gives the reason after a "\r\n" line break.
    const std::string nowhere = Path("puudub/valja.shp");
    SetLayerSaveFileHook([&](const QString&) { return CStrW(nowhere.c_str()); });
    BoxRecorder boxes;
    list->OnLayerExport();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text, "allikas - kihi salvestamine ei õnnestunud!\r\n" + nowhere +
                                       ": sellist faili või kausta ei ole");
}

// An export onto the file of a layer on the map (the layer's own, or another's, or a set one of
// whose companions is a layer's file through a link) is refused with a box naming the file: the
// layer's features stay in the folder, and the layer, still on them, writes where the folder shows.
TEST_F(LayerPanelTest, ExportOntoTheFileOfAnOpenLayerIsRefusedWithABoxNamingIt)
{
    const std::string source = MakePoints("allikas.shp", {1100, 1250, 1400});
    const std::string other = MakePoints("teine.shp", {1500});
    // viide.shp is a link to the source's .shp, so the same file is reached under another name.
    ASSERT_EQ(symlink(source.c_str(), Path("viide.shp").c_str()), 0);
    // A new set whose table is, through a link, another layer's.
    ASSERT_EQ(symlink(Path("teine.dbf").c_str(), Path("x.dbf").c_str()), 0);
    ASSERT_GE(layers->AddLayer(nullptr, other.c_str(), 2, nullptr), 0);
    ASSERT_GE(layers->AddLayer(nullptr, source.c_str(), 2, nullptr), 0);
    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "allikas"));
    const std::vector<std::string> before = ReadBack(source);
    const std::vector<std::string> otherBefore = ReadBack(other);
    // Each case has the file chosen, the open layer it belongs to, and the file the box must name.
    // For x.shp the clash is only in the companion x.dbf, which links to teine.dbf, so the box
    // names x.dbf.
    const struct {
        std::string chosen;
        const char* layer;
        std::string named;  // the file of the new set the box names
    } cases[] = {{source, "allikas", source},
                 {Path("viide.shp"), "allikas", Path("viide.shp")},
                 {other, "teine", other},
                 {Path("x.shp"), "teine", Path("x.dbf")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        SetLayerSaveFileHook([&](const QString&) { return CStrW(c.chosen.c_str()); });
        BoxRecorder boxes;
        list->GetDlgItem<QAbstractButton>(IDC_LAYER_EXPORT)->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, "Faili " + c.named +
                                           " ei saa üle kirjutada, sest see on kaardil avatud "
                                           "kihi " +
                                           c.layer + " fail. Vali teine failinimi.");
        // Neither layer's file may change, which shows the refusal comes before anything is
        // written.
        EXPECT_EQ(ReadBack(source), before);
        EXPECT_EQ(ReadBack(other), otherBefore);
    }
    CGisLayer* layer = layers->GetLayerByName("allikas");
    // After the refusals, the layer stays tied to the file in the folder. A point added through
    // editing shows up in a fresh read of that file as a fourth feature.
    layer->SetEditable(1);
    CGeoTools* tools = control->GetGeometryTools();
    CFeature* point = tools->CreatePoint(1600, 1500);
    ASSERT_TRUE(layer->AddFeature(point, nullptr, nullptr));
    tools->FreeObject(point);
    EXPECT_EQ(ReadBack(source).size(), 4u) << "the addition reaches the file in the folder";
}

// A document's layer whose files are missing (on a drive not mounted) is told once at the
// open, in one box naming its file, and "Salvesta" writes its table back in its place: with the
// files back, the document opens with that layer where it was. A layer the operator removed in
// the panel stays removed.
TEST_F(LayerPanelTest, ALayerWhoseFilesAreMissingIsToldOnceAndSaveKeepsItInTheDocument)
{
    // Each layer is added with -1, giving the map order gamma, beeta, alfa, and the document is
    // saved with all three.
    for (const char* name : {"gamma.shp", "beeta.shp", "alfa.shp"})
        ASSERT_GE(layers->AddLayer(nullptr, MakePoints(name, {1100}).c_str(), -1, nullptr), 0);
    const std::string document = Path("kaart.gst");
    ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
    auto fileLayers = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (CGisLayer* l = layers->GetLayer(i); *l->GetFileName())
                out.push_back(l->GetLayerName());
        return out;
    };
    const fs::path away = Path("ühendamata");
    // Moves the three files of beeta's set between the folder and a subfolder, as if a drive had
    // gone away and come back.
    auto move = [](const fs::path& from, const fs::path& to) {
        fs::create_directories(to);
        for (const char* ext : {".shp", ".shx", ".dbf"})
            fs::rename(from / ("beeta" + std::string(ext)), to / ("beeta" + std::string(ext)));
    };
    const fs::path here = folder.path().toStdString();
    move(here, away);

    BoxRecorder boxes(IDOK);
    dialog->OpenMapFile(CStrW(document.c_str()));
    // The problem is told after the open. The two redraws that follow must not repeat the box.
    dialog->TellMapFileProblem(dialog->Hwnd());
    for (int drawing = 0; drawing < 2; ++drawing) {
        control->Redraw();
        Pump();
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text, "Kihi " + Path("beeta.shp") + " avamine ei õnnestunud\r\n" +
                                       std::string("sellist faili või kausta ei ole"));
    // Only layers with a file name are listed, so the in-memory layers stay out. beeta is missing
    // from the map but not from the document.
    EXPECT_EQ(fileLayers(), (std::vector<std::string>{"gamma", "alfa"}));

    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "gamma"));
    list->OnLayerRemove();
    // Removing gamma and saving brings no new box, although beeta is still missing.
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_SAVE)->click();
    EXPECT_EQ(boxes.boxes.size(), 1u);

    move(away, here);
    dialog->OpenMapFile(CStrW(document.c_str()));
    dialog->TellMapFileProblem(dialog->Hwnd());
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // With its files back, beeta opens in its old place above alfa. gamma, removed in the panel,
    // stays out.
    EXPECT_EQ(fileLayers(), (std::vector<std::string>{"beeta", "alfa"}));
}

// Removing the layer whose objects are selected takes the selection with it, and the selection
// bar goes: no bar names a layer the map no longer has.
TEST_F(LayerPanelTest, RemovingTheSelectedObjectsLayerHidesTheSelectionBar)
{
    ASSERT_GE(layers->AddLayer(nullptr, MakePoints("alfa.shp", {1100}).c_str(), -1, nullptr), 0);
    CGisLayer* alfa = layers->GetLayerByName("alfa");
    ASSERT_NE(alfa, nullptr);
    CFeature* first = alfa->GetFirstFeature();
    ASSERT_NE(first, nullptr);
    // One feature of alfa is selected, and the selection panel is shown for it.
    control->GetSelection()->SelectId(alfa, first->id, 0);
    dialog->ShowSelectionPanel(true);
    ASSERT_TRUE(dialog->IsPanelVisible(MapPanel::Selection));
    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "alfa"));
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_REMOVE)->click();
    ASSERT_EQ(layers->GetLayerByName("alfa"), nullptr);
    // Removing the layer empties the selection, and the selection panel is hidden.
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
    EXPECT_FALSE(dialog->IsPanelVisible(MapPanel::Selection));
}

// The document's layers whose files are missing are listed below the map's layers as not
// opened, without pictures; only Remove acts on them, and removed there, the next save leaves
// them out: with their files back the document opens without them.
TEST_F(LayerPanelTest, AKeptLayerIsListedAsNotOpenedAndRemovedThere)
{
    // beeta and gamma are moved away. Only alfa opens, and the two missing layers are kept as rows
    // marked "(avamata)".
    for (const char* name : {"gamma.shp", "beeta.shp", "alfa.shp"})
        ASSERT_GE(layers->AddLayer(nullptr, MakePoints(name, {1100}).c_str(), -1, nullptr), 0);
    const std::string document = Path("kaart.gst");
    ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
    const fs::path here = folder.path().toStdString();
    const fs::path away = Path("ühendamata");
    auto move = [](const fs::path& from, const fs::path& to) {
        fs::create_directories(to);
        for (const char* name : {"beeta", "gamma"})
            for (const char* ext : {".shp", ".shx", ".dbf"})
                fs::rename(from / (name + std::string(ext)), to / (name + std::string(ext)));
    };
    move(here, away);
    BoxRecorder boxes(IDOK);
    dialog->OpenMapFile(CStrW(document.c_str()));

    CDialogMapLayer* list = List();
    CGridCtrl* grid = list->GetGrid();
    const int beeta = RowOf(list, "beeta (avamata)");
    const int gamma = RowOf(list, "gamma (avamata)");
    // The kept rows come after every layer that opened, gamma first, as in the document. beeta's
    // row is the last in the grid.
    ASSERT_GT(gamma, RowOf(list, "alfa")) << "below the map's layers";
    ASSERT_EQ(beeta, gamma + 1) << "in the document's order";
    EXPECT_EQ(grid->GetRowCount(), beeta + 1);
    for (int column : {0, 2})
        EXPECT_LT(grid->GetItemImage(beeta, column), 0) << "no picture in column " << column;
    Focus(list, beeta);
    // On a kept row, Remove is the only enabled button.
    for (const auto& [id, enabled] :
         std::initializer_list<std::pair<int, bool>>{{IDC_LAYER_REMOVE, true},
                                                     {IDC_LAYER_UP, false},
                                                     {IDC_LAYER_DOWN, false},
                                                     {IDC_LAYER_STYLE, false},
                                                     {IDC_LAYER_EXPORT, false},
                                                     {IDC_LAYER_SHOWALL, false}})
        EXPECT_EQ(list->GetDlgItem<QWidget>(id)->isEnabled(), enabled) << "button " << id;
    // A cell click on a kept row neither toggles anything nor moves the row.
    list->OnCellClick(grid, beeta, 0);
    EXPECT_EQ(RowOf(list, "beeta (avamata)"), beeta) << "a click changes nothing";

    list->GetDlgItem<QAbstractButton>(IDC_LAYER_REMOVE)->click();
    EXPECT_EQ(RowOf(list, "beeta (avamata)"), -1);
    EXPECT_EQ(RowOf(list, "gamma (avamata)"), gamma) << "the other one stays";
    // The save is made with gamma still kept and beeta removed.
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_SAVE)->click();

    move(away, here);
    dialog->OpenMapFile(CStrW(document.c_str()));
    std::vector<std::string> fileLayers;
    for (int i = 0; i < layers->GetLayerCount(); ++i)
        if (CGisLayer* l = layers->GetLayer(i); *l->GetFileName())
            fileLayers.push_back(l->GetLayerName());
    // gamma's files are back, so its row no longer carries the "(avamata)" mark.
    EXPECT_EQ(fileLayers, (std::vector<std::string>{"gamma", "alfa"}))
        << "the removed layer is left out of the document, the kept one is back";
    EXPECT_EQ(RowOf(List(), "gamma (avamata)"), -1);
}

// A document's layer that the map refuses for want of descriptors is told once, by the map's
// box with that reason (the map dialog gives it no other), is listed as not opened, and the
// buttons act on it by its own name: Remove takes it out of the map.
TEST_F(LayerPanelTest, ALayerRefusedForWantOfDescriptorsIsListedAsNotOpened)
{
    ASSERT_GE(layers->AddLayer(nullptr, MakePoints("beeta.shp", {1100}).c_str(), -1, nullptr), 0);
    const std::string document = Path("kaart.gst");
    ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
    // The body's return value tells which step failed. 10 means the open-file limit could not be
    // lowered, 11 that the layer was not marked as refused, 12 that the box was wrong, 13 that the
    // row was wrong, 14 that Remove failed, and 0 means every step passed.
    const int result = RunInChild(60, [&] {
        // The recorder answers IDYES. All the box texts are joined with '|', so a single search
        // covers every box.
        BoxRecorder boxes(IDYES);
        if (!LimitOpenFilesAboveLowestFree(40))
            return 10;
        dialog->OpenMapFile(CStrW(document.c_str()));
        dialog->TellMapFileProblem(dialog->Hwnd());
        Pump();
        CGisLayer* beeta = layers->GetLayerByName("beeta");
        if (!beeta || !beeta->IsRefusedForOpenFileLimit())
            return 11;
        std::string told;
        for (const auto& box : boxes.boxes)
            told += box.text + "|";
        if (boxes.boxes.size() != 1 || told.find("liiga palju avatud faile") == std::string::npos ||
            told.find("beeta.shp") == std::string::npos)
            return 12;
        CDialogMapLayer* list = List();
        const int row = RowOf(list, "beeta (avamata)");
        // The refused layer appears only under its "(avamata)" name. No plain "beeta" row may
        // exist.
        if (row < 0 || RowOf(list, "beeta") >= 0)
            return 13;
        Focus(list, row);
        list->GetDlgItem<QAbstractButton>(IDC_LAYER_REMOVE)->click();
        return layers->GetLayerByName("beeta") == nullptr && RowOf(list, "beeta (avamata)") < 0
                   ? 0
                   : 14;
    });
    EXPECT_EQ(result, 0);
}

// An export whose set holds a file that is, or links to, a pipe or a folder is refused before
// anything is written, with a box naming that file and the reason; the pipe is never opened.
TEST_F(LayerPanelTest, ExportOntoAPipeOrFolderIsRefusedWithABoxNamingTheFileAndTheReason)
{
    const std::string source = MakePoints("allikas.shp", {1100, 1250, 1400});
    ASSERT_GE(layers->AddLayer(nullptr, source.c_str(), 2, nullptr), 0);
    // toru is a pipe, and x.dbf is a link to it. p.shp is itself a pipe. k.SHX is a folder whose
    // extension differs from the set's .shx only in letter case.
    ASSERT_EQ(mkfifo(Path("toru").c_str(), 0644), 0);
    ASSERT_EQ(symlink(Path("toru").c_str(), Path("x.dbf").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("p.shp").c_str(), 0644), 0);
    ASSERT_TRUE(fs::create_directory(Path("k.SHX")));
    CDialogMapLayer* list = List();
    Focus(list, RowOf(list, "allikas"));
    const struct {
        const char* chosen;
        const char* named;  // the file the box names
    } cases[] = {{"x.shp", "x.dbf"}, {"p.shp", "p.shp"}, {"k.shp", "k.SHX"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Lists the folder's entries. The sets before and after an export must match, so no file
        // was created.
        auto entries = [&] {
            std::set<std::string> names;
            for (const auto& e : fs::directory_iterator(Path("")))
                names.insert(e.path().filename().string());
            return names;
        };
        const std::set<std::string> before = entries();
        SetLayerSaveFileHook([&](const QString&) { return CStrW(Path(c.chosen).c_str()); });
        BoxRecorder boxes;
        list->GetDlgItem<QAbstractButton>(IDC_LAYER_EXPORT)->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, "Faili " + Path(c.named) +
                                           " ei saa kirjutada, sest see ei ole tavaline fail "
                                           "(toru, seade, sokkel või kaust). Vali teine "
                                           "failinimi.");
        EXPECT_EQ(entries(), before) << "nothing is written";
    }
    // The pipes and the folder keep their kinds after every case.
    EXPECT_TRUE(fs::is_fifo(Path("toru")));
    EXPECT_TRUE(fs::is_fifo(Path("p.shp")));
    EXPECT_TRUE(fs::is_directory(Path("k.SHX")));
}

TEST_F(LayerPanelTest, SaveWritesADocumentThatOpensWithTheSameLayersAndUserDrawSettings)
{
    const std::string a = MakePoints("alfa.shp", {1100});
    const std::string b = MakePoints("beeta.shp", {1200});
    const std::string c = MakePoints("gamma.shp", {1300});
    // Adding with -1 in this order gives gamma, beeta, alfa.
    for (const std::string& p : {c, b, a})
        ASSERT_GE(layers->AddLayer(nullptr, p.c_str(), -1, nullptr), 0);
    const std::string document = Path("kaart.gst");
    ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
    dialog->OpenMapFile(CStrW(document.c_str()));
    CDialogMapLayer* list = List();
    // Reorder, restyle and hide through the panel.
    Focus(list, RowOf(list, "alfa"));
    // Moving alfa up gives gamma, alfa, beeta. The eye click then hides alfa.
    list->OnLayerUp();
    layers->GetLayerByName("beeta")->GetStyle()->area.fillColour = 0x00AA00;
    layers->GetLayerByName("beeta")->GetStyle()->line.width = 5;
    const QRect eye =
        list->GetGrid()->visualRect(list->GetGrid()->model()->index(RowOf(list, "alfa"), 0));
    QTest::mouseClick(list->GetGrid()->viewport(), Qt::LeftButton, Qt::NoModifier, eye.center());
    Pump();
    CGisLayer* userDraw = layers->GetLayerByName(USER_DRAW_LAYER);
    userDraw->GetStyle()->line.colour = 0xABCDEF;
    // The upper zoom bound is 1234.7. It is stored in the program's settings as 1234.
    userDraw->SetZoomRange(10, 1234.7);
    userDraw->SetAutoLabel(1);
    auto fileLayers = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            if (CGisLayer* l = layers->GetLayer(i); *l->GetFileName())
                out.push_back(std::string(l->GetLayerName()) + (l->IsVisible() ? " on" : " off"));
        return out;
    };
    const std::vector<std::string> before = fileLayers();
    EXPECT_EQ(before, (std::vector<std::string>{"gamma on", "alfa off", "beeta on"}));
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_SAVE)->click();
    // Saving copies the user drawing layer's colour, zoom range and label flag into the program's
    // settings.
    EXPECT_EQ(TheAppData().stTmpLnColor, 0xABCDEF);
    EXPECT_EQ(TheAppData().stTmpMaxZoom, 1234);
    EXPECT_EQ(TheAppData().stTmpMinZoom, 10);
    EXPECT_EQ(TheAppData().stTmpLabelVisible, 1);

    dialog->OpenMapFile(CStrW(document.c_str()));
    // Reopening the document restores the order and visibility, beeta's style, and the user
    // drawing layer's colour.
    EXPECT_EQ(fileLayers(), before);
    EXPECT_EQ(layers->GetLayerByName("beeta")->GetStyle()->area.fillColour, 0x00AA00u);
    EXPECT_EQ(layers->GetLayerByName("beeta")->GetStyle()->line.width, 5);
    EXPECT_EQ(layers->GetLayerByName(USER_DRAW_LAYER)->GetStyle()->line.colour, 0xABCDEFu);
}

// The ways a document's folder refuses a save: a full disk (a small filesystem of its own, where
// this user may mount one), a folder this user may not write (not for root, who may), a file
// in the place of the folder. Each makes the folder and says why a save there fails.
struct SaveTrap {
    const char* name;
    // The text the box must show after the "\r\n" line break.
    std::string reason;
    // Makes the folder ready for the document; false when the trap cannot be set here.
    std::function<bool(const std::string& folder)> prepare;
    const char* unavailable;  // why prepare may fail
    // Springs the trap once the document is written; the old document's path afterwards.
    std::function<std::string(const std::string& folder, const std::string& document)> spring;
};

// Returns the whole file as raw bytes, so a document can be compared byte for byte before and
// after a failed save.
static std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The list is built again at each call. The instantiation uses it for the count and the names, and
// each test uses it for its own trap.
static std::vector<SaveTrap> SaveTraps()
{
    std::vector<SaveTrap> traps;
    traps.push_back({"full disk", std::string("kettal pole vaba ruumi"),
                     [](const std::string& folder) {
                         fs::create_directories(folder);
                         // Mounts a 4 MB tmpfs over the folder. The mount succeeds only with the
                         // right to mount, and prepare answers whether it did.
                         return ::mount("tv-test", folder.c_str(), "tmpfs", 0, "size=4m") == 0;
                     },
                     "this user may not mount a small filesystem",
                     [](const std::string& folder, const std::string& document) {
                         std::ofstream filler(folder + "/filler", std::ios::binary);
                         const std::string block(65536, '\0');
                         // Writes 64 KiB blocks until a write or flush fails, which leaves the
                         // small filesystem with no room after the document is already there.
                         while (filler.write(block.data(), block.size()) && filler.flush()) { }
                         return document;
                     }});
    traps.push_back({"folder not writable", std::string("selleks pole piisavalt õiguseid"),
                     [](const std::string& folder) {
                         fs::create_directories(folder);
                         // The trap is only set for a user other than root, because root could
                         // write into the folder anyway.
                         return ::geteuid() != 0;
                     },
                     "root may write into any folder",
                     [](const std::string& folder, const std::string& document) {
                         // The owner keeps read and search rights but loses write, so no file can
                         // be created in the folder.
                         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                         return document;
                     }});
    traps.push_back({"file in the place of the folder", std::string("tee osa ei ole kaust"),
                     [](const std::string& folder) {
                         fs::create_directories(folder);
                         return true;
                     },
                     "",
                     [](const std::string& folder, const std::string& document) {
                         // The real folder moves aside to ".vana", and a plain file takes its
                         // name. The old document is then found under ".vana".
                         fs::rename(folder, folder + ".vana");
                         std::ofstream(folder) << "x";
                         return folder + ".vana/" + fs::path(document).filename().string();
                     }});
    return traps;
}

// One test per trap, so that a trap that cannot be set here is skipped with its reason.
class SaveTrapTest : public LayerFixture, public ::testing::WithParamInterface<size_t> { };

TEST_P(SaveTrapTest, ASaveThatFailsIsToldAndTheOldDocumentStays)
{
    const SaveTrap trap = SaveTraps().at(GetParam());
    const std::string layer = MakePoints("alfa.shp", {1100});
    ASSERT_GE(layers->AddLayer(nullptr, layer.c_str(), -1, nullptr), 0);
    // The folder is named after the trap, spaces included.
    const std::string folder = Path(trap.name);
    if (!trap.prepare(folder))
        GTEST_SKIP() << trap.name << ": " << trap.unavailable;
    // At scope end, the folder is unmounted with a lazy detach. For the traps that mounted
    // nothing, the call's result is ignored.
    struct Unmount {
        std::string folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{folder};
    const std::string document = folder + "/kaart.gst";
    ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
    // Opening the saved document makes it the dialog's document, so the panel's Save writes to
    // this path.
    ASSERT_TRUE(dialog->OpenMapFile(CStrW(document.c_str())));
    const std::string old = FileBytes(document);
    ASSERT_NE(old.find("alfa"), std::string::npos);
    // The trap is sprung only after the document exists, so the old bytes stay to be compared.
    const std::string kept = trap.spring(folder, document);
    // A change the failed save would have written.
    CGisLayer* alfa = layers->GetLayerByName("alfa");
    // Flipping alfa's visibility gives the save a change to write.
    alfa->SetVisible(alfa->IsVisible() ? 0 : 1);
    BoxRecorder boxes(IDOK);
    List()->GetDlgItem<QAbstractButton>(IDC_LAYER_SAVE)->click();
    // Owner rights are restored before any assertion can stop the test, so a locked folder is
    // never left behind for the temporary folder's removal.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Viga");
    EXPECT_EQ(boxes.boxes[0].text,
              "Kaardifaili " + document + " salvestamine ei õnnestunud\r\n" + trap.reason);
    // The old document, wherever the trap left it, still holds the same bytes.
    EXPECT_EQ(FileBytes(kept), old);
}

// A layer the document's form cannot hold (a quotation mark in its file's name, a path longer
// than the binary form holds) stops the save before anything is written, and the box names it.
TEST_F(LayerFixture, ASaveRefusedForALayerIsToldNamingTheLayer)
{
    const std::string alfa = MakePoints("alfa.shp", {1100});
    ASSERT_GE(layers->AddLayer(nullptr, alfa.c_str(), -1, nullptr), 0);
    // Longer than the binary form holds even relative to the document's folder.
    std::string deep = "s";
    // deep grows from one character by 18 at a time until it reaches at least 160. Nine steps give
    // 163, and with "/pikk.shp" the file lies 172 characters below the folder.
    while (deep.size() < 160)
        deep += "/kaust_pika_nimega";
    fs::create_directories(Path(deep.c_str()));
    struct Case {
        const char* document;
        std::string layerFile;
        const char* layer;
        const char* reason;
    };
    // One case per document form. The .gst document is refused for a quotation mark in the layer's
    // names, and the .bgs document for a path longer than its binary form holds.
    const Case cases[] = {
        {"kaart.gst", MakePoints("Kvartal \"A\".shp", {1200}), "Kvartal \"A\"",
         "faili nimes, nimes või sildis on jutumärk või reavahetus, mida kaardifail ei hoia"},
        {"kaart.bgs", MakePoints((deep + "/pikk.shp").c_str(), {1300}), "pikk",
         "faili nimi on pikem, kui kaardifaili binaarvorm mahutab (149 märki)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const std::string document = Path(c.document);
        // Each case first saves and opens a document that holds only valid layers. The offending
        // layer is added only after that.
        ASSERT_NE(control->SaveGeoset(document.c_str()), 0);
        ASSERT_TRUE(dialog->OpenMapFile(CStrW(document.c_str())));
        const std::string old = FileBytes(document);
        ASSERT_GE(layers->AddLayer(nullptr, c.layerFile.c_str(), -1, nullptr), 0);
        BoxRecorder boxes(IDOK);
        List()->GetDlgItem<QAbstractButton>(IDC_LAYER_SAVE)->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Kaardifaili " + document +
                                           " salvestamine ei õnnestunud\r\nkihi " + c.layer + " " +
                                           c.reason);
        // The document's bytes are unchanged, so the save stopped before writing anything.
        EXPECT_EQ(FileBytes(document), old);
        layers->RemoveLayer(layers->GetLayerCount() - 1);
    }
}

// There is one test per trap. Each name is the trap's name with its spaces replaced by
// underscores, so "full disk" becomes "full_disk".
INSTANTIATE_TEST_SUITE_P(Traps, SaveTrapTest, ::testing::Range(size_t(0), SaveTraps().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = SaveTraps().at(info.param).name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

// The panels on the sample map, as the program shows them; the pictures go to the folder
// TV_WINDOW_PICTURES names.
class SampleMapPanelTest : public LayerFixture {
protected:
    // With a document given, SetUp opens the sample map and does not set its own view.
    std::string Document() const override { return BinDir() + "Maps/default.gst"; }
    static QImage Grab(QWidget* w, const char* name) { return GrabWindowPicture(w, name); }
    // Counts the distinct colours at every third pixel in both directions. A map that draws more
    // layers should give a larger count.
    static int Colours(const QImage& img)
    {
        std::set<QRgb> seen;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                seen.insert(img.pixel(x, y));
        return static_cast<int>(seen.size());
    }
};

TEST_F(SampleMapPanelTest, TheForestThemeShowsStandsParcelsAndRoads)
{
    ASSERT_NE(layers->GetLayerByName(STANDS_LAYER), nullptr);
    // The forest theme is the first of the sample map's themes.
    EXPECT_EQ(layers->GetLayerByName(STANDS_LAYER)->IsVisible(), 0);  // hidden at the start
    dialog->ShowLayersPanel(true);
    auto* panel = dynamic_cast<CDialogMapTheme*>(dialog->GetPanel(MapPanel::Layers));
    ASSERT_NE(panel, nullptr);
    ASSERT_GE(panel->GetThemeList().GetCount(), 1);
    const QImage before = dialog->grab().toImage();
    QTest::mouseClick(panel->GetThemeButton(0), Qt::LeftButton);
    Pump();
    for (const char* name : {STANDS_LAYER, CADASTRE_LAYER, ROAD_MAP_LAYER})
        EXPECT_EQ(layers->GetLayerByName(name)->IsVisible(), 1) << name;
    EXPECT_EQ(layers->GetLayerByName("ortofoto")->IsVisible(), 0);
    EXPECT_TRUE(panel->GetThemeButton(0)->GetCheck());
    const QImage map = Grab(dialog.get(), "layer_panel_map_forest_theme");
    // More colours after the click show that the shown layers were actually drawn.
    EXPECT_GT(Colours(map), Colours(before));
    Grab(panel, "layer_panel_themes");

    panel->OnToggleView();
    Pump();
    CDialogMapLayer* list = panel->GetLayerList();
    Focus(list, RowOf(list, STANDS_LAYER));
    const QImage shown = Grab(panel, "layer_panel_list");
    // In the list view, the picture of the panel is as wide as its initialWidth.
    EXPECT_EQ(shown.width(), panel->initialWidth);
    list->GetDlgItem<QAbstractButton>(IDC_LAYER_SHOWALL)->click();
    CGeoRect stands;
    layers->GetLayerByName(STANDS_LAYER)->GetLayerExtent(&stands);
    const CGeoRect view = control->GetViewExtent();
    // The view must cover the stands' x range, yet be narrower than twice the sum of the extent's
    // sides.
    EXPECT_LE(view[0], stands[0] + 1e-6);
    EXPECT_GE(view[2], stands[2] - 1e-6);
    EXPECT_LT(view[2] - view[0],
              2 * (std::fabs(stands[2] - stands[0]) + std::fabs(stands[3] - stands[1])));

    // The hook shows the style dialog and pumps events so it is painted before its picture is
    // taken, then rejects it.
    SetModalRunHook([&](QDialog* d) {
        d->show();
        Pump();
        Grab(d, "layer_style_panel");
        d->reject();
        return d->result();
    });
    // Style is called for the stands row, which still holds the focus set above.
    list->OnLayerStyle();
}
