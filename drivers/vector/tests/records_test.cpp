// The records the driver makes from OGR geometries: a record holds its part counts and
// vertices in its own memory, and records made one way and changed another free cleanly
// (the sanitizer build checks every free), also when freed on another thread and made again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <ogr_geometry.h>

#include "FeatureRecords.h"

namespace {

std::unique_ptr<OGRGeometry> FromWkt(const std::string& wkt)
{
    OGRGeometry* g = nullptr;
    EXPECT_EQ(OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &g), OGRERR_NONE) << wkt;
    return std::unique_ptr<OGRGeometry>(g);
}

// A ring of n vertices around (x0, y0), closed.
std::string Ring(int n, double x0, double y0)
{
    std::string text = "(";
    for (int i = 0; i < n; ++i) {
        const double x = x0 + (i % 2 ? 10 : 0) + i * 0.001;
        const double y = y0 + (i % 3) * 5;
        text += std::to_string(x) + " " + std::to_string(y) + ", ";
    }
    return text + std::to_string(x0) + " " + std::to_string(y0) + ")";
}

struct Case {
    const char* name;
    std::string wkt;
    int type;
    std::vector<int> parts;
};

// The vertices of a geometry in the order a record holds them: ring after ring, member after
// member.
void Vertices(const OGRGeometry* g, std::vector<CGeoPoint>& out)
{
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint:
        out.push_back({g->toPoint()->getX(), g->toPoint()->getY()});
        break;
    case wkbLineString:
    case wkbLinearRing:
        for (const OGRPoint& p : *g->toSimpleCurve())
            out.push_back({p.getX(), p.getY()});
        break;
    case wkbPolygon:
        for (const OGRLinearRing* ring : *g->toPolygon())
            Vertices(ring, out);
        break;
    default:
        for (const OGRGeometry* member : *g->toGeometryCollection())
            Vertices(member, out);
    }
}

// Every vertex of the record against the geometry's, part by part, and the box.
void ExpectRecordHoldsGeometry(const CFeature* f, const Case& c)
{
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->type, c.type) << c.name;
    ASSERT_EQ(f->partCount, static_cast<int>(c.parts.size())) << c.name;
    int total = 0;
    for (size_t i = 0; i < c.parts.size(); ++i) {
        EXPECT_EQ(f->partCounts[i], c.parts[i]) << c.name << " part " << i;
        total += c.parts[i];
    }
    ASSERT_EQ(f->pointCount, total) << c.name;
    ASSERT_TRUE(ormidal::RecordPartsFit(f)) << c.name;
    // The geometry built back from the record is the one it was made from.
    std::unique_ptr<OGRGeometry> original = FromWkt(c.wkt);
    std::unique_ptr<OGRGeometry> back(ormidal::GeometryFromFeature(f));
    ASSERT_NE(back, nullptr) << c.name;
    std::vector<CGeoPoint> want;
    Vertices(original.get(), want);
    ASSERT_EQ(want.size(), static_cast<size_t>(f->pointCount)) << c.name;
    for (int i = 0; i < f->pointCount; ++i)
        ASSERT_TRUE(f->points[i].x == want[static_cast<size_t>(i)].x &&
                    f->points[i].y == want[static_cast<size_t>(i)].y)
            << c.name << " vertex " << i;
    OGREnvelope a, b;
    original->getEnvelope(&a);
    back->getEnvelope(&b);
    EXPECT_EQ(f->bbox[0], a.MinX) << c.name;
    EXPECT_EQ(f->bbox[1], a.MaxY) << c.name;
    EXPECT_EQ(f->bbox[2], a.MaxX) << c.name;
    EXPECT_EQ(f->bbox[3], a.MinY) << c.name;
    EXPECT_TRUE(a.MinX == b.MinX && a.MaxX == b.MaxX && a.MinY == b.MinY && a.MaxY == b.MaxY)
        << c.name;
}

std::vector<Case> Cases()
{
    return {
        {"point", "POINT (5 6)", FT_POINT, {1}},
        {"line", "LINESTRING (0 0, 10 0, 10 10)", FT_LINE, {3}},
        {"polygon with a hole",
         "POLYGON (" + Ring(7, 0, 0) + ", " + Ring(4, 2, 2) + ")",
         FT_POLYGON,
         {8, 5}},
        {"multipoint", "MULTIPOINT ((1 1), (2 2), (3 3))", FT_MULTIPOINT, {1, 1, 1}},
        {"multipolygon",
         "MULTIPOLYGON ((" + Ring(5, 0, 0) + "), (" + Ring(3, 50, 50) + "))",
         FT_POLYGON,
         {6, 4}},
        // More than the largest pooled block: the record comes from the heap directly.
        {"long line", "LINESTRING " + Ring(9999, 100, 100), FT_LINE, {10000}},
        // Many parts before the vertices: the vertices start after every count.
        {"many parts",
         [] {
             std::string t = "MULTIPOINT (";
             for (int i = 0; i < 37; ++i)
                 t += (i ? ", (" : "(") + std::to_string(i) + " " + std::to_string(-i) + ")";
             return t + ")";
         }(),
         FT_MULTIPOINT, std::vector<int>(37, 1)},
    };
}

TEST(RecordTest, RecordsHoldEveryVertexAndPartOfTheirGeometry)
{
    for (const Case& c : Cases()) {
        std::unique_ptr<OGRGeometry> g = FromWkt(c.wkt);
        CFeature* f = ormidal::FeatureFromGeometry(g.get());
        ExpectRecordHoldsGeometry(f, c);
        ormidal::FreeFeatureRecord(f);
    }
}

TEST(RecordTest, ARecordWhoseBlocksWereReplacedOrAddedFreesThemAll)
{
    // A record made for a geometry whose vertices and part counts were then given blocks of
    // their own (as a record made empty gets them), and a label added.
    std::unique_ptr<OGRGeometry> g = FromWkt("LINESTRING (0 0, 1 1)");
    CFeature* made = ormidal::FeatureFromGeometry(g.get());
    ASSERT_NE(made, nullptr);
    CFeature* other = ormidal::NewFeatureRecord();
    ASSERT_TRUE(ormidal::AllocFeatureBlocks(other, 3, 1));
    made->points = other->points;
    made->partCounts = other->partCounts;
    made->pointCount = 3;
    made->partCounts[0] = 3;
    other->points = nullptr;
    other->partCounts = nullptr;
    other->pointCount = other->partCount = 0;
    made->label = ormidal::CopyLabel("Kuusk 80");
    other->label = ormidal::CopyLabel("");
    ASSERT_TRUE(ormidal::RecordPartsFit(made));
    ASSERT_TRUE(ormidal::RecordPartsFit(other));
    EXPECT_STREQ(made->label, "Kuusk 80");
    ormidal::FreeFeatureRecord(made);
    ormidal::FreeFeatureRecord(other);
}

TEST(RecordTest, RecordsMadeAgainFromFreedOnesNeverOverlap)
{
    // Freed records go back to the freeing thread's pool, which makes the next records of
    // every size from them; a round freed on another thread leaves this one's pool to the
    // heap. Live records must never share memory: each is filled with its own values and
    // checked after all were made.
    const std::vector<Case> cases = Cases();
    for (int round = 0; round < 4; ++round) {
        std::vector<CFeature*> live;
        for (int i = 0; i < 300; ++i) {
            const Case& c = cases[static_cast<size_t>(i * 3 + round) % cases.size()];
            std::unique_ptr<OGRGeometry> g = FromWkt(c.wkt);
            CFeature* f = ormidal::FeatureFromGeometry(g.get());
            ASSERT_NE(f, nullptr);
            f->id = i;
            for (int k = 0; k < f->pointCount; ++k)
                f->points[k] = {static_cast<double>(i), static_cast<double>(k)};
            live.push_back(f);
        }
        for (size_t i = 0; i < live.size(); ++i) {
            const CFeature* f = live[i];
            ASSERT_EQ(f->id, static_cast<int>(i));
            ASSERT_TRUE(ormidal::RecordPartsFit(f));
            for (int k = 0; k < f->pointCount; ++k)
                ASSERT_TRUE(f->points[k].x == static_cast<double>(i) &&
                            f->points[k].y == static_cast<double>(k))
                    << "record " << i << " vertex " << k;
        }
        const auto freeAll = [&live] {
            for (CFeature* f : live)
                ormidal::FreeFeatureRecord(f);
        };
        if (round == 1)
            std::thread(freeAll).join();
        else
            freeAll();
    }
}

}  // namespace
