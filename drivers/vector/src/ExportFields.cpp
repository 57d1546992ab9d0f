/*
 * Decides how each field of a source layer is written to an export target. CreateExportFields
 * takes the format's creatable types from CreatableFieldTypes. For each field it converts a type
 * the format lacks with ExportFieldType, caps its text width with FitFieldWidth, creates it, and
 * records its target index in the map. Only when some 64-bit integer field must be converted does
 * int64FieldsThatFit scan every feature first, restarting the source's reading before and after
 * that scan.
 */
#include "ExportFields.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <climits>
#include <strings.h>

#include "support/CLogger.h"

namespace ormidal {

namespace {

bool creates(const char* creatable, OGRFieldType type)
{
    // The list is split on spaces and matched by exact type name, so "Integer Real String" holds
    // Real but not Integer64.
    const CPLStringList names(CSLTokenizeString(creatable));
    return names.FindString(OGRFieldDefn::GetFieldTypeName(type)) >= 0;
}

// For every field of the layer: a 64-bit integer field whose values, in every feature the
// layer's filters pass, all fit a 32-bit integer.
std::vector<bool> int64FieldsThatFit(OGRLayer* layer)
{
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    const int n = defn->GetFieldCount();
    // A 64-bit field with no set value in any feature stays true and so is written as an integer.
    std::vector<bool> fit(static_cast<size_t>(n), false);
    for (int i = 0; i < n; ++i)
        fit[i] = defn->GetFieldDefn(i)->GetType() == OFTInteger64;
    layer->ResetReading();
    while (OGRFeature* f = layer->GetNextFeature()) {
        for (int i = 0; i < n; ++i) {
            if (!fit[i] || !f->IsFieldSetAndNotNull(i))
                continue;
            const GIntBig v = f->GetFieldAsInteger64(i);
            // Once a value falls outside the 32-bit range the field stays false, because later
            // features skip it.
            fit[i] = v >= INT_MIN && v <= INT_MAX;
        }
        OGRFeature::DestroyFeature(f);
    }
    layer->ResetReading();
    return fit;
}

}  // namespace

const char* CreatableFieldTypes(GDALDriver* driver)
{
    return driver ? driver->GetMetadataItem(GDAL_DMD_CREATIONFIELDDATATYPES) : nullptr;
}

OGRFieldType ExportFieldType(OGRFieldType type, const char* creatable, bool valuesFitInteger)
{
    if (!creatable || creates(creatable, type))
        return type;
    // With "Integer Real String Date" listed, Integer64 becomes Integer or Real, DateTime becomes
    // Date, and a list type becomes String.
    if (type == OFTInteger64)
        return valuesFitInteger ? OFTInteger : OFTReal;
    if (type == OFTDateTime && creates(creatable, OFTDate))
        return OFTDate;
    return OFTString;
}

void FitFieldWidth(OGRFieldDefn& field, GDALDriver* driver)
{
    // A dBase character field, and a MapInfo one, holds at most 254 characters.
    constexpr int kWidestText = 254;
    // With no driver the description is empty, so no width is capped.
    const char* format = driver ? driver->GetDescription() : "";
    const bool limited =
        strcasecmp(format, "ESRI Shapefile") == 0 || strcasecmp(format, "MapInfo File") == 0;
    if (limited && field.GetType() == OFTString && field.GetWidth() > kWidestText)
        field.SetWidth(kWidestText);
}

bool CreateExportFields(OGRLayer* source, OGRLayer* target, GDALDriver* driver,
                        std::vector<int>& map)
{
    OGRFeatureDefn* defn = source->GetLayerDefn();
    const int n = defn->GetFieldCount();
    const char* creatable = CreatableFieldTypes(driver);
    std::vector<bool> fit(static_cast<size_t>(n), false);
    // The scan is made at most once, and only when a conversion will read fit; otherwise every
    // entry stays false and goes unused.
    for (int i = 0; i < n; ++i)
        if (defn->GetFieldDefn(i)->GetType() == OFTInteger64 && creatable &&
            !creates(creatable, OFTInteger64)) {
            fit = int64FieldsThatFit(source);
            break;
        }
    map.assign(static_cast<size_t>(n), -1);
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        OGRFieldDefn fd(defn->GetFieldDefn(i));
        fd.SetType(ExportFieldType(fd.GetType(), creatable, fit[i]));
        FitFieldWidth(fd, driver);
        // The target's field count is compared before and after the call, so a call that reports
        // success but adds no field leaves the map at -1. The new field's index is the old count.
        const int before = target->GetLayerDefn()->GetFieldCount();
        if (target->CreateField(&fd, TRUE) == OGRERR_NONE &&
            target->GetLayerDefn()->GetFieldCount() > before) {
            map[i] = before;
        } else if (creatable) {
            // A format with a fixed schema (DGN) takes the geometries without the fields;
            // any other format that refuses a field would lose its values.
            WriteLog(&g_logger, "Export: field %s (%s) not written", fd.GetNameRef(),
                     OGRFieldDefn::GetFieldTypeName(defn->GetFieldDefn(i)->GetType()));
            // With a fixed schema, creatable is null: a refused field leaves the map at -1 without
            // turning the result false.
            ok = false;
        }
    }
    return ok;
}

}  // namespace ormidal
