#include "NodedUnion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Rings.h"

namespace {

// ----- exact orientation ---------------------------------------------------------------------

inline void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void TwoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
#ifdef FP_FAST_FMA
    y = std::fma(a, b, -x);
#else
    // Dekker's product: each factor split into two halves of 26 bits.
    const double splitter = 134217729.0;  // 2^27 + 1
    double c = splitter * a;
    const double ahi = c - (c - a), alo = a - ahi;
    c = splitter * b;
    const double bhi = c - (c - b), blo = b - bhi;
    y = ((ahi * bhi - x) + ahi * blo + alo * bhi) + alo * blo;
#endif
}

// Sign of the exact sum of n doubles: the terms are added into a growing expansion (components
// of increasing magnitude that do not overlap), whose largest component carries the sign.
int SignOfSum(const double* terms, int n)
{
    double e[16];
    int m = 0;
    for (int t = 0; t < n; ++t) {
        double q = terms[t];
        int k = 0;
        for (int i = 0; i < m; ++i) {
            double h;
            TwoSum(q, e[i], q, h);
            if (h != 0.0)
                e[k++] = h;
        }
        m = k;
        if (q != 0.0)
            e[m++] = q;
    }
    return m == 0 ? 0 : (e[m - 1] > 0 ? 1 : -1);
}

int OrientExact(const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c)
{
    // (ax-cx)(by-cy) - (ay-cy)(bx-cx) multiplied out: six exact products.
    double t[12];
    TwoProduct(a.x, b.y, t[0], t[1]);
    TwoProduct(-a.x, c.y, t[2], t[3]);
    TwoProduct(-c.x, b.y, t[4], t[5]);
    TwoProduct(-a.y, b.x, t[6], t[7]);
    TwoProduct(a.y, c.x, t[8], t[9]);
    TwoProduct(c.y, b.x, t[10], t[11]);
    return SignOfSum(t, 12);
}

// 1 when c lies left of the line from a to b, -1 when right, 0 when on it; exact.
inline int Orient(const CGeoPoint& a, const CGeoPoint& b, const CGeoPoint& c)
{
    const double acx = a.x - c.x, bcx = b.x - c.x, acy = a.y - c.y, bcy = b.y - c.y;
    const double l = acx * bcy, r = acy * bcx, det = l - r;
    const double bound = 3.3306690738754716e-16 * (std::fabs(l) + std::fabs(r));
    if (det > bound)
        return 1;
    if (-det > bound)
        return -1;
    if (l == 0.0 && r == 0.0)
        return 0;
    return OrientExact(a, b, c);
}

inline bool Same(const CGeoPoint& a, const CGeoPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

inline bool Before(const CGeoPoint& a, const CGeoPoint& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// ----- working memory ------------------------------------------------------------------------

// A piece of contour from a to b; the winding number left of it less the one right of it.
struct Seg {
    CGeoPoint a, b;
    int step;
};

struct Box {
    double x0, y0, x1, y1;
};

struct SplitAt {
    int seg;
    double along;  // position along the piece, for ordering
    CGeoPoint p;
    double reach;  // how near another split point may come before the pieces are tested again
};

// The determinants of v's ends against u's line (twice the triangles' areas, positive left),
// the magnitudes of their products, and the square of the distance rounding reaches times
// u's squared length.
struct Side {
    double da, db, ma, mb, limit;
};

// Marks of half-edges while the result is written.
constexpr char kInside = 1;  // positive winding number left of it, none right of it
constexpr char kWalked = 2;  // already written

class NodedUnion {
public:
    bool Run(const ClipPolygonView& view, ClipResult& result);
    std::size_t Bytes() const;

private:
    bool Read(const ClipPolygonView& view);
    bool Node();
    void BuildGrid();
    void GridCells(const Seg& s);
    void FindSplits();
    void FindSplitsOfFew();
    void FindSplitsOfAll();
    void FindSplitsBySweep();
    void Meet(int i, int j);
    void Apart(int i, int j, int o1, int o2, int o3, int o4);
    Side SideOf(const Seg& u, const Seg& v) const;
    bool Clear(const Seg& u, const Seg& v, int oa, int ob) const;
    bool ClearlyApart(const Seg& u, const Seg& v) const;
    bool TouchAtOneEnd(int i, int j);
    void Touch(int i, int j, bool aa, bool ab, bool ba, bool bb);
    double Reach(const Seg& s, const Seg& t) const;
    void AddCrossing(int i, int j);
    CGeoPoint SnapToEnd(const Seg& s, const Seg& t, const CGeoPoint& x) const;
    void SplitPiece(int i, std::size_t from, std::size_t to);
    void ApplySplits();
    int VertexOf(const CGeoPoint& p);
    void Merge();
    void SortHalfEdges();
    void SortFan(int v);
    bool Wind();
    void FindOuters(int components);
    int OuterAt(int low) const;
    void MarkInside(bool oneComponent);
    bool WindComponent(int start, int component);
    int RayWinding(const CGeoPoint& v);
    void BuildBands();
    bool Trace(ClipResult& result);
    bool TraceRing(int start);
    void EmitWalk(ClipResult& result);
    void EmitRing(ClipResult& result, const int* ids, std::size_t count);

    const CGeoPoint& Origin(int h) const { return vertices_[ends_[h]]; }
    const CGeoPoint& Dest(int h) const { return vertices_[ends_[h ^ 1]]; }
    int StepOf(int h) const { return h & 1 ? -steps_[h >> 1] : steps_[h >> 1]; }
    Seg EdgeAt(int e) const { return Seg{Origin(2 * e), Origin(2 * e + 1), steps_[e]}; }
    int EdgeCount() const { return static_cast<int>(steps_.size()); }
    bool Inside(int h) const { return (side_[h] & kInside) != 0; }

    std::vector<Seg> segs_, nextSegs_;
    std::vector<char> fresh_, nextFresh_;
    // Per piece: kClose (retest its parts when split) and kTwin, and how near split points may
    // come to each end (from pieces that meet it there).
    std::vector<char> close_, nextClose_;
    std::vector<double> reachA_, reachB_, nextReachA_, nextReachB_;
    double rho_ = 0;  // bound on how far rounding moves a piece from the line it came from
    std::vector<SplitAt> splits_, sorted_, points_;
    std::vector<int> few_;
    std::vector<std::pair<double, int>> byX_;  // pieces by the left side of their boxes
    std::vector<Box> sweepBoxes_;              // their boxes in that order
    std::vector<int> near_;                    // places in that order of boxes met by one
    std::vector<Box> boxes_;
    // Grid of cells over the pieces: cell -> pieces, piece -> cells.
    double gx0_ = 0, gy0_ = 0, cell_ = 1;
    int nx_ = 1, ny_ = 1;
    std::vector<int> cellStart_, cellItems_, segCellStart_, segCells_, mark_;
    // The graph: numbered vertices, edges with their summed steps (steps_), half-edges 2e (from
    // the lower-numbered end) and 2e+1 (back) with the numbers of their origins in ends_; cw_ gives
    // each half-edge the next one clockwise round its origin (itself when alone), so cw_[h ^ 1]
    // follows h round the face left of h.
    std::vector<int> table_, pairs_;
    std::vector<CGeoPoint> vertices_;
    std::vector<int> steps_, ends_, head_, cw_, fans_, fan_, wind_, stack_, outers_, component_,
        shift_;
    std::vector<CGeoPoint> lowest_;  // per component, its lowest vertex (x, then y)
    // Horizontal bands of edges for the winding number left of a point.
    double by0_ = 0, band_ = 1;
    int nb_ = 0;
    std::vector<int> bandStart_, bandItems_;
    // Per half-edge its marks (kInside, kWalked), and the number of half-edges marked kInside.
    std::vector<char> side_;
    std::size_t boundary_ = 0;
    std::vector<int> walk_, loop_, seenAt_;
    // The walk being traced came back to one of its vertices (it holds more than one ring).
    bool revisits_ = false;
    std::vector<unsigned> visit_;  // per vertex, the stamp of the last walk through it
    unsigned stamp_ = 0;
};

constexpr int kMaxRounds = 12;
constexpr char kClose = 1;        // near another piece without meeting it
constexpr char kTwin = 2;         // has both ends in common with another piece
constexpr std::size_t kFew = 32;  // fresh pieces tested without a grid
// Up to this many pieces, candidate pairs come from a sweep along x instead of a grid, whose
// set-up costs more than the sweep on small inputs.
constexpr std::size_t kSweepAtMost = 1024;
constexpr int kUnset = INT_MIN;

template <class T> std::size_t Cap(const std::vector<T>& v)
{
    return v.capacity() * sizeof(T);
}

std::size_t NodedUnion::Bytes() const
{
    return Cap(segs_) + Cap(nextSegs_) + Cap(fresh_) + Cap(nextFresh_) + Cap(close_) +
           Cap(nextClose_) + Cap(reachA_) + Cap(reachB_) + Cap(nextReachA_) + Cap(nextReachB_) +
           Cap(splits_) + Cap(few_) + Cap(byX_) + Cap(sweepBoxes_) + Cap(near_) + Cap(boxes_) +
           Cap(sorted_) + Cap(cellStart_) + Cap(cellItems_) + Cap(segCellStart_) + Cap(segCells_) +
           Cap(mark_) + Cap(table_) + Cap(pairs_) + Cap(vertices_) + Cap(steps_) + Cap(ends_) +
           Cap(head_) + Cap(cw_) + Cap(fans_) + Cap(fan_) + Cap(lowest_) + Cap(outers_) +
           Cap(component_) + Cap(shift_) + Cap(wind_) + Cap(stack_) + Cap(bandStart_) +
           Cap(bandItems_) + Cap(side_) + Cap(walk_) + Cap(loop_) + Cap(seenAt_) + Cap(visit_);
}

// ----- input ---------------------------------------------------------------------------------

// The contours' edges as pieces of step 1, repeated points left out; false on malformed input.
bool NodedUnion::Read(const ClipPolygonView& view)
{
    segs_.clear();
    if (view.partCount <= 0)
        return true;
    if (!view.partCounts)
        return false;
    long long offset = 0;
    for (int i = 0; i < view.partCount; ++i) {
        const int count = view.partCounts[i];
        if (count < 0 || (count > 0 && !view.points) ||
            (view.pointCount >= 0 && offset + count > view.pointCount))
            return false;
        const CGeoPoint* pts = count > 0 ? view.points + offset : nullptr;
        offset += count;
        const std::size_t first = segs_.size();
        for (int k = 0; k < count; ++k) {
            if (!std::isfinite(pts[k].x) || !std::isfinite(pts[k].y))
                return false;
            const CGeoPoint& a = pts[k];
            const CGeoPoint& b = pts[k + 1 < count ? k + 1 : 0];
            if (!Same(a, b))
                segs_.push_back(Seg{a, b, 1});
        }
        if (segs_.size() - first < 2)
            segs_.resize(first);  // a lone point or a back-and-forth pair adds no area
    }
    return true;
}

// ----- noding --------------------------------------------------------------------------------

// Splits the pieces until no two meet except at shared ends (or lie on one another wholly).
// Round by round, the fresh pieces are tested against all others. The first round's pieces are
// all fresh; after that, a part of a split piece is fresh only where rounding could have made it
// meet another piece: its piece was near another without meeting it, or two of its split points
// lie closer together than the reach of their meetings (the distance from the meeting point
// within which the other piece stays closer than rounding, which grows as the angle between the
// two narrows). Elsewhere the parts stay within rounding of pieces already known apart. False
// when the rounding of crossing points keeps making new meetings.
bool NodedUnion::Node()
{
    double m = 0, extent = 0;
    for (const Seg& s : segs_) {
        m = std::max({m, std::fabs(s.a.x), std::fabs(s.a.y)});
        extent = std::max({extent, std::fabs(s.b.x - s.a.x), std::fabs(s.b.y - s.a.y)});
    }
    rho_ = 64 * 2.220446049250313e-16 * (m + extent) * kMaxRounds;
    const std::size_t n = segs_.size();
    fresh_.assign(n, 1);
    close_.assign(n, 0);
    reachA_.assign(n, 0.0);
    reachB_.assign(n, 0.0);
    for (int round = 0; round < kMaxRounds; ++round) {
        splits_.clear();
        few_.clear();
        for (int i = 0; i < static_cast<int>(segs_.size()); ++i)
            if (fresh_[i])
                few_.push_back(i);
        if (few_.size() <= kFew) {
            FindSplitsOfFew();
        } else if (segs_.size() <= kSweepAtMost) {
            FindSplitsBySweep();
        } else {
            BuildGrid();
            FindSplits();
        }
        if (splits_.empty())
            return true;  // (no fresh piece at all: nothing was tested)
        ApplySplits();
    }
    return false;
}

void NodedUnion::BuildGrid()
{
    const int n = static_cast<int>(segs_.size());
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, extent = 0;
    boxes_.resize(n);
    for (int i = 0; i < n; ++i) {
        const Seg& s = segs_[i];
        Box& b = boxes_[i];
        b = Box{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                std::max(s.a.y, s.b.y)};
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
        extent += std::max(b.x1 - b.x0, b.y1 - b.y0);
    }
    const double w = x1 - x0, h = y1 - y0;
    // Cells about half as large as a typical piece (where pieces crowd, as round the joins of a
    // zone, fewer far pairs share a cell), but not many more cells than pieces.
    double cell = n > 0 ? 0.5 * extent / n : 1.0;
    const double cap = 8.0 * n + 16;
    if (w * h > cap * cell * cell)
        cell = std::sqrt(w * h / cap);
    cell = std::max({cell, w / cap, h / cap, 1e-300});
    gx0_ = x0;
    gy0_ = y0;
    cell_ = cell;
    nx_ = std::max(1, std::min(static_cast<int>(w / cell) + 1, static_cast<int>(cap)));
    ny_ = std::max(1, std::min(static_cast<int>(h / cell) + 1, static_cast<int>(cap)));

    segCellStart_.assign(n + 1, 0);
    segCells_.clear();
    for (int i = 0; i < n; ++i) {
        segCellStart_[i] = static_cast<int>(segCells_.size());
        GridCells(segs_[i]);
    }
    segCellStart_[n] = static_cast<int>(segCells_.size());
    // Counting sort of (cell, piece) by cell.
    cellStart_.assign(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
    for (int c : segCells_)
        ++cellStart_[c + 1];
    for (std::size_t c = 1; c < cellStart_.size(); ++c)
        cellStart_[c] += cellStart_[c - 1];
    cellItems_.resize(segCells_.size());
    std::vector<int>& fill = mark_;
    fill.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (int i = 0; i < n; ++i)
        for (int k = segCellStart_[i]; k < segCellStart_[i + 1]; ++k)
            cellItems_[fill[segCells_[k]]++] = i;
}

// The cells a piece passes through, row by row, each row's x range widened by a margin so that
// rounding never leaves a cell out.
void NodedUnion::GridCells(const Seg& s)
{
    const double margin = 0.01 * cell_ + 1e-15 * (std::fabs(gx0_) + std::fabs(gy0_));
    const double inverse = 1.0 / cell_;  // (truncation and clamping give floor's cells)
    auto col = [&](double x) {
        return std::clamp(static_cast<int>((x - gx0_) * inverse), 0, nx_ - 1);
    };
    auto row = [&](double y) {
        return std::clamp(static_cast<int>((y - gy0_) * inverse), 0, ny_ - 1);
    };
    const CGeoPoint& lo = s.a.y <= s.b.y ? s.a : s.b;
    const CGeoPoint& hi = s.a.y <= s.b.y ? s.b : s.a;
    const int r0 = row(lo.y - margin), r1 = row(hi.y + margin);
    const double dy = hi.y - lo.y, dxdy = dy > 0 ? (hi.x - lo.x) / dy : 0.0;
    for (int r = r0; r <= r1; ++r) {
        double xa = lo.x, xb = hi.x;
        if (dy > 0 && r0 != r1) {
            const double ya = std::clamp(gy0_ + r * cell_, lo.y, hi.y);
            const double yb = std::clamp(gy0_ + (r + 1) * cell_, lo.y, hi.y);
            xa = ya == lo.y ? lo.x : (ya == hi.y ? hi.x : lo.x + (ya - lo.y) * dxdy);
            xb = yb == hi.y ? hi.x : (yb == lo.y ? lo.x : lo.x + (yb - lo.y) * dxdy);
        }
        const int c0 = col(std::min(xa, xb) - margin), c1 = col(std::max(xa, xb) + margin);
        for (int c = c0; c <= c1; ++c)
            segCells_.push_back(r * nx_ + c);
    }
}

// A few fresh pieces: each tested against every piece whose box meets its box. One pass over
// all pieces keeps those whose box meets the fresh pieces' common box (in byX_'s second
// members); only they are tested against each fresh piece.
void NodedUnion::FindSplitsOfFew()
{
    const int n = static_cast<int>(segs_.size());
    boxes_.resize(n);
    Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i : few_) {
        const Seg& s = segs_[i];
        const Box& b = boxes_[i] = Box{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y),
                                       std::max(s.a.x, s.b.x), std::max(s.a.y, s.b.y)};
        all = Box{std::min(all.x0, b.x0), std::min(all.y0, b.y0), std::max(all.x1, b.x1),
                  std::max(all.y1, b.y1)};
    }
    byX_.clear();
    for (int j = 0; j < n; ++j) {
        const Seg& s = segs_[j];
        const Box b{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                    std::max(s.a.y, s.b.y)};
        if (b.x1 < all.x0 || all.x1 < b.x0 || b.y1 < all.y0 || all.y1 < b.y0)
            continue;
        boxes_[j] = b;
        byX_.emplace_back(0.0, j);
    }
    for (int i : few_) {
        const Box bi = boxes_[i];
        for (const auto& [unused, j] : byX_) {
            const Box& bj = boxes_[j];
            if (bj.x1 < bi.x0 || bi.x1 < bj.x0 || bj.y1 < bi.y0 || bi.y1 < bj.y0)
                continue;
            if (i != j && !(fresh_[j] && j < i))
                Meet(i, j);
        }
    }
}

// Pieces in order of their boxes' left sides: each is met with the pieces after it whose boxes
// start before its box ends and overlap it in y, where either of the two is fresh. The boxes
// are read in that order (sweepBoxes_), and those overlapping in y gathered without branching.
void NodedUnion::FindSplitsBySweep()
{
    const int n = static_cast<int>(segs_.size());
    boxes_.resize(n);
    byX_.resize(n);
    for (int i = 0; i < n; ++i) {
        const Seg& s = segs_[i];
        boxes_[i] = Box{std::min(s.a.x, s.b.x), std::min(s.a.y, s.b.y), std::max(s.a.x, s.b.x),
                        std::max(s.a.y, s.b.y)};
        byX_[i] = {boxes_[i].x0, i};
    }
    std::sort(byX_.begin(), byX_.end());
    sweepBoxes_.resize(n);
    for (int k = 0; k < n; ++k)
        sweepBoxes_[k] = boxes_[byX_[k].second];
    near_.resize(n);
    for (int k = 0; k < n; ++k) {
        const int i = byX_[k].second;
        const Box bi = sweepBoxes_[k];
        int count = 0;
        for (int m = k + 1; m < n && sweepBoxes_[m].x0 <= bi.x1; ++m) {
            const Box& bj = sweepBoxes_[m];
            near_[count] = m;
            count += !((bj.y1 < bi.y0) | (bi.y1 < bj.y0));
        }
        for (int c = 0; c < count; ++c) {
            const int j = byX_[near_[c]].second;
            if (fresh_[i] || fresh_[j])
                Meet(std::min(i, j), std::max(i, j));
        }
    }
}

void NodedUnion::FindSplits()
{
    const int n = static_cast<int>(segs_.size());
    mark_.assign(n, -1);
    if (few_.size() == static_cast<std::size_t>(n)) {
        FindSplitsOfAll();
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (!fresh_[i])
            continue;
        const Box bi = boxes_[i];
        for (int k = segCellStart_[i]; k < segCellStart_[i + 1]; ++k) {
            const int c = segCells_[k];
            for (int m = cellStart_[c]; m < cellStart_[c + 1]; ++m) {
                const int j = cellItems_[m];
                const Box& bj = boxes_[j];
                if (bj.x1 < bi.x0 || bi.x1 < bj.x0 || bj.y1 < bi.y0 || bi.y1 < bj.y0)
                    continue;
                if (j == i || (fresh_[j] && j < i) || mark_[j] == i)
                    continue;  // itself, met when j was the fresh one, or met in another cell
                mark_[j] = i;
                Meet(i, j);
            }
        }
    }
}

// Every piece fresh (the first round): each pair is met from its lower piece; a cell's pieces
// are in order, so only its pieces above i are read.
void NodedUnion::FindSplitsOfAll()
{
    const int n = static_cast<int>(segs_.size());
    for (int i = 0; i < n; ++i) {
        const Box bi = boxes_[i];
        for (int k = segCellStart_[i]; k < segCellStart_[i + 1]; ++k) {
            const int c = segCells_[k];
            for (int m = cellStart_[c + 1] - 1; m >= cellStart_[c]; --m) {
                const int j = cellItems_[m];
                if (j <= i)
                    break;
                const Box& bj = boxes_[j];
                if (bj.x1 < bi.x0 || bi.x1 < bj.x0 || bj.y1 < bi.y0 || bi.y1 < bj.y0 ||
                    mark_[j] == i)
                    continue;
                mark_[j] = i;
                Meet(i, j);
            }
        }
    }
}

// p on the line of s strictly between its ends (p known to lie on that line).
inline bool Within(const Seg& s, const CGeoPoint& p)
{
    return !Same(p, s.a) && !Same(p, s.b) && p.x >= std::min(s.a.x, s.b.x) &&
           p.x <= std::max(s.a.x, s.b.x) && p.y >= std::min(s.a.y, s.b.y) &&
           p.y <= std::max(s.a.y, s.b.y);
}

inline double Along(const Seg& s, const CGeoPoint& p)
{
    return (p.x - s.a.x) * (s.b.x - s.a.x) + (p.y - s.a.y) * (s.b.y - s.a.y);
}

// Whether v lies wholly on one side of u's line, both ends farther from it than rounding
// reaches; the side decided exactly (oa, ob: v's ends against u's line).
bool NodedUnion::Clear(const Seg& u, const Seg& v, int oa, int ob) const
{
    if (oa != ob || oa == 0)
        return false;
    const Side side = SideOf(u, v);
    return side.da * side.da > side.limit && side.db * side.db > side.limit;
}

// The same without exact orientations: only where the floating-point determinants' signs are
// certain (their error is below 4 eps times the sum of the products' magnitudes); false when
// they are not, and the exact route decides.
bool NodedUnion::ClearlyApart(const Seg& u, const Seg& v) const
{
    const Side side = SideOf(u, v);
    constexpr double kBound = 4 * 2.220446049250313e-16;
    if (!(std::fabs(side.da) > kBound * side.ma) || !(std::fabs(side.db) > kBound * side.mb) ||
        (side.da > 0) != (side.db > 0))
        return false;
    return side.da * side.da > side.limit && side.db * side.db > side.limit;
}

// Pieces i and j, whose boxes meet (every caller has checked them): the splits where they meet,
// the reach at their common ends, or whether they come close.
void NodedUnion::Meet(int i, int j)
{
    const Seg& s = segs_[i];
    const Seg& t = segs_[j];
    // Pieces that follow one another along a contour meet only at their common end unless the
    // three points lie on one line, and most other candidates lie clearly apart.
    if (TouchAtOneEnd(i, j) || ClearlyApart(s, t) || ClearlyApart(t, s))
        return;
    const int o1 = Orient(s.a, s.b, t.a), o2 = Orient(s.a, s.b, t.b);
    const int o3 = Orient(t.a, t.b, s.a), o4 = Orient(t.a, t.b, s.b);
    if ((o1 == o2 && o1 != 0) || (o3 == o4 && o3 != 0)) {
        Apart(i, j, o1, o2, o3, o4);
        return;
    }
    if (o1 * o2 < 0 && o3 * o4 < 0) {
        AddCrossing(i, j);
        return;
    }
    // Touching ends and collinear overlaps: split at every end lying inside the other piece.
    const std::size_t before = splits_.size();
    const double reach = Reach(s, t);
    if (o1 == 0 && Within(s, t.a))
        splits_.push_back(SplitAt{i, Along(s, t.a), t.a, reach});
    if (o2 == 0 && Within(s, t.b))
        splits_.push_back(SplitAt{i, Along(s, t.b), t.b, reach});
    if (o3 == 0 && Within(t, s.a))
        splits_.push_back(SplitAt{j, Along(t, s.a), s.a, reach});
    if (o4 == 0 && Within(t, s.b))
        splits_.push_back(SplitAt{j, Along(t, s.b), s.b, reach});
    if (splits_.size() > before) {
        // The piece whose end touches carries the reach at that end.
        for (std::size_t k = before; k < splits_.size(); ++k) {
            const Seg& other = splits_[k].seg == i ? t : s;
            const int o = splits_[k].seg == i ? j : i;
            double& r = Same(splits_[k].p, other.a) ? reachA_[o] : reachB_[o];
            r = std::max(r, reach);
        }
        return;
    }
    Apart(i, j, o1, o2, o3, o4);
}

Side NodedUnion::SideOf(const Seg& u, const Seg& v) const
{
    const double dx = u.b.x - u.a.x, dy = u.b.y - u.a.y;
    const double pa = dx * (v.a.y - u.a.y), qa = dy * (v.a.x - u.a.x);
    const double pb = dx * (v.b.y - u.a.y), qb = dy * (v.b.x - u.a.x);
    return Side{pa - qa, pb - qb, std::fabs(pa) + std::fabs(qa), std::fabs(pb) + std::fabs(qb),
                4 * rho_ * rho_ * (dx * dx + dy * dy)};
}

// Pieces i and j with exactly one end in common whose other ends do not lie on one line with
// it meet only there: the shared end gets the pair's reach. False (nothing done) otherwise.
bool NodedUnion::TouchAtOneEnd(int i, int j)
{
    const Seg& s = segs_[i];
    const Seg& t = segs_[j];
    const bool aa = Same(s.a, t.a), ab = Same(s.a, t.b), ba = Same(s.b, t.a), bb = Same(s.b, t.b);
    if (aa + ab + ba + bb != 1 || Orient(s.a, s.b, aa || ba ? t.b : t.a) == 0)
        return false;
    Touch(i, j, aa, ab, ba, bb);
    return true;
}

// Pieces i and j meet at their common ends only (aa: s.a is t.a, and so on): those ends get the
// pair's reach, and pieces lying on one another are marked.
void NodedUnion::Touch(int i, int j, bool aa, bool ab, bool ba, bool bb)
{
    if ((aa && bb) || (ab && ba)) {  // one lies on the other
        close_[i] |= kTwin;
        close_[j] |= kTwin;
    }
    const double reach = Reach(segs_[i], segs_[j]);
    if (aa || ab)
        reachA_[i] = std::max(reachA_[i], reach);
    if (ba || bb)
        reachB_[i] = std::max(reachB_[i], reach);
    if (aa || ba)
        reachA_[j] = std::max(reachA_[j], reach);
    if (ab || bb)
        reachB_[j] = std::max(reachB_[j], reach);
}

// How far from a meeting point of s and t the two stay within a few roundings of each other.
inline double NodedUnion::Reach(const Seg& s, const Seg& t) const
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, ex = t.b.x - t.a.x, ey = t.b.y - t.a.y;
    const double cross = std::fabs(dx * ey - dy * ex);
    if (cross == 0)
        return INFINITY;
    // 1 / sine of the angle, bounded from above by the lengths' sums of |dx| and |dy|.
    return 2 * rho_ *
           (1 + (std::fabs(dx) + std::fabs(dy)) * (std::fabs(ex) + std::fabs(ey)) / cross);
}

// s and t do not meet (or only at a shared end). Shared ends get the pair's reach; pieces that
// come nearer each other than rounding could bridge are marked close.
void NodedUnion::Apart(int i, int j, int o1, int o2, int o3, int o4)
{
    const Seg& s = segs_[i];
    const Seg& t = segs_[j];
    const bool aa = Same(s.a, t.a), ab = Same(s.a, t.b), ba = Same(s.b, t.a), bb = Same(s.b, t.b);
    if (aa || ab || ba || bb) {
        Touch(i, j, aa, ab, ba, bb);
        return;
    }
    // One piece wholly on one side of the other's line, both ends farther than rounding reaches.
    if (!Clear(s, t, o1, o2) && !Clear(t, s, o3, o4)) {
        close_[i] |= kClose;
        close_[j] |= kClose;
    }
}

// The crossing point of two pieces that cross properly, computed along the shorter one and kept
// inside both pieces' boxes.
void NodedUnion::AddCrossing(int i, int j)
{
    const Seg& s = segs_[i];
    const Seg& t = segs_[j];
    const double ls = std::fabs(s.b.x - s.a.x) + std::fabs(s.b.y - s.a.y);
    const double lt = std::fabs(t.b.x - t.a.x) + std::fabs(t.b.y - t.a.y);
    const Seg& p = ls <= lt ? s : t;
    const Seg& q = ls <= lt ? t : s;
    const double dx = p.b.x - p.a.x, dy = p.b.y - p.a.y;
    const double ex = q.b.x - q.a.x, ey = q.b.y - q.a.y;
    const double fx = q.a.x - p.a.x, fy = q.a.y - p.a.y;
    const double u = std::clamp((fx * ey - fy * ex) / (dx * ey - dy * ex), 0.0, 1.0);
    CGeoPoint x{p.a.x + u * dx, p.a.y + u * dy};
    x.x = std::clamp(x.x, std::max(std::min(s.a.x, s.b.x), std::min(t.a.x, t.b.x)),
                     std::min(std::max(s.a.x, s.b.x), std::max(t.a.x, t.b.x)));
    x.y = std::clamp(x.y, std::max(std::min(s.a.y, s.b.y), std::min(t.a.y, t.b.y)),
                     std::min(std::max(s.a.y, s.b.y), std::max(t.a.y, t.b.y)));
    x = SnapToEnd(s, t, x);
    const double reach = Reach(s, t);
    splits_.push_back(SplitAt{i, Along(s, x), x, reach});
    splits_.push_back(SplitAt{j, Along(t, x), x, reach});
}

// A crossing is taken at an end of either piece when that end lies within rounding of the
// computed point, or of the other piece's line (where two pieces run nearly parallel, the
// crossing's place along them is ill-conditioned while their distance is not): a new point a
// hair away from an end would only make new crossings with the pieces at that end.
CGeoPoint NodedUnion::SnapToEnd(const Seg& s, const Seg& t, const CGeoPoint& x) const
{
    constexpr double kEps = 2.220446049250313e-16;
    const double tx = 4 * kEps * std::fabs(x.x), ty = 4 * kEps * std::fabs(x.y);
    CGeoPoint best = x;
    double bestDistance = INFINITY;
    auto consider = [&](const CGeoPoint& e, const Seg& other) {
        const double dx = std::fabs(e.x - x.x), dy = std::fabs(e.y - x.y);
        bool take = dx <= tx && dy <= ty;
        if (!take && e.x >= std::min(other.a.x, other.b.x) &&
            e.x <= std::max(other.a.x, other.b.x) && e.y >= std::min(other.a.y, other.b.y) &&
            e.y <= std::max(other.a.y, other.b.y)) {
            const double ux = other.b.x - other.a.x, uy = other.b.y - other.a.y;
            const double cross = ux * (e.y - other.a.y) - uy * (e.x - other.a.x);
            const double tol = 4 * kEps * (std::fabs(e.x) + std::fabs(e.y));
            take = cross * cross <= tol * tol * (ux * ux + uy * uy);
        }
        if (take && dx + dy < bestDistance) {
            bestDistance = dx + dy;
            best = e;
        }
    };
    consider(s.a, t);
    consider(s.b, t);
    consider(t.a, s);
    consider(t.b, s);
    return best;
}

// Replaces every split piece by its parts in order along it; the parts are the fresh pieces of
// the next round.
void NodedUnion::ApplySplits()
{
    // Splits grouped by piece (counting sort), each group in order along its piece.
    const int n = static_cast<int>(segs_.size());
    mark_.assign(n + 1, 0);
    for (const SplitAt& sp : splits_)
        ++mark_[sp.seg + 1];
    for (int i = 0; i < n; ++i)
        mark_[i + 1] += mark_[i];
    sorted_.resize(splits_.size());
    for (const SplitAt& sp : splits_)
        sorted_[mark_[sp.seg]++] = sp;
    splits_.swap(sorted_);
    for (std::size_t a = 0; a < splits_.size();) {
        std::size_t b = a + 1;
        while (b < splits_.size() && splits_[b].seg == splits_[a].seg)
            ++b;
        if (b - a > 1)
            std::sort(splits_.begin() + a, splits_.begin() + b,
                      [](const SplitAt& p, const SplitAt& q) { return p.along < q.along; });
        a = b;
    }
    nextSegs_.clear();
    nextFresh_.clear();
    nextClose_.clear();
    nextReachA_.clear();
    nextReachB_.clear();
    std::size_t k = 0;
    for (int i = 0; i < n; ++i) {
        std::size_t to = k;
        while (to < splits_.size() && splits_[to].seg == i)
            ++to;
        if (to == k) {
            nextSegs_.push_back(segs_[i]);
            nextFresh_.push_back(0);
            nextClose_.push_back(close_[i]);
            nextReachA_.push_back(reachA_[i]);
            nextReachB_.push_back(reachB_[i]);
        } else {
            SplitPiece(i, k, to);
        }
        k = to;
    }
    segs_.swap(nextSegs_);
    fresh_.swap(nextFresh_);
    close_.swap(nextClose_);
    reachA_.swap(nextReachA_);
    reachB_.swap(nextReachB_);
}

// Writes the parts of piece i at the split points splits_[from, to) (in order along it). The
// parts are fresh when the piece was close to another or two of its points lie within the
// reach of either's meeting.
void NodedUnion::SplitPiece(int i, std::size_t from, std::size_t to)
{
    const Seg s = segs_[i];
    points_.clear();
    points_.push_back(SplitAt{i, 0, s.a, reachA_[i]});
    double reachB = reachB_[i];
    for (std::size_t k = from; k < to; ++k) {
        const SplitAt& sp = splits_[k];
        if (Same(sp.p, points_.back().p))
            points_.back().reach = std::max(points_.back().reach, sp.reach);
        else if (Same(sp.p, s.b))
            reachB = std::max(reachB, sp.reach);
        else
            points_.push_back(sp);
    }
    points_.push_back(SplitAt{i, 0, s.b, reachB});
    bool crowded = close_[i] != 0;
    for (std::size_t k = 0; k + 1 < points_.size() && !crowded; ++k) {
        const double dx = points_[k + 1].p.x - points_[k].p.x;
        const double dy = points_[k + 1].p.y - points_[k].p.y;
        const double r = std::max(points_[k].reach, points_[k + 1].reach);
        crowded = dx * dx + dy * dy < r * r;
    }
    const bool split = points_.size() > 2;
    for (std::size_t k = 0; k + 1 < points_.size(); ++k) {
        nextSegs_.push_back(Seg{points_[k].p, points_[k + 1].p, s.step});
        nextFresh_.push_back(split && crowded ? 1 : 0);
        nextClose_.push_back(close_[i]);
        nextReachA_.push_back(points_[k].reach);
        nextReachB_.push_back(points_[k + 1].reach);
    }
}

// ----- the graph -----------------------------------------------------------------------------

// The number of the vertex at p, numbering new points as they come (a hash table on the
// coordinates; -0 and +0 are one point).
int NodedUnion::VertexOf(const CGeoPoint& p)
{
    const double x = p.x + 0.0, y = p.y + 0.0;
    std::uint64_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    std::uint64_t h =
        bx * 0x9E3779B97F4A7C15ull ^ (by + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t k = h & mask;; k = (k + 1) & mask) {
        const int id = table_[k];
        if (id < 0) {
            table_[k] = static_cast<int>(vertices_.size());
            vertices_.push_back(p);
            return table_[k];
        }
        if (Same(vertices_[id], p))
            return id;
    }
}

// Pieces lying on one another become one edge (from its lower-numbered end to the other)
// carrying the sum of their steps; edges whose steps cancel are left out.
void NodedUnion::Merge()
{
    std::size_t size = 16;
    while (size < 4 * segs_.size())
        size *= 2;
    table_.assign(size, -1);
    vertices_.clear();
    steps_.clear();
    ends_.clear();
    // A second table finds the pieces that join the same two vertices; noding marked them all
    // (most inputs have none: the table is cleared only when one comes).
    bool twins = false;
    const std::size_t mask = size - 1;
    int last = -1;  // the vertex of the piece before's second end
    for (std::size_t i = 0; i < segs_.size(); ++i) {
        const Seg& s = segs_[i];
        int u = i > 0 && Same(segs_[i - 1].b, s.a) ? last : VertexOf(s.a);
        int v = VertexOf(s.b), step = s.step;
        last = v;
        if (u > v) {
            std::swap(u, v);
            step = -step;
        }
        if (close_[i] & kTwin) {
            if (!twins) {
                pairs_.assign(size, -1);
                twins = true;
            }
            const std::uint64_t key =
                (static_cast<std::uint64_t>(u) << 32) | static_cast<unsigned>(v);
            std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            std::size_t k = h & mask;
            while (pairs_[k] >= 0 && (ends_[2 * pairs_[k]] != u || ends_[2 * pairs_[k] + 1] != v))
                k = (k + 1) & mask;
            if (pairs_[k] >= 0) {
                steps_[pairs_[k]] += step;
                continue;
            }
            pairs_[k] = static_cast<int>(steps_.size());
        }
        steps_.push_back(step);
        ends_.push_back(u);
        ends_.push_back(v);
    }
    if (twins) {
        std::size_t kept = 0;
        for (std::size_t e = 0; e < steps_.size(); ++e)
            if (steps_[e] != 0) {
                steps_[kept] = steps_[e];
                ends_[2 * kept] = ends_[2 * e];
                ends_[2 * kept + 1] = ends_[2 * e + 1];
                ++kept;
            }
        steps_.resize(kept);
        ends_.resize(2 * kept);
    }
}

// Links each half-edge to the next one clockwise round its origin (cw_). The half-edges of each
// origin are first linked into a cycle in any order, which is already the order round a vertex
// with one or two of them (most vertices); larger fans (vertices in fans_) are then sorted
// counter-clockwise from the direction +x.
void NodedUnion::SortHalfEdges()
{
    const int hn = static_cast<int>(ends_.size());
    head_.assign(vertices_.size(), -1);
    cw_.resize(hn);
    fans_.clear();
    int* head = head_.data();
    int* cw = cw_.data();
    const int* ends = ends_.data();
    for (int h = 0; h < hn; ++h) {
        const int v = ends[h], first = head[v];
        if (first < 0) {
            head[v] = h;
            cw[h] = h;
            continue;
        }
        const int next = cw[first];
        if (next != first && cw[next] == first)
            fans_.push_back(v);  // the third half-edge at v
        cw[h] = next;
        cw[first] = h;
    }
    for (int v : fans_)
        SortFan(v);
}

void NodedUnion::SortFan(int v)
{
    auto upper = [](const CGeoPoint& o, const CGeoPoint& d) {
        return d.y > o.y || (d.y == o.y && d.x > o.x);
    };
    const int first = head_[v];
    fan_.assign(1, first);
    for (int h = cw_[first]; h != first; h = cw_[h])
        fan_.push_back(h);
    const CGeoPoint& o = vertices_[v];
    std::sort(fan_.begin(), fan_.end(), [&](int g, int h) {
        const bool ug = upper(o, Dest(g)), uh = upper(o, Dest(h));
        if (ug != uh)
            return ug;
        return Orient(o, Dest(g), Dest(h)) > 0;
    });
    int before = fan_.back();
    for (int h : fan_) {
        cw_[h] = before;
        before = h;
    }
}

// Winding numbers of the faces left of every half-edge. Each component is numbered from one of
// its half-edges by stepping across edges (WindComponent); then all its numbers are shifted so
// that its outer face gets the winding number counted along a ray from its lowest vertex, and
// the half-edges between a positive face on their left and another on their right are marked
// kInside.
bool NodedUnion::Wind()
{
    const int hn = static_cast<int>(ends_.size());
    wind_.assign(hn, kUnset);
    component_.assign(hn, -1);
    int components = 0;
    for (int h0 = 0; h0 < hn; ++h0)
        if (wind_[h0] == kUnset && !WindComponent(h0, components++))
            return false;
    FindOuters(components);
    nb_ = 0;
    if (outers_.size() > 1)
        BuildBands();
    shift_.resize(outers_.size());
    for (std::size_t c = 0; c < outers_.size(); ++c)
        shift_[c] = (nb_ > 0 ? RayWinding(Origin(outers_[c])) : 0) - wind_[outers_[c]];
    MarkInside(components == 1);
    return true;
}

// outers_: per component, the half-edge with its outer face on the left, found at the
// component's lowest vertex (an edge's two halves lie in one component).
void NodedUnion::FindOuters(int components)
{
    outers_.assign(components, -1);
    if (components == 1) {
        int low = -1;
        CGeoPoint lowest{INFINITY, INFINITY};
        for (int v = 0; v < static_cast<int>(vertices_.size()); ++v)
            if (head_[v] >= 0 && Before(vertices_[v], lowest)) {
                lowest = vertices_[v];
                low = v;
            }
        outers_[0] = OuterAt(head_[low]);
        return;
    }
    lowest_.assign(components, CGeoPoint{INFINITY, INFINITY});
    for (int e = 0; e < EdgeCount(); ++e) {
        const int c = component_[2 * e];
        const Seg s = EdgeAt(e);
        if (Before(s.a, lowest_[c])) {
            lowest_[c] = s.a;
            outers_[c] = 2 * e;
        }
        if (Before(s.b, lowest_[c])) {
            lowest_[c] = s.b;
            outers_[c] = 2 * e + 1;
        }
    }
    for (int& o : outers_)
        o = OuterAt(o);
}

// Shifts each component's numbers by shift_ and marks the boundary half-edges kInside.
void NodedUnion::MarkInside(bool oneComponent)
{
    const int hn = static_cast<int>(ends_.size());
    side_.resize(hn);
    char* side = side_.data();
    const int* wind = wind_.data();
    const int* component = component_.data();
    const int* shift = shift_.data();
    std::size_t boundary = 0;
    for (int h = 0; h < hn; h += 2) {
        const int s = oneComponent ? shift[0] : shift[component[h]];
        const int w = wind[h] + s, across = wind[h + 1] + s;
        const char left = w > 0 && across <= 0 ? kInside : 0;
        const char right = across > 0 && w <= 0 ? kInside : 0;
        side[h] = left;
        side[h + 1] = right;
        boundary += static_cast<std::size_t>(left + right);
    }
    boundary_ = boundary;
}

// At the lowest vertex of a component (x, then y; the origin of half-edge low) all edges leave
// towards +x or straight up; the most counter-clockwise of them (of those pointing up or along
// +x, when there are any) has the component's outer face on its left.
int NodedUnion::OuterAt(int low) const
{
    const CGeoPoint& v = Origin(low);
    auto upper = [&](int h) {
        const CGeoPoint& d = Dest(h);
        return d.y > v.y || (d.y == v.y && d.x > v.x);
    };
    int best = low;
    bool bestUpper = upper(low);
    for (int h = cw_[low]; h != low; h = cw_[h]) {
        const bool u = upper(h);
        if (u != bestUpper ? u : Orient(v, Dest(best), Dest(h)) > 0) {
            best = h;
            bestUpper = u;
        }
    }
    return best;
}

// Numbers the faces of the component of half-edge start, 0 left of it: each face is walked
// once, and the face across each of its edges gets its number less the edge's step. False when
// a face is reached with two different numbers.
bool NodedUnion::WindComponent(int start, int component)
{
    // Plain pointers and a stack of fixed size (a half-edge is pushed only when its number is
    // first set), so that nothing is read again after each store.
    int* wind = wind_.data();
    int* comp = component_.data();
    const int* cw = cw_.data();
    const int* steps = steps_.data();
    if (stack_.size() < ends_.size())
        stack_.resize(ends_.size());
    int* stack = stack_.data();
    int top = 0;
    wind[start] = 0;
    stack[top++] = start;
    while (top > 0) {
        const int f = stack[--top];
        if (comp[f] >= 0)
            continue;  // its face was walked from another of its half-edges
        const int w = wind[f];
        int h = f;
        do {
            if (wind[h] != w) {
                if (wind[h] != kUnset)
                    return false;
                wind[h] = w;
            }
            comp[h] = component;
            const int t = h ^ 1, across = w - (h & 1 ? -steps[h >> 1] : steps[h >> 1]);
            if (wind[t] == kUnset) {
                wind[t] = across;
                stack[top++] = t;
            } else if (wind[t] != across) {
                return false;
            }
            h = cw[t];
        } while (h != f);
    }
    return true;
}

void NodedUnion::BuildBands()
{
    const int en = EdgeCount();
    double y0 = INFINITY, y1 = -INFINITY;
    for (const CGeoPoint& p : vertices_) {  // (vertices whose edges all cancelled too)
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    nb_ = std::clamp(en / 4, 1, 1 << 16);
    by0_ = y0;
    band_ = std::max((y1 - y0) / nb_, 1e-300);
    auto band = [&](double y) {
        return std::clamp(static_cast<int>(std::floor((y - by0_) / band_)), 0, nb_ - 1);
    };
    bandStart_.assign(nb_ + 1, 0);
    for (int e = 0; e < en; ++e)
        if (const Seg s = EdgeAt(e); s.a.y != s.b.y)
            for (int k = band(std::min(s.a.y, s.b.y)); k <= band(std::max(s.a.y, s.b.y)); ++k)
                ++bandStart_[k + 1];
    for (int k = 0; k < nb_; ++k)
        bandStart_[k + 1] += bandStart_[k];
    bandItems_.resize(bandStart_[nb_]);
    mark_.assign(bandStart_.begin(), bandStart_.end() - 1);
    for (int e = 0; e < en; ++e) {
        const Seg s = EdgeAt(e);
        if (s.a.y != s.b.y)
            for (int k = band(std::min(s.a.y, s.b.y)); k <= band(std::max(s.a.y, s.b.y)); ++k)
                bandItems_[mark_[k]++] = e;
    }
}

// The winding number just left of v (above the ray's line by an infinitesimal): the steps of the
// edges crossing the ray from v towards -x, half-open in y.
int NodedUnion::RayWinding(const CGeoPoint& v)
{
    const int k = std::clamp(static_cast<int>(std::floor((v.y - by0_) / band_)), 0, nb_ - 1);
    int w = 0;
    for (int m = bandStart_[k]; m < bandStart_[k + 1]; ++m) {
        const Seg s = EdgeAt(bandItems_[m]);
        const bool up = s.a.y < s.b.y;
        const CGeoPoint& lo = up ? s.a : s.b;
        const CGeoPoint& hi = up ? s.b : s.a;
        if (lo.y <= v.y && v.y < hi.y && std::min(lo.x, hi.x) < v.x && Orient(lo, hi, v) < 0)
            w += up ? -s.step : s.step;
    }
    return w;
}

// ----- output --------------------------------------------------------------------------------

// The walk from the half-edge start, each step turning to the first boundary half-edge
// clockwise from the way back, so that inside is left of every half-edge walked; the origins'
// vertex numbers go to walk_, and revisits_ tells whether a vertex came twice.
bool NodedUnion::TraceRing(int start)
{
    walk_.clear();
    if (++stamp_ == 0) {  // the stamps wrapped round: forget them all
        std::fill(visit_.begin(), visit_.end(), 0u);
        stamp_ = 1;
    }
    // Plain pointers: the stores to side_ (chars) would make the vectors be read again.
    char* side = side_.data();
    const int* cw = cw_.data();
    const int* ends = ends_.data();
    unsigned* visit = visit_.data();
    const unsigned stamp = stamp_;
    bool revisits = false;
    int h = start;
    const std::size_t limit = ends_.size();
    do {
        if (walk_.size() > limit || (side[h] & kWalked))
            return false;
        side[h] |= kWalked;
        const int v = ends[h];
        walk_.push_back(v);
        revisits |= visit[v] == stamp;
        visit[v] = stamp;
        // Round the way back, h ^ 1 itself last: it is never inside, while h is.
        int g = cw[h ^ 1];
        while (!(side[g] & kInside)) {
            if (side[g ^ 1] & kInside)
                return false;  // the face left of h would not be inside
            g = cw[g];
        }
        h = g;
    } while (h != start);
    revisits_ = revisits;
    return true;
}

// Writes walk_ as rings: where the walk comes back to a vertex, the loop since its last visit
// becomes a ring of its own (an outer ring and a hole touching at a vertex stay two rings).
void NodedUnion::EmitWalk(ClipResult& result)
{
    if (!revisits_) {
        EmitRing(result, walk_.data(), walk_.size());
        return;
    }
    loop_.clear();
    for (std::size_t i = 0; i <= walk_.size(); ++i) {
        const int v = walk_[i % walk_.size()];
        if (seenAt_[v] != 0) {
            const std::size_t from = seenAt_[v] - 1;
            for (std::size_t k = from; k < loop_.size(); ++k)
                seenAt_[loop_[k]] = 0;
            EmitRing(result, loop_.data() + from, loop_.size() - from);
            loop_.resize(from);
        }
        if (i < walk_.size()) {
            loop_.push_back(v);
            seenAt_[v] = static_cast<int>(loop_.size());
        }
    }
}

// The ring through the vertices ids (inside to its left) written straight into the result,
// cleaned there, clockwise when outer and counter-clockwise when a hole, closed.
void NodedUnion::EmitRing(ClipResult& result, const int* ids, std::size_t count)
{
    std::vector<CGeoPoint>& out = result.points;
    const std::size_t at = out.size();
    for (std::size_t k = 0; k < count; ++k)
        out.push_back(vertices_[ids[k]]);
    double area = 0;
    const int n = CleanRingPoints(out.data() + at, static_cast<int>(count), &area);
    out.resize(at + static_cast<std::size_t>(n));
    if (n == 0)
        return;
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(at), out.end());
    const CGeoPoint first = out[at];
    out.push_back(first);
    result.partCounts.push_back(n + 1);
    result.holes.push_back(area < 0 ? 1 : 0);
}

bool NodedUnion::Trace(ClipResult& result)
{
    const int hn = static_cast<int>(ends_.size());
    // seenAt_ is all zero between walks (EmitWalk clears what it marks), so it only grows.
    if (seenAt_.size() < vertices_.size())
        seenAt_.resize(vertices_.size(), 0);
    if (visit_.size() < vertices_.size())
        visit_.resize(vertices_.size(), 0u);
    // Room for every boundary half-edge's origin and each ring's closing point (a ring has at
    // least three), so that the result grows once.
    result.points.reserve(result.points.size() + boundary_ + boundary_ / 3 + 1);
    for (int h = 0; h < hn; ++h) {
        if (side_[h] != kInside)
            continue;
        if (!TraceRing(h))
            return false;
        EmitWalk(result);
    }
    return true;
}

bool NodedUnion::Run(const ClipPolygonView& view, ClipResult& result)
{
    if (!Read(view))
        return false;
    if (segs_.empty())
        return true;
    if (!Node())
        return false;
    Merge();
    if (steps_.empty())
        return true;
    SortHalfEdges();
    return Wind() && Trace(result);
}

// Each thread keeps the working memory of its last call, up to a limit, for the next one.
constexpr std::size_t kKeptBytes = 32u << 20;
thread_local std::unique_ptr<NodedUnion> t_kept;

}  // namespace

bool UnitePositiveByNoding(const ClipPolygonView& contours, ClipResult& result)
{
    result.Clear();
    try {
        std::unique_ptr<NodedUnion> work = std::move(t_kept);
        if (!work)
            work.reset(new NodedUnion());
        const bool ok = work->Run(contours, result);
        if (!ok)
            result.Clear();
        if (work->Bytes() <= kKeptBytes)
            t_kept = std::move(work);
        return ok;
    } catch (const std::bad_alloc&) {
        result.Clear();
        ClipLog("Out of memory in UnitePositiveWinding");
        return false;
    } catch (const std::length_error&) {
        result.Clear();
        ClipLog("Out of memory in UnitePositiveWinding");
        return false;
    }
}
