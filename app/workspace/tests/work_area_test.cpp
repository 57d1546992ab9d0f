// The work area: the selected lines and areas as one line geometry, the alarm distance as
// typed, and the work-area layer (WORK_AREA_LAYER) with the alarm zone rebuilt from the settings.
#include <cstring>

#include "map_fixture.h"
#include "workspace/fieldwork/WorkArea.h"

namespace {

using WorkAreaTest = MapFixture;

// Distances are read with a comma or a stop as the decimal sign, spaces around the number are
// ignored, and text or an empty string reads as 0.
TEST(AlarmDistance, ReadWithCommaOrStopAndZeroForText)
{
    struct Case {
        const char16_t* text;
        double value;
    };
    // For example, "-3,25" keeps its sign and reads as -3.25, and " 12 " reads as 12.
    for (const Case c : {Case{u"7,5", 7.5}, Case{u"7.5", 7.5}, Case{u" 12 ", 12}, Case{u"abc", 0},
                         Case{u"", 0}, Case{u"-3,25", -3.25}}) {
        // The input is printed as UTF-8 so that a failing case names its text.
        EXPECT_DOUBLE_EQ(ReadAlarmDistance(CStrW(c.text)), c.value) << CStrW(c.text).Utf8();
    }
}

TEST_F(WorkAreaTest, TwoDisjointAreasGiveOneMultiLineOfBothRings)
{
    const int a = Add(areas, "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1100, 1000 1000))");
    const int b = Add(areas, "POLYGON ((1300 1000, 1400 1000, 1400 1100, 1300 1100, 1300 1000))");
    Select(areas, {a, b});
    CFeature* line = BuildWorkAreaLine(tools, control->GetSelection());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, FT_LINE);
    EXPECT_EQ(line->partCount, 2);
    // Each closed ring repeats its first point, so the count is 2 rings × 5 points = 10.
    EXPECT_EQ(line->pointCount, 10);
    const std::string wkt = tools->FeatureToWkt(line);
    // rfind from position 0 only matches at the start, so this checks that the WKT begins with
    // MULTILINESTRING.
    EXPECT_EQ(wkt.rfind("MULTILINESTRING", 0), 0u) << wkt;
    // One corner is from the first ring and one from the second, in the six-decimal form that
    // FeatureToWkt writes.
    for (const char* corner : {"(1000.000000 1000.000000,", "1400.000000 1100.000000,"})
        EXPECT_NE(wkt.find(corner), std::string::npos) << wkt;
    tools->FreeObject(line);
    // The selection's own records keep their kind.
    EXPECT_EQ(control->GetSelection()->GetSelFeature(0)->type, FT_POLYGON);
    // A null selection and an emptied selection both give no line.
    EXPECT_EQ(BuildWorkAreaLine(tools, nullptr), nullptr);
    control->GetSelection()->ClearSelection();
    EXPECT_EQ(BuildWorkAreaLine(tools, control->GetSelection()), nullptr);
}

TEST_F(WorkAreaTest, RebuildMakesTheLayerAndTheZoneAndAnEmptyAreaRemovesThem)
{
    CAppData& s = TheAppData();
    s.alarmWkt = CStrW(u"LINESTRING (1000 1000, 1200 1000)");
    s.alarmBuffer = 10;
    dialog->RebuildWorkArea();
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], BinDir() + "ding.wav");
    CGisLayer* layer = layers->GetLayerByName(WORK_AREA_LAYER);
    ASSERT_NE(layer, nullptr);
    // The layer holds two objects: the line itself and its buffer zone.
    EXPECT_EQ(Ids(layer).size(), 2u) << "the line and its zone";
    CFeature* zone = dialog->GetWorkAreaZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->type, FT_POLYGON);
    // A band of 10 m on both sides of the line.
    CFeature* inside = tools->CreatePoint(1100, 1009);
    CFeature* outside = tools->CreatePoint(1100, 1011);
    EXPECT_EQ(tools->Relate(zone, inside, 1), 1);
    EXPECT_EQ(tools->Relate(zone, outside, 1), 0);
    tools->FreeObject(inside);
    tools->FreeObject(outside);

    // Rebuilding again replaces the layer rather than adding a second one.
    dialog->RebuildWorkArea();
    int count = 0;
    for (int i = 0; i < layers->GetLayerCount(); ++i)
        count += std::strcmp(layers->GetLayer(i)->GetLayerName(), WORK_AREA_LAYER) == 0;
    EXPECT_EQ(count, 1);

    // Both an empty string and unreadable WKT remove the layer and the zone.
    for (const char16_t* stored : {u"", u"not a geometry"}) {
        sounds.clear();
        s.alarmWkt = CStrW(stored);
        dialog->RebuildWorkArea();
        EXPECT_EQ(sounds.size(), 1u) << "rings also without a work area";
        EXPECT_EQ(layers->GetLayerByName(WORK_AREA_LAYER), nullptr);
        EXPECT_EQ(dialog->GetWorkAreaZone(), nullptr);
    }
}

}  // namespace
