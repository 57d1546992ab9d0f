// The geometry toolkit of a map (GisMap::GetGeometryTools). Every record, list or block it
// returns is new and belongs to the caller, who gives it back through FreeObject (records),
// FreeFeatureList (lists) or FreeMemory (other blocks), so that the library that allocated it
// frees it. Operations never change their input records, except RecomputeBounds.
// Lengths and areas come in the toolkit's length and area unit (UNIT_... codes); coordinates,
// tolerances and distances given to it are map units.
#pragma once

#include <cstdint>

#include "GeoRect.h"

struct CFeature;
struct CLayerStyle;
class FeatureList;

// Relation modes of Relate.
constexpr int32_t RELATE_INTERSECTS = 1;  // any value but 2: the two features intersect
constexpr int32_t RELATE_WITHIN = 2;      // every vertex of the first lies inside the second

class CGeoTools {
public:
    virtual CFeature* Clone(CFeature* ft) = 0;                                 // 0: deep copy
    virtual CFeature* IntersectFeatures(CFeature* ft1, CFeature* ft2) = 0;     // 1
    virtual CFeature* SubtractFeatures(CFeature* ft1, CFeature* ft2) = 0;      // 2: area minus area
    virtual CFeature* UnionFeatureList(FeatureList* list) = 0;                 // 3
    virtual CFeature* UnionFeatures(CFeature* ft1, CFeature* ft2) = 0;         // 4
    virtual double GetRingArea(const CGeoPoint* points, int count) = 0;        // 5: area unit
    virtual double GetArea(CFeature* ft) = 0;                                  // 6: area unit
    virtual double GetLength(CFeature* ft) = 0;                                // 7: length unit
    virtual double GetDistance(const CGeoPoint* p1, const CGeoPoint* p2) = 0;  // 8
    virtual double GetDistanceXY(double x1, double y1, double x2, double y2) = 0;  // 9
    virtual CFeature* CreatePoint(double x, double y) = 0;                         // 10
    virtual CFeature* CreatePolyline(const CGeoPoint* points, int count) = 0;      // 11: one part
    virtual CFeature* CreateSegment(double x1, double y1, double x2, double y2) = 0;    // 12
    virtual CFeature* CreateRectangle(double x1, double y1, double x2, double y2) = 0;  // 13
    virtual void FreeMemory(void* block) = 0;                                           // 14
    virtual void FreeFeatureList(FeatureList* list) = 0;                  // 15: with its records
    virtual void FreeObject(CFeature* ft) = 0;                            // 16: null ignored
    virtual double GetFeatureDistance(CFeature* ft1, CFeature* ft2) = 0;  // 17: least distance
    virtual CGeoPoint GetLabelPoint(CFeature* ft) = 0;                    // 18: label anchor
    // 19: polygon of one closed ring; step in degrees
    virtual CFeature* CreateCircle(double radius, double step, double cx, double cy) = 0;
    // 20: semi-axes a and b, rotation and step in degrees
    virtual CFeature* CreateEllipse(double a, double b, double rotation, double step, double cx,
                                    double cy) = 0;
    virtual CFeature* Buffer(CFeature* ft, double distance) = 0;  // 21: zone around ft
    // 22: circular arc through three points
    virtual CFeature* CreateArc(double x1, double y1, double x2, double y2, double x3, double y3,
                                double step) = 0;
    virtual CFeature* Simplify(CFeature* ft, double tolerance) = 0;  // 23
    virtual void RecomputeBounds(CFeature* ft) = 0;                  // 24: in place
    virtual CFeature* InsertVertex(CFeature* ft, int index, double x, double y) = 0;          // 25
    virtual CFeature* RemoveCloseVertices(CFeature* ft, double tolerance) = 0;                // 26
    virtual CFeature* NormalizeFeature(CFeature* ft) = 0;                                     // 27
    virtual CFeature* RotateFeature(CFeature* ft, double cx, double cy, double degrees) = 0;  // 28
    // 29: RELATE_..., 1 or 0
    virtual int32_t Relate(CFeature* ft1, CFeature* ft2, int mode) = 0;
    virtual CFeature* FeatureFromWkt(const char* wkt) = 0;  // 30
    // 31: text in the toolkit's own buffer, valid until the next call; do not free
    virtual const char* FeatureToWkt(CFeature* ft) = 0;
    // 32: the nearest vertex strictly nearer than maxDistance: 1 with its part and index
    virtual int32_t FindNearestVertex(CFeature* ft, double maxDistance, double x, double y,
                                      int* part, int* index) = 0;
    // 33: the nearest segment (index of its first vertex)
    virtual int32_t FindNearestSegment(CFeature* ft, double maxDistance, double x, double y,
                                       int* part, int* index) = 0;
    virtual FeatureList* SplitFeature(CFeature* ft, CFeature* cutter) = 0;            // 34
    virtual FeatureList* CreateFeatureList() = 0;                                     // 35: empty
    virtual CFeature* AddPart(CFeature* ft, const CGeoPoint* points, int count) = 0;  // 36
    virtual CFeature* CreatePolygon(const CGeoPoint* points, int count) = 0;          // 37
    virtual FeatureList* ExplodeFeature(CFeature* ft, int groupHoles) = 0;     // 38: one per part
    virtual CFeature* DeleteVertices(CFeature* ft, int index, int count) = 0;  // 39
    virtual int32_t GetPartOfVertex(CFeature* ft, int index) = 0;  // 40: -1 out of range
    virtual int32_t GetPartStart(CFeature* ft, int part) = 0;      // 41
    virtual CFeature* CreateMultiPoint(const CGeoPoint* points, int count) = 0;  // 42
    virtual CFeature* ToMultiPoint(CFeature* ft) = 0;                            // 43
    virtual CFeature* ToPolyline(CFeature* ft) = 0;                              // 44
    virtual CFeature* ToPolygon(CFeature* ft) = 0;                               // 45
    // 46: free with FreeMemory
    virtual CLayerStyle* CreateDefaultStyle() = 0;
    // 47: record of any type from arrays; open polygon rings are closed
    virtual CFeature* CreateFeature(int type, const CGeoPoint* points, const int* partCounts,
                                    int partCount, int pointCount) = 0;
    // 48: multipoint marking vertices that lie too close together
    virtual CFeature* FindCloseVertices(CFeature* ft, int mode, double tolerance) = 0;
    // 49: multipoint marking where a line or ring touches or crosses itself
    virtual CFeature* FindSelfIntersections(CFeature* ft, double tolerance) = 0;

protected:
    ~CGeoTools() = default;
};

constexpr int GEO_TOOLS_SLOTS = 50;
