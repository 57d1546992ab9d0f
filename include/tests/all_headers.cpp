// Every interface header together, compiled with all warnings as errors and with no include
// path but the interface and platform folders: a header that needed Qt, GDAL or FreeType, or
// clashed with another, would fail here.
#include "DeviceContext.h"
#include "Exports.h"
#include "Feature.h"
#include "FeatureList.h"
#include "FieldList.h"
#include "FontInfo.h"
#include "GeoRect.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "LayerDriver.h"
#include "LayerStyle.h"
#include "MapControl.h"
#include "MapMessages.h"
#include "MapModes.h"
#include "RasterSource.h"
#include "RenderEngine.h"
#include "SourceKinds.h"
#include "Units.h"
#include "VectorSource.h"

#include "platform/wintypes.h"

int InterfaceHeadersCompileTogether()
{
    return GIS_MAP_VERSION;
}
