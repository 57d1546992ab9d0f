// The sample map's forest stands and a stand information service for tests of the real program:
// the first stand with an ID (a point inside it) and every stand's ID, read with GDAL from the
// bundled map, and the service's page for a stand ID.
#pragma once

#include <set>
#include <string>

#include "ProgramRun.h"
#include "SampleLayer.h"
#include "testing/TestHttpServer.h"

struct Stand {
    double x = 0, y = 0;  // a point inside the stand
    std::string id;
    std::set<std::string> allIds;  // of every stand of the sample
};

// The first stand of the sample map with an ID.
inline Stand SampleStand()
{
    Stand stand;
    ForEachSampleFeature("eraldised.shp", [&](OGRFeatureH f) {
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        const char* id = OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "ID"));
        if (id && *id)
            stand.allIds.insert(id);
        if (g && id && *id && stand.id.empty()) {
            OGRGeometryH inside = OGR_G_PointOnSurface(g);
            stand.x = OGR_G_GetX(inside, 0);
            stand.y = OGR_G_GetY(inside, 0);
            stand.id = id;
            OGR_G_DestroyGeometry(inside);
        }
    });
    return stand;
}

// The stand information service: a page per stand ID, "ERROR" for any other request.
inline TestHttpReply StandPage(const TestHttpRequest& r)
{
    TestHttpReply reply;
    if (r.path == "/request/eraldis_info.php") {
        reply.contentType = "text/html; charset=utf-8";
        reply.body = "<html><body><h2>Eraldis " + QueryParam(r.query, "id") +
                     "</h2><p>Peapuuliik: kuusk</p><p>Vanus: 45 aastat</p></body></html>";
    } else {
        reply.body = "ERROR";
    }
    return reply;
}
