/*
 * Appends one fixed track segment: a feature with a single string field and a two-point line is
 * built on the stack and handed to ormidal::AppendShape.
 */
#include "TrackSegment.h"

#include <ogrsf_frmts.h>

namespace testsupport {

ormidal::AppendResult AppendTrackSegment(const std::string& path, int* newId, std::string* error)
{
    OGRFeatureDefn* defn = new OGRFeatureDefn("segment");
    defn->Reference();
    OGRFieldDefn id("ID", OFTString);
    defn->AddFieldDefn(&id);
    ormidal::AppendResult result;
    {
        // The block ends the feature's life before the definition it uses is released.
        OGRFeature f(defn);
        f.SetField(0, "20261214120000");
        OGRLineString line;
        line.addPoint(620000, 6460000);
        line.addPoint(620005, 6460005);
        f.SetGeometry(&line);
        result = ormidal::AppendShape(path, f, newId, error);
    }
    defn->Release();
    return result;
}

}  // namespace testsupport
