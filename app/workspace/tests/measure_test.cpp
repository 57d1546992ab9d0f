// The measuring panel driven through the real map control's message path: clicks in the map
// window with the length and area tools, the segment lines, totals, perimeter and area.
#include <QTest>
#include <clocale>
#include <string>

#include "MapModes.h"
#include "map_fixture.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/panels/DialogMapMoodik.h"
#include "workspace/map/MapHost.h"

namespace {

// Fixture that drives the measuring panel through the map control's own window messages; each test
// begins with Open, and m and ha are read only after it.
class MeasureTest : public MapFixture {
protected:
    // Stores the tool kind before showing the panel: the tests show that 1 gives
    // MODE_MEASURE_LENGTH and 0 gives MODE_MEASURE_AREA. EXPECT_NE lets the test go on, so a null
    // panel can be returned and the caller's next use of it fails.
    CDialogMapMoodik* Open(int measureDist)
    {
        TheAppData().measureDist = measureDist;
        dialog->ShowMeasurePanel(true);
        auto* panel = dynamic_cast<CDialogMapMoodik*>(dialog->GetPanel(MapPanel::Measure));
        EXPECT_NE(panel, nullptr);
        // The expected texts are built from the host's unit names, so the checks hold whatever
        // distance unit the host uses.
        m = dialog->GetHost()->GetDistanceUnitName().Utf8();
        ha = dialog->GetHost()->GetAreaUnitName().Utf8();
        return panel;
    }
    void Finish()
    {
        // Enter, sent as a key release to the map window, ends the measurement the same way a
        // user's keypress does.
        SendMessage(control->GetHwnd(), WM_KEYUP, VK_RETURN, 1);
        // Pump is needed so the panel picks up the finish before the checks that follow.
        Pump();
    }
    // Returns the panel's lines in display order as UTF-8. It is empty when the panel has no
    // lines.
    static std::vector<std::string> Lines(CDialogMapMoodik* panel)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < panel->GetLineCount(); ++i)
            lines.push_back(panel->GetLine(i).Utf8());
        return lines;
    }
    std::string m, ha;
};

using Texts = std::vector<std::string>;

TEST_F(MeasureTest, LengthOfThreeClicksListsTwoSegmentsAndTheTotalUnderAnyLocale)
{
    // Both locales expect the same comma-decimal texts, so the panel's number formatting must not
    // follow the process's LC_NUMERIC.
    for (const char* locale : {"C", "et_EE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << locale << " (made by scripts/install-deps)";
        CDialogMapMoodik* panel = Open(1);
        ASSERT_EQ(control->GetMode(), MODE_MEASURE_LENGTH);
        ClickMap(1000, 1000);
        EXPECT_TRUE(Lines(panel).empty());
        EXPECT_EQ(panel->GetTotal().Utf8(), "");
        ClickMap(1300, 1000);
        ClickMap(1300, 1401.25);  // 1.25 m a pixel
        EXPECT_EQ(Lines(panel), (Texts{"1. 300,000 " + m, "2. 401,250 " + m}));
        // The two segments add up to the total: 300 + 401.25 = 701.25.
        EXPECT_EQ(panel->GetTotal().Utf8(), "Kokku: 701,250 " + m);
        Finish();
        EXPECT_EQ(panel->GetTotal().Utf8(), "Kokku: 701,250 " + m) << locale;
        EXPECT_FALSE(panel->GetDlgItem<QWidget>(IDC_RULER_FINISH)->isEnabled());
        EXPECT_FALSE(panel->GetDlgItem<QWidget>(IDC_RULER_DELETE)->isEnabled());
        // The panel is hidden so the next pass opens it anew and starts from an empty measurement.
        dialog->ShowMeasurePanel(false);
    }
    // Puts the locale back so the tests after this one run under "C".
    std::setlocale(LC_ALL, "C");
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(MeasureTest, TriangleAreaFromTheThirdVertexThenClosingSegmentPerimeterAndHectares)
{
    CDialogMapMoodik* panel = Open(0);
    ASSERT_EQ(control->GetMode(), MODE_MEASURE_AREA);
    EXPECT_EQ(ha, "ha");
    ClickMap(1000, 1000);
    ClickMap(1300, 1000);
    EXPECT_EQ(Lines(panel), (Texts{"1. 300,000 " + m}));
    EXPECT_EQ(panel->GetTotal().Utf8(), "") << "no area before the third vertex";
    ClickMap(1300, 1400);
    EXPECT_EQ(Lines(panel), (Texts{"1. 300,000 " + m, "2. 400,000 " + m}));
    // The two legs of the right triangle give 300 × 400 / 2 = 60000 m², which is 6 ha.
    EXPECT_EQ(panel->GetTotal().Utf8(), "Pindala: 6,000 ha");
    Finish();
    // Finishing adds the closing segment, the hypotenuse √(300² + 400²) = 500, and the perimeter
    // 300 + 400 + 500 = 1200.
    EXPECT_EQ(Lines(panel), (Texts{"1. 300,000 " + m, "2. 400,000 " + m, "3. 500,000 " + m,
                                   "ümbermõõt: 1200,000 " + m}));
    EXPECT_EQ(panel->GetTotal().Utf8(), "Pindala: 6,000 ha");
    // A new click after the finish starts again.
    ClickMap(1000, 1000);
    EXPECT_TRUE(Lines(panel).empty());
    EXPECT_EQ(panel->GetTotal().Utf8(), "");
}

TEST_F(MeasureTest, ZeroLengthSegmentKeepsTheNumbersOfTheOthers)
{
    CDialogMapMoodik* panel = Open(1);
    ClickMap(1000, 1000);
    ClickMap(1000, 1000);
    ClickMap(1000, 1250);
    // The zero-length first segment gets no line, but it still uses up number 1, so the real
    // segment is listed as 2.
    EXPECT_EQ(Lines(panel), (Texts{"2. 250,000 " + m}));
    EXPECT_EQ(panel->GetTotal().Utf8(), "Kokku: 250,000 " + m);
}

TEST_F(MeasureTest, DeleteLastRemovesTheVertexAndTheLine)
{
    CDialogMapMoodik* panel = Open(1);
    ClickMap(1000, 1000);
    ClickMap(1100, 1000);
    ClickMap(1100, 1100);
    ASSERT_EQ(panel->GetLineCount(), 2);
    panel->OnDeleteLast();
    EXPECT_EQ(Lines(panel), (Texts{"1. 100,000 " + m}));
    // Processes the deletion's events before the next click, so that click is measured from the
    // vertex that is left.
    Pump();
    // The line goes from (1100,1000) to (1100,1300), so it is 300. If the deleted vertex at
    // (1100,1100) were still there, the line would be 200.
    ClickMap(1100, 1300);
    EXPECT_EQ(Lines(panel), (Texts{"1. 100,000 " + m, "2. 300,000 " + m}))
        << "the removed vertex is gone";
}

TEST_F(MeasureTest, CheckBoxesStoreTheKindAndSwitchTheTool)
{
    CDialogMapMoodik* panel = Open(1);
    auto* area = panel->GetDlgItem<CColorCheck>(IDC_RULER_AREA);
    auto* distance = panel->GetDlgItem<CColorCheck>(IDC_RULER_DISTANCE);
    ASSERT_TRUE(area && distance);
    EXPECT_TRUE(distance->GetCheck());
    ClickMap(1000, 1000);
    ClickMap(1100, 1000);
    // The click lands on the box's centre, so it hits the check box itself and not its caption.
    QTest::mouseClick(area, Qt::LeftButton, {}, area->BoxRect().center());
    EXPECT_EQ(TheAppData().measureDist, 0);
    EXPECT_EQ(control->GetMode(), MODE_MEASURE_AREA);
    EXPECT_TRUE(area->GetCheck());
    EXPECT_FALSE(distance->GetCheck());
    EXPECT_EQ(panel->GetLineCount(), 0) << "the measurement starts again";
    QTest::mouseClick(distance, Qt::LeftButton, {}, distance->BoxRect().center());
    EXPECT_EQ(TheAppData().measureDist, 1);
    EXPECT_EQ(control->GetMode(), MODE_MEASURE_LENGTH);
    // The toolbar's ruler entry stays checked while either measuring tool is active.
    EXPECT_TRUE(checked[IDC_TB_RULER]);

    // Closing the panel returns to the pan tool; measuring without it shows nothing.
    panel->OnClose();
    EXPECT_EQ(control->GetMode(), MODE_PAN);
    EXPECT_FALSE(checked[IDC_TB_RULER]);
    // The length tool is set straight on the control with the panel closed, and the clicks that
    // follow add no lines.
    control->SetMode(MODE_MEASURE_LENGTH);
    ClickMap(1000, 1000);
    ClickMap(1100, 1000);
    EXPECT_EQ(panel->GetLineCount(), 0);
}

}  // namespace
