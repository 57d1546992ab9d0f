// The geometry toolkit of a map: the one implementation of the CGeoTools operation table, with
// the plain members that the map model calls directly (units, point-in-polygon, distances,
// inside points, part ends).
//
// Records that the toolkit returns are new and belong to the caller, who frees them with
// FreeObject (records), FreeFeatureList (lists) or FreeMemory (other blocks). Records and the
// style blocks come from malloc (constructed in place), their point, part-count and label blocks
// from malloc/realloc; FreeMemory frees any block of that allocator.
//
// No operation throws; failures are returned as null, 0 or an empty list.
#pragma once

#include <cstdint>

#include "Feature.h"
#include "GeoTools.h"
#include "Units.h"

class CFeatureList;

class CGeoToolkit final : public CGeoTools {
public:
    CGeoToolkit() = default;
    ~CGeoToolkit();
    CGeoToolkit(const CGeoToolkit&) = delete;
    CGeoToolkit& operator=(const CGeoToolkit&) = delete;

    // The operation table (slots in GeoTools.h).
    CFeature* Clone(CFeature* ft) override;
    CFeature* IntersectFeatures(CFeature* ft1, CFeature* ft2) override;
    CFeature* SubtractFeatures(CFeature* ft1, CFeature* ft2) override;
    CFeature* UnionFeatureList(FeatureList* list) override;
    CFeature* UnionFeatures(CFeature* ft1, CFeature* ft2) override;
    double GetRingArea(const CGeoPoint* points, int count) override;
    double GetArea(CFeature* ft) override;
    double GetLength(CFeature* ft) override;
    double GetDistance(const CGeoPoint* p1, const CGeoPoint* p2) override;
    double GetDistanceXY(double x1, double y1, double x2, double y2) override;
    CFeature* CreatePoint(double x, double y) override;
    CFeature* CreatePolyline(const CGeoPoint* points, int count) override;
    CFeature* CreateSegment(double x1, double y1, double x2, double y2) override;
    CFeature* CreateRectangle(double x1, double y1, double x2, double y2) override;
    void FreeMemory(void* block) override;
    void FreeFeatureList(FeatureList* list) override;
    void FreeObject(CFeature* ft) override;
    double GetFeatureDistance(CFeature* ft1, CFeature* ft2) override;
    CGeoPoint GetLabelPoint(CFeature* ft) override;
    CFeature* CreateCircle(double radius, double step, double cx, double cy) override;
    CFeature* CreateEllipse(double a, double b, double rotation, double step, double cx,
                            double cy) override;
    CFeature* Buffer(CFeature* ft, double distance) override;
    CFeature* CreateArc(double x1, double y1, double x2, double y2, double x3, double y3,
                        double step) override;
    CFeature* Simplify(CFeature* ft, double tolerance) override;
    void RecomputeBounds(CFeature* ft) override;
    CFeature* InsertVertex(CFeature* ft, int index, double x, double y) override;
    CFeature* RemoveCloseVertices(CFeature* ft, double tolerance) override;
    CFeature* NormalizeFeature(CFeature* ft) override;
    CFeature* RotateFeature(CFeature* ft, double cx, double cy, double degrees) override;
    int32_t Relate(CFeature* ft1, CFeature* ft2, int mode) override;
    CFeature* FeatureFromWkt(const char* wkt) override;
    const char* FeatureToWkt(CFeature* ft) override;
    int32_t FindNearestVertex(CFeature* ft, double maxDistance, double x, double y, int* part,
                              int* index) override;
    int32_t FindNearestSegment(CFeature* ft, double maxDistance, double x, double y, int* part,
                               int* index) override;
    FeatureList* SplitFeature(CFeature* ft, CFeature* cutter) override;
    FeatureList* CreateFeatureList() override;
    CFeature* AddPart(CFeature* ft, const CGeoPoint* points, int count) override;
    CFeature* CreatePolygon(const CGeoPoint* points, int count) override;
    FeatureList* ExplodeFeature(CFeature* ft, int groupHoles) override;
    CFeature* DeleteVertices(CFeature* ft, int index, int count) override;
    int32_t GetPartOfVertex(CFeature* ft, int index) override;
    int32_t GetPartStart(CFeature* ft, int part) override;
    CFeature* CreateMultiPoint(const CGeoPoint* points, int count) override;
    CFeature* ToMultiPoint(CFeature* ft) override;
    CFeature* ToPolyline(CFeature* ft) override;
    CFeature* ToPolygon(CFeature* ft) override;
    CLayerStyle* CreateDefaultStyle() override;
    CFeature* CreateFeature(int type, const CGeoPoint* points, const int* partCounts, int partCount,
                            int pointCount) override;
    CFeature* FindCloseVertices(CFeature* ft, int mode, double tolerance) override;
    CFeature* FindSelfIntersections(CFeature* ft, double tolerance) override;

    // Output units of the measures. The codes are stored as given (an unlisted code converts as
    // ConvertLength/ConvertArea say).
    void SetAreaUnit(int32_t unit) { areaUnit = unit; }
    int32_t GetAreaUnit() const { return areaUnit; }
    void SetLengthUnit(int32_t unit) { lengthUnit = unit; }
    int32_t GetLengthUnit() const { return lengthUnit; }

    // Appends a part in place (points and multipoints get one part per new vertex and become
    // multipoints). 0 and the record untouched when ft or points is null, count is 0 or the record
    // has no vertices. The bounding box is not recomputed.
    int AddPartInPlace(CFeature* ft, const CGeoPoint* points, int count);

    // Even-odd point-in-polygon over all rings; 0 for anything but a polygon.
    int PointInPolygon(const CGeoPoint* p, CFeature* ft);

    // Distance from p to the segment a-b; nearest (when not null) receives the nearest point of
    // the segment in map units (left untouched when a = b). With convert the distance comes in
    // the length unit.
    double PointSegmentDistance(const CGeoPoint* p, const CGeoPoint* a, const CGeoPoint* b,
                                CGeoPoint* nearest, bool convert);

    // A point inside a polygon by the box-centre test and horizontal and vertical scans: 1 found,
    // 0 none found (out holds the last point tried), -1 not a polygon (out untouched).
    int FindInsidePoint(CFeature* ft, CGeoPoint* out);

    // Global index of the last vertex of a part, or -1.
    int GetPartEnd(CFeature* ft, int part);

    // Polygon ring of 361 vertices through three points; null when the points are collinear or
    // coincide (no circle passes through them) or a coordinate is not finite.
    CFeature* CircleThroughPoints(double x1, double y1, double x2, double y2, double x3, double y3);

    // Area of one ring (absolute value); with convert in the area unit, else in map units.
    double RingArea(const CGeoPoint* points, int count, bool convert);

    // Least distance from p to a feature (0 inside a polygon); -1 for unsupported types.
    double PointFeatureDistance(const CGeoPoint* p, CFeature* ft, bool convert);

    // Least distance between the segments p0-p1 and q0-q1.
    double SegmentDistance(const CGeoPoint* p0, const CGeoPoint* p1, const CGeoPoint* q0,
                           const CGeoPoint* q1, bool convert);

    // The workers of SplitFeature (same arguments and result).
    FeatureList* SplitLineByPoint(CFeature* line, CFeature* point);
    FeatureList* SplitPolygonByPolygon(CFeature* ft, CFeature* cutter);
    FeatureList* SplitLineByFeature(CFeature* line, CFeature* cutter);
    FeatureList* SplitPolygonByLine(CFeature* polygon, CFeature* line);

    // Converts a length from map units to the length unit / an area from map to area units.
    double ToLengthUnit(double mapValue) const;
    double ToAreaUnit(double mapValue) const;

    int32_t areaUnit = UNIT_DEFAULT_AREA;
    int32_t lengthUnit = UNIT_DEFAULT_LENGTH;
    int32_t mapLengthUnit = UNIT_METRE;
    int32_t mapAreaUnit = UNIT_SQ_METRE;
    char* wktBuffer = nullptr;  // the text last returned by FeatureToWkt

private:
    CFeature* CloneImpl(const CFeature* ft);
    CFeature* UnionImpl(CFeature* ft1, CFeature* ft2);
    FeatureList* SplitLineByFeatureImpl(CFeature* line, CFeature* cutter);
};

// Plain functions of the toolkit.

// Converts value in place between length codes / area codes (MapInfo numbering). An unlisted
// source code makes the value 0; an unlisted target code leaves it in metres (square metres).
void ConvertLength(double& value, int32_t fromUnit, int32_t toUnit);
void ConvertArea(double& value, int32_t fromUnit, int32_t toUnit);

// Crossing-number test with a ray towards +x, half-open in y: 1 when p is inside the ring.
int PointInRing(const CGeoPoint* points, int count, const CGeoPoint* p);

// 1 when segment p1-p2 meets segment q1-q2 (end points count; collinear segments meet only at a
// shared end point), with the meeting point written to out when out is not null.
int SegmentIntersect(const CGeoPoint* p1, const CGeoPoint* p2, const CGeoPoint* q1,
                     const CGeoPoint* q2, CGeoPoint* out);

// Offset from the centre of the point of an ellipse (semi-axis a along x, b along y, rotated
// counter-clockwise by rotation) seen at the polar angle `angle`; both angles in radians.
void EllipsePoint(double a, double b, double rotation, double angle, double& outX, double& outY);

// WKT tokenizer: copies the token at position into token (up to 255 characters) and returns the
// position after it and the blanks behind it; null position gives null.
const char* NextToken(const char* position, char token[256]);

// Allocation of records that the toolkit frees: a new record (all zero, id -1), and its release.
CFeature* NewFeatureRecord();
void FreeFeatureRecord(CFeature* ft);
