/*
 * Google Test checks of the coordinate helpers, which convert longitude in x and latitude in y in
 * place: the grid conversion to and from L-EST97, Mercator, the name handling of ConvertCoords,
 * and GeodesicDistance. They compare with fixed values, with round trips, and with PROJ and its
 * geodesic library over thousands of random points drawn from fixed seeds, so every run draws the
 * same points. Several tests print the worst error they saw.
 */
#include <gtest/gtest.h>

#include <geodesic.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "workspace/gps/Coords.h"

namespace {
const double kPi = 3.141592653589793;
}

TEST(Coords, CentralMeridianAndOrigin)
{
    // On the grid's central meridian, 24 degrees east, every latitude gives the false easting of
    // 500000 m exactly; the latitude of origin, 57°31′03.19415″, gives the false northing of
    // 6375000 m.
    for (double lat : {57.0, 57.5, 58.3, 59.0, 59.7}) {
        double x = 24, y = lat;
        GeoToLest97(x, y);
        EXPECT_EQ(x, 500000.0) << lat;
    }
    double x = 24, y = 57 + 31.0 / 60 + 3.19415 / 3600;
    GeoToLest97(x, y);
    EXPECT_NEAR(y, 6375000, 0.001);
}

TEST(Coords, RoundTrip)
{
    // A fixed seed makes the 5000 points the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(21.5, 28.5), lat(57.4, 59.8);
    double worstLon = 0, worstLat = 0;
    for (int i = 0; i < 5000; ++i) {
        const double l = lon(rng), p = lat(rng);
        double x = l, y = p;
        GeoToLest97(x, y);
        Lest97ToGeo(x, y);
        worstLon = std::max(worstLon, std::fabs(x - l));
        worstLat = std::max(worstLat, std::fabs(y - p));
    }
    // The limits are in degrees; latitude is allowed a wider error than longitude.
    EXPECT_LT(worstLon, 1e-11);
    EXPECT_LT(worstLat, 1e-8);
    std::printf("round trip: longitude within %.3g deg, latitude within %.3g deg\n", worstLon,
                worstLat);
}

TEST(Coords, ConvertCoordsNames)
{
    double ex = 25.1, ey = 58.7;
    GeoToLest97(ex, ey);
    struct Case {
        const char* from;
        const char* to;
        bool result;
        bool changes;
    } cases[] = {
        {"wgs-84 ", "l-est97", true, true}, {" WGS84", "EST92", true, true},
        {"WGS84", "lest92", true, true},    {"WGS84", "L-EST92", true, true},
        {"EST97", "EST97", true, false},    {"EST97", "l-est92", true, false},
        {"MERCWGS", "WGS84", false, false}, {"MERCWGS", "EST92", false, false},
        {"WGS84", "UTM35", false, false},   {"", "WGS84", false, false},
    };
    for (const Case& c : cases) {
        double x = 25.1, y = 58.7;
        EXPECT_EQ(ConvertCoords(x, y, c.from, c.to), c.result) << c.from << " " << c.to;
        if (c.changes) {
            EXPECT_EQ(x, ex);
            EXPECT_EQ(y, ey);
        } else {
            EXPECT_EQ(x, 25.1);
            EXPECT_EQ(y, 58.7);
        }
    }
    double x = 650000, y = 6500000;
    // A grid-to-WGS84 call through ConvertCoords gives exactly the result of Lest97ToGeo.
    ASSERT_TRUE(ConvertCoords(x, y, "est92", "wgs84"));
    double gx = 650000, gy = 6500000;
    Lest97ToGeo(gx, gy);
    EXPECT_EQ(x, gx);
    EXPECT_EQ(y, gy);
}

TEST(Coords, Mercator)
{
    double x = 0, y = 0;
    GeoToMercator(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_NEAR(y, 0, 1e-9);
    for (double lon : {1.0, 10.0, 24.5}) {
        double mx = lon, my = 58;
        GeoToMercator(mx, my);
        // Mercator easting is the WGS84 semi-major axis times the longitude in radians at any
        // latitude: 10 degrees gives about 1113194.9 m.
        EXPECT_NEAR(mx, lon * 6378137 * kPi / 180, 1e-6);
    }
    // The grid to Mercator is the grid to WGS84 followed by Mercator.
    double a = 540000, b = 6590000;
    ASSERT_TRUE(ConvertCoords(a, b, "EST92", "MERCWGS"));
    double c = 540000, d = 6590000;
    Lest97ToGeo(c, d);
    GeoToMercator(c, d);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(Coords, MercatorAgreesWithProj)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* p = proj_create(ctx, "+proj=merc +ellps=WGS84 +lon_0=0");
    ASSERT_NE(p, nullptr);
    for (double lat : {-60.0, 0.0, 35.5, 58.4, 70.0}) {
        double x = 24.7, y = lat;
        GeoToMercator(x, y);
        // The PROJ Mercator expects radians, hence proj_torad; northing is held to a wider limit
        // than easting.
        PJ_COORD in = proj_coord(proj_torad(24.7), proj_torad(lat), 0, 0);
        PJ_COORD out = proj_trans(p, PJ_FWD, in);
        EXPECT_NEAR(x, out.xy.x, 1e-6);
        EXPECT_NEAR(y, out.xy.y, 1e-3) << lat;
    }
    proj_destroy(p);
    proj_context_destroy(ctx);
}

TEST(Coords, AgreesWithProjWithinAMillimetre)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3301", nullptr);
    ASSERT_NE(raw, nullptr);
    PJ* p = proj_normalize_for_visualization(ctx, raw);  // longitude first, as here
    ASSERT_NE(p, nullptr);
    std::mt19937 rng(20240611);
    // The range is wider than the round-trip test's, reaching past the country's edges.
    std::uniform_real_distribution<double> lon(20.5, 29.5), lat(56.8, 60.5);
    double worstForward = 0, worstInverse = 0;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        const double l = lon(rng), b = lat(rng);
        double x = l, y = b;
        GeoToLest97(x, y);
        const PJ_COORD ref = proj_trans(p, PJ_FWD, proj_coord(l, b, 0, 0));
        worstForward = std::max(worstForward, std::hypot(x - ref.xy.x, y - ref.xy.y));

        // Back: from PROJ's grid position, compared on the ground.
        double gl = ref.xy.x, gb = ref.xy.y;
        Lest97ToGeo(gl, gb);
        const PJ_COORD back = proj_trans(p, PJ_INV, ref);
        // Degree differences turn into metres at about 111320 m per degree, scaled by the cosine
        // of latitude for longitude: at 58 degrees a 1e-8 degree longitude error is about 0.6 mm.
        const double north = (gb - back.lp.phi) * 111320.0;
        const double east = (gl - back.lp.lam) * 111320.0 * std::cos(b * kPi / 180);
        worstInverse = std::max(worstInverse, std::hypot(north, east));
    }
    EXPECT_LT(worstForward, 0.001);
    EXPECT_LT(worstInverse, 0.001);
    std::printf("%d points against PROJ: forward within %.3g m, inverse within %.3g m\n", n,
                worstForward, worstInverse);
    proj_destroy(p);
    proj_destroy(raw);
    proj_context_destroy(ctx);
}

TEST(Coords, GeodesicDistance)
{
    // A zero-length pair gives exactly 0. At 58.5 degrees 0.001 degree of latitude is about
    // 111.386 m, while the same step in longitude is about 58.306 m.
    EXPECT_EQ(GeodesicDistance(58.5, 25.0, 58.5, 25.0), 0);
    EXPECT_NEAR(GeodesicDistance(58.5, 25.0, 58.501, 25.0), 111.386, 0.0005);
    EXPECT_NEAR(GeodesicDistance(58.5, 25.0, 58.5, 25.001), 58.306, 0.0005);
    // Both points on the equator: along the equator, not "not a number".
    EXPECT_NEAR(GeodesicDistance(0, 0, 0, 1), 6378137 * kPi / 180, 0.001);
    EXPECT_NEAR(GeodesicDistance(0, 10, 0, -20), 30 * 6378137 * kPi / 180, 0.01);
    // Nearly antipodal points: no convergence.
    EXPECT_EQ(GeodesicDistance(0, 0, 0.5, 179.7), -1);
}

TEST(Coords, GeodesicDistanceAgreesWithProj)
{
    geod_geodesic g;
    // The WGS84 semi-major axis and flattening; geod_inverse takes latitude before longitude, in
    // the same order GeodesicDistance is called with.
    geod_init(&g, 6378137, 1 / 298.257223563);
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> lon(21.0, 28.5), lat(57.3, 59.9), step(-0.01, 0.01);
    double worst = 0;
    for (int i = 0; i < 5000; ++i) {
        const double la1 = lat(rng), lo1 = lon(rng);
        // Half the pairs are track steps of a few hundred metres, half cross the country.
        const double la2 = i % 2 ? la1 + step(rng) : lat(rng);
        const double lo2 = i % 2 ? lo1 + step(rng) : lon(rng);
        double s12 = 0;
        geod_inverse(&g, la1, lo1, la2, lo2, &s12, nullptr, nullptr);
        worst = std::max(worst, std::fabs(GeodesicDistance(la1, lo1, la2, lo2) - s12));
    }
    EXPECT_LT(worst, 0.001);
    std::printf("geodesic distance against PROJ: within %.3g m\n", worst);
}
