// Features read and written back: NULL values kept through a read and a write, random access
// to MapInfo layers after sequential reading, and exports that keep every field.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "support/CFieldList.h"

using namespace testsupport;

namespace {

struct DatasetCloser {
    void operator()(GDALDataset* ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

DatasetPtr openWithGdal(const std::string& path)
{
    return DatasetPtr(static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
}

// Every feature's fields as GDAL reads them: "<null>" for a NULL or unset field.
std::vector<std::vector<std::string>> valuesByGdal(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    DatasetPtr ds = openWithGdal(path);
    EXPECT_TRUE(ds);
    if (!ds)
        return rows;
    for (auto& f : *ds->GetLayer(0)) {
        std::vector<std::string> row;
        for (int i = 0; i < f->GetFieldCount(); ++i)
            row.push_back(f->IsFieldSetAndNotNull(i) ? f->GetFieldAsString(i) : "<null>");
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

namespace {

// Every feature's list as the driver hands it out: "<null>" for no text.
std::vector<std::vector<std::string>> valuesByDriver(VectorSource* d)
{
    std::vector<std::vector<std::string>> rows;
    for (CFeature* f = d->GetFirstFeature(1); f; f = d->GetNextFeature(1)) {
        std::vector<std::string> row;
        for (int i = 0; f->fields && i < f->fields->GetItemCount(); ++i) {
            const char* v = f->fields->GetValueAt(i);
            row.push_back(v ? v : "<null>");
        }
        rows.push_back(row);
        d->FreeFeature(f);
    }
    return rows;
}

// Reads every feature with its list and writes it back with that list, unchanged.
void rewriteEveryFeature(VectorSource* d)
{
    std::vector<int> ids;
    for (const RecordInfo& r : ReadAll(d))
        ids.push_back(r.id);
    for (int id : ids) {
        CFeature* f = d->GetFeature(id, 1);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->fields, nullptr);
        EXPECT_TRUE(d->UpdateFeature(f, f->fields, nullptr, 1));
        d->FreeFeature(f);
    }
}

}  // namespace

// A shapefile whose features are read with their lists and written back unchanged stays as
// it was, its NULL values NULL, for every field type it holds.
TEST(RoundTrip, NullValuesStayNullInAShapefile)
{
    TempDir dir;
    const std::string path = dir.file("nulls.shp");
    ASSERT_TRUE(
        WriteSource("ESRI Shapefile", path, "EPSG:3301",
                    {{"I", OFTInteger, 9},
                     {"B", OFTInteger64, 18},
                     {"R", OFTReal, 12, 3},
                     {"S", OFTString, 20},
                     {"D", OFTDate}},
                    {{"POINT (500000 6500000)", {"7", "5000000000", "2.5", "kuusk", "2024/05/01"}},
                     {"POINT (500100 6500000)", {"", "", "", "", ""}},
                     {"POINT (500200 6500000)", {"0", "", "0.0", "", "2024/05/02"}}}));
    const auto before = valuesByGdal(path);
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(before[1], std::vector<std::string>(5, "<null>")) << "the fixture holds NULLs";
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    const auto listed = valuesByDriver(d.get());
    rewriteEveryFeature(d.get());
    EXPECT_EQ(valuesByDriver(d.get()), listed);
    d->Close();
    EXPECT_EQ(valuesByGdal(path), before);
}

// The same in a memory layer, which holds every field type.
TEST(RoundTrip, NullValuesStayNullForEveryFieldType)
{
    const struct {
        int type;
        const char* value;
    } fields[] = {{OFTInteger, "7"},
                  {OFTInteger64, "5000000000"},
                  {OFTReal, "2.5"},
                  {OFTString, "kuusk"},
                  {OFTDate, "2024/05/01"},
                  {OFTTime, "12:30:00"},
                  {OFTDateTime, "2024/05/01 12:30:00"},
                  {OFTIntegerList, "(2:1,2)"},
                  {OFTRealList, "(1:0.5)"},
                  {OFTStringList, "(1:a)"}};
    const int n = static_cast<int>(std::size(fields));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(d->CreateMemoryLayer("nulls"));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(d->CreateField(("F" + std::to_string(i)).c_str(), fields[i].type, 0, 0), 1);
    // One feature with every value, one with none, one with every other one.
    for (int row = 0; row < 3; ++row) {
        CFieldList list(n);
        for (int i = 0; i < n; ++i)
            list.SetItem(i, row == 0 || (row == 2 && i % 2 == 0) ? fields[i].value : nullptr,
                         fields[i].type);
        CFeature* p = MakeTestRecord(FT_POINT, {{500000.0 + row, 6500000}}, {});
        ASSERT_TRUE(d->AddFeature(p, &list, nullptr));
        FreeTestRecord(p);
    }
    const auto before = valuesByDriver(d.get());
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(before[1], std::vector<std::string>(n, "<null>"));
    EXPECT_EQ(before[2][1], "<null>");
    EXPECT_EQ(before[2][2], "2.5");
    rewriteEveryFeature(d.get());
    EXPECT_EQ(valuesByDriver(d.get()), before);
}

// The list tells a NULL value (no text) from an empty text, and an empty text written into a
// field that holds no text is NULL there, not 0.
TEST(RoundTrip, ListsTellNullFromEmptyText)
{
    TempDir dir;
    const std::string path = dir.file("list.shp");
    ASSERT_TRUE(WriteSource("ESRI Shapefile", path, "",
                            {{"I", OFTInteger, 9}, {"S", OFTString, 20}},
                            {{"POINT (1 1)", {"", "x"}}, {"POINT (2 2)", {"4", "y"}}}));
    Driver d;
    ASSERT_NE(d->OpenEx(path.c_str(), 1), 0);
    CFeature* f = d->GetFeature(0, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->fields, nullptr);
    EXPECT_EQ(f->fields->GetValueAt(0), nullptr);
    EXPECT_STREQ(f->fields->GetValueAt(1), "x");
    EXPECT_EQ(f->fields->GetIntAt(0), 0);

    CFieldList list(2);
    list.SetItem(0, "", OFTInteger);
    list.SetItem(1, "z", OFTString);
    CFeature* g = d->GetFeature(1, 0);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(d->UpdateFeature(g, &list, nullptr, 1));
    d->FreeFeature(f);
    d->FreeFeature(g);
    d->Close();
    const auto rows = valuesByGdal(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"<null>", "z"}));
}

// After a layer was read to its end (or part way), single features and their attributes
// are found by identifier, in every format.
TEST(RoundTrip, RandomAccessAfterSequentialReading)
{
    const struct {
        const char* driver;
        const char* file;
        std::vector<std::string> datasetOptions;
    } cases[] = {
        {"MapInfo File", "points.mif", {"FORMAT=MIF"}},
        {"MapInfo File", "points.tab", {}},
        {"ESRI Shapefile", "points.shp", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string path = dir.file(c.file);
        std::vector<FeatureSpec> features;
        for (int i = 0; i < 4; ++i)
            features.push_back(
                {"POINT (" + std::to_string(500000 + i) + " 6500000)", {"p" + std::to_string(i)}});
        ASSERT_TRUE(WriteSource(c.driver, path, "EPSG:3301", {{"NAME", OFTString, 10}}, features,
                                {}, c.datasetOptions));
        Driver d;
        ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
        ASSERT_NE(d->Open(path.c_str()), 0);
        const auto all = ReadAll(d.get());
        ASSERT_EQ(all.size(), 4u);

        // At the end of the layer: every feature, last to first.
        for (int k = 3; k >= 0; --k) {
            CFeature* f = d->GetFeature(all[k].id, 1);
            ASSERT_NE(f, nullptr) << "feature " << all[k].id;
            ASSERT_NE(f->fields, nullptr);
            EXPECT_STREQ(f->fields->GetValueAt(0), ("p" + std::to_string(k)).c_str());
            d->FreeFeature(f);
        }
        // Read to the end again, then the attributes of a record read before.
        EXPECT_EQ(ReadAll(d.get()).size(), 4u);
        CFeature* rec = d->GetFeature(all[1].id, 0);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(ReadAll(d.get()).size(), 4u);
        EXPECT_TRUE(d->ReadAttributes(rec));
        ASSERT_NE(rec->fields, nullptr);
        EXPECT_STREQ(rec->fields->GetValueAt(0), "p1");
        d->FreeFeature(rec);

        // An identifier the layer lacks finds nothing and does not restart the reading.
        CFeature* first = d->GetFirstFeature(0);
        ASSERT_NE(first, nullptr);
        d->FreeFeature(first);
        while (CFeature* f = d->GetNextFeature(0))
            d->FreeFeature(f);
        EXPECT_EQ(d->GetFeature(99, 0), nullptr);
        EXPECT_EQ(d->GetNextFeature(0), nullptr);
    }
}

// A layer with 64-bit integer fields exports to MapInfo (which has none) with every field:
// an integer where the values fit, a real where they do not; a list field becomes text.
TEST(Export, FieldsOfTypesTheFormatLacksAreConverted)
{
    TempDir dir;
    const std::string path = dir.file("big.shp");
    ASSERT_TRUE(WriteSource(
        "ESRI Shapefile", path, "EPSG:3301",
        {{"SMALL", OFTInteger64, 18}, {"LARGE", OFTInteger64, 18}, {"NAME", OFTString, 10}},
        {{"POINT (500000 6500000)", {"7", "5000000000", "a"}},
         {"POINT (500100 6500000)", {"-3", "-4000000000", "b"}},
         {"POINT (500200 6500000)", {"", "", "c"}}}));
    Driver d;
    ASSERT_TRUE(d->SetMapSRS("EPSG:3301"));
    ASSERT_NE(d->Open(path.c_str()), 0);
    for (const char* file : {"big.mif", "big.tab", "copy.shp"}) {
        SCOPED_TRACE(file);
        const std::string out = dir.file(file);
        ASSERT_EQ(d->ExportLayer(out.c_str()), 1);
        DatasetPtr ds = openWithGdal(out);
        ASSERT_TRUE(ds);
        OGRFeatureDefn* defn = ds->GetLayer(0)->GetLayerDefn();
        ASSERT_EQ(defn->GetFieldCount(), 3);
        const bool shape = std::strstr(file, ".shp") != nullptr;
        EXPECT_EQ(defn->GetFieldDefn(0)->GetType(), shape ? OFTInteger64 : OFTInteger);
        EXPECT_EQ(defn->GetFieldDefn(1)->GetType(), shape ? OFTInteger64 : OFTReal);
        std::vector<std::vector<std::string>> rows;
        for (auto& f : *ds->GetLayer(0))
            rows.push_back({f->GetFieldAsString(0), f->GetFieldAsString(2)});
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"7", "a"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"-3", "b"}));
        ds->GetLayer(0)->ResetReading();
        OGRFeature* f = ds->GetLayer(0)->GetNextFeature();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetFieldAsInteger64(1), 5000000000LL);
        OGRFeature::DestroyFeature(f);
    }

    // A memory layer's list field goes to MapInfo as text.
    Driver m;
    ASSERT_TRUE(m->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(m->CreateMemoryLayer("lists"));
    ASSERT_EQ(m->CreateField("CODES", OFTIntegerList, 0, 0), 1);
    CFeature* p = MakeTestRecord(FT_POINT, {{500000, 6500000}}, {});
    CFieldList list(1);
    list.SetItem(0, "(2:1,2)", OFTIntegerList);
    ASSERT_TRUE(m->AddFeature(p, &list, nullptr));
    FreeTestRecord(p);
    const std::string out = dir.file("lists.mif");
    ASSERT_EQ(m->ExportLayer(out.c_str()), 1);
    DatasetPtr ds = openWithGdal(out);
    ASSERT_TRUE(ds);
    ASSERT_EQ(ds->GetLayer(0)->GetLayerDefn()->GetFieldCount(), 1);
    OGRFeature* f = ds->GetLayer(0)->GetNextFeature();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFieldAsString(0), "(2:1,2)");
    OGRFeature::DestroyFeature(f);
}

namespace {

void CollectMessage(CPLErr, CPLErrorNum, const char* message)
{
    static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData())->push_back(message);
}

}  // namespace

// A text field wider than the format's widest (the program's own layers make theirs 256 wide)
// is exported at the format's widest with its values whole, and GDAL has nothing to warn of.
TEST(Export, WideTextFieldsTakeTheFormatsWidestWithoutAWarning)
{
    TempDir dir;
    Driver m;
    ASSERT_TRUE(m->SetMapSRS("EPSG:3301"));
    ASSERT_TRUE(m->CreateMemoryLayer("work_temp"));
    ASSERT_EQ(m->CreateField("ID", OFTString, 256, 0), 1);
    ASSERT_EQ(m->CreateField("NIMI", OFTString, 40, 0), 1);
    CFeature* p = MakeTestRecord(FT_POINT, {{500000, 6500000}}, {});
    CFieldList list(2);
    list.SetItem(0, "1", OFTString);
    list.SetItem(1, "kivi", OFTString);
    ASSERT_TRUE(m->AddFeature(p, &list, nullptr));
    FreeTestRecord(p);
    for (const char* file : {"order.shp", "order.tab"}) {
        SCOPED_TRACE(file);
        const std::string out = dir.file(file);
        std::vector<std::string> messages;
        CPLPushErrorHandlerEx(CollectMessage, &messages);
        const int exported = m->ExportLayer(out.c_str());
        CPLPopErrorHandler();
        ASSERT_EQ(exported, 1);
        EXPECT_TRUE(messages.empty()) << messages.front();
        DatasetPtr ds = openWithGdal(out);
        ASSERT_TRUE(ds);
        OGRFeatureDefn* defn = ds->GetLayer(0)->GetLayerDefn();
        ASSERT_EQ(defn->GetFieldCount(), 2);
        EXPECT_EQ(defn->GetFieldDefn(0)->GetWidth(), 254);
        EXPECT_EQ(defn->GetFieldDefn(1)->GetWidth(), 40);
        OGRFeature* f = ds->GetLayer(0)->GetNextFeature();
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->GetFieldAsString(0), "1");
        EXPECT_STREQ(f->GetFieldAsString(1), "kivi");
        OGRFeature::DestroyFeature(f);
    }
}
