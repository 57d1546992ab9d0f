// The sample map's layers and styles, in document order (top layer first). The generator
// writes them into the map document (and the benchmark's mapfiles); the end-to-end test and
// the benchmark read the same table to know which colour each layer draws.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "LayerStyle.h"

// COLORREF 0x00BBGGRR.
constexpr uint32_t SampleRgb(unsigned r, unsigned g, unsigned b)
{
    return r | (g << 8) | (b << 16);
}

enum SampleKind { SAMPLE_RASTER = 0, SAMPLE_POINTS = 1, SAMPLE_LINES = 2, SAMPLE_AREAS = 3 };

struct SampleLayer {
    const char* name;  // layer name (DESCRIPTION)
    const char* file;  // file beside the document
    int kind;          // SampleKind
    bool raster;
    bool selectable;
    double zoomMin, zoomMax;            // view widths in metres; max 0 = no zoom range
    double labelZoomMin, labelZoomMax;  // max 0 = no label zoom range
    const char* labelField;             // "" = no labels
    bool labelDuplicates;
    CLayerStyle style;
    CTextStyle label;
};

constexpr double kSampleViewWidth = 3000.0;  // the document's initial view width, metres
constexpr int kPoiSymbolCode = 59;           // "pin" in the symbol font Brenvolt Map

inline const std::vector<SampleLayer>& SampleLayers()
{
    static const std::vector<SampleLayer> layers = [] {
        auto text = [](int size, uint32_t colour, int placement) {
            CTextStyle t;
            std::strcpy(t.face, "Arial");
            t.size = size;
            t.colour = colour;
            t.haloColour = SampleRgb(255, 255, 255);
            t.placement = placement;
            return t;
        };
        auto pen = [](uint32_t colour, int width) {
            CPenStyle p;
            p.colour = colour;
            p.width = width;
            p.style = PEN_SOLID;
            return p;
        };
        std::vector<SampleLayer> v;

        SampleLayer poi{"huviobjektid",
                        "huviobjektid.shp",
                        SAMPLE_POINTS,
                        false,
                        true,
                        0,
                        0,
                        0,
                        6000,
                        "NIMI",
                        true,
                        {},
                        text(9, SampleRgb(30, 30, 30), PLACE_LEFT_MIDDLE)};
        poi.style.symbol.kind = SYMBOL_FONT_GLYPH;
        poi.style.symbol.code = kPoiSymbolCode;
        std::strcpy(poi.style.symbol.name, "Brenvolt Map");
        poi.style.symbol.colour = SampleRgb(200, 30, 30);
        poi.style.symbol.halo = 1;
        poi.style.symbol.haloColour = SampleRgb(255, 255, 255);
        poi.style.symbol.size = 16;
        poi.style.line = pen(SampleRgb(1, 1, 1), 1);
        v.push_back(poi);

        SampleLayer roads{"teedekaart",
                          "teedekaart.shp",
                          SAMPLE_LINES,
                          false,
                          true,
                          0,
                          0,
                          0,
                          6000,
                          "NIMI",
                          false,
                          {},
                          text(9, SampleRgb(90, 45, 0), PLACE_BOTTOM_CENTRE)};
        roads.style.line = pen(SampleRgb(220, 120, 30), 3);
        v.push_back(roads);

        SampleLayer parcels{"kataster",
                            "kataster.shp",
                            SAMPLE_AREAS,
                            false,
                            true,
                            0,
                            5000,
                            0,
                            1500,
                            "TUNNUS",
                            false,
                            {},
                            text(8, SampleRgb(150, 20, 20), PLACE_CENTRE)};
        parcels.style.area.hatch = HATCH_NONE + 1;  // no fill, outline only
        parcels.style.area.mode = BRUSH_TRANSPARENT;
        parcels.style.area.outline = 1;
        parcels.style.area.outlinePen = pen(SampleRgb(190, 30, 30), 2);
        parcels.style.line = pen(SampleRgb(190, 30, 30), 2);
        v.push_back(parcels);

        SampleLayer stands{"eraldised",
                           "eraldised.shp",
                           SAMPLE_AREAS,
                           false,
                           true,
                           0,
                           5000,
                           0,
                           3000,
                           "ERALDIS",
                           true,
                           {},
                           text(8, SampleRgb(20, 70, 20), PLACE_CENTRE)};
        stands.style.area.hatch = HATCH_SOLID;
        stands.style.area.fillColour = SampleRgb(196, 226, 170);
        stands.style.area.backColour = SampleRgb(196, 226, 170);
        stands.style.area.outline = 1;
        stands.style.area.outlinePen = pen(SampleRgb(70, 120, 60), 1);
        stands.style.line = pen(SampleRgb(70, 120, 60), 1);
        v.push_back(stands);

        SampleLayer ortho{
            "ortofoto", "ortofoto.tif", SAMPLE_RASTER, true, false, 0, 0, 0, 0, "", false, {}, {}};
        v.push_back(ortho);
        return v;
    }();
    return layers;
}

// The GPS track: an empty line layer "GPS-Track" at the bottom of the sample's document, which
// the program's GPS extends from the first fix (it draws it above the others, as an overlay).
// A strong blue three pixels wide, apart from the stands' thin green edges, the roads' orange,
// the cadastre's and the work area's red, the user drawing's light blue and the aerial image.
inline const SampleLayer& SampleTrackLayer()
{
    static const SampleLayer track = [] {
        SampleLayer t{"GPS-Track", "GPS-Track.shp", SAMPLE_LINES, false, false, 0, 0, 0, 0,
                      "",          false,           {},           {}};
        t.style.line.colour = SampleRgb(0, 70, 230);
        t.style.line.width = 3;
        t.style.line.style = PEN_SOLID;
        return t;
    }();
    return track;
}

// The track's one field: the time stamp of each segment, "YYYYMMDDhhmmss".
constexpr const char* kTrackIdField = "ID";
constexpr int kTrackIdWidth = 20;

// The layers of the sample's map document, top first: the drawn layers, then the track.
inline std::vector<SampleLayer> SampleDocumentLayers()
{
    std::vector<SampleLayer> layers = SampleLayers();
    layers.push_back(SampleTrackLayer());
    return layers;
}
