// Feature records: creators, copies, parts, bounds, releasing; the default style.
#include <cstring>

#include "LayerStyle.h"
#include "ToolkitTestUtil.h"
#include "support/CFeatureList.h"
#include "support/CFieldList.h"
#include "fakes.h"

using namespace tt;

// CreatePolygon closes an open ring by repeating its first point, so 3 points become 4. A closed
// ring of 4 stays 4. Fewer than 3 points or a null array gives null, and the record's id is 0.
TEST(Records, PolygonCreatorClosesOpenRings)
{
    CGeoToolkit& g = Tools();
    Pts open{{0, 0}, {10, 0}, {10, 10}};
    Ft a(g.CreatePolygon(open.data(), 3));
    ASSERT_TRUE(a);
    EXPECT_TRUE(SamePoints(AllPoints(a.get()), {{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(a->type, FT_POLYGON);

    Pts closed{{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    Ft b(g.CreatePolygon(closed.data(), 4));
    EXPECT_TRUE(SamePoints(AllPoints(b.get()), closed));
    EXPECT_EQ(Counts(b.get()), std::vector<int>{4});

    EXPECT_EQ(g.CreatePolygon(open.data(), 2), nullptr);
    EXPECT_EQ(g.CreatePolygon(nullptr, 3), nullptr);
}

// CreateFeature takes per-part counts and a total. For a polygon each open part is closed: the
// second part grows from 3 to 4 and the total from 7 to 8. Line parts are kept as given.
TEST(Records, CreateFeatureClosesOnlyPolygonRings)
{
    CGeoToolkit& g = Tools();
    Pts pts{{0, 0}, {4, 0}, {4, 4}, {0, 0}, {1, 1}, {2, 1}, {2, 2}};
    int counts[2] = {4, 3};
    Ft poly(g.CreateFeature(FT_POLYGON, pts.data(), counts, 2, 7));
    ASSERT_TRUE(poly);
    EXPECT_EQ(poly->pointCount, 8);
    EXPECT_EQ(Counts(poly.get()), (std::vector<int>{4, 4}));
    EXPECT_TRUE(SamePoints(Part(poly.get(), 1), {{1, 1}, {2, 1}, {2, 2}, {1, 1}}));

    Ft line(g.CreateFeature(FT_LINE, pts.data(), counts, 2, 7));
    EXPECT_EQ(line->pointCount, 7);
    EXPECT_EQ(Counts(line.get()), (std::vector<int>{4, 3}));
    EXPECT_EQ(line->id, 0);

    // Any argument 0 or null gives no record.
    EXPECT_EQ(g.CreateFeature(0, pts.data(), counts, 2, 7), nullptr);
    EXPECT_EQ(g.CreateFeature(FT_LINE, nullptr, counts, 2, 7), nullptr);
    EXPECT_EQ(g.CreateFeature(FT_LINE, pts.data(), nullptr, 2, 7), nullptr);
    EXPECT_EQ(g.CreateFeature(FT_LINE, pts.data(), counts, 0, 7), nullptr);
    EXPECT_EQ(g.CreateFeature(FT_LINE, pts.data(), counts, 2, 0), nullptr);
}

// A point's box has r[0] = x and r[1] = y. For the polyline (1, 1)-(3, 3), r[2] holds the greatest
// x (3) and r[3] the least y (1).
TEST(Records, PlainCreators)
{
    CGeoToolkit& g = Tools();
    Ft p(g.CreatePoint(3, 4));
    EXPECT_EQ(p->type, FT_POINT);
    EXPECT_EQ(Counts(p.get()), std::vector<int>{1});
    EXPECT_EQ(p->bbox.r[0], 3);
    EXPECT_EQ(p->bbox.r[1], 4);

    Ft s(g.CreateSegment(1, 2, 3, 4));
    EXPECT_EQ(s->type, FT_LINE);
    EXPECT_TRUE(SamePoints(AllPoints(s.get()), {{1, 2}, {3, 4}}));

    Pts three{{1, 1}, {2, 2}, {3, 3}};
    Ft m(g.CreateMultiPoint(three.data(), 3));
    EXPECT_EQ(m->type, FT_MULTIPOINT);
    EXPECT_EQ(Counts(m.get()), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(g.CreateMultiPoint(nullptr, 3), nullptr);

    Ft l(g.CreatePolyline(three.data(), 3));
    EXPECT_EQ(l->type, FT_LINE);
    EXPECT_EQ(l->id, 0);
    EXPECT_EQ(l->bbox.r[2], 3);
    EXPECT_EQ(l->bbox.r[3], 1);
    EXPECT_EQ(g.CreatePolyline(nullptr, 3), nullptr);
}

// AddPart returns a new record. A point plus two points becomes a multipoint of three one-point
// parts, and a line gets a second two-point part. An empty record, null points or a count of 0
// give null.
TEST(Records, AddPart)
{
    CGeoToolkit& g = Tools();
    Ft p(g.CreatePoint(1, 1));
    Pts two{{2, 2}, {3, 3}};
    Ft m(g.AddPart(p.get(), two.data(), 2));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, FT_MULTIPOINT);
    EXPECT_EQ(Counts(m.get()), (std::vector<int>{1, 1, 1}));
    // The copy keeps the input's box.
    EXPECT_EQ(m->bbox.r[2], 1);
    EXPECT_EQ(p->type, FT_POINT);  // the input is untouched

    Ft l(g.CreateSegment(0, 0, 1, 0));
    Ft l2(g.AddPart(l.get(), two.data(), 2));
    EXPECT_EQ(Counts(l2.get()), (std::vector<int>{2, 2}));

    Ft empty = Make(FT_LINE, {});
    EXPECT_EQ(g.AddPart(empty.get(), two.data(), 2), nullptr);
    EXPECT_EQ(g.AddPart(l.get(), nullptr, 2), nullptr);
    EXPECT_EQ(g.AddPart(l.get(), two.data(), 0), nullptr);
}

// Clone copies the id, copies the label into a new string, keeps the box as stored, and copies the
// points and the fields into new storage. A field list with zero items becomes null in the copy.
TEST(Records, CloneCopiesLabelAndNonEmptyFieldsOnly)
{
    CGeoToolkit& g = Tools();
    Ft f(g.CreateSegment(0, 0, 5, 5));
    f->id = 42;
    f->label = strdup("nimi");
    f->bbox.r[0] = -99;  // copied as it is, not recomputed
    auto* fields = new CFieldList(2);
    fields->SetItem(0, "a", FIELD_STRING);
    f->fields = fields;

    Ft c(g.Clone(f.get()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, 42);
    EXPECT_STREQ(c->label, "nimi");
    EXPECT_NE(c->label, f->label);
    EXPECT_EQ(c->bbox.r[0], -99);
    ASSERT_NE(c->fields, nullptr);
    EXPECT_NE(c->fields, f->fields);
    EXPECT_STREQ(c->fields->GetValueAt(0), "a");
    EXPECT_NE(c->points, f->points);

    Ft e(g.CreatePoint(1, 1));
    e->fields = new CFieldList(0);
    Ft ce(g.Clone(e.get()));
    EXPECT_EQ(ce->fields, nullptr);
    EXPECT_EQ(g.Clone(nullptr), nullptr);
}

// RecomputeBounds on a record without points leaves the null box. Each of these calls accepts null
// without crashing.
TEST(Records, BoundsOfEmptyRecordAndNullSafety)
{
    CGeoToolkit& g = Tools();
    Ft e = Make(FT_LINE, {});
    g.RecomputeBounds(e.get());
    EXPECT_TRUE(e->bbox.IsNull());  // the null box, left out of extents and selection bounds
    g.RecomputeBounds(nullptr);
    g.FreeObject(nullptr);
    g.FreeFeatureList(nullptr);
    g.FreeMemory(nullptr);
}

// The list owns what is added to it, so freeing the list also frees both records.
TEST(Records, FeatureListsFreeTheirRecords)
{
    CGeoToolkit& g = Tools();
    FeatureList* list = g.CreateFeatureList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 0);
    list->Add(g.CreatePoint(1, 2));
    list->Add(g.CreateSegment(1, 2, 3, 4));
    EXPECT_EQ(list->Count(), 2);
    g.FreeFeatureList(list);  // the sanitizer build reports anything left behind
}

// With a releaser set, FreeFeatureList passes each record to the releaser's FreeFeature. Two
// records give a count of 2.
TEST(Records, ListWithAReleaserGivesItsRecordsBackOnce)
{
    // A driver's list: its records go back to the driver, never also to FreeObject.
    struct Source : FakeVectorSource {
        void FreeFeature(CFeature* f) override
        {
            ++freed;
            // The override itself frees the record, so any second release by the list would be a
            // double free.
            Tools().FreeObject(f);
        }
        int freed = 0;
    } source;
    CGeoToolkit& g = Tools();
    auto* list = static_cast<CFeatureList*>(g.CreateFeatureList());
    list->SetReleaser(&source);
    list->Add(g.CreatePoint(1, 2));
    list->Add(g.CreatePoint(3, 4));
    g.FreeFeatureList(list);
    EXPECT_EQ(source.freed, 2);
}

// CreateDefaultStyle returns a heap style that is released with FreeMemory. Every default is
// pinned value by value, so changing any one of them fails here.
TEST(DefaultStyle, Values)
{
    CGeoToolkit& g = Tools();
    CLayerStyle* s = g.CreateDefaultStyle();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->symbol.kind, 0);
    EXPECT_EQ(s->symbol.code, 36);
    EXPECT_STREQ(s->symbol.name, "Brenvolt Map");
    EXPECT_EQ(s->symbol.colour, 0u);
    EXPECT_EQ(s->symbol.halo, 1);
    EXPECT_EQ(s->symbol.haloColour, 0xFFFFFFu);
    EXPECT_EQ(s->symbol.size, 8);
    EXPECT_EQ(s->line.colour, 0x010101u);
    EXPECT_EQ(s->line.width, 1);
    EXPECT_EQ(s->line.style, 2);
    EXPECT_EQ(s->line.dashText, nullptr);
    EXPECT_EQ(s->area.mode, 0);
    EXPECT_EQ(s->area.backColour, 0x7F7F7Fu);
    EXPECT_EQ(s->area.fillColour, 0xFFFFFFu);
    EXPECT_EQ(s->area.hatch, 2);
    EXPECT_EQ(s->area.outline, 1);
    // The outline pen is a copy of the line pen, field by field, and stays separate.
    EXPECT_EQ(std::memcmp(&s->area.outlinePen, &s->line, sizeof(CPenStyle)), 0);
    // Widening the line pen after creation leaves the outline pen at width 1, which shows it is a
    // separate copy.
    s->line.width = 7;
    EXPECT_EQ(s->area.outlinePen.width, 1);
    // Text and image parts are zero.
    CTextStyle zeroText;
    CImageStyle zeroImage;
    EXPECT_EQ(std::memcmp(&s->text, &zeroText, sizeof zeroText), 0);
    EXPECT_EQ(std::memcmp(&s->image, &zeroImage, sizeof zeroImage), 0);
    g.FreeMemory(s);
}

// Assigning a style copies the dashText pointer, not the text, so the copy points at the caller's
// own buffer.
TEST(DefaultStyle, CopiesShareTheDashText)
{
    CGeoToolkit& g = Tools();
    CLayerStyle* s = g.CreateDefaultStyle();
    char dash[] = "4 2";
    s->line.dashText = dash;
    CLayerStyle copy = *s;
    EXPECT_EQ(copy.line.dashText, dash);
    g.FreeMemory(s);
}
