// Checks the operation tables of the cross-library interfaces: the slot of named operations
// and the number of slots of each table. The libraries are built separately and meet only
// through these tables, so a slot that moves breaks every caller at run time.
//
// On the Itanium C++ ABI (GCC and Clang on Linux) a pointer to a virtual member function
// holds 1 + the byte offset of its entry in the table; a virtual function that a class adds
// after all inherited ones therefore shows the size of the inherited table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Exports.h"
#include "FeatureList.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisMap.h"
#include "GisSelection.h"
#include "LayerDriver.h"
#include "MapControl.h"
#include "RasterSource.h"
#include "RenderEngine.h"
#include "VectorSource.h"

#if !defined(__GXX_ABI_VERSION)
#error "these checks read member pointers as the Itanium C++ ABI lays them out"
#endif

namespace {

// Slot of a virtual member function, or -1 for a non-virtual one.
template <typename Pmf> long SlotOf(Pmf pmf)
{
    // Under the Itanium ABI a member-function pointer is two words: the function's address or its
    // slot offset, then the adjustment of this. If the pointer has any other size, this check
    // stops the build instead of letting the reads below return meaningless numbers.
    static_assert(sizeof(Pmf) == 2 * sizeof(void*));
    // Only words[0] is read; words[1], the adjustment of this, plays no part in the slot number.
    uintptr_t words[2];
    // Copying the bytes reads the pointer's two words without casting the member pointer to
    // another type.
    std::memcpy(words, &pmf, sizeof words);
    // An even first word is a plain function address, so the member is not virtual and gets the -1
    // that no slot check expects.
    if ((words[0] & 1u) == 0)
        return -1;
    // Worked example on 64-bit: slot 4 sits at byte offset 32, so the word holds 33, and (33 - 1)
    // / 8 gives 4; slot 0 holds 1 and gives 0.
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// A class that adds one virtual function after everything it inherits: that function's slot
// is the number of slots of the interface. Never instantiated.
template <typename Interface> struct Probe : Interface {
    // The interfaces shown declare no virtual destructor (it is protected and non-virtual), so no
    // destructor entries come before this function. For RenderEngine, whose slots are 0-27,
    // ProbeExtra lands in slot 28.
    virtual void ProbeExtra() { }
};

// Only the address of ProbeExtra is taken. Probe of an abstract interface stays abstract, which is
// harmless because no object is ever made.
template <typename Interface> long SlotCount()
{
    // The result is the probe's own slot, which is the first slot past every inherited one.
    return SlotOf(&Probe<Interface>::ProbeExtra);
}

// One check: a label printed on mismatch, the slot the table must have, and the slot SlotOf
// measured.
struct NamedSlot {
    // Label streamed into the failure message, e.g. "GisMap::SetMode".
    const char* name;
    // In the pairs table of the shared-slot test this holds the map's slot instead of a literal
    // number.
    long expected;
    // The slot SlotOf measured, or -1 for a non-virtual member.
    long actual;
};

// EXPECT_EQ rather than ASSERT_EQ, so every moved slot in the list is reported in one run instead
// of stopping at the first.
void ExpectSlots(std::initializer_list<NamedSlot> slots)
{
    // The label goes with each failure, because the numbers alone don't say which operation moved.
    for (const NamedSlot& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.name;
}

// Stringizing joins Class and Op into one "Class::Op" label. An overloaded Op fails to compile
// here, since SlotOf cannot deduce its member-pointer type.
#define SLOT(Class, Op, n)                                                                         \
    NamedSlot                                                                                      \
    {                                                                                              \
#Class "::" #Op, n, SlotOf(&Class::Op)                                                     \
    }

}  // namespace

// A count of 13 makes SetValue at slot 12 the table's last entry; ClearValues at 0 pins its start.
TEST(InterfaceSlots, FieldList)
{
    // A literal count, with no header constant to compare against.
    EXPECT_EQ(SlotCount<FieldList>(), 13);
    // Each label here comes from the class and operation names given to SLOT.
    ExpectSlots({SLOT(FieldList, ClearValues, 0), SLOT(FieldList, GetValueAt, 4),
                 SLOT(FieldList, GetDoubleAt, 8), SLOT(FieldList, FindField, 11),
                 SLOT(FieldList, SetValue, 12)});
}

// All four operations are named, so the whole table is pinned, not just its size.
TEST(InterfaceSlots, FeatureList)
{
    // A count of 4 means slots 0-3, exactly the four named below.
    EXPECT_EQ(SlotCount<FeatureList>(), 4);
    // Count, GetAt, RemoveAll and Add fill slots 0-3 in that order.
    ExpectSlots({SLOT(FeatureList, Count, 0), SLOT(FeatureList, GetAt, 1),
                 SLOT(FeatureList, RemoveAll, 2), SLOT(FeatureList, Add, 3)});
}

// The slot number of each operation listed is fixed here as a literal.
TEST(InterfaceSlots, GeoTools)
{
    // Checks the class against its header constant.
    EXPECT_EQ(SlotCount<CGeoTools>(), GEO_TOOLS_SLOTS);
    // The constant is also checked against a literal. Editing GEO_TOOLS_SLOTS together with the
    // class therefore still fails here.
    EXPECT_EQ(GEO_TOOLS_SLOTS, 50);
    // Among them the slots that the main program, the map control and the map model call.
    ExpectSlots({SLOT(CGeoTools, Clone, 0),
                 SLOT(CGeoTools, UnionFeatureList, 3),
                 SLOT(CGeoTools, UnionFeatures, 4),
                 SLOT(CGeoTools, GetRingArea, 5),
                 SLOT(CGeoTools, GetDistanceXY, 9),
                 SLOT(CGeoTools, CreatePoint, 10),
                 SLOT(CGeoTools, CreateRectangle, 13),
                 SLOT(CGeoTools, FreeMemory, 14),
                 SLOT(CGeoTools, FreeFeatureList, 15),
                 SLOT(CGeoTools, FreeObject, 16),
                 SLOT(CGeoTools, GetLabelPoint, 18),
                 SLOT(CGeoTools, CreateCircle, 19),
                 SLOT(CGeoTools, Buffer, 21),
                 SLOT(CGeoTools, RecomputeBounds, 24),
                 SLOT(CGeoTools, Relate, 29),
                 SLOT(CGeoTools, FeatureFromWkt, 30),
                 SLOT(CGeoTools, FeatureToWkt, 31),
                 SLOT(CGeoTools, FindNearestVertex, 32),
                 SLOT(CGeoTools, FindNearestSegment, 33),
                 SLOT(CGeoTools, SplitFeature, 34),
                 SLOT(CGeoTools, ExplodeFeature, 38),
                 SLOT(CGeoTools, DeleteVertices, 39),
                 SLOT(CGeoTools, GetPartOfVertex, 40),
                 SLOT(CGeoTools, ToPolyline, 44),
                 SLOT(CGeoTools, ToPolygon, 45),
                 SLOT(CGeoTools, CreateDefaultStyle, 46),
                 SLOT(CGeoTools, CreateFeature, 47),
                 SLOT(CGeoTools, FindSelfIntersections, 49)});
}

// The two drivers extend LayerDriver, so their own operations must start right after its 11 slots.
TEST(InterfaceSlots, LayerDriverVectorAndRasterSources)
{
    // The same pattern as the other tables: first the class against its constant, then the
    // constants against literals below.
    EXPECT_EQ(SlotCount<LayerDriver>(), LAYER_DRIVER_SLOTS);
    EXPECT_EQ(SlotCount<VectorSource>(), VECTOR_SOURCE_SLOTS);
    EXPECT_EQ(SlotCount<RasterSource>(), RASTER_SOURCE_SLOTS);
    // LayerDriver has 11 slots, so the derived operations begin at 11.
    EXPECT_EQ(LAYER_DRIVER_SLOTS, 11);
    EXPECT_EQ(VECTOR_SOURCE_SLOTS, 33);
    EXPECT_EQ(RASTER_SOURCE_SLOTS, 19);
    // SetDebugLog at 6 and IsProjected at 10 bound the shared part, which both drivers need in the
    // same place.
    ExpectSlots({SLOT(LayerDriver, GetSourceKind, 0), SLOT(LayerDriver, Open, 2),
                 SLOT(LayerDriver, GetExtent, 4), SLOT(LayerDriver, SetDebugLog, 6),
                 SLOT(LayerDriver, SetMapSRS, 7), SLOT(LayerDriver, IsProjected, 10)});
    // Both drivers share the first eleven slots.
    ExpectSlots({SLOT(VectorSource, GetExtent, 4), SLOT(RasterSource, GetExtent, 4),
                 SLOT(VectorSource, SetMapSRS, 7), SLOT(RasterSource, SetMapSRS, 7)});
    // GetFirstFeature at 11 is the first slot past LAYER_DRIVER_SLOTS; TransformPoints at 32 is
    // the last of 33.
    ExpectSlots({SLOT(VectorSource, GetFirstFeature, 11), SLOT(VectorSource, FreeFeature, 15),
                 SLOT(VectorSource, SetSpatialFilterRect, 18), SLOT(VectorSource, AddFeature, 21),
                 SLOT(VectorSource, GetFieldInfo, 25), SLOT(VectorSource, OpenEx, 26),
                 SLOT(VectorSource, GetGeometryTypes, 29), SLOT(VectorSource, UpdateFeature, 30),
                 SLOT(VectorSource, TransformPoints, 32)});
    // GetBandCount at 18 is the last of RASTER_SOURCE_SLOTS = 19.
    ExpectSlots({SLOT(RasterSource, GetImageWidth, 11), SLOT(RasterSource, GetViewImage, 13),
                 SLOT(RasterSource, SetImageExtent, 14), SLOT(RasterSource, ReadImage, 15),
                 SLOT(RasterSource, SaveImage, 16), SLOT(RasterSource, GetPixelColor, 17),
                 SLOT(RasterSource, GetBandCount, 18)});
}

// Layer-collection table, checked the same way.
TEST(InterfaceSlots, GisLayers)
{
    // Class size against GIS_LAYERS_SLOTS, then the constant against the literal 13.
    EXPECT_EQ(SlotCount<CGisLayers>(), GIS_LAYERS_SLOTS);
    EXPECT_EQ(GIS_LAYERS_SLOTS, 13);
    // AddRasterLayer at slot 12 is the last of the 13 slots.
    ExpectSlots({SLOT(CGisLayers, MoveLayer, 0), SLOT(CGisLayers, GetLayerByName, 2),
                 SLOT(CGisLayers, RemoveLayer, 5), SLOT(CGisLayers, IndexOfLayerName, 8),
                 SLOT(CGisLayers, AddLayer, 9), SLOT(CGisLayers, AddTempLayer, 10),
                 SLOT(CGisLayers, AddRasterLayer, 12)});
}

// A count of 69 makes IsRefusedForOpenFileLimit at 68 the last slot.
TEST(InterfaceSlots, GisLayer)
{
    // Class size against GIS_LAYER_SLOTS.
    EXPECT_EQ(SlotCount<CGisLayer>(), GIS_LAYER_SLOTS);
    // The literal 69 covers slots 0-68.
    EXPECT_EQ(GIS_LAYER_SLOTS, 69);
    // GetLayerExtent at 0 pins the start and IsRefusedForOpenFileLimit at 68 the end.
    ExpectSlots({SLOT(CGisLayer, GetLayerExtent, 0), SLOT(CGisLayer, GetStyle, 6),
                 SLOT(CGisLayer, CanSelect, 10), SLOT(CGisLayer, GetFieldInfo, 20),
                 SLOT(CGisLayer, Refresh, 24), SLOT(CGisLayer, SetOverlay, 28),
                 SLOT(CGisLayer, SetVisible, 30), SLOT(CGisLayer, GetLabelStyle, 34),
                 SLOT(CGisLayer, GetGeometryTypes, 43), SLOT(CGisLayer, GetSourceKind, 50),
                 SLOT(CGisLayer, GetFieldName, 53), SLOT(CGisLayer, GetFirstFeature, 58),
                 SLOT(CGisLayer, AddFeature, 62), SLOT(CGisLayer, SetKeyField, 65),
                 SLOT(CGisLayer, UpdateFeature, 67),
                 SLOT(CGisLayer, IsRefusedForOpenFileLimit, 68)});
}

// A count of 27 makes ReplaceSelFeature at 26 the last slot.
TEST(InterfaceSlots, GisSelection)
{
    // Class size against GIS_SELECTION_SLOTS.
    EXPECT_EQ(SlotCount<CGisSelection>(), GIS_SELECTION_SLOTS);
    // The literal 27 covers slots 0-26.
    EXPECT_EQ(GIS_SELECTION_SLOTS, 27);
    // GetSelCount at 0 and ReplaceSelFeature at 26 mark the two ends of the table.
    ExpectSlots({SLOT(CGisSelection, GetSelCount, 0), SLOT(CGisSelection, SelectWhere, 2),
                 SLOT(CGisSelection, ClearSelection, 7), SLOT(CGisSelection, GetSelBounds, 8),
                 SLOT(CGisSelection, SelectIdInMode, 12), SLOT(CGisSelection, SetSelectMode, 13),
                 SLOT(CGisSelection, SelectId, 15), SLOT(CGisSelection, GetSelList, 16),
                 SLOT(CGisSelection, Pick, 20), SLOT(CGisSelection, Deselect, 23),
                 SLOT(CGisSelection, ReplaceSelFeature, 26)});
}

// The map's table has 89 slots; SetWindowView at 88 is the last.
TEST(InterfaceSlots, GisMap)
{
    // Class size against GIS_MAP_SLOTS.
    EXPECT_EQ(SlotCount<GisMap>(), GIS_MAP_SLOTS);
    // The literal 89 covers slots 0-88.
    EXPECT_EQ(GIS_MAP_SLOTS, 89);
    // The list reaches past slot 68, into the map's operations beyond those the control shares.
    ExpectSlots({SLOT(GisMap, SetViewExtent, 0),
                 SLOT(GisMap, GetViewExtent, 1),
                 SLOT(GisMap, SetMode, 4),
                 SLOT(GisMap, LoadGeoset, 7),
                 SLOT(GisMap, GetLayers, 10),
                 SLOT(GisMap, GetCenter, 17),
                 SLOT(GisMap, GetSelection, 22),
                 SLOT(GisMap, GetGeometryTools, 23),
                 SLOT(GisMap, GetVersion, 29),
                 SLOT(GisMap, SetScale, 30),
                 SLOT(GisMap, PrintMap, 33),
                 SLOT(GisMap, LoadSld, 34),
                 SLOT(GisMap, UnitName, 42),
                 SLOT(GisMap, EditSymbolStyle, 46),
                 SLOT(GisMap, DrawRasterPreview, 55),
                 SLOT(GisMap, MapToScreen, 57),
                 SLOT(GisMap, GetHwnd, 58),
                 SLOT(GisMap, EnableSnapBuffer, 59),
                 SLOT(GisMap, TransformCoords, 67),
                 SLOT(GisMap, GetWorkSelection, 68),
                 SLOT(GisMap, BeginSketch, 69),
                 SLOT(GisMap, AddSketchPoint, 71),
                 SLOT(GisMap, FinishSketch, 73),
                 SLOT(GisMap, DrawMap, 75),
                 SLOT(GisMap, FindSnapPoint, 77),
                 SLOT(GisMap, SetPentrel, 78),
                 SLOT(GisMap, CancelDraw, 80),
                 SLOT(GisMap, Lock, 81),
                 SLOT(GisMap, Unlock, 82),
                 SLOT(GisMap, RestoreView, 83),
                 SLOT(GisMap, GetUnopenedLayerFile, 84),
                 SLOT(GisMap, GetUnopenedLayerName, 85),
                 SLOT(GisMap, DropUnopenedLayer, 86),
                 SLOT(GisMap, GetSaveRefusal, 87),
                 SLOT(GisMap, SetWindowView, 88)});
}

// The control's table has 76 slots. From 69 it differs from the map: Destroy sits at 69, where the
// map has BeginSketch, and ExportMapView at 75 is last.
TEST(InterfaceSlots, MapControl)
{
    // Class size against MAP_CONTROL_SLOTS.
    EXPECT_EQ(SlotCount<MapControl>(), MAP_CONTROL_SLOTS);
    // The literal 76 covers slots 0-75.
    EXPECT_EQ(MAP_CONTROL_SLOTS, 76);
    // GetWorkSelection at 68 is the last slot the control shares with the map; Destroy at 69 is
    // its first own slot.
    ExpectSlots({SLOT(MapControl, SetViewExtent, 0),
                 SLOT(MapControl, GetViewExtent, 1),
                 SLOT(MapControl, SetWindowSize, 3),
                 SLOT(MapControl, Redraw, 6),
                 SLOT(MapControl, GetCenter, 17),
                 SLOT(MapControl, SetView, 19),
                 SLOT(MapControl, GetGeometryTools, 23),
                 SLOT(MapControl, GetVersion, 29),
                 SLOT(MapControl, ExportMap, 32),
                 SLOT(MapControl, PrintMap, 33),
                 SLOT(MapControl, EditRasterStyle, 50),
                 SLOT(MapControl, DrawTextPreview, 54),
                 SLOT(MapControl, GetRasterPixel, 56),
                 SLOT(MapControl, GetHwnd, 58),
                 SLOT(MapControl, EnableSnapBuffer, 59),
                 SLOT(MapControl, EnableDrawing, 66),
                 SLOT(MapControl, GetWorkSelection, 68),
                 SLOT(MapControl, Destroy, 69),
                 SLOT(MapControl, RestoreView, 70),
                 SLOT(MapControl, GetUnopenedLayerFile, 71),
                 SLOT(MapControl, GetUnopenedLayerName, 72),
                 SLOT(MapControl, DropUnopenedLayer, 73),
                 SLOT(MapControl, GetSaveRefusal, 74),
                 SLOT(MapControl, ExportMapView, 75)});
}

// The map control forwards its slots 0-68 to the map's operation of the same slot and name.
TEST(InterfaceSlots, MapControlAndMapShareTheirFirst69Slots)
{
    // A constant of 69 covers slots 0-68, ending at GetWorkSelection, the last pair below.
    EXPECT_EQ(GIS_MAP_SHARED_SLOTS, 69);
    // There are no literal numbers here: each pair only requires the map's and the control's slot
    // to match. Both may move together, which the per-class tests above catch instead.
    const NamedSlot pairs[] = {
        {"SetViewExtent", SlotOf(&GisMap::SetViewExtent), SlotOf(&MapControl::SetViewExtent)},
        {"GetViewExtent", SlotOf(&GisMap::GetViewExtent), SlotOf(&MapControl::GetViewExtent)},
        {"ZoomToAll", SlotOf(&GisMap::ZoomToAll), SlotOf(&MapControl::ZoomToAll)},
        {"SaveGeoset", SlotOf(&GisMap::SaveGeoset), SlotOf(&MapControl::SaveGeoset)},
        {"GetCenter", SlotOf(&GisMap::GetCenter), SlotOf(&MapControl::GetCenter)},
        {"IsTitleShown", SlotOf(&GisMap::IsTitleShown), SlotOf(&MapControl::IsTitleShown)},
        {"GetScale", SlotOf(&GisMap::GetScale), SlotOf(&MapControl::GetScale)},
        {"ExportMap", SlotOf(&GisMap::ExportMap), SlotOf(&MapControl::ExportMap)},
        {"GetExtentWidth", SlotOf(&GisMap::GetExtentWidth), SlotOf(&MapControl::GetExtentWidth)},
        {"DrawAreaPreview", SlotOf(&GisMap::DrawAreaPreview), SlotOf(&MapControl::DrawAreaPreview)},
        {"IsSnapBufferOn", SlotOf(&GisMap::IsSnapBufferOn), SlotOf(&MapControl::IsSnapBufferOn)},
        {"GetProjection", SlotOf(&GisMap::GetProjection), SlotOf(&MapControl::GetProjection)},
        {"SetDefaultStyle", SlotOf(&GisMap::SetDefaultStyle), SlotOf(&MapControl::SetDefaultStyle)},
        {"TransformCoords", SlotOf(&GisMap::TransformCoords), SlotOf(&MapControl::TransformCoords)},
        {"GetWorkSelection", SlotOf(&GisMap::GetWorkSelection),
         SlotOf(&MapControl::GetWorkSelection)},
    };
    // Each pair reports the operation's name when the map and the control disagree.
    for (const NamedSlot& p : pairs)
        EXPECT_EQ(p.actual, p.expected) << p.name;
}

// RenderEngine's default bodies make it concrete, unlike the other interfaces, but Probe is still
// never instantiated.
TEST(InterfaceSlots, RenderEngine)
{
    // Class size against RENDER_ENGINE_SLOTS.
    EXPECT_EQ(SlotCount<RenderEngine>(), RENDER_ENGINE_SLOTS);
    // With no destructor slot, the count is exactly the 28 operations, 0-27.
    EXPECT_EQ(RENDER_ENGINE_SLOTS, 28);
    // Among them the slots the map model draws through.
    ExpectSlots({SLOT(RenderEngine, EndDirect, 0), SLOT(RenderEngine, BeginDirect, 1),
                 SLOT(RenderEngine, BeginOverlay, 2), SLOT(RenderEngine, EndOverlay, 3),
                 SLOT(RenderEngine, DrawString, 4), SLOT(RenderEngine, DrawSymbol, 5),
                 SLOT(RenderEngine, FillRect, 6), SLOT(RenderEngine, DrawLine, 7),
                 SLOT(RenderEngine, DrawPolylines, 8), SLOT(RenderEngine, FillPolygons, 10),
                 SLOT(RenderEngine, DrawImage, 12), SLOT(RenderEngine, SetImgPixel, 13),
                 SLOT(RenderEngine, MeasureString, 14), SLOT(RenderEngine, CreateCanvas, 15),
                 SLOT(RenderEngine, Flush, 17), SLOT(RenderEngine, GetPixels, 18),
                 SLOT(RenderEngine, GetDpi, 21), SLOT(RenderEngine, GetFontInfo, 25),
                 SLOT(RenderEngine, InitSymbols, 27)});
}
