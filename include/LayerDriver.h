// The operations shared by the vector driver's object and the raster driver's object.
// A driver object is made by its library's create export and destroyed only by its free
// export, so the table has no destructor slot.
#pragma once

#include "GeoRect.h"
#include "platform/wintypes.h"

class LayerDriver {
public:
    virtual int GetSourceKind() = 0;         // 0: SRC_... of the open source
    virtual const char* GetName() = 0;       // 1: name last opened ("" or null when none)
    virtual int Open(const char* name) = 0;  // 2: nonzero when opened
    virtual void Close() = 0;                // 3
    virtual CGeoRect GetExtent() = 0;        // 4: extent order; map coordinates once a
                                             //    layer-to-map transformation exists
    virtual int ExportLayer(const char* fileName) = 0;  // 5: 1 when written
    virtual void SetDebugLog(int flag) = 0;             // 6: debug lines of the library's log
    virtual BOOL SetMapSRS(const char* srs) = 0;        // 7: true when the text was understood
    virtual BOOL HasSRS() = 0;                          // 8: layer system geographic or projected
    virtual BOOL IsGeographic() = 0;                    // 9
    virtual BOOL IsProjected() = 0;                     // 10

protected:
    ~LayerDriver() = default;
};

constexpr int LAYER_DRIVER_SLOTS = 11;
