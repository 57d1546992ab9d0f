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
    int entered[2] = {0, 0};  // walks that reached it at its start / end crossing
};

// A chord end: the chord and which of its ends (0 start, 1 end).
using ChordEnd = std::pair<int, int>;

// Where a walk along the rings and the chords stands.
struct PieceWalk {
    std::vector<CGeoPoint> buf;  // the piece traced so far
    CGeoPoint startPrev;         // where the walk came from to its start point
    ChordEnd excluded;           // the chord end the walk just left by
    int ring = 0, seg = 0;
    bool done = false, abandoned = false;
    size_t idle = 0;          // segments passed without growing the buffer
    int passedCrossing = -1;  // crossing where the walk stands and keeps to the ring
};

// One split of the normalised polygon P by a line: the boundary crossings, P's rings, the
// chords and the chord ends on each ring segment.
struct PolygonSplit {
    PolygonSplit(CGeoToolkit& toolkit, CFeature* polygon) : tk(toolkit), P(polygon) { }

    CGeoToolkit& tk;
    CFeature* P;
    std::vector<SplitSegment> table;
    std::vector<Crossing> crossings;
    std::vector<Span> rings;
    std::vector<Chord> chords;
    // Chord ends by ring and segment, in chord order, start end before end end.
    std::map<std::pair<int, int>, std::vector<ChordEnd>> endsOn;
    size_t limit = 0;  // the most points a piece can have

    // The ring and segment of P on which each crossing lies.
    int RingOf(int c) const
    {
        return table[static_cast<size_t>(crossings[static_cast<size_t>(c)].seg0)].part;
    }
    int SegOf(int c) const
    {
        return table[static_cast<size_t>(crossings[static_cast<size_t>(c)].seg0)].segment;
    }
    CGeoPoint PointOf(int c) const
    {
        const Crossing& cr = crossings[static_cast<size_t>(c)];
        return CGeoPoint{cr.x, cr.y};
    }
    int CrossingOf(int chord, int end) const
    {
        const Chord& D = chords[static_cast<size_t>(chord)];
        return end == 0 ? D.start : D.end;
    }

    void FindChords(CFeature* line);
    bool StretchInside(const std::vector<CGeoPoint>& s, double onBoundary);
    void IndexChordEnds();
    void WalkPiece(size_t ci, int side, CFeatureList* list);
    void NearestChordEnd(const PieceWalk& w, const CGeoPoint& next,
                         const std::vector<ChordEnd>& ends, int& bestChord, int& bestEnd) const;
    bool KeepsToRing(PieceWalk& w, const Span& r, const CGeoPoint& next,
                     const std::vector<ChordEnd>& ends, int& bestChord, int& bestEnd) const;
    void StepAlongRing(PieceWalk& w, const Span& r, const CGeoPoint& next) const;
    void EnterChord(PieceWalk& w, int bestChord, int bestEnd, CFeatureList* list);
    void AddUntouchedRings(CFeatureList* list);
};

// Chords. Each stretch of the line between two consecutive crossings is judged by the midpoint
// of its first two points; a stretch inside becomes a chord from the crossing where it begins to
// the one where it ends. A stretch that begins or ends at an end of the line has no crossing there
// and cuts nothing. A line that only touches the boundary therefore leaves two outside stretches
// and no chord.
void PolygonSplit::FindChords(CFeature* line)
{
    std::vector<Span> parts = Spans(line);
    std::vector<std::vector<int>> byPart(parts.size());
    for (size_t c = 0; c < crossings.size(); ++c)
        byPart[static_cast<size_t>(table[static_cast<size_t>(crossings[c].seg1)].part)].push_back(
            static_cast<int>(c));
    const double scale = std::max({std::fabs(P->bbox.r[0]), std::fabs(P->bbox.r[1]),
                                   std::fabs(P->bbox.r[2]), std::fabs(P->bbox.r[3]), 1.0});
    const double onBoundary = scale * 1e-12;
    for (size_t pi = 0; pi < parts.size(); ++pi) {
        if (byPart[pi].empty())
            continue;
        const Span& s = parts[pi];
        const CGeoPoint* L = line->points + s.start;
        std::vector<CGeoPoint> buf{L[0]};
        int stretchStart = -1;
        for (int k = 0; k + 1 < s.count; ++k) {
            for (;;) {
                const int best =
                    NearestUnusedCrossing(byPart[pi], crossings, table, 1, k, buf.back());
                if (best < 0)
                    break;
                Crossing& cr = crossings[static_cast<size_t>(best)];
                cr.used = 1;
                const CGeoPoint q{cr.x, cr.y};
                if (Same(buf.back(), q))
                    buf.back() = q;
                else
                    buf.push_back(q);
                if (stretchStart >= 0 && StretchInside(buf, onBoundary))
                    chords.push_back({buf, stretchStart, best});
                stretchStart = best;
                buf.assign(1, q);
            }
            if (!Same(buf.back(), L[k + 1]))
                buf.push_back(L[k + 1]);
        }
    }
}

// Whether a stretch runs inside P. A stretch that runs along the boundary is no chord either:
// its midpoint lies on a ring, where the half-open inside test could go either way.
bool PolygonSplit::StretchInside(const std::vector<CGeoPoint>& s, double onBoundary)
{
    if (s.size() < 2)
        return false;
    const CGeoPoint mid{(s[0].x + s[1].x) / 2, (s[0].y + s[1].y) / 2};
    if (!tk.PointInPolygon(&mid, P))
        return false;
    for (const Span& r : rings)
        for (int k = 0; k + 1 < r.count; ++k)
            if (tk.PointSegmentDistance(&mid, &P->points[r.start + k], &P->points[r.start + k + 1],
                                        nullptr, false) <= onBoundary)
                return false;
    return true;
}

// The chord ends on each ring segment, and the longest piece a walk may trace.
void PolygonSplit::IndexChordEnds()
{
    for (size_t ci = 0; ci < chords.size(); ++ci)
        for (int e = 0; e < 2; ++e) {
            const int c = e == 0 ? chords[ci].start : chords[ci].end;
            endsOn[{RingOf(c), SegOf(c)}].push_back({static_cast<int>(ci), e});
        }
    size_t total = static_cast<size_t>(P->pointCount);
    for (const Chord& ch : chords)
        total += ch.points.size();
    limit = total + 4;
}

// One piece: the walk from one side of chord ci along the rings and the chords until it returns
// to its start.
void PolygonSplit::WalkPiece(size_t ci, int side, CFeatureList* list)
{
    Chord& C = chords[ci];
    PieceWalk w;
    w.buf.assign(1, side == 0 ? C.points.front() : C.points.back());
    // The walk starts as if it had just come through C to its start point.
    w.startPrev = C.points.size() < 2 ? w.buf[0]
                  : side == 0         ? C.points[1]
                                      : C.points[C.points.size() - 2];
    w.excluded = {static_cast<int>(ci), side};
    const int startCrossing = side == 0 ? C.start : C.end;
    w.ring = RingOf(startCrossing);
    w.seg = SegOf(startCrossing);
    while (!w.done && !w.abandoned) {
        const Span& r = rings[static_cast<size_t>(w.ring)];
        const CGeoPoint& next = P->points[r.start + w.seg + 1];
        int bestChord = -1, bestEnd = -1;
        auto it = endsOn.find({w.ring, w.seg});
        if (it != endsOn.end()) {
            NearestChordEnd(w, next, it->second, bestChord, bestEnd);
            if (bestChord >= 0 && KeepsToRing(w, r, next, it->second, bestChord, bestEnd))
                continue;
        }
        if (bestChord < 0)
            StepAlongRing(w, r, next);
        else
            EnterChord(w, bestChord, bestEnd, list);
    }
}

// The nearest chord end ahead of the walk on its segment (towards next).
void PolygonSplit::NearestChordEnd(const PieceWalk& w, const CGeoPoint& next,
                                   const std::vector<ChordEnd>& ends, int& bestChord,
                                   int& bestEnd) const
{
    double bestD = 0.0;
    for (auto [dc, de] : ends) {
        if (dc == w.excluded.first && de == w.excluded.second)
            continue;
        if (CrossingOf(dc, de) == w.passedCrossing)
            continue;  // the walk chose the ring over the chords here
        const CGeoPoint x = PointOf(CrossingOf(dc, de));
        if (Dist(w.buf.back(), next) < Dist(x, next))
            continue;  // behind the walk
        const double d = Dist(w.buf.back(), x);
        if (bestChord < 0 || d < bestD) {
            bestChord = dc;
            bestEnd = de;
            bestD = d;
        }
    }
}

// Several chord ends at one crossing (the line touches the boundary from inside there), or a
// chord end where the walk stands: of the ways on from that point, the walk takes the first one
// clockwise from the way it came, which keeps the piece being traced on its left. Continuing
// along the ring is one of the ways when the walk stands on the point: true when the walk takes
// it (the chord ends further along this segment are still ahead).
bool PolygonSplit::KeepsToRing(PieceWalk& w, const Span& r, const CGeoPoint& next,
                               const std::vector<ChordEnd>& ends, int& bestChord,
                               int& bestEnd) const
{
    const int cx = CrossingOf(bestChord, bestEnd);
    const CGeoPoint X = PointOf(cx);
    const bool standing = Same(w.buf.back(), X);
    int sharing = 0;
    for (auto [dc, de] : ends)
        if (!(dc == w.excluded.first && de == w.excluded.second) && CrossingOf(dc, de) == cx)
            ++sharing;
    if (!standing && sharing <= 1)
        return false;
    const CGeoPoint from = !standing           ? w.buf.back()
                           : w.buf.size() >= 2 ? w.buf[w.buf.size() - 2]
                                               : w.startPrev;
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
    for (auto [dc, de] : ends) {
        const Chord& D = chords[static_cast<size_t>(dc)];
        if ((dc == w.excluded.first && de == w.excluded.second) || CrossingOf(dc, de) != cx ||
            D.points.size() < 2)
            continue;
        const CGeoPoint& to = de == 0 ? D.points[1] : D.points[D.points.size() - 2];
        const double a = clockwise(to);
        if (bestChord < 0 || a < bestAngle) {
            bestChord = dc;
            bestEnd = de;
            bestAngle = a;
        }
    }
    if (!standing)
        return false;
    const CGeoPoint& along =
        !Same(X, next) ? next : P->points[r.start + (w.seg + 1 < r.count - 1 ? w.seg + 2 : 1)];
    if (bestChord < 0 || clockwise(along) < bestAngle) {
        w.passedCrossing = cx;
        return true;
    }
    return false;
}

// On to the segment's end and the next segment of the ring.
void PolygonSplit::StepAlongRing(PieceWalk& w, const Span& r, const CGeoPoint& next) const
{
    if (!Same(w.buf.back(), next)) {
        w.buf.push_back(next);
        w.passedCrossing = -1;
        w.idle = 0;
    } else if (++w.idle > static_cast<size_t>(r.count) + 1) {
        w.abandoned = true;  // a ring without length
    }
    if (w.buf.size() >= limit)
        w.abandoned = true;
    w.seg = w.seg + 1 < r.count - 1 ? w.seg + 1 : 0;
}

// Through the chord from the end reached to its other end; a walk back at its start adds the
// piece to the list.
void PolygonSplit::EnterChord(PieceWalk& w, int bestChord, int bestEnd, CFeatureList* list)
{
    Chord& D = chords[static_cast<size_t>(bestChord)];
    if (D.useCount >= 2 || D.entered[bestEnd]) {
        w.abandoned = true;
        return;
    }
    std::vector<CGeoPoint>& buf = w.buf;
    const CGeoPoint entry = bestEnd == 0 ? D.points.front() : D.points.back();
    if (buf.size() > 1 && Same(buf.front(), entry)) {
        buf.push_back(entry);
    } else {
        std::vector<CGeoPoint> run = D.points;
        if (bestEnd == 1)
            std::reverse(run.begin(), run.end());
        size_t from = Same(run.front(), buf.back()) ? 1 : 0;
        if (buf.size() + run.size() - from > limit) {
            w.abandoned = true;
            return;
        }
        buf.insert(buf.end(), run.begin() + static_cast<long>(from), run.end());
    }
    D.useCount += 1;
    D.entered[bestEnd] += 1;
    w.excluded = {bestChord, 1 - bestEnd};
    if (Same(buf.front(), buf.back())) {
        CFeature* piece = tk.CreatePolygon(buf.data(), static_cast<int>(buf.size()));
        if (piece && !list->Add(piece))
            tk.FreeObject(piece);
        w.done = true;
    } else {
        const int other = bestEnd == 0 ? D.end : D.start;
        w.ring = RingOf(other);
        w.seg = SegOf(other);
        w.idle = 0;
        w.passedCrossing = -1;
    }
}

// Rings that no chord touches: outer rings with their untouched holes become one more piece; an
// untouched hole of a cut outer ring goes to the piece that holds it.
void PolygonSplit::AddUntouchedRings(CFeatureList* list)
{
    std::vector<bool> touched(rings.size(), false);
    for (const Chord& ch : chords) {
        touched[static_cast<size_t>(RingOf(ch.start))] = true;
        touched[static_cast<size_t>(RingOf(ch.end))] = true;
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
            untouched = tk.CreatePolygon(P->points + r.start, r.count);
        else
            tk.AddPartInPlace(untouched, P->points + r.start, r.count);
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
            if (tk.PointInPolygon(&hp[0], piece) && tk.PointInPolygon(&hp[1], piece)) {
                tk.AddPartInPlace(piece, hp, h.count);
                break;
            }
        }
    }
    if (untouched) {
        ComputeFeatureBounds(untouched);
        if (!list->Add(untouched))
            tk.FreeObject(untouched);
    }
}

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
        PolygonSplit split(*this, P);
        FindCrossings(P, line, split.table, split.crossings);
        split.rings = Spans(P);
        split.FindChords(line);
        split.IndexChordEnds();
        list = NewList();
        // Pieces: one walk on each side of each chord.
        for (size_t ci = 0; ci < split.chords.size(); ++ci)
            for (int side = 0; side < 2; ++side) {
                if (split.chords[ci].useCount >= 2)
                    break;
                split.WalkPiece(ci, side, list);
            }
        split.AddUntouchedRings(list);
        FreeObject(P);
        return ListOrNull(this, list);
    } catch (...) {
        FreeObject(P);
        if (list)
            FreeFeatureList(list);
        return nullptr;
    }
}
