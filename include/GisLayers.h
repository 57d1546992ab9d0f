// The map's layer collection (GisMap::GetLayers). Index 0 is the top layer, drawn last; every
// search starts there. Names are compared without regard to case. The collection is a member
// of the map and dies with it; callers never delete it.
#pragma once

class CGisLayer;

class CGisLayers {
public:
    virtual void MoveLayer(int from, int to) = 0;             // 0: layers between shift by one
    virtual void RemoveAllLayers() = 0;                       // 1
    virtual CGisLayer* GetLayerByName(const char* name) = 0;  // 2: first of that name, or null
    virtual CGisLayer* GetLayer(int index) = 0;               // 3: null out of range
    virtual int GetLayerCount() = 0;                          // 4
    virtual bool RemoveLayer(int index) = 0;                  // 5: closes and destroys it
    virtual bool RemoveLayerByName(const char* name) = 0;     // 6
    virtual int IndexOfLayer(CGisLayer* layer) = 0;           // 7: -1 when absent
    virtual int IndexOfLayerName(const char* name) = 0;       // 8: -1 when absent
    // The adding operations return the index the new layer stands at, or -1.
    // A name is made unique with "%s_%d"; a position outside the list appends.
    // 9: name null = the file's base name
    virtual int AddLayer(const char* name, const char* path, int position,
                         const char* userText) = 0;
    // 10: in-memory vector layer in the map's coordinate system
    virtual int AddTempLayer(const char* name, int position, const char* userText) = 0;
    // 11: opened through the vector driver
    virtual int AddVectorLayer(const char* source, const char* name, int position,
                               const char* userText) = 0;
    // 12: opened through the raster driver
    virtual int AddRasterLayer(const char* source, const char* name, int position,
                               const char* userText) = 0;

protected:
    ~CGisLayers() = default;
};

constexpr int GIS_LAYERS_SLOTS = 13;
