#include "BoxTransform.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ormidal {

namespace {

// The points of one line across the source box, at twice the sampling density: the even
// points are the samples, every odd one the middle between two, to see how far the image
// bends away from the straight line between the images of the two.
struct Lines {
    int pointsPerLine = 0;
    std::vector<double> x, y;
    void add(double x0, double y0, double x1, double y1)
    {
        for (int i = 0; i < pointsPerLine; ++i) {
            const double f = static_cast<double>(i) / (pointsPerLine - 1);
            x.push_back(x0 + (x1 - x0) * f);
            y.push_back(y0 + (y1 - y0) * f);
        }
    }
};

Lines sampleLines(const Box& b, int segments, int innerLines)
{
    Lines lines;
    lines.pointsPerLine = 2 * segments + 1;
    lines.add(b.minX, b.minY, b.maxX, b.minY);
    lines.add(b.maxX, b.minY, b.maxX, b.maxY);
    lines.add(b.maxX, b.maxY, b.minX, b.maxY);
    lines.add(b.minX, b.maxY, b.minX, b.minY);
    for (int k = 1; k <= innerLines; ++k) {
        const double f = static_cast<double>(k) / (innerLines + 1);
        const double x = b.minX + (b.maxX - b.minX) * f, y = b.minY + (b.maxY - b.minY) * f;
        lines.add(x, b.minY, x, b.maxY);
        lines.add(b.minX, y, b.maxX, y);
    }
    return lines;
}

bool usable(const std::vector<int>& ok, const Lines& l, size_t i)
{
    return ok[i] && std::isfinite(l.x[i]) && std::isfinite(l.y[i]);
}

// Which data axis (0 or 1) of a geographic system holds the latitude.
int latitudeAxis(const OGRSpatialReference& srs)
{
    const std::vector<int>& mapping = srs.GetDataAxisToSRSAxisMapping();
    for (int i = 0; i < 2 && i < static_cast<int>(mapping.size()); ++i) {
        OGRAxisOrientation o = OAO_Other;
        srs.GetAxis(nullptr, std::abs(mapping[i]) - 1, &o);
        if (o == OAO_North || o == OAO_South)
            return i;
    }
    return 1;
}

// Around a pole of a geographic target every longitude lies close, and no sample need come
// near the pole's latitude: a pole whose source point lies in the box takes the image to that
// latitude and all the way round. Latitudes beyond the poles (from the bends) are cut off.
void addPoles(OGRCoordinateTransformation* t, OGRCoordinateTransformation* back, const Box& source,
              Box& out)
{
    const OGRSpatialReference* target = t->GetTargetCS();
    if (!target || !target->IsGeographic())
        return;
    const int lat = latitudeAxis(*target);
    const double halfTurn = M_PI / target->GetAngularUnits(nullptr);
    double* lo[2] = {&out.minX, &out.minY};
    double* hi[2] = {&out.maxX, &out.maxY};
    for (const double pole : {halfTurn / 2, -halfTurn / 2}) {
        double p[2] = {0, 0};
        p[lat] = pole;
        int ok = 0;
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (back)
            back->Transform(1, &p[0], &p[1], nullptr, nullptr, &ok);
        CPLPopErrorHandler();
        if (!ok || p[0] < source.minX || p[0] > source.maxX || p[1] < source.minY ||
            p[1] > source.maxY)
            continue;
        *(pole > 0 ? hi[lat] : lo[lat]) = pole;
        *lo[1 - lat] = std::min(*lo[1 - lat], -halfTurn);
        *hi[1 - lat] = std::max(*hi[1 - lat], halfTurn);
    }
    *lo[lat] = std::max(*lo[lat], -halfTurn / 2);
    *hi[lat] = std::min(*hi[lat], halfTurn / 2);
}

}  // namespace

bool TransformBox(OGRCoordinateTransformation* t, OGRCoordinateTransformation* back, int segments,
                  int innerLines, Box& box)
{
    if (!t || segments < 1)
        return false;
    Lines l = sampleLines(box, segments, std::max(innerLines, 0));
    const size_t n = l.x.size();
    std::vector<int> ok(n, 0);
    // The call reports false when any point failed; the flags say which ones did. Points
    // outside the projection are expected here: their messages are not logged.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    t->Transform(n, l.x.data(), l.y.data(), nullptr, nullptr, ok.data());
    CPLPopErrorHandler();
    Box out{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double bendX = 0, bendY = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!usable(ok, l, i))
            continue;
        out = {std::min(out.minX, l.x[i]), std::min(out.minY, l.y[i]), std::max(out.maxX, l.x[i]),
               std::max(out.maxY, l.y[i])};
        // A middle point with both neighbours on its line: the bend of the image there. A
        // middle far off the chord is no bend but a cut of the projection between the two
        // (the far side of a cone), where the image does not run between them at all.
        const size_t along = i % static_cast<size_t>(l.pointsPerLine);
        if (along % 2 == 1 && usable(ok, l, i - 1) && usable(ok, l, i + 1)) {
            const double dx = l.x[i] - (l.x[i - 1] + l.x[i + 1]) / 2;
            const double dy = l.y[i] - (l.y[i - 1] + l.y[i + 1]) / 2;
            const double chord = std::hypot(l.x[i + 1] - l.x[i - 1], l.y[i + 1] - l.y[i - 1]);
            if (std::hypot(dx, dy) <= chord / 4) {
                bendX = std::max(bendX, std::fabs(dx));
                bendY = std::max(bendY, std::fabs(dy));
            }
        }
    }
    if (out.minX > out.maxX)
        return false;
    out = {out.minX - bendX, out.minY - bendY, out.maxX + bendX, out.maxY + bendY};
    addPoles(t, back, box, out);
    box = out;
    return true;
}

}  // namespace ormidal
