// The SLD rules read by LoadSld, which restyle the layers by name when the map is drawn.
// Until a document is read it holds no rules.
#pragma once

#include <cstdint>

struct CLayerStyle;

class CSldReader {
public:
    void Clear() {}
    // Number of named layers; the drawing treats 0 as "no document".
    int GetLayerCount() const { return layerCount; }
    // The lookups the drawing makes while a document is loaded; each returns a record owned
    // by the reader (valid until the next lookup) or null when there is no more.
    CLayerStyle* NextFeatureStyle(const char* /*layerName*/) { return nullptr; }
    CLayerStyle* NextTextRule(const char* /*layerName*/, char* /*expression*/) { return nullptr; }
    CLayerStyle* RasterStyleFor(const char* /*layerName*/) { return nullptr; }

    int32_t layerCount = 0;
};
