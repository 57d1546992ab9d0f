// Labels of the layers of one drawing pass: one text per feature that the layer's last
// drawing read, beside a point symbol, along the middle segment of a line or at the inside
// point of an area, kept apart from each other and from repeated texts by the label registry.
// Labels of the first pass are registered; overlay labels are tested but not registered.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Feature.h"
#include "map/DrawnFeatures.h"
#include "map/GisLayerImpl.h"
#include "map/CGisMap.h"
#include "drawing/PixelLimit.h"
#include "RenderEngine.h"
#include "VectorSource.h"

namespace {

using lumbra::SafePixel;

// The middle segment of the first part: from vertex c / 2 - 1 to the next one. False when the
// first part has fewer than 2 vertices.
bool MiddleSegment(const CFeature* f, CGeoPoint& a, CGeoPoint& b)
{
    if (!f || f->partCount < 1 || !f->partCounts || !f->points)
        return false;
    int c = f->partCounts[0];
    if (c > f->pointCount)
        c = f->pointCount;
    if (c < 2)
        return false;
    const int m = c / 2 - 1;
    a = f->points[m];
    b = f->points[m + 1];
    return true;
}

// The label angle of a segment in degrees, turned so that the text reads upright.
double SegmentAngle(const CGeoPoint& a, const CGeoPoint& b)
{
    double angle = std::atan2(b.y - a.y, b.x - a.x) * 180.0 / 3.141592653589793;
    if (angle > 90.0 || angle < -90.0)
        angle += 180.0;
    return angle;
}

// Whether the feature's box and vertices are all numbers: one that is not gets no label, as
// it gets no drawing.
bool Finite(const CFeature* f)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(f->bbox[i]))
            return false;
    for (int i = 0; f->points && i < f->pointCount; ++i)
        if (!std::isfinite(f->points[i].x) || !std::isfinite(f->points[i].y))
            return false;
    return true;
}

bool StrictlyInside(const CGeoPoint& p, const CGeoRect& view)
{
    // view: left, top, right, bottom
    return view[0] < p.x && p.x < view[2] && view[3] < p.y && p.y < view[1];
}

}  // namespace

bool CGisMap::LabelsDrawn(CGisLayerImpl* layer)
{
    const char* expression = layer->GetLabelExpression();
    if (!expression || !*expression)
        return false;
    const double viewWidth = GetExtentWidth();
    if (layer->IsLabelZoomOn()) {
        if (viewWidth < layer->GetLabelZoomMin() || viewWidth > layer->GetLabelZoomMax())
            return false;
    } else if (!WithinZoomRange(layer, viewWidth)) {
        return false;
    }
    // With an SLD document its text rules label the layers, otherwise the layer's switch.
    return sld.GetLayerCount() != 0 || layer->IsAutoLabel();
}

void CGisMap::DrawLabels(int pass, int& count)
{
    for (int i = layers.GetLayerCount() - 1; i >= 0 && !drawCancelled; --i) {
        CGisLayerImpl* layer = layers.LayerAt(i);
        if (!layer || layer->IsOverlay() != pass || !layer->IsVisible())
            continue;
        if (!LabelsDrawn(layer))
            continue;
        if (sld.GetLayerCount() == 0) {
            DrawLayerLabels(i, count, layer->GetLabelStyle());
            continue;
        }
        // With an SLD document only its text rules label the layers.
        char ruleExpression[256];
        for (;;) {
            std::memset(ruleExpression, 0, sizeof ruleExpression);
            const CLayerStyle* rule = sld.NextTextRule(layer->GetLayerName(), ruleExpression);
            if (!rule)
                break;
            CTextStyle text = rule->text;  // the reader's record lasts until its next lookup
            ruleExpression[sizeof ruleExpression - 1] = '\0';
            if (strcasecmp(ruleExpression, layer->GetLabelExpression()) != 0) {
                // The labels follow the rule's expression: the layer's features of the view
                // are read again with it.
                layer->SetLabelExpression(ruleExpression);
                layer->drawnFeatures.RemoveAll();
                layer->SetViewFilter(view[0], view[1], view[2], view[3]);
                if (VectorSource* source = layer->GetOpenDriver()) {
                    source->SetLabelExpression(ruleExpression);
                    for (CFeature* f = source->GetFirstFeature(1); f; f = source->GetNextFeature(1))
                        if (!layer->drawnFeatures.Add(f))
                            source->FreeFeature(f);
                }
                layer->drawnWhole = true;
                layer->drawnWithoutLabels = false;
            }
            DrawLayerLabels(i, count, &text);
        }
    }
}

void CGisMap::DrawLayerLabels(int layerIndex, int& count, CTextStyle* style)
{
    CGisLayerImpl* layer = layers.LayerAt(layerIndex);
    if (!layer || !style || !engine || windowWidth <= 0)
        return;
    const double r = GetExtentWidth() / windowWidth;
    if (!(r > 0.0))
        return;
    // The layer's features as drawn, kept or read again over the view.
    DrawnFeatureReader drawn(layer, view, true);
    const double angle = style->angle;

    // Offsets of point labels: half the layer's own point symbol, plus 2 pixels.
    CSymbolStyle symbol = layer->GetStyle()->symbol;
    int corners[8] = {0};
    engine->DrawSymbol(0, 0, &symbol, corners, false);
    const int h = std::abs(corners[1] - corners[3]) / 2 + 2;
    const int w = std::abs(corners[2] - corners[4]) / 2 + 2;

    CFeature* viewArea = geoTools.CreateRectangle(view[0], view[3], view[2], view[1]);
    const bool overlapAllowed = layer->GetLabelOverlap() != 0;
    const bool duplicatesAllowed = layer->GetLabelDuplicates() != 0;
    const bool partial = layer->GetLabelPartial() != 0;
    const bool overlay = layer->IsOverlay() != 0;
    const int minDistance = layer->GetUserValue();
    auto toX = [&](double x) { return SafePixel((x - view[0]) / r); };
    auto toY = [&](double y) { return SafePixel(windowHeight - (y - view[3]) / r); };

    for (CFeature* f = drawn.Next(); f && !drawCancelled; f = drawn.Next()) {
        if (!f->label || !*f->label || !Finite(f))
            continue;
        int px = 0;
        int py = 0;
        const CGeoRect& b = f->bbox;
        if (f->type == FT_POINT) {
            px = toX((b[0] + b[2]) / 2);
            py = toY((b[1] + b[3]) / 2);
            static const int dxOf[9] = {0, -1, 0, 1, -1, 1, -1, 0, 1};
            static const int dyOf[9] = {0, -1, -1, -1, 0, 0, 1, 1, 1};
            const int p = style->placement;
            if (p >= 1 && p <= 8) {
                px = SafePixel(static_cast<double>(px) + dxOf[p] * static_cast<double>(w));
                py = SafePixel(static_cast<double>(py) + dyOf[p] * static_cast<double>(h));
            }
        } else if (f->type == FT_LINE) {
            CGeoPoint at = geoTools.GetLabelPoint(f);
            CGeoPoint a{}, c{};
            bool segment = MiddleSegment(f, a, c);
            if (partial && viewArea && !StrictlyInside(at, view)) {
                if (FeatureList* pieces = geoTools.SplitFeature(f, viewArea)) {
                    for (int k = 0; k < pieces->Count(); ++k) {
                        CFeature* piece = pieces->GetAt(k);
                        if (!piece || piece->pointCount <= 0)
                            continue;
                        CGeoPoint q = geoTools.GetLabelPoint(piece);
                        if (geoTools.PointInPolygon(&q, viewArea)) {
                            at = q;
                            CGeoPoint pa{}, pc{};
                            if (MiddleSegment(piece, pa, pc)) {
                                a = pa;
                                c = pc;
                                segment = true;
                            }
                            break;
                        }
                    }
                    geoTools.FreeFeatureList(pieces);
                }
            }
            px = toX(at.x);
            py = toY(at.y);
            style->angle = segment ? SegmentAngle(a, c) : 0.0;
        } else if (f->type == FT_POLYGON) {
            CGeoPoint at = geoTools.GetLabelPoint(f);
            if (partial && viewArea && !StrictlyInside(at, view)) {
                if (CFeature* inside = geoTools.IntersectFeatures(f, viewArea)) {
                    if (inside->pointCount > 0)
                        at = geoTools.GetLabelPoint(inside);
                    geoTools.FreeObject(inside);
                }
            }
            px = toX(at.x);
            py = toY(at.y);
        } else {
            px = toX((b[0] + b[2]) / 2);
            py = toY((b[1] + b[3]) / 2);
        }

        int box[10] = {0};
        if (!(overlapAllowed && duplicatesAllowed))
            engine->MeasureString(px, py, f->label, style, box);
        bool draw = true;
        if (!overlapAllowed && labelRegistry.Overlaps(box))
            draw = false;
        else if (!duplicatesAllowed &&
                 labelRegistry.IsDuplicate(layerIndex, f->label, box, minDistance))
            draw = false;
        if (draw) {
            engine->DrawString(px, py, f->label, style, box);
            if ((box[0] || box[1] || box[2] || box[3]) && !overlay)
                labelRegistry.Add(layerIndex, box, duplicatesAllowed ? nullptr : f->label);
        }
        style->angle = angle;
        ++count;
        if (count % 10000 == 0)
            engine->Flush();
    }
    style->angle = angle;
    geoTools.FreeObject(viewArea);
}
