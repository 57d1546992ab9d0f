// The shared records: fresh records are zeroed as the libraries expect, whole-record copies
// share the pen's pointers, and the notification parameters pack as the owner unpacks them.
// Field offsets are fixed by static_asserts in the headers themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "Feature.h"
#include "LayerStyle.h"
#include "MapMessages.h"
#include "MapModes.h"

TEST(Records, FreshFeatureHasNoIdAndNothingElse)
{
    CFeature ft;
    EXPECT_EQ(ft.id, -1);
    EXPECT_EQ(ft.points, nullptr);
    EXPECT_EQ(ft.partCounts, nullptr);
    EXPECT_EQ(ft.partCount, 0);
    EXPECT_EQ(ft.type, FT_NONE);
    EXPECT_EQ(ft.pointCount, 0);
    EXPECT_TRUE(ft.bbox.IsNull());
    EXPECT_EQ(ft.label, nullptr);
    EXPECT_EQ(ft.fields, nullptr);
}

TEST(Records, GeometryTypesAreDistinctBits)
{
    const int32_t types[] = {FT_POINT, FT_LINE, FT_POLYGON, FT_MULTIPOINT, FT_SKETCH};
    int32_t mask = 0;
    for (int32_t t : types) {
        EXPECT_EQ(t & (t - 1), 0) << t;
        EXPECT_EQ(mask & t, 0) << t;
        mask |= t;
    }
}

TEST(Records, FreshLayerStyleIsAllZero)
{
    // Construct over a dirty block: every byte of every field must be cleared.
    alignas(CLayerStyle) unsigned char block[sizeof(CLayerStyle)];
    std::memset(block, 0xCD, sizeof block);
    CLayerStyle* style = new (block) CLayerStyle;
    EXPECT_EQ(style->symbol.kind, 0);
    EXPECT_EQ(style->symbol.name[0], '\0');
    EXPECT_EQ(style->symbol.name[STYLE_NAME_SIZE - 1], '\0');
    EXPECT_EQ(style->symbol.transparency, 0);
    EXPECT_EQ(style->line.width, 0);
    EXPECT_EQ(style->line.style, PEN_NONE);
    EXPECT_EQ(style->line.dashText, nullptr);
    EXPECT_EQ(style->line.decorations, nullptr);
    EXPECT_EQ(style->area.hatch, HATCH_NONE);
    EXPECT_EQ(style->area.outlinePen.colour, 0u);
    EXPECT_EQ(style->area.outlinePen.dashText, nullptr);
    EXPECT_EQ(style->text.face[STYLE_NAME_SIZE - 1], '\0');
    EXPECT_EQ(style->text.angle, 0.0);
    EXPECT_EQ(style->text.transparency, 0);
    EXPECT_EQ(style->image.curveMode, 0);
    style->~CLayerStyle();
}

TEST(Records, CopiedStyleSharesTheDashTextAndKeepsItsOwnFields)
{
    char dashes[] = "4 2";
    CLayerStyle a;
    a.line.style = PEN_OWN_DASH;
    a.line.dashText = dashes;
    a.area.outlinePen = a.line;
    CLayerStyle b = a;
    EXPECT_EQ(b.line.dashText, dashes);
    EXPECT_EQ(b.area.outlinePen.dashText, dashes);
    b.area.outlinePen.width = 3;
    EXPECT_EQ(a.area.outlinePen.width, 0);
    EXPECT_EQ(b.line.width, 0);
}

TEST(Records, ModeChangedParameterPacksNewAboveOld)
{
    EXPECT_EQ(MakeModeChangedParam(MODE_PICK, MODE_ZOOM_IN), (WPARAM{1005} << 16) | 1003u);
    const WPARAM w = MakeModeChangedParam(MODE_SKETCH_CIRCLE, MODE_MOVE_VERTEX);
    EXPECT_EQ(HIWORD(w), MODE_SKETCH_CIRCLE);
    EXPECT_EQ(LOWORD(w), MODE_MOVE_VERTEX);
    // Only the low 16 bits of each mode are carried.
    EXPECT_EQ(MakeModeChangedParam(0x12345, -1), (WPARAM{0x2345} << 16) | 0xFFFFu);
}
