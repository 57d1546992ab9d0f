// The values of a layer's table that a save writes back as they were read.
#include "documents/DocumentRecord.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

struct Member {
    size_t offset;
    size_t size;
};

#define M(m)                                                                                       \
    Member                                                                                         \
    {                                                                                              \
        offsetof(CGeosetTable, m), sizeof(CGeosetTable::m)                                         \
    }

const std::vector<Member> kZoomGroup = {M(hasZoom), M(zoomMin), M(zoomMax)};

// The values the saver fills from the layer, by group; a group is taken whole (as read or as
// the layer gives it), so that a changed group never mixes with values the layer never showed.
const std::vector<std::vector<Member>> kFilledGroups = {
    {M(hasBrush), M(brushPattern), M(brushForecolor), M(brushBackcolor), M(brushTransparent),
     M(brushAlpha), M(penLineWidth), M(penPattern), M(penColor)},
    {M(hasLinePen), M(linePenLineWidth), M(linePenPattern), M(linePenColor)},
    {M(hasFont), M(fontStyle), M(fontExtStyle), M(fontSize), M(fontForecolor), M(fontOpaque),
     M(fontDescription)},
    {M(hasSymbol), M(symbolType), M(symbolCode), M(symbolColor), M(symbolPointsize),
     M(symbolFontSize), M(symbolFontForecolor), M(symbolFontOpaque), M(symbolFontRotation),
     M(symbolFontDescription)},
    {M(hasRaster), M(rasterTransparent), M(rasterTransparentColor), M(rasterAlpha),
     M(rasterBrightness), M(rasterContrast), M(rasterGrayscale)},
    kZoomGroup,
    {M(hasLabel), M(hasLabelZoom), M(labelZoomMin), M(labelZoomMax), M(labelPosition),
     M(labelFontBackcolor), M(labelFontForecolor), M(labelFontSize), M(labelDuplicate),
     M(labelField), M(labelFontDescription)},
    {M(isVisible)},
    {M(autoLabel)},
    {M(editable)},
    {M(selectable)},
    {M(description)},
};

#undef M

const unsigned char* At(const CGeosetTable& t, const Member& m)
{
    return reinterpret_cast<const unsigned char*>(&t) + m.offset;
}

bool SameGroup(const CGeosetTable& a, const CGeosetTable& b, const std::vector<Member>& group)
{
    for (const Member& m : group)
        if (std::memcmp(At(a, m), At(b, m), m.size) != 0)
            return false;
    return true;
}

}  // namespace

void KeepUnchangedValues(CGeosetTable& now, const DocumentRecord& origin, bool sameZoomUnit)
{
    CGeosetTable out = origin.read;  // the values the saver never fills
    std::memcpy(out.file, now.file, sizeof out.file);
    for (const std::vector<Member>& group : kFilledGroups) {
        const bool zoom = group.front().offset == kZoomGroup.front().offset;
        const bool unchanged = SameGroup(now, origin.atLoad, group) && (sameZoomUnit || !zoom);
        const CGeosetTable& from = unchanged ? origin.read : now;
        for (const Member& m : group)
            std::memcpy(reinterpret_cast<unsigned char*>(&out) + m.offset, At(from, m), m.size);
    }
    now = out;
}
