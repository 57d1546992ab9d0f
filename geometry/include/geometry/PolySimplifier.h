// Line thinning: vertex reduction followed by Douglas-Peucker, on points with three
// coordinates (features enter with z = 0).
#pragma once

struct CSimplifyPoint {
    double x = 0.0, y = 0.0, z = 0.0;

    void Set(double px, double py, double pz)
    {
        x = px;
        y = py;
        z = pz;
    }
    void Clear() { x = y = z = 0.0; }
    CSimplifyPoint operator-(const CSimplifyPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    CSimplifyPoint operator+(const CSimplifyPoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CSimplifyPoint operator*(double f) const { return {x * f, y * f, z * f}; }
    double Dot(const CSimplifyPoint& o) const { return x * o.x + y * o.y + z * o.z; }
};

// Squared distance |p - q|^2.
inline double SquaredDistance(const CSimplifyPoint& p, const CSimplifyPoint& q)
{
    CSimplifyPoint d = p - q;
    return d.Dot(d);
}

class CPolySimplifier {
public:
    CPolySimplifier() = default;
    ~CPolySimplifier() { Clear(); }
    CPolySimplifier(const CPolySimplifier&) = delete;
    CPolySimplifier& operator=(const CPolySimplifier&) = delete;

    // Thins count points (the array stays the caller's); returns the number kept, which stay in
    // the record until the next Run or Clear. -1 when memory runs out.
    int Run(const CSimplifyPoint* points, int count, double tolerance);
    // Output point i, or null out of range.
    const CSimplifyPoint* GetOutPoint(int i) const;
    void Clear();

    const CSimplifyPoint* input = nullptr;
    CSimplifyPoint* output = nullptr;
    int inputCount = 0;
    int outputCount = 0;
};

// Vertex reduction, then Douglas-Peucker; out must hold n points. Returns the count written.
int SimplifyPolyline(double tolerance, const CSimplifyPoint* in, int n, CSimplifyPoint* out);

// Marks (mark[i] = 1) the points of v between j and k that Douglas-Peucker keeps. Works with an
// explicit stack, so a very long line cannot exhaust the call stack.
void DouglasPeucker(double tolerance, const CSimplifyPoint* v, int j, int k, int* mark);
