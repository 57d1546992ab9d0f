// Scan-beam polygon clipper. See ClipPolygons.h for the contract.
//
// Working records of one call (edges, minima, scanbeams, crossings, partial contours and their
// vertices) live in containers local to the call, so concurrent calls share nothing.
#include "ClipPolygons.h"

#include "Rings.h"

#include "support/CLogger.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// Absolute tolerance of the bundling and crossing tests: the double machine epsilon.
constexpr double kEpsilon = 2.220446049250313e-16;
// The largest double stands for "no value yet".
constexpr double kLargest = 1.7976931348623157e308;

// Which polygon an edge comes from; index of the per-polygon pairs.
enum { CLIP = 0, SUBJECT = 1 };
// The two sides of a scanbeam boundary.
enum { ABOVE = 0, BELOW = 1 };
// A parity or bundle side. RIGHT means "inside" when used as a parity.
enum { LEFT = 0, RIGHT = 1 };
// Bundle states of an edge on one side of a boundary.
enum { SINGLE_EDGE = 0, BUNDLE_HEAD = 1, BUNDLE_TAIL = 2 };
// Horizontal state of one polygon along a boundary.
enum { NO_HORIZONTAL = 0, BOTTOM_HORIZONTAL = 1, TOP_HORIZONTAL = 2 };

// Next horizontal state from [current state][(exists - 1) * 2 + parity after the edge].
constexpr int kNextHorizontal[3][6] = {
    {BOTTOM_HORIZONTAL, TOP_HORIZONTAL, TOP_HORIZONTAL, BOTTOM_HORIZONTAL, NO_HORIZONTAL,
     NO_HORIZONTAL},
    {NO_HORIZONTAL, NO_HORIZONTAL, NO_HORIZONTAL, NO_HORIZONTAL, TOP_HORIZONTAL, TOP_HORIZONTAL},
    {NO_HORIZONTAL, NO_HORIZONTAL, NO_HORIZONTAL, NO_HORIZONTAL, BOTTOM_HORIZONTAL,
     BOTTOM_HORIZONTAL},
};

// ---------------------------------------------------------------------------------------------
// Partial result contours.

struct OutVertex {
    double x;
    double y;
    OutVertex* next;
};

struct OutContour {
    int active;         // 1 while it holds its own chain, 0 once it was joined into another
    int hole;           // 1 when the last join that closed or extended the chain was a left join
    OutVertex* left;    // first vertex of the chain
    OutVertex* right;   // last vertex of the chain
    OutContour* proxy;  // the record that now holds this record's chain
};

// Chunked allocator with stable addresses. Reset makes every record free again and keeps the
// blocks for the next call on the same thread.
template <class T> class Pool {
public:
    T* Make()
    {
        if (used_ == capacity_)
            Grow();
        return &blocks_[block_][used_++];
    }

    void Reset()
    {
        block_ = 0;
        used_ = 0;
        capacity_ = blocks_.empty() ? 0 : sizes_[0];
    }

    std::size_t Bytes() const
    {
        std::size_t n = 0;
        for (std::size_t s : sizes_)
            n += s * sizeof(T);
        return n;
    }

private:
    void Grow()
    {
        if (capacity_ != 0 && block_ + 1 < blocks_.size()) {
            ++block_;
        } else {
            std::size_t size =
                blocks_.empty() ? 256 : std::min<std::size_t>(sizes_.back() * 2, 1 << 16);
            blocks_.emplace_back(new T[size]);
            sizes_.push_back(size);
            block_ = blocks_.size() - 1;
        }
        capacity_ = sizes_[block_];
        used_ = 0;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    std::vector<std::size_t> sizes_;
    std::size_t block_ = 0;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// The partial contours of one call. Records are kept in creation order; the list order of the
// result (newest first) is the reverse of it.
class ContourList {
public:
    OutContour* Start(double x, double y)
    {
        OutContour* c = contours_.Make();
        OutVertex* v = NewVertex(x, y);
        c->active = 1;
        c->hole = 0;
        c->left = v;
        c->right = v;
        c->proxy = c;
        order_.push_back(c);
        return c;
    }

    void AddLeft(OutContour* c, double x, double y)
    {
        OutContour* h = Holder(c);
        OutVertex* v = NewVertex(x, y);
        v->next = h->left;
        h->left = v;
    }

    void AddRight(OutContour* c, double x, double y)
    {
        OutContour* h = Holder(c);
        OutVertex* v = NewVertex(x, y);
        h->right->next = v;
        h->right = v;
    }

    // p's chain goes in front of q's; the contour bounds a hole.
    void JoinLeft(OutContour* p, OutContour* q)
    {
        OutContour* hp = Holder(p);
        OutContour* hq = Holder(q);
        hq->hole = 1;
        if (hp != hq) {
            hp->right->next = hq->left;
            hq->left = hp->left;
            Redirect(hp, hq);
        }
    }

    // p's chain goes after q's; the contour bounds an outer area.
    void JoinRight(OutContour* p, OutContour* q)
    {
        OutContour* hp = Holder(p);
        OutContour* hq = Holder(q);
        hq->hole = 0;
        if (hp != hq) {
            hq->right->next = hp->left;
            hq->right = hp->right;
            Redirect(hp, hq);
        }
    }

    // Writes the complete chains as rings, newest record first. Each ring starts with the
    // chain's first vertex and runs through the chain backwards, cleaned (CleanRing) and closed
    // by repeating its first vertex; a ring that keeps no area is left out with its hole flag.
    void Write(ClipResult& result)
    {
        std::size_t points = 0;
        for (const OutContour* c : order_)
            if (c->active)
                points += CountChain(c) + 1;
        result.points.reserve(points);
        for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
            const OutContour* c = *it;
            if (!c->active)
                continue;
            const std::size_t s = result.points.size();
            const std::size_t m = CountChain(c);
            result.points.resize(s + m + 1);
            CGeoPoint* ring = result.points.data() + s;
            std::size_t pos = 0;
            for (const OutVertex* v = c->left; v; v = v->next, pos = pos == 0 ? m - 1 : pos - 1)
                ring[pos] = CGeoPoint{v->x, v->y};
            const int n = CleanRingPoints(ring, static_cast<int>(m));
            if (n == 0) {
                result.points.resize(s);
                continue;
            }
            ring[n] = ring[0];
            result.points.resize(s + n + 1);
            result.holes.push_back(c->hole);
            result.partCounts.push_back(n + 1);
        }
    }

    void Reset()
    {
        vertices_.Reset();
        contours_.Reset();
        order_.clear();
    }

    std::size_t Bytes() const
    {
        return vertices_.Bytes() + contours_.Bytes() + order_.capacity() * sizeof(void*);
    }

private:
    static std::size_t CountChain(const OutContour* c)
    {
        std::size_t n = 0;
        for (const OutVertex* v = c->left; v; v = v->next)
            ++n;
        return n;
    }

    OutVertex* NewVertex(double x, double y)
    {
        OutVertex* v = vertices_.Make();
        v->x = x;
        v->y = y;
        v->next = nullptr;
        return v;
    }

    // The record that holds c's chain now. Proxies form chains towards the holder; they are
    // shortened on the way so that the look-up stays cheap.
    static OutContour* Holder(OutContour* c)
    {
        while (c->proxy != c) {
            c->proxy = c->proxy->proxy;
            c = c->proxy;
        }
        return c;
    }

    // Every record that referred to the old holder now refers to the new one: the old holder
    // itself points there, and the records behind it reach it through it.
    static void Redirect(OutContour* oldHolder, OutContour* newHolder)
    {
        oldHolder->active = 0;
        oldHolder->proxy = newHolder;
    }

    Pool<OutVertex> vertices_;
    Pool<OutContour> contours_;
    std::vector<OutContour*> order_;
};

// ---------------------------------------------------------------------------------------------
// Edges, bounds and the sweep.

struct ClipEdge {
    CGeoPoint bot;               // lower end
    CGeoPoint top;               // upper end (top.y > bot.y)
    double xb;                   // x at the bottom of the current scanbeam
    double xt;                   // x at the top of the current scanbeam
    double dx;                   // (top.x - bot.x) / (top.y - bot.y)
    unsigned char type;          // CLIP or SUBJECT
    bool inAet;                  // in the active edge table
    unsigned char bundle[2][2];  // [ABOVE/BELOW][CLIP/SUBJECT]
    unsigned char bside[2];      // [CLIP/SUBJECT]: parity of that polygon left of the edge
    unsigned char bstate[2];     // [ABOVE/BELOW]
    int cp;                      // index in the table's checkpoints, or -1
    OutContour* outp[2];         // [ABOVE/BELOW]
    ClipEdge* prev;              // active edge table neighbours
    ClipEdge* next;
    ClipEdge* succ;        // next edge of the same bound
    ClipEdge* sortedPrev;  // while crossings are found: the edge to its left by x at the top
    unsigned stamp;        // the boundary at which it was last marked for a window walk
    unsigned planned;      // the boundary at which it was last planned into a window
};
static_assert(sizeof(ClipEdge) <= 128, "an edge fits in two cache lines");

// x of the edge at height y, as the sweep computes it at a boundary.
inline double XAt(const ClipEdge* e, double y)
{
    return e->top.y == y ? e->top.x : e->bot.x + e->dx * (y - e->bot.y);
}

// A pair of neighbours in the table that may cross in a scanbeam whose top reaches y.
struct PairCheck {
    double y;
    ClipEdge* left;
    ClipEdge* right;
};

struct BoundStart {
    double y;
    double x;
    double dx;
    std::size_t order;
    ClipEdge* first;
};

struct Crossing {
    ClipEdge* e0;  // left edge at the bottom of the scanbeam
    ClipEdge* e1;
    double x;
    double y;  // relative to the bottom of the scanbeam
};

struct Box {
    double minX = kLargest, minY = kLargest, maxX = -kLargest, maxY = -kLargest;

    void Add(const CGeoPoint& p)
    {
        if (p.x < minX)
            minX = p.x;
        if (p.x > maxX)
            maxX = p.x;
        if (p.y < minY)
            minY = p.y;
        if (p.y > maxY)
            maxY = p.y;
    }
    void Add(const Box& b)
    {
        if (b.minX < minX)
            minX = b.minX;
        if (b.maxX > maxX)
            maxX = b.maxX;
        if (b.minY < minY)
            minY = b.minY;
        if (b.maxY > maxY)
            maxY = b.maxY;
    }
    bool Overlaps(const Box& b) const
    {
        return !(maxX < b.minX || minX > b.maxX || maxY < b.minY || minY > b.maxY);
    }
};

struct Contour {
    const CGeoPoint* points;
    int count;
    bool left_out;
    Box box;  // of its points
};

class InvalidInput : public std::exception { };

// Splits a polygon view into its contours; throws InvalidInput on malformed counts or points.
std::vector<Contour> ReadContours(const ClipPolygonView& view)
{
    std::vector<Contour> contours;
    if (view.partCount <= 0)
        return contours;
    if (!view.partCounts)
        throw InvalidInput();
    contours.reserve(view.partCount);
    long long offset = 0;
    for (int i = 0; i < view.partCount; ++i) {
        int count = view.partCounts[i];
        if (count < 0)
            throw InvalidInput();
        if (count > 0 && !view.points)
            throw InvalidInput();
        if (view.pointCount >= 0 && offset + count > view.pointCount)
            throw InvalidInput();
        const CGeoPoint* pts = view.points ? view.points + offset : nullptr;
        Box box;
        for (int k = 0; k < count; ++k) {
            if (!std::isfinite(pts[k].x) || !std::isfinite(pts[k].y))
                throw InvalidInput();
            box.Add(pts[k]);
        }
        contours.push_back(Contour{pts, count, false, box});
        offset += count;
    }
    return contours;
}

// Leaves out the contours that cannot contribute to an intersection or a difference: clip
// contours whose box meets no subject contour's box and, for an intersection, subject contours
// whose box meets no clip contour's box. Touching boxes count as meeting.
void DropFarContours(int operation, std::vector<Contour>& subject, std::vector<Contour>& clip)
{
    auto boxes = [](const std::vector<Contour>& contours, Box& all) {
        std::vector<Box> result(contours.size());
        for (std::size_t i = 0; i < contours.size(); ++i) {
            result[i] = contours[i].box;
            all.Add(result[i]);
        }
        return result;
    };
    Box allS, allC;
    std::vector<Box> sBox = boxes(subject, allS);
    std::vector<Box> cBox = boxes(clip, allC);

    auto meetsAny = [](const Box& b, const Box& all, const std::vector<Box>& others) {
        if (!b.Overlaps(all))
            return false;
        for (const Box& o : others)
            if (b.Overlaps(o))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < clip.size(); ++i)
        if (!meetsAny(cBox[i], allS, sBox))
            clip[i].left_out = true;
    if (operation == CLIP_INTERSECTION) {
        for (std::size_t i = 0; i < subject.size(); ++i)
            if (!meetsAny(sBox[i], allC, cBox))
                subject[i].left_out = true;
    }
}

// Large polygons clipped by a small one: only the part of a polygon inside a box matters when
// the other operand lies strictly inside that box. Every part of a contour outside the box is
// then replaced by a path along the box's border (Sutherland-Hodgman, one side after the other):
// a point strictly inside the box keeps the even-odd parity it had, since each cut-off excursion
// and the border path that replaces it enclose only points outside. The border paths lie
// outside the other operand and so never reach the result; the result is the same.
class BoxCut {
public:
    // Cuts the contours to the box when a quarter or more of their points lie outside it. The
    // sides that leave out the most points are cut first, so later passes read fewer points.
    void Apply(std::vector<Contour>& contours, const Box& box)
    {
        std::size_t total = 0, outside = 0, beyond[4] = {0, 0, 0, 0};
        for (const Contour& c : contours) {
            if (c.left_out)
                continue;
            total += c.count;
            for (int k = 0; k < c.count; ++k) {
                const CGeoPoint& p = c.points[k];
                const int left = p.x<box.minX, right = p.x> box.maxX,
                          below = p.y<box.minY, above = p.y> box.maxY;
                beyond[0] += left;
                beyond[1] += right;
                beyond[2] += below;
                beyond[3] += above;
                outside += (left | right | below | above);
            }
        }
        if (total < 64 || outside * 4 < total)
            return;
        int sides[4] = {0, 1, 2, 3};
        std::sort(sides, sides + 4, [&](int a, int b) { return beyond[a] > beyond[b]; });
        for (Contour& c : contours) {
            if (c.left_out)
                continue;
            CutSide(sides[0], box, c.points, c.points + c.count);
            for (int i = 1; i < 4 && ring_.size() >= 3; ++i) {
                cut_.swap(ring_);
                CutSide(sides[i], box, cut_.data(), cut_.data() + cut_.size());
            }
            if (ring_.size() < 3) {
                c.left_out = true;
                continue;
            }
            rings_.push_back(std::move(ring_));
            ring_.clear();
            c.points = rings_.back().data();
            c.count = static_cast<int>(rings_.back().size());
        }
    }

private:
    // One side of the box: 0 x >= minX, 1 x <= maxX, 2 y >= minY, 3 y <= maxY. The ring
    // [from, to) cut to that side goes to ring_.
    void CutSide(int side, const Box& b, const CGeoPoint* from, const CGeoPoint* to)
    {
        const double limit = side == 0 ? b.minX : side == 1 ? b.maxX : side == 2 ? b.minY : b.maxY;
        auto in = [&](const CGeoPoint& p) {
            const double v = side < 2 ? p.x : p.y;
            return side % 2 == 0 ? v >= limit : v <= limit;
        };
        auto cut = [&](const CGeoPoint& p, const CGeoPoint& q) {
            if (side < 2)
                return CGeoPoint{limit, p.y + (limit - p.x) / (q.x - p.x) * (q.y - p.y)};
            return CGeoPoint{p.x + (limit - p.y) / (q.y - p.y) * (q.x - p.x), limit};
        };
        ring_.clear();
        if (from == to)
            return;
        const CGeoPoint* prev = to - 1;
        bool inPrev = in(*prev);
        for (const CGeoPoint* cur = from; cur != to; prev = cur++) {
            const bool inCur = in(*cur);
            if (inCur != inPrev)
                ring_.push_back(inCur ? cut(*prev, *cur) : cut(*cur, *prev));
            if (inCur)
                ring_.push_back(*cur);
            inPrev = inCur;
        }
    }

    std::vector<CGeoPoint> ring_, cut_;
    std::vector<std::vector<CGeoPoint>>
        rings_;  // the cut contours (moving a vector keeps its points in place)
};

// The box that holds the part of each operand that matters, or false when there is none worth
// cutting to: for an intersection the overlap of both polygons' boxes, for a difference the
// subject's box (which only the clip is cut to); either grown by a hundredth of its size so
// that the other operand lies strictly inside it.
bool CutBox(int operation, const std::vector<Contour>& subject, const std::vector<Contour>& clip,
            Box& box)
{
    auto boxOf = [](const std::vector<Contour>& contours) {
        Box b;
        for (const Contour& c : contours)
            if (!c.left_out)
                b.Add(c.box);
        return b;
    };
    const Box s = boxOf(subject);
    box = s;
    if (operation == CLIP_INTERSECTION) {
        const Box c = boxOf(clip);
        box.minX = std::max(s.minX, c.minX);
        box.maxX = std::min(s.maxX, c.maxX);
        box.minY = std::max(s.minY, c.minY);
        box.maxY = std::min(s.maxY, c.maxY);
    }
    if (!(box.minX <= box.maxX && box.minY <= box.maxY))
        return false;
    const double margin = std::max(box.maxX - box.minX, box.maxY - box.minY) / 100;
    const double scale = std::max(
        {std::fabs(box.minX), std::fabs(box.maxX), std::fabs(box.minY), std::fabs(box.maxY)});
    if (!(margin > scale * 1e-9))
        return false;
    box.minX -= margin;
    box.maxX += margin;
    box.minY -= margin;
    box.maxY += margin;
    return true;
}

// One clip. The object's containers keep their capacity from call to call on one thread (see
// ClipPolygonViews); Reset clears every trace of the previous call.
class Clipper {
public:
    void Reset(int operation)
    {
        op_ = operation;
        bounds_.clear();
        scanbeams_.clear();
        kept_.clear();
        crossings_.clear();
        out_.Reset();
        aet_ = nullptr;
        cf_ = nullptr;
        px_ = -kLargest;
        sortedHead_ = nullptr;
        aetSize_ = 0;
        windows_ = false;
        cpValid_ = false;
        endsBuilt_ = false;
        checks_.clear();
        nextWatch_ = 0;
        backoff_ = 1;
        collect_ = false;
        again_.clear();
        plan_.clear();
        xtFresh_ = true;
    }

    // Memory kept for the next call.
    std::size_t Bytes() const
    {
        return (edgeCapacity_[0] + edgeCapacity_[1]) * sizeof(ClipEdge) +
               bounds_.capacity() * sizeof(BoundStart) + scanbeams_.capacity() * sizeof(double) +
               kept_.capacity() * sizeof(CGeoPoint) + crossings_.capacity() * sizeof(Crossing) +
               (cps_.capacity() + endEdges_.capacity()) * sizeof(void*) +
               endStart_.capacity() * sizeof(std::size_t) + checks_.capacity() * sizeof(PairCheck) +
               out_.Bytes();
    }

    void Run(std::vector<Contour>& subject, std::vector<Contour>& clip, ClipResult& result);

private:
    // The state of one walk along a scanbeam boundary.
    struct Walk {
        double yb = 0;      // the boundary
        double yt = 0;      // the next boundary (yb at the last one)
        bool last = false;  // no scanbeam above this boundary
        int parity[2] = {LEFT, LEFT};
        int horiz[2] = {NO_HORIZONTAL, NO_HORIZONTAL};
        ClipEdge* e0 = nullptr;       // the last edge that goes on above the boundary
        ClipEdge* pending = nullptr;  // the first edge not settled yet
    };

    void BuildBoundTable(const std::vector<Contour>& contours, int type);
    template <int Op>
    void Sweep(std::vector<Contour>& subject, std::vector<Contour>& clip, ClipResult& result);
    template <int Op> void WalkBoundary(Walk& w, std::size_t& minimum, bool moveOn);
    ClipEdge* MoveOn(ClipEdge* e, double y);
    void LinkBefore(ClipEdge* edge, ClipEdge* at, ClipEdge* tail);
    template <int Op> void Visit(ClipEdge* e, Walk& w);
    template <int Op> void Settle(ClipEdge* e, Walk& w);
    template <int Op> void Classify(ClipEdge* e, double yb, int (&parity)[2], int (&horiz)[2]);
    void StartCrossings();
    void AddToCrossings(ClipEdge* e, double dy);
    void FinishCrossings();
    template <int Op> void ProcessCrossings(double yb);
    void BoundaryAction(int cls, ClipEdge* e, double x, double y);
    void CrossingAction(int cls, ClipEdge* e0, ClipEdge* e1, double x, double y);
    void SwapInAet(ClipEdge* e0, ClipEdge* e1);

    // Walking windows: see Sweep.
    template <int Op> std::size_t WindowBoundary(Walk& w, std::size_t& minimum, std::size_t sb);
    void PlanWindows(double yb, double yt);
    void FindSpans(double yb);
    void MarkBoundary(std::size_t& minimum, std::size_t sb, double yb, double yt);
    void Watch(std::size_t sb, double y);
    void CheckPairs(ClipEdge* from, const ClipEdge* to, double y);
    double QuietUntil(const ClipEdge* l, const ClipEdge* r, double y) const;
    void BuildEnds();
    void BuildCheckpoints();
    ClipEdge* FirstAtLeast(double x, double y, ClipEdge*& before);
    void Mark(ClipEdge* e);
    void DropFromAet(ClipEdge* e);

    int op_ = CLIP_INTERSECTION;
    std::unique_ptr<ClipEdge[]> edges_[2];
    std::size_t edgeCapacity_[2] = {0, 0};
    std::vector<BoundStart> bounds_;
    std::vector<double> scanbeams_;
    std::vector<CGeoPoint> kept_;
    std::vector<Crossing> crossings_;
    ClipEdge* aet_ = nullptr;
    ContourList out_;
    OutContour* cf_ = nullptr;
    double px_ = -kLargest;
    ClipEdge* sortedHead_ = nullptr;

    std::size_t edgeCount_[2] = {0, 0};
    std::size_t aetSize_ = 0;
    bool windows_ = false;        // the next boundary may be walked as windows
    double quietBelow_ = 0;       // no pair of the last full walk crosses in a beam below this
    bool sticky_ = false;         // a pair of neighbours runs parallel: bundles may form
    bool cpValid_ = false;        // cps_ is in table order
    std::vector<ClipEdge*> cps_;  // every few table edges in table order (null: left)
    std::size_t cpHoles_ = 0;
    bool endsBuilt_ = false;
    std::vector<std::size_t> endStart_;  // per boundary, its range in endEdges_
    std::vector<ClipEdge*> endEdges_;    // the edges that end at each boundary
    std::vector<PairCheck> checks_;      // min-heap on y
    std::vector<ClipEdge*> marked_;
    unsigned stampNow_ = 0;
    double maxAbsY_ = 0;
    std::size_t nextWatch_ = 0;  // the first boundary at which watching may start again
    std::size_t backoff_ = 1;
    std::size_t watchedAt_ = 0;
    bool xtFresh_ = true;           // every edge's xt is its x at the current boundary
    std::size_t windowWork_ = 0;    // since windows began: their cost, that of the look included,
    std::size_t walkWork_ = 0;      // and that of walking the whole table instead
    bool collect_ = false;          // edges to walk again at the next boundary go to again_
    std::vector<ClipEdge*> again_;  // (only while windows may be walked)
    struct Window {
        ClipEdge* first;
        ClipEdge* stop;
    };
    std::vector<Window> plan_;
    std::vector<ClipEdge*> toggles_;                // marked edges that start or end a polygon here
    std::vector<std::pair<double, double>> spans_;  // x ranges along horizontal edges here
};

void Clipper::BuildBoundTable(const std::vector<Contour>& contours, int type)
{
    // A vertex is kept unless both its neighbours lie at its own y (the inner vertices of a
    // horizontal run). Every kept vertex yields at most one edge.
    std::size_t keptTotal = 0;
    for (const Contour& c : contours) {
        if (c.left_out)
            continue;
        const CGeoPoint* p = c.points;
        int n = c.count;
        for (int i = 0; i < n; ++i) {
            double yp = p[i == 0 ? n - 1 : i - 1].y;
            double yn = p[i + 1 == n ? 0 : i + 1].y;
            if (yp != p[i].y || yn != p[i].y)
                ++keptTotal;
        }
    }
    if (edgeCapacity_[type] < keptTotal) {
        edges_[type].reset();
        edgeCapacity_[type] = 0;
        edges_[type].reset(new ClipEdge[keptTotal]);  // every field is set below
        edgeCapacity_[type] = keptTotal;
    }
    ClipEdge* edges = edges_[type].get();
    edgeCount_[type] = 0;
    scanbeams_.reserve(scanbeams_.size() + keptTotal);

    const int clipSide = op_ == CLIP_DIFFERENCE ? RIGHT : LEFT;
    std::size_t used = 0;
    for (const Contour& c : contours) {
        if (c.left_out)
            continue;
        const CGeoPoint* p = c.points;
        int n = c.count;
        kept_.clear();
        for (int i = 0; i < n; ++i) {
            double yp = p[i == 0 ? n - 1 : i - 1].y;
            double yn = p[i + 1 == n ? 0 : i + 1].y;
            if (yp != p[i].y || yn != p[i].y) {
                kept_.push_back(p[i]);
                scanbeams_.push_back(p[i].y);
            }
        }
        const int nv = static_cast<int>(kept_.size());
        if (nv == 0)
            continue;
        const CGeoPoint* v = kept_.data();
        auto nextI = [nv](int i) { return i + 1 == nv ? 0 : i + 1; };
        auto prevI = [nv](int i) { return i == 0 ? nv - 1 : i - 1; };

        auto makeBound = [&](int start, int count, bool forward) {
            ClipEdge* e = &edges[used];
            used += count;
            int at = start;
            for (int i = 0; i < count; ++i) {
                ClipEdge& ed = e[i];
                ed.bot = v[at];
                ed.xb = v[at].x;
                at = forward ? nextI(at) : prevI(at);
                ed.top = v[at];
                ed.xt = ed.xb;
                ed.dx = (ed.top.x - ed.bot.x) / (ed.top.y - ed.bot.y);
                ed.type = static_cast<unsigned char>(type);
                ed.outp[ABOVE] = ed.outp[BELOW] = nullptr;
                ed.prev = ed.next = nullptr;
                ed.cp = -1;
                ed.stamp = 0;
                ed.planned = 0;
                ed.inAet = false;
                ed.succ = i + 1 < count ? &e[i + 1] : nullptr;
                ed.bside[CLIP] = static_cast<unsigned char>(clipSide);
                ed.bside[SUBJECT] = LEFT;
                ed.bundle[ABOVE][CLIP] = ed.bundle[ABOVE][SUBJECT] = 0;
                ed.bundle[BELOW][CLIP] = ed.bundle[BELOW][SUBJECT] = 0;
                ed.bstate[ABOVE] = ed.bstate[BELOW] = SINGLE_EDGE;
            }
            bounds_.push_back(BoundStart{e->bot.y, e->bot.x, e->dx, bounds_.size(), e});
        };

        // Forward bounds: from a local minimum onwards while each next vertex is higher.
        for (int m = 0; m < nv; ++m) {
            if (v[prevI(m)].y >= v[m].y && v[nextI(m)].y > v[m].y) {
                int count = 1;
                for (int top = nextI(m); v[nextI(top)].y > v[top].y; top = nextI(top))
                    ++count;
                makeBound(m, count, true);
            }
        }
        // Reverse bounds: from a local minimum backwards while each previous vertex is higher.
        for (int m = 0; m < nv; ++m) {
            if (v[prevI(m)].y > v[m].y && v[nextI(m)].y >= v[m].y) {
                int count = 1;
                for (int top = prevI(m); v[prevI(top)].y > v[top].y; top = prevI(top))
                    ++count;
                makeBound(m, count, false);
            }
        }
    }
    edgeCount_[type] = used;
}

inline __attribute__((always_inline)) void Clipper::BoundaryAction(int cls, ClipEdge* e, double x,
                                                                   double y)
{
    auto newX = [&]() {
        if (x != px_) {
            px_ = x;
            return true;
        }
        return false;
    };
    switch (cls) {
    case 1:  // external maximum
        if (newX() && cf_)
            out_.AddLeft(cf_, x, y);
        if (cf_ && e->outp[BELOW])
            out_.JoinRight(cf_, e->outp[BELOW]);
        cf_ = nullptr;
        break;
    case 2:  // external left intermediate
        if (e->outp[BELOW])
            out_.AddLeft(e->outp[BELOW], x, y);
        px_ = x;
        cf_ = e->outp[BELOW];
        break;
    case 4:  // external right intermediate
        if (newX() && cf_)
            out_.AddRight(cf_, x, y);
        e->outp[ABOVE] = cf_;
        cf_ = nullptr;
        break;
    case 5:  // right edge
        if (e->bot.y == y && e->outp[BELOW])
            out_.AddRight(e->outp[BELOW], x, y);
        e->outp[ABOVE] = e->outp[BELOW];
        px_ = x;
        break;
    case 6:  // internal maximum and minimum
        if (newX() && cf_)
            out_.AddRight(cf_, x, y);
        if (cf_ && e->outp[BELOW])
            out_.JoinLeft(cf_, e->outp[BELOW]);
        e->outp[BELOW] = nullptr;
        e->outp[ABOVE] = out_.Start(x, y);
        cf_ = e->outp[ABOVE];
        break;
    case 7:  // internal minimum
    case 8:  // external minimum
        e->outp[ABOVE] = out_.Start(x, y);
        px_ = x;
        cf_ = e->outp[ABOVE];
        break;
    case 9:  // external maximum and minimum
        if (newX() && cf_)
            out_.AddLeft(cf_, x, y);
        if (cf_ && e->outp[BELOW])
            out_.JoinRight(cf_, e->outp[BELOW]);
        e->outp[BELOW] = nullptr;
        e->outp[ABOVE] = out_.Start(x, y);
        cf_ = e->outp[ABOVE];
        break;
    case 10:  // left edge
        if (e->bot.y == y && e->outp[BELOW])
            out_.AddLeft(e->outp[BELOW], x, y);
        e->outp[ABOVE] = e->outp[BELOW];
        px_ = x;
        break;
    case 11:  // internal left intermediate
        if (newX() && cf_)
            out_.AddLeft(cf_, x, y);
        e->outp[ABOVE] = cf_;
        cf_ = nullptr;
        break;
    case 13:  // internal right intermediate
        if (e->outp[BELOW])
            out_.AddRight(e->outp[BELOW], x, y);
        px_ = x;
        cf_ = e->outp[BELOW];
        e->outp[BELOW] = nullptr;
        break;
    case 14:  // internal maximum
        if (newX() && cf_)
            out_.AddRight(cf_, x, y);
        if (cf_ && e->outp[BELOW])
            out_.JoinLeft(cf_, e->outp[BELOW]);
        cf_ = nullptr;
        e->outp[BELOW] = nullptr;
        break;
    default:  // 0, 3, 12, 15: no vertex here
        break;
    }
}

void Clipper::CrossingAction(int cls, ClipEdge* e0, ClipEdge* e1, double x, double y)
{
    OutContour* p = e0->outp[ABOVE];
    OutContour* q = e1->outp[ABOVE];
    switch (cls) {
    case 1:  // external maximum
        if (p && q) {
            out_.AddLeft(p, x, y);
            out_.JoinRight(p, q);
            e0->outp[ABOVE] = e1->outp[ABOVE] = nullptr;
        }
        break;
    case 2:  // external left intermediate
        if (q) {
            out_.AddLeft(q, x, y);
            e0->outp[ABOVE] = q;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case 4:  // external right intermediate
        if (p) {
            out_.AddRight(p, x, y);
            e1->outp[ABOVE] = p;
            e0->outp[ABOVE] = nullptr;
        }
        break;
    case 6:  // internal maximum and minimum
        if (p && q) {
            out_.AddRight(p, x, y);
            out_.JoinLeft(p, q);
            e0->outp[ABOVE] = out_.Start(x, y);
            e1->outp[ABOVE] = e0->outp[ABOVE];
        }
        break;
    case 7:  // internal minimum
    case 8:  // external minimum
        e0->outp[ABOVE] = out_.Start(x, y);
        e1->outp[ABOVE] = e0->outp[ABOVE];
        break;
    case 9:  // external maximum and minimum
        if (p && q) {
            out_.AddLeft(p, x, y);
            out_.JoinRight(p, q);
            e0->outp[ABOVE] = out_.Start(x, y);
            e1->outp[ABOVE] = e0->outp[ABOVE];
        }
        break;
    case 11:  // internal left intermediate
        if (p) {
            out_.AddLeft(p, x, y);
            e1->outp[ABOVE] = p;
            e0->outp[ABOVE] = nullptr;
        }
        break;
    case 13:  // internal right intermediate
        if (q) {
            out_.AddRight(q, x, y);
            e0->outp[ABOVE] = q;
            e1->outp[ABOVE] = nullptr;
        }
        break;
    case 14:  // internal maximum
        if (p && q) {
            out_.AddRight(p, x, y);
            out_.JoinLeft(p, q);
            e0->outp[ABOVE] = e1->outp[ABOVE] = nullptr;
        }
        break;
    default:
        break;
    }
}

// Crossings of a scanbeam: the edges that carry a polygon above the boundary (and bundle heads)
// are sorted by their x at the top of the scanbeam, in AET order, and every pair that changes
// order is a crossing.
void Clipper::StartCrossings()
{
    crossings_.clear();
    sortedHead_ = nullptr;
}

inline __attribute__((always_inline)) void Clipper::AddToCrossings(ClipEdge* e, double dy)
{
    if (!(e->bstate[ABOVE] == BUNDLE_HEAD || e->bundle[ABOVE][CLIP] || e->bundle[ABOVE][SUBJECT]))
        return;
    // The sorted list is linked through the edges themselves (sortedPrev, towards the left);
    // its head is the rightmost edge. Walk leftwards while e crosses; right is the edge whose
    // link is being followed (none while at the head).
    ClipEdge* right = nullptr;
    ClipEdge* s = sortedHead_;
    while (s) {
        if (e->xt >= s->xt || e->dx == s->dx)
            break;
        double den = (s->xt - s->xb) - (e->xt - e->xb);
        if (std::fabs(den) <= kEpsilon)
            break;
        double r = (e->xb - s->xb) / den;
        // The edges cross inside the scanbeam; rounding must not move the point out of it.
        if (!(r > 0.0))
            r = 0.0;
        else if (r > 1.0)
            r = 1.0;
        crossings_.push_back(Crossing{s, e, s->xb + r * (s->xt - s->xb), r * dy});
        right = s;
        s = s->sortedPrev;
    }
    e->sortedPrev = s;
    if (right)
        right->sortedPrev = e;
    else
        sortedHead_ = e;
}

void Clipper::FinishCrossings()
{
    // Crossings in ascending y; equal ones keep the order in which they were found.
    if (crossings_.size() > 1)
        std::stable_sort(crossings_.begin(), crossings_.end(),
                         [](const Crossing& a, const Crossing& b) { return a.y < b.y; });
}

// True when the bundle headed by e1 directly follows the bundle headed by e0 in the AET.
static bool Adjacent(const ClipEdge* e0, const ClipEdge* e1)
{
    const ClipEdge* n = e0->next;
    while (n && n->bstate[ABOVE] == BUNDLE_TAIL && n != e1)
        n = n->next;
    return n == e1;
}

// Unlinks an edge that ended; its checkpoint passes to a neighbour that has none.
inline void Clipper::DropFromAet(ClipEdge* e)
{
    ClipEdge* prev = e->prev;
    ClipEdge* next = e->next;
    if (prev)
        prev->next = next;
    else
        aet_ = next;
    if (next)
        next->prev = prev;
    e->inAet = false;
    --aetSize_;
    if (cpValid_ && e->cp >= 0) {
        ClipEdge* heir = prev && prev->cp < 0 ? prev : next && next->cp < 0 ? next : nullptr;
        cps_[e->cp] = heir;
        if (heir)
            heir->cp = e->cp;
        else if (++cpHoles_ * 2 > cps_.size())
            cpValid_ = false;
        e->cp = -1;
    }
}

void Clipper::SwapInAet(ClipEdge* e0, ClipEdge* e1)
{
    if (cpValid_) {
        // Checkpoints keep table order: two that trade places trade entries; a bundle that
        // moves as a whole is not followed.
        if (e0->bstate[ABOVE] == BUNDLE_HEAD || e1->bstate[ABOVE] == BUNDLE_HEAD) {
            cpValid_ = false;
        } else if (e0->cp >= 0 && e1->cp >= 0) {
            std::swap(cps_[e0->cp], cps_[e1->cp]);
            std::swap(e0->cp, e1->cp);
        }
    }
    ClipEdge* prevEdge = e0->prev;
    ClipEdge* nextEdge = e1->next;
    if (nextEdge)
        nextEdge->prev = e0;
    if (e0->bstate[ABOVE] == BUNDLE_HEAD) {
        // Step back over the tails of e0's bundle to the edge before the bundle.
        do {
            prevEdge = prevEdge ? prevEdge->prev : nullptr;
        } while (prevEdge && prevEdge->bstate[ABOVE] == BUNDLE_TAIL);
    }
    if (!prevEdge) {
        aet_->prev = e1;
        e1->next = aet_;
        aet_ = e0->next;
    } else {
        prevEdge->next->prev = e1;
        e1->next = prevEdge->next;
        prevEdge->next = e0->next;
    }
    e0->next->prev = prevEdge;
    e1->next->prev = e1;
    e0->next = nextEdge;
}

template <int Op> void Clipper::ProcessCrossings(double yb)
{
    const std::size_t count = crossings_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Rounded crossing heights may disagree with the order in which the edges meet; take
        // next a crossing whose bundles are neighbours now, so every swap exchanges neighbours.
        if (!Adjacent(crossings_[i].e0, crossings_[i].e1)) {
            for (std::size_t j = i + 1; j < count; ++j) {
                if (Adjacent(crossings_[j].e0, crossings_[j].e1)) {
                    std::swap(crossings_[i], crossings_[j]);
                    break;
                }
            }
        }
        const Crossing& c = crossings_[i];
        ClipEdge* e0 = c.e0;
        ClipEdge* e1 = c.e1;

        if ((e0->bundle[ABOVE][CLIP] || e0->bundle[ABOVE][SUBJECT]) &&
            (e1->bundle[ABOVE][CLIP] || e1->bundle[ABOVE][SUBJECT])) {
            int in[2];
            for (int k = 0; k < 2; ++k) {
                in[k] = (e0->bundle[ABOVE][k] && e0->bside[k] == LEFT) ||
                        (e1->bundle[ABOVE][k] && e1->bside[k] == RIGHT) ||
                        (!e0->bundle[ABOVE][k] && !e1->bundle[ABOVE][k] && e0->bside[k] == RIGHT &&
                         e1->bside[k] == RIGHT);
            }
            const int c0 = e0->bundle[ABOVE][CLIP], s0 = e0->bundle[ABOVE][SUBJECT];
            const int c1 = e1->bundle[ABOVE][CLIP], s1 = e1->bundle[ABOVE][SUBJECT];
            const int iC = in[CLIP], iS = in[SUBJECT];
            int tr, tl, br, bl;
            if constexpr (Op == CLIP_XOR) {
                tr = iC ^ iS;
                tl = (iC ^ c1) ^ (iS ^ s1);
                br = (iC ^ c0) ^ (iS ^ s0);
                bl = (iC ^ c1 ^ c0) ^ (iS ^ s1 ^ s0);
            } else if constexpr (Op == CLIP_UNION) {
                tr = iC | iS;
                tl = (iC ^ c1) | (iS ^ s1);
                br = (iC ^ c0) | (iS ^ s0);
                bl = (iC ^ c1 ^ c0) | (iS ^ s1 ^ s0);
            } else {  // intersection and difference
                tr = iC & iS;
                tl = (iC ^ c1) & (iS ^ s1);
                br = (iC ^ c0) & (iS ^ s0);
                bl = (iC ^ c1 ^ c0) & (iS ^ s1 ^ s0);
            }
            CrossingAction(tr + 2 * tl + 4 * br + 8 * bl, e0, e1, c.x, yb + c.y);
        }

        // Each edge now has the other polygon's opposite side on its left.
        if (e0->bundle[ABOVE][CLIP])
            e1->bside[CLIP] = !e1->bside[CLIP];
        if (e1->bundle[ABOVE][CLIP])
            e0->bside[CLIP] = !e0->bside[CLIP];
        if (e0->bundle[ABOVE][SUBJECT])
            e1->bside[SUBJECT] = !e1->bside[SUBJECT];
        if (e1->bundle[ABOVE][SUBJECT])
            e0->bside[SUBJECT] = !e0->bside[SUBJECT];

        if (collect_) {
            again_.push_back(e0);
            again_.push_back(e1);
        }
        SwapInAet(e0, e1);
    }
    crossings_.clear();
}

template <int Op>
inline __attribute__((always_inline)) void Clipper::Classify(ClipEdge* e, double yb,
                                                             int (&parity)[2], int (&horiz)[2])
{
    const int bAC = e->bundle[ABOVE][CLIP], bAS = e->bundle[ABOVE][SUBJECT];
    const int bBC = e->bundle[BELOW][CLIP], bBS = e->bundle[BELOW][SUBJECT];
    const int eC = bAC + 2 * bBC;
    const int eS = bAS + 2 * bBS;
    if (!eC && !eS)
        return;
    const int pC = parity[CLIP], pS = parity[SUBJECT];
    e->bside[CLIP] = static_cast<unsigned char>(pC);
    e->bside[SUBJECT] = static_cast<unsigned char>(pS);
    const int hC = horiz[CLIP] != NO_HORIZONTAL, hS = horiz[SUBJECT] != NO_HORIZONTAL;

    int contributing;
    if constexpr (Op == CLIP_XOR)
        contributing = 1;  // an edge that exists
    else if constexpr (Op == CLIP_UNION)
        contributing = (eC && (!pS || hS)) || (eS && (!pC || hC)) || (eC && eS && pC == pS);
    else  // intersection and difference
        contributing = (eC && (pS || hS)) || (eS && (pC || hC)) || (eC && eS && pC == pS);

    parity[CLIP] = pC ^ bAC;
    parity[SUBJECT] = pS ^ bAS;
    if (eC)
        horiz[CLIP] = kNextHorizontal[horiz[CLIP]][((eC - 1) << 1) + parity[CLIP]];
    if (eS)
        horiz[SUBJECT] = kNextHorizontal[horiz[SUBJECT]][((eS - 1) << 1) + parity[SUBJECT]];
    if (!contributing)
        return;

    // Which of the four quadrants around the edge's point lie inside the result (with the
    // parities before the edge).
    int br, bl, tr, tl;
    if constexpr (Op == CLIP_XOR) {
        br = pC ^ pS;
        bl = (pC ^ bAC) ^ (pS ^ bAS);
        tr = (pC ^ hC) ^ (pS ^ hS);
        tl = (pC ^ hC ^ bBC) ^ (pS ^ hS ^ bBS);
    } else if constexpr (Op == CLIP_UNION) {
        br = pC | pS;
        bl = (pC ^ bAC) | (pS ^ bAS);
        tr = (pC ^ hC) | (pS ^ hS);
        tl = (pC ^ hC ^ bBC) | (pS ^ hS ^ bBS);
    } else {
        br = pC & pS;
        bl = (pC ^ bAC) & (pS ^ bAS);
        tr = (pC ^ hC) & (pS ^ hS);
        tl = (pC ^ hC ^ bBC) & (pS ^ hS ^ bBS);
    }
    BoundaryAction(tr + 2 * tl + 4 * br + 8 * bl, e, e->xb, yb);
}

void Clipper::Run(std::vector<Contour>& subject, std::vector<Contour>& clip, ClipResult& result)
{
    switch (op_) {
    case CLIP_DIFFERENCE:
        Sweep<CLIP_DIFFERENCE>(subject, clip, result);
        break;
    case CLIP_INTERSECTION:
        Sweep<CLIP_INTERSECTION>(subject, clip, result);
        break;
    case CLIP_XOR:
        Sweep<CLIP_XOR>(subject, clip, result);
        break;
    default:
        Sweep<CLIP_UNION>(subject, clip, result);
        break;
    }
}

// The edge e takes its place for the scanbeam above y: an edge that ended at y is replaced by
// the next edge of its bound, which inherits its state below y; any other edge keeps its state
// and its x at y. Returns the edge now in e's place.
inline __attribute__((always_inline)) ClipEdge* Clipper::MoveOn(ClipEdge* e, double y)
{
    ClipEdge* succ = e->succ;
    ClipEdge* at = e;
    if (e->top.y == y && succ) {
        succ->outp[BELOW] = e->outp[ABOVE];
        succ->bstate[BELOW] = e->bstate[ABOVE];
        succ->bundle[BELOW][CLIP] = e->bundle[ABOVE][CLIP];
        succ->bundle[BELOW][SUBJECT] = e->bundle[ABOVE][SUBJECT];
        ClipEdge* prev = e->prev;
        ClipEdge* next = e->next;
        if (prev)
            prev->next = succ;
        else
            aet_ = succ;
        if (next)
            next->prev = succ;
        succ->prev = prev;
        succ->next = next;
        succ->inAet = true;
        e->inAet = false;
        if (cpValid_ && e->cp >= 0) {
            succ->cp = e->cp;
            cps_[e->cp] = succ;
            e->cp = -1;
        }
        at = succ;
    } else {
        e->outp[BELOW] = e->outp[ABOVE];
        e->bstate[BELOW] = e->bstate[ABOVE];
        e->bundle[BELOW][CLIP] = e->bundle[ABOVE][CLIP];
        e->bundle[BELOW][SUBJECT] = e->bundle[ABOVE][SUBJECT];
        e->xb = e->xt;
    }
    e->outp[ABOVE] = nullptr;
    return at;
}

// Links edge into the table before at, or after tail (the last edge) when at is none.
inline void Clipper::LinkBefore(ClipEdge* edge, ClipEdge* at, ClipEdge* tail)
{
    ClipEdge* prev = at ? at->prev : tail;
    edge->inAet = true;
    ++aetSize_;
    edge->prev = prev;
    edge->next = at;
    if (at)
        at->prev = edge;
    if (prev)
        prev->next = edge;
    else
        aet_ = edge;
}

template <int Op> void Clipper::WalkBoundary(Walk& w, std::size_t& minimum, bool moveOn)
{
    px_ = -kLargest;
    w.horiz[CLIP] = w.horiz[SUBJECT] = NO_HORIZONTAL;
    w.e0 = nullptr;
    w.pending = nullptr;
    if (!w.last)
        StartCrossings();
    // A bound that starts here goes before the first edge with a larger x, or an equal x and a
    // larger dx; bounds are sorted so, and merge into the table as the walk passes.
    auto goesBefore = [](const ClipEdge* b, const ClipEdge* e) {
        return b->xb < e->xb || (b->xb == e->xb && b->dx < e->dx);
    };
    ClipEdge* tail = nullptr;  // the last edge visited
    for (ClipEdge* e = aet_;;) {
        if (e && moveOn)
            e = MoveOn(e, w.yb);
        while (minimum < bounds_.size() && bounds_[minimum].y == w.yb &&
               (!e || goesBefore(bounds_[minimum].first, e))) {
            ClipEdge* b = bounds_[minimum++].first;
            LinkBefore(b, e, tail);
            Visit<Op>(b, w);
            tail = b;
        }
        if (!e)
            break;
        ClipEdge* next = e->next;
        Visit<Op>(e, w);
        tail = e;
        e = next;
    }
    while (w.pending) {
        ClipEdge* next = w.pending->next;
        Settle<Op>(w.pending, w);
        w.pending = next;
    }
}

// Coincident edges above the boundary form bundles: an edge that goes on above the boundary
// takes over the last such edge before it when both coincide (two edges of one polygon cancel,
// edges of both polygons become one head that carries both). An edge is settled once no later
// edge can take it over: when the next edge that goes on above the boundary has been visited.
template <int Op> inline __attribute__((always_inline)) void Clipper::Visit(ClipEdge* e, Walk& w)
{
    const int t = e->type;
    e->bundle[ABOVE][t] = e->top.y != w.yb;
    e->bundle[ABOVE][!t] = 0;
    e->bstate[ABOVE] = SINGLE_EDGE;
    if (!w.pending)
        w.pending = e;
    if (!e->bundle[ABOVE][t])
        return;
    ClipEdge* e0 = w.e0;
    if (e0 && std::fabs(e0->xb - e->xb) <= kEpsilon && std::fabs(e0->dx - e->dx) <= kEpsilon &&
        e0->top.y != w.yb) {
        e->bundle[ABOVE][t] ^= e0->bundle[ABOVE][t];
        e->bundle[ABOVE][!t] = e0->bundle[ABOVE][!t];
        e->bstate[ABOVE] = BUNDLE_HEAD;
        e0->bundle[ABOVE][CLIP] = 0;
        e0->bundle[ABOVE][SUBJECT] = 0;
        e0->bstate[ABOVE] = BUNDLE_TAIL;
    }
    while (w.pending != e) {
        ClipEdge* next = w.pending->next;
        Settle<Op>(w.pending, w);
        w.pending = next;
    }
    w.e0 = e;
}

// The edge is classified at the boundary; then an edge that ends here leaves the table, and any
// other gets its x at the next boundary and joins the search for crossings.
template <int Op> inline __attribute__((always_inline)) void Clipper::Settle(ClipEdge* e, Walk& w)
{
    // An edge that starts here or lies on a horizontal edge of the other polygon may change
    // its state once more at the next boundary: it is walked there again.
    if (collect_ && e->top.y != w.yb &&
        (e->bot.y == w.yb || w.horiz[CLIP] != NO_HORIZONTAL || w.horiz[SUBJECT] != NO_HORIZONTAL))
        again_.push_back(e);
    Classify<Op>(e, w.yb, w.parity, w.horiz);
    if (e->top.y == w.yb) {
        ClipEdge* prev = e->prev;
        DropFromAet(e);
        // A bundle head below hands its contour to the tail before it.
        if (e->bstate[BELOW] == BUNDLE_HEAD && prev && prev->bstate[BELOW] == BUNDLE_TAIL) {
            prev->outp[BELOW] = e->outp[BELOW];
            prev->bstate[BELOW] = SINGLE_EDGE;
            if (prev->prev && prev->prev->bstate[BELOW] == BUNDLE_TAIL)
                prev->bstate[BELOW] = BUNDLE_HEAD;
        }
    } else if (!w.last) {
        e->xt = e->top.y == w.yt ? e->top.x : e->bot.x + e->dx * (w.yt - e->bot.y);
        AddToCrossings(e, w.yt - w.yb);
    }
}

// ---------------------------------------------------------------------------------------------
// Windows. When many edges cross a scanline and few of them take part in what happens at a
// boundary, walking the whole table there costs (edges on a scanline) per boundary. An edge
// that only passes through a boundary, away from every vertex, horizontal edge and crossing,
// leaves the walk as it came (its contour, sides and bundle state stay; its x is computed when
// needed), so only windows round the edges that take part need walking: the edges that end or
// start here, pairs of neighbours that may cross in the scanbeam above, and the edges whose
// state changed at the boundary before. Each window walks as the whole table would, starting
// from the parity its left neighbour records, so the result is the same.

constexpr std::size_t kWindowMin = 256;  // fewer edges on a scanline: walk the whole table
constexpr std::size_t kCheckpointSpacing = 8;

// The height from which the two neighbours (l left of r at height y) may be found in the wrong
// order at the top of a scanbeam: the lowest possible meeting point less the rounding of the
// x values; the lowest value when they may be now, the largest when they never can.
double Clipper::QuietUntil(const ClipEdge* l, const ClipEdge* r, double y) const
{
    const double g = XAt(r, y) - XAt(l, y);
    const double err =
        16 * kEpsilon *
        (std::fabs(l->bot.x) + std::fabs(r->bot.x) + std::fabs(l->top.x) + std::fabs(r->top.x) +
         (std::fabs(l->dx) + std::fabs(r->dx)) * 2 * maxAbsY_ + std::fabs(g));
    if (!(g > 2 * err))
        return -kLargest;
    const double s = r->dx - l->dx;
    if (s >= 0)
        return kLargest;
    return y + (g - 2 * err) / -s * 0.999999;
}

// Neighbour pairs from from up to to (or the table's end): parallel ones stop the windows,
// the others are checked again when they may cross.
void Clipper::CheckPairs(ClipEdge* from, const ClipEdge* to, double y)
{
    for (ClipEdge* e = from; e && e != to && e->next; e = e->next) {
        ClipEdge* r = e->next;
        if (std::fabs(e->dx - r->dx) <= kEpsilon || e->bstate[ABOVE] != SINGLE_EDGE ||
            r->bstate[ABOVE] != SINGLE_EDGE)
            sticky_ = true;
        const double q = QuietUntil(e, r, y);
        if (q < kLargest) {
            checks_.push_back(PairCheck{q, e, r});
            std::push_heap(checks_.begin(), checks_.end(),
                           [](const PairCheck& a, const PairCheck& b) { return a.y > b.y; });
        }
    }
}

// After a walk of the whole table at boundary sb: windows may be walked from the next boundary
// on while no pair of neighbours may cross and none runs parallel. When windows ended soon the
// last times, the next look waits longer.
void Clipper::Watch(std::size_t sb, double y)
{
    if (!collect_ || aetSize_ < kWindowMin || sb < nextWatch_)
        return;
    if (!endsBuilt_)
        BuildEnds();
    checks_.clear();
    sticky_ = false;
    quietBelow_ = kLargest;
    for (ClipEdge* e = aet_; e && e->next; e = e->next) {
        ClipEdge* r = e->next;
        if (std::fabs(e->dx - r->dx) <= kEpsilon || e->bstate[ABOVE] != SINGLE_EDGE ||
            r->bstate[ABOVE] != SINGLE_EDGE)
            sticky_ = true;
        // A pair with an edge that ends at the next boundary is walked there anyway.
        if (e->top.y != y && r->top.y != y) {
            const double q = QuietUntil(e, r, y);
            if (q < kLargest)
                checks_.push_back(PairCheck{q, e, r});
        }
    }
    std::make_heap(checks_.begin(), checks_.end(),
                   [](const PairCheck& a, const PairCheck& b) { return a.y > b.y; });
    windows_ = true;
    watchedAt_ = sb;
    cpValid_ = false;
    windowWork_ = 0;
    walkWork_ = 4 * aetSize_;  // the look at the whole table
}

// Per boundary, the edges that end there.
void Clipper::BuildEnds()
{
    const std::size_t beams = scanbeams_.size();
    endStart_.assign(beams + 1, 0);
    auto beamOf = [&](double y) {
        return static_cast<std::size_t>(std::lower_bound(scanbeams_.begin(), scanbeams_.end(), y) -
                                        scanbeams_.begin());
    };
    for (int t = 0; t < 2; ++t)
        for (std::size_t i = 0; i < edgeCount_[t]; ++i)
            ++endStart_[beamOf(edges_[t][i].top.y) + 1];
    for (std::size_t b = 0; b < beams; ++b)
        endStart_[b + 1] += endStart_[b];
    endEdges_.resize(endStart_[beams]);
    std::vector<std::size_t> at(endStart_.begin(), endStart_.end() - 1);
    for (int t = 0; t < 2; ++t)
        for (std::size_t i = 0; i < edgeCount_[t]; ++i)
            endEdges_[at[beamOf(edges_[t][i].top.y)]++] = &edges_[t][i];
    maxAbsY_ = std::max(std::fabs(scanbeams_.front()), std::fabs(scanbeams_.back()));
    endsBuilt_ = true;
}

void Clipper::BuildCheckpoints()
{
    cps_.clear();
    cpHoles_ = 0;
    std::size_t i = 0;
    for (ClipEdge* e = aet_; e; e = e->next, ++i) {
        if (i % kCheckpointSpacing == 0) {
            e->cp = static_cast<int>(cps_.size());
            cps_.push_back(e);
        } else {
            e->cp = -1;
        }
    }
    cpValid_ = true;
}

// The first edge of the table whose x at y is at least x (none: past the end), and the edge
// before it, found through the checkpoints.
ClipEdge* Clipper::FirstAtLeast(double x, double y, ClipEdge*& before)
{
    if (!cpValid_)
        BuildCheckpoints();
    ClipEdge* start = nullptr;  // the last checkpoint left of x
    std::size_t lo = 0, hi = cps_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        std::size_t k = mid;
        while (k < hi && !cps_[k])
            ++k;
        if (k == hi) {
            hi = mid;
        } else if (XAt(cps_[k], y) < x) {
            start = cps_[k];
            lo = k + 1;
        } else {
            hi = mid;
        }
    }
    ClipEdge* prev = start;
    ClipEdge* e = start ? start->next : aet_;
    std::size_t steps = 0;
    while (e && XAt(e, y) < x) {
        prev = e;
        e = e->next;
        ++steps;
    }
    if (steps > 8 * kCheckpointSpacing + 64)
        cpValid_ = false;  // the gaps grew: rebuilt at the next search
    before = prev;
    return e;
}

inline void Clipper::Mark(ClipEdge* e)
{
    if (e->stamp != stampNow_) {
        e->stamp = stampNow_;
        marked_.push_back(e);
    }
}

// Along a horizontal edge every edge between its ends is classified: the edges of one polygon
// that start or end at the boundary pair off from the left, and each pair's x range must lie
// within one window. The ranges, overlapping ones merged, go to spans_.
void Clipper::FindSpans(double yb)
{
    std::stable_sort(toggles_.begin(), toggles_.end(), [yb](const ClipEdge* a, const ClipEdge* b) {
        return XAt(a, yb) < XAt(b, yb);
    });
    spans_.clear();
    for (int t = 0; t < 2; ++t) {
        const ClipEdge* open = nullptr;
        for (const ClipEdge* e : toggles_) {
            if (e->type != t)
                continue;
            if (!open) {
                open = e;
            } else {
                spans_.emplace_back(XAt(open, yb), XAt(e, yb));
                open = nullptr;
            }
        }
    }
    std::sort(spans_.begin(), spans_.end());
    std::size_t kept = 0;  // overlapping ranges merged
    for (const auto& r : spans_) {
        if (kept > 0 && r.first <= spans_[kept - 1].second)
            spans_[kept - 1].second = std::max(spans_[kept - 1].second, r.second);
        else
            spans_[kept++] = r;
    }
    spans_.resize(kept);
}

// Windows round the marked edges, left to right, each [first, stop). A window grows to the
// right until every marked edge met is inside and the next edge is apart from it at this
// boundary and not left of any of its edges at the top of the scanbeam, and to the left
// likewise; windows that meet become one.
void Clipper::PlanWindows(double yb, double yt)
{
    plan_.clear();
    auto byX = [yb](const ClipEdge* a, const ClipEdge* b) { return XAt(a, yb) < XAt(b, yb); };
    std::sort(marked_.begin(), marked_.end(), byX);
    FindSpans(yb);
    // Widens [lo, hi] to the range along a horizontal edge that holds x, if any.
    auto spanOf = [&](double x, double& lo, double& hi) {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), std::make_pair(x, kLargest));
        if (it != spans_.begin() && (--it)->second >= x) {
            lo = std::min(lo, it->first);
            hi = std::max(hi, it->second);
        }
    };
    const unsigned now = stampNow_;
    for (ClipEdge* seed : marked_) {
        if (seed->planned == now)
            continue;
        if (!seed->inAet)
            continue;
        ClipEdge* first = seed;  // edges left of it at the same x join as the window grows
        ClipEdge* stop = first;
        double minXt = kLargest, maxXt = -kLargest, lastX = -kLargest;
        double needLeft = kLargest, needRight = -kLargest;
        auto take = [&](ClipEdge* e) {
            e->planned = now;
            if (!spans_.empty())
                spanOf(XAt(e, yb), needLeft, needRight);
            if (e->top.y != yb) {
                const double xt = XAt(e, yt);
                minXt = std::min(minXt, xt);
                maxXt = std::max(maxXt, xt);
            }
        };
        bool whole = false;
        for (;;) {
            ClipEdge* l = first->prev;
            const double lxt = l ? XAt(l, yt) : -kLargest;
            while (stop && (seed->planned != now || stop->stamp == now ||
                            XAt(stop, yb) <= needRight || !(XAt(stop, yb) - lastX > kEpsilon) ||
                            XAt(stop, yt) < maxXt || XAt(stop, yt) < lxt)) {
                if (stop->planned == now) {
                    whole = true;  // it runs into a window planned before: out of order
                    break;
                }
                take(stop);
                lastX = std::max(lastX, XAt(stop, yb));
                stop = stop->next;
            }
            if (whole || seed->planned != now)
                break;
            const double rxt = stop ? XAt(stop, yt) : kLargest;
            if (l && l->planned == now) {
                if (plan_.empty() || plan_.back().stop != first) {
                    whole = true;
                    break;
                }
                // It meets the window before: they become one.
                first = plan_.back().first;
                plan_.pop_back();
                for (ClipEdge* e = first; e != stop; e = e->next)
                    take(e);
                continue;
            }
            if (l && (l->stamp == now || XAt(l, yb) >= needLeft ||
                      !(XAt(first, yb) - XAt(l, yb) > kEpsilon) || lxt > minXt || lxt > rxt)) {
                first = l;
                take(l);
                continue;
            }
            break;
        }
        if (whole || seed->planned != now) {
            // The table is out of order round the marked edges: walk it whole.
            plan_.assign(1, Window{aet_, nullptr});
            return;
        }
        plan_.push_back(Window{first, stop});
    }
}

// Marks the edges that take part at the boundary: those that end or start there, those whose
// state changed at the boundary before, and neighbours that may cross in the scanbeam above.
// Edges that end are replaced by the next edge of their bound, new bounds are linked in.
void Clipper::MarkBoundary(std::size_t& minimum, std::size_t sb, double yb, double yt)
{
    ++stampNow_;
    marked_.clear();
    toggles_.clear();
    // Edges that end here: the next edge of the bound takes the place of each.
    for (std::size_t k = endStart_[sb]; k < endStart_[sb + 1]; ++k) {
        ClipEdge* e = endEdges_[k];
        if (!e->inAet)
            continue;
        if (e->succ) {
            Mark(MoveOn(e, yb));
        } else {
            Mark(e);
            toggles_.push_back(e);
        }
    }
    // Bounds that start here, where the walk would merge them in.
    while (minimum < bounds_.size() && bounds_[minimum].y == yb) {
        ClipEdge* b = bounds_[minimum++].first;
        ClipEdge* before = nullptr;
        ClipEdge* at = FirstAtLeast(b->xb, yb, before);
        while (at && XAt(at, yb) == b->xb && !(b->dx < at->dx)) {
            before = at;
            at = at->next;
        }
        LinkBefore(b, at, before);
        Mark(b);
        toggles_.push_back(b);
    }
    // Edges whose state changed at the boundary before (those that ended here were replaced).
    for (ClipEdge* e : again_)
        if (e->inAet)
            Mark(e);
    again_.clear();
    // Neighbours that may cross in the scanbeam above.
    auto later = [](const PairCheck& a, const PairCheck& b) { return a.y > b.y; };
    while (!checks_.empty() && checks_.front().y <= yt) {
        const PairCheck c = checks_.front();
        std::pop_heap(checks_.begin(), checks_.end(), later);
        checks_.pop_back();
        if (c.left->inAet && c.right->inAet && c.left->next == c.right) {
            Mark(c.left);
            Mark(c.right);
        }
    }
}

// The boundary walked as windows; see above.
template <int Op>
__attribute__((noinline)) std::size_t Clipper::WindowBoundary(Walk& w, std::size_t& minimum,
                                                              std::size_t sb)
{
    const double yb = w.yb, yt = w.yt;
    MarkBoundary(minimum, sb, yb, yt);
    if (marked_.empty())
        return 0;
    PlanWindows(yb, yt);
    std::size_t work = 4 * marked_.size();

    const int carried[2] = {w.parity[CLIP], w.parity[SUBJECT]};
    StartCrossings();
    for (const Window& win : plan_) {
        const ClipEdge* before = win.first->prev;
        if (before) {
            w.parity[CLIP] = before->bside[CLIP] ^ (before->type == CLIP);
            w.parity[SUBJECT] = before->bside[SUBJECT] ^ (before->type == SUBJECT);
        } else {
            w.parity[CLIP] = carried[CLIP];
            w.parity[SUBJECT] = carried[SUBJECT];
        }
        px_ = -kLargest;
        w.horiz[CLIP] = w.horiz[SUBJECT] = NO_HORIZONTAL;
        w.e0 = nullptr;
        w.pending = nullptr;
        sortedHead_ = nullptr;
        for (ClipEdge* e = win.first; e != win.stop;) {
            if (e->bot.y != yb) {
                e->xt = XAt(e, yb);  // as the scanbeam below would have left it
                e = MoveOn(e, yb);
            }
            ClipEdge* next = e->next;
            Visit<Op>(e, w);
            e = next;
            work += 4;
        }
        while (w.pending && w.pending != win.stop) {
            ClipEdge* next = w.pending->next;
            Settle<Op>(w.pending, w);
            w.pending = next;
        }
    }
    w.parity[CLIP] = carried[CLIP];
    w.parity[SUBJECT] = carried[SUBJECT];
    // The windows' first edges may move in the crossings: remember the edges before them.
    marked_.clear();
    for (const Window& win : plan_)
        marked_.push_back(win.first->prev);
    FinishCrossings();
    ProcessCrossings<Op>(yb);
    for (std::size_t i = 0; i < plan_.size(); ++i)
        CheckPairs(marked_[i] ? marked_[i] : aet_, plan_[i].stop, yt);
    return work;
}

template <int Op>
void Clipper::Sweep(std::vector<Contour>& subject, std::vector<Contour>& clip, ClipResult& result)
{
    BuildBoundTable(subject, SUBJECT);
    BuildBoundTable(clip, CLIP);
    if (bounds_.empty())
        return;

    // Local minima in ascending y; at one y by x, then dx, then the order of building.
    std::sort(bounds_.begin(), bounds_.end(), [](const BoundStart& a, const BoundStart& b) {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        if (a.dx != b.dx)
            return a.dx < b.dx;
        return a.order < b.order;
    });
    // Scanbeam table: the distinct vertex heights, ascending.
    std::sort(scanbeams_.begin(), scanbeams_.end());
    scanbeams_.erase(std::unique(scanbeams_.begin(), scanbeams_.end()), scanbeams_.end());

    // Parity of each polygon left of the edge being classified (RIGHT = inside); the clip is
    // taken inverted for a difference, which then follows the intersection rules. It is carried
    // from one boundary to the next.
    Walk w;
    w.parity[CLIP] = Op == CLIP_DIFFERENCE ? RIGHT : LEFT;
    std::size_t minimum = 0;
    const std::size_t beams = scanbeams_.size();

    // One walk along the active edge table per boundary does all the work there: the edges move
    // on from the scanbeam below, the bounds that start at the boundary are merged in, coincident
    // edges are bundled, every edge is classified and the result contours grow, edges that end
    // leave the table, and the others are sorted by their x at the next boundary to find the
    // crossings of the scanbeam above, which are then taken in order.
    // With many edges on a scanline the boundaries are walked as windows while that holds.
    for (std::size_t sb = 0; sb < beams; ++sb) {
        w.yb = scanbeams_[sb];
        w.last = sb + 1 == beams;
        w.yt = w.last ? w.yb : scanbeams_[sb + 1];
        // Windows go on while they cost less than whole walks would (a window's edge costs a
        // few times a walked edge).
        if (windows_ && !w.last && !sticky_ && w.yt < quietBelow_ && windowWork_ <= walkWork_) {
            xtFresh_ = false;
            windowWork_ += WindowBoundary<Op>(w, minimum, sb);
            walkWork_ += aetSize_ + 64;
            continue;
        }
        if (windows_) {
            // Windows end here; they pay back the look at the whole table when they last.
            if (sb - watchedAt_ < 8 || windowWork_ > walkWork_)
                backoff_ = std::min<std::size_t>(backoff_ * 2, 4096);
            else
                backoff_ = std::max<std::size_t>(backoff_ / 2, 1);
            nextWatch_ = sb + backoff_;
            windows_ = false;
        }
        if (!xtFresh_) {
            // Edges left out of windows get the x the scanbeam below would have left them.
            for (ClipEdge* e = aet_; e; e = e->next)
                e->xt = XAt(e, w.yb);
            xtFresh_ = true;
        }
        cpValid_ = false;
        again_.clear();
        collect_ = aetSize_ >= kWindowMin / 2 && sb + 1 >= nextWatch_;
        WalkBoundary<Op>(w, minimum, sb > 0);
        xtFresh_ = true;
        if (w.last)
            break;
        FinishCrossings();
        ProcessCrossings<Op>(w.yb);
        if (collect_) {
            Watch(sb, w.yt);
            collect_ = windows_;
        }
    }

    out_.Write(result);
}

// Each thread keeps one clipper whose working memory serves its next call, so that repeated
// clips do not ask the system for fresh pages every time; beyond kKeptBytes the memory is given
// back after the call. A nested call on the same thread gets a clipper of its own.
constexpr std::size_t kKeptBytes = 8u << 20;

class ClipperLease {
public:
    ClipperLease()
    {
        if (!busy_) {
            if (!kept_)
                kept_.reset(new Clipper());
            clipper_ = kept_.get();
            busy_ = true;
        } else {
            own_.reset(new Clipper());
            clipper_ = own_.get();
        }
    }
    ~ClipperLease()
    {
        if (clipper_ == kept_.get()) {
            busy_ = false;
            if (std::uncaught_exceptions() > 0 || kept_->Bytes() > kKeptBytes)
                kept_.reset();
        }
    }
    ClipperLease(const ClipperLease&) = delete;
    ClipperLease& operator=(const ClipperLease&) = delete;

    Clipper* operator->() { return clipper_; }

private:
    static thread_local std::unique_ptr<Clipper> kept_;
    static thread_local bool busy_;
    std::unique_ptr<Clipper> own_;
    Clipper* clipper_ = nullptr;
};

thread_local std::unique_ptr<Clipper> ClipperLease::kept_;
thread_local bool ClipperLease::busy_ = false;

}  // namespace

void ClipLog(const char* line)
{
    WriteLog(&g_logger, "%s", line);
}

bool ClipPolygonViews(int operation, const ClipPolygonView& subject, const ClipPolygonView& clip,
                      ClipResult& result)
{
    result.Clear();
    if (operation < CLIP_DIFFERENCE || operation > CLIP_UNION)
        return false;
    try {
        std::vector<Contour> s = ReadContours(subject);
        std::vector<Contour> c = ReadContours(clip);

        // Nothing to do when no contour can give area to the result.
        const bool noS = s.empty(), noC = c.empty();
        if ((noS && noC) ||
            (noS && (operation == CLIP_INTERSECTION || operation == CLIP_DIFFERENCE)) ||
            (noC && operation == CLIP_INTERSECTION))
            return true;

        BoxCut cutS, cutC;
        if ((operation == CLIP_INTERSECTION || operation == CLIP_DIFFERENCE) && !noS && !noC) {
            DropFarContours(operation, s, c);
            Box box;
            if (CutBox(operation, s, c, box)) {
                if (operation == CLIP_INTERSECTION)
                    cutS.Apply(s, box);
                cutC.Apply(c, box);
            }
        }

        ClipperLease clipper;
        clipper->Reset(operation);
        clipper->Run(s, c, result);
        return true;
    } catch (const InvalidInput&) {
        result.Clear();
        return false;
    } catch (const std::bad_alloc&) {
        result.Clear();
        ClipLog("Out of memory in ClipPolygons");
        return false;
    } catch (const std::length_error&) {
        result.Clear();
        ClipLog("Out of memory in ClipPolygons");
        return false;
    }
}
