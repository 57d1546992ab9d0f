// Splitting a polygon by a line: the stretches of the line that run inside the polygon from one
// boundary crossing to another (chords) cut it; each piece is found by walking along the rings
// and the chords until the walk returns to its start.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Internal.h"
#include "Split.h"
#include "clipper/Rings.h"
#include "geometry/GeoToolkit.h"
#include "support/CFeatureList.h"

using namespace geo;

namespace {

struct Chord {
    std::vector<CGeoPoint> points;  // the stretch in cutter order
    int start;                      // crossing where the stretch starts
    int end;                        // crossing where it ends
    int useCount = 0;
    int entered[2] = {0, 0};        // walks that reached it at its start / end crossing
};

}  // namespace

FeatureList* CGeoToolkit::SplitPolygonByLine(CFeature* polygon, CFeature* line)
{
    if (!polygon || !line)
        return nullptr;
    CFeature* P = nullptr;
    CFeatureList* list = nullptr;
    try {
        P = NormalizeFeature(polygon);
        if (!P)
            return nullptr;
        ComputeFeatureBounds(P);
        std::vector<SplitSegment> table;
        std::vector<Crossing> crossings;
        FindCrossings(P, line, table, crossings);
        std::vector<Span> rings = Spans(P);

        // Chords. Each stretch of the line between two consecutive crossings is judged by the
        // midpoint of its first two points; a stretch inside becomes a chord from the crossing
        // where it begins to the one where it ends. A stretch that begins or ends at an end of
        // the line has no crossing there and cuts nothing. A line that only touches the boundary
        // therefore leaves two outside stretches and no chord.
        std::vector<Chord> chords;
        {
            std::vector<Span> parts = Spans(line);
            std::vector<std::vector<int>> byPart(parts.size());
            for (size_t c = 0; c < crossings.size(); ++c)
                byPart[static_cast<size_t>(table[static_cast<size_t>(crossings[c].seg1)].part)]
                    .push_back(static_cast<int>(c));
            // A stretch that runs along the boundary is no chord either: its midpoint lies on a
            // ring, where the half-open inside test could go either way.
            const double scale = std::max({std::fabs(P->bbox.r[0]), std::fabs(P->bbox.r[1]),
                                           std::fabs(P->bbox.r[2]), std::fabs(P->bbox.r[3]), 1.0});
            const double onBoundary = scale * 1e-12;
            auto inside = [&](const std::vector<CGeoPoint>& s) {
                if (s.size() < 2)
                    return false;
                const CGeoPoint mid{(s[0].x + s[1].x) / 2, (s[0].y + s[1].y) / 2};
                if (!PointInPolygon(&mid, P))
                    return false;
                for (const Span& r : rings)
                    for (int k = 0; k + 1 < r.count; ++k)
                        if (PointSegmentDistance(&mid, &P->points[r.start + k],
                                                 &P->points[r.start + k + 1], nullptr, false) <=
                            onBoundary)
                            return false;
                return true;
            };
            for (size_t pi = 0; pi < parts.size(); ++pi) {
                if (byPart[pi].empty())
                    continue;
                const Span& s = parts[pi];
                const CGeoPoint* L = line->points + s.start;
                std::vector<CGeoPoint> buf{L[0]};
                int stretchStart = -1;
                for (int k = 0; k + 1 < s.count; ++k) {
                    for (;;) {
                        const int best = NearestUnusedCrossing(byPart[pi], crossings, table, 1, k, buf.back());
                        if (best < 0)
                            break;
                        Crossing& cr = crossings[static_cast<size_t>(best)];
                        cr.used = 1;
                        const CGeoPoint q{cr.x, cr.y};
                        if (Same(buf.back(), q))
                            buf.back() = q;
                        else
                            buf.push_back(q);
                        if (stretchStart >= 0 && inside(buf))
                            chords.push_back({buf, stretchStart, best});
                        stretchStart = best;
                        buf.assign(1, q);
                    }
                    if (!Same(buf.back(), L[k + 1]))
                        buf.push_back(L[k + 1]);
                }
            }
        }

        // The ring and segment of P on which each crossing lies.
        auto ringOf = [&](int c) { return table[static_cast<size_t>(crossings[static_cast<size_t>(c)].seg0)].part; };
        auto segOf = [&](int c) { return table[static_cast<size_t>(crossings[static_cast<size_t>(c)].seg0)].segment; };
        auto pointOf = [&](int c) {
            const Crossing& cr = crossings[static_cast<size_t>(c)];
            return CGeoPoint{cr.x, cr.y};
        };
        // Chord ends by ring and segment, in chord order, start end before end end.
        std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> endsOn;
        for (size_t ci = 0; ci < chords.size(); ++ci)
            for (int e = 0; e < 2; ++e) {
                const int c = e == 0 ? chords[ci].start : chords[ci].end;
                endsOn[{ringOf(c), segOf(c)}].push_back({static_cast<int>(ci), e});
            }

        size_t total = static_cast<size_t>(P->pointCount);
        for (const Chord& ch : chords)
            total += ch.points.size();
        const size_t limit = total + 4;

        list = NewList();
        // 4. Pieces: one walk on each side of each chord.
        for (size_t ci = 0; ci < chords.size(); ++ci) {
            for (int side = 0; side < 2; ++side) {
                if (chords[ci].useCount >= 2)
                    break;
                Chord& C = chords[ci];
                std::vector<CGeoPoint> buf{side == 0 ? C.points.front() : C.points.back()};
                // The walk starts as if it had just come through C to its start point.
                const CGeoPoint startPrev =
                    C.points.size() < 2 ? buf[0] : side == 0 ? C.points[1] : C.points[C.points.size() - 2];
                std::pair<int, int> excluded{static_cast<int>(ci), side};
                const int startCrossing = side == 0 ? C.start : C.end;
                int ring = ringOf(startCrossing), seg = segOf(startCrossing);
                bool done = false, abandoned = false;
                size_t idle = 0;  // segments passed without growing the buffer
                int passedCrossing = -1;  // crossing where the walk stands and keeps to the ring
                while (!done && !abandoned) {
                    const Span& r = rings[static_cast<size_t>(ring)];
                    const CGeoPoint& next = P->points[r.start + seg + 1];
                    // The nearest chord end ahead on this segment.
                    int bestChord = -1, bestEnd = -1;
                    double bestD = 0.0;
                    auto it = endsOn.find({ring, seg});
                    if (it != endsOn.end())
                        for (auto [dc, de] : it->second) {
                            if (dc == excluded.first && de == excluded.second)
                                continue;
                            const Chord& D = chords[static_cast<size_t>(dc)];
                            if ((de == 0 ? D.start : D.end) == passedCrossing)
                                continue;  // the walk chose the ring over the chords here
                            const CGeoPoint x = pointOf(de == 0 ? D.start : D.end);
                            if (Dist(buf.back(), next) < Dist(x, next))
                                continue;  // behind the walk
                            const double d = Dist(buf.back(), x);
                            if (bestChord < 0 || d < bestD) {
                                bestChord = dc;
                                bestEnd = de;
                                bestD = d;
                            }
                        }
                    // Several chord ends at one crossing (the line touches the boundary from
                    // inside there), or a chord end where the walk stands: of the ways on from
                    // that point, the walk takes the first one clockwise from the way it came,
                    // which keeps the piece being traced on its left. Continuing along the ring
                    // is one of the ways when the walk stands on the point.
                    if (bestChord >= 0) {
                        const Chord& B = chords[static_cast<size_t>(bestChord)];
                        const int cx = bestEnd == 0 ? B.start : B.end;
                        const CGeoPoint X = pointOf(cx);
                        const bool standing = Same(buf.back(), X);
                        int sharing = 0;
                        for (auto [dc, de] : it->second) {
                            const Chord& D = chords[static_cast<size_t>(dc)];
                            if (!(dc == excluded.first && de == excluded.second) &&
                                (de == 0 ? D.start : D.end) == cx)
                                ++sharing;
                        }
                        if (standing || sharing > 1) {
                            const CGeoPoint from =
                                !standing ? buf.back() : buf.size() >= 2 ? buf[buf.size() - 2] : startPrev;
                            const double back = std::atan2(from.y - X.y, from.x - X.x);
                            auto clockwise = [&](const CGeoPoint& to) {
                                double a = back - std::atan2(to.y - X.y, to.x - X.x);
                                while (a <= 0.0)
                                    a += 2 * M_PI;
                                while (a > 2 * M_PI)
                                    a -= 2 * M_PI;
                                return a;
                            };
                            double bestAngle = 0.0;
                            bestChord = -1;
                            for (auto [dc, de] : it->second) {
                                const Chord& D = chords[static_cast<size_t>(dc)];
                                if ((dc == excluded.first && de == excluded.second) ||
                                    (de == 0 ? D.start : D.end) != cx || D.points.size() < 2)
                                    continue;
                                const CGeoPoint& to = de == 0 ? D.points[1] : D.points[D.points.size() - 2];
                                const double a = clockwise(to);
                                if (bestChord < 0 || a < bestAngle) {
                                    bestChord = dc;
                                    bestEnd = de;
                                    bestAngle = a;
                                }
                            }
                            if (standing) {
                                const CGeoPoint& along =
                                    !Same(X, next) ? next
                                                   : P->points[r.start + (seg + 1 < r.count - 1 ? seg + 2 : 1)];
                                if (bestChord < 0 || clockwise(along) < bestAngle) {
                                    // On along the ring: the chord ends further along this
                                    // segment are still ahead.
                                    passedCrossing = cx;
                                    continue;
                                }
                            }
                        }
                    }
                    if (bestChord < 0) {
                        if (!Same(buf.back(), next)) {
                            buf.push_back(next);
                            passedCrossing = -1;
                            idle = 0;
                        } else if (++idle > static_cast<size_t>(r.count) + 1) {
                            abandoned = true;  // a ring without length
                        }
                        if (buf.size() >= limit)
                            abandoned = true;
                        seg = seg + 1 < r.count - 1 ? seg + 1 : 0;
                        continue;
                    }
                    Chord& D = chords[static_cast<size_t>(bestChord)];
                    if (D.useCount >= 2 || D.entered[bestEnd]) {
                        abandoned = true;
                        break;
                    }
                    const CGeoPoint entry = bestEnd == 0 ? D.points.front() : D.points.back();
                    if (buf.size() > 1 && Same(buf.front(), entry)) {
                        buf.push_back(entry);
                    } else {
                        std::vector<CGeoPoint> run = D.points;
                        if (bestEnd == 1)
                            std::reverse(run.begin(), run.end());
                        size_t from = Same(run.front(), buf.back()) ? 1 : 0;
                        if (buf.size() + run.size() - from > limit) {
                            abandoned = true;
                            break;
                        }
                        buf.insert(buf.end(), run.begin() + static_cast<long>(from), run.end());
                    }
                    D.useCount += 1;
                    D.entered[bestEnd] += 1;
                    excluded = {bestChord, 1 - bestEnd};
                    if (Same(buf.front(), buf.back())) {
                        CFeature* piece = CreatePolygon(buf.data(), static_cast<int>(buf.size()));
                        if (piece && !list->Add(piece))
                            FreeObject(piece);
                        done = true;
                    } else {
                        const int other = bestEnd == 0 ? D.end : D.start;
                        ring = ringOf(other);
                        seg = segOf(other);
                        idle = 0;
                        passedCrossing = -1;
                    }
                }
            }
        }

        // 5. Rings that no chord touches.
        std::vector<bool> touched(rings.size(), false);
        for (const Chord& ch : chords) {
            touched[static_cast<size_t>(ringOf(ch.start))] = true;
            touched[static_cast<size_t>(ringOf(ch.end))] = true;
        }
        const int n = static_cast<int>(rings.size());
        std::vector<int> counts(rings.size()), outers(rings.size(), -1), holes(rings.size(), -1);
        for (int i = 0; i < n; ++i)
            counts[i] = rings[i].count;
        if (n > 0)
            GroupRings(P->points, counts.data(), n, outers.data(), holes.data());
        const int pieces = list->Count();
        CFeature* untouched = nullptr;
        auto addUntouched = [&](int ringIndex) {
            const Span& r = rings[static_cast<size_t>(ringIndex)];
            if (!untouched)
                untouched = CreatePolygon(P->points + r.start, r.count);
            else
                AddPartInPlace(untouched, P->points + r.start, r.count);
        };
        for (int i = 0; i < n && outers[i] != -1; ++i) {
            const int outer = outers[i];
            if ((i == 0 || outers[i - 1] != outer) && !touched[static_cast<size_t>(outer)])
                addUntouched(outer);
            const int hole = holes[i];
            if (hole == -1 || touched[static_cast<size_t>(hole)])
                continue;
            if (!touched[static_cast<size_t>(outer)]) {
                addUntouched(hole);
                continue;
            }
            const Span& h = rings[static_cast<size_t>(hole)];
            if (h.count < 2)
                continue;
            const CGeoPoint* hp = P->points + h.start;
            for (int m = 0; m < pieces; ++m) {
                CFeature* piece = list->GetAt(m);
                if (PointInPolygon(&hp[0], piece) && PointInPolygon(&hp[1], piece)) {
                    AddPartInPlace(piece, hp, h.count);
                    break;
                }
            }
        }
        if (untouched) {
            ComputeFeatureBounds(untouched);
            if (!list->Add(untouched))
                FreeObject(untouched);
        }
        FreeObject(P);
        return ListOrNull(this, list);
    } catch (...) {
        FreeObject(P);
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}
