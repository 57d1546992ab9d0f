// Work orders made from the map's selection and received work opened onto the map, through the
// real map dialog and map control.
#include <gdal.h>
#include <ogr_api.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "map_fixture.h"
#include "shell/FileRoutines.h"
#include "workspace/WorkArchive.h"
#include "workspace/WorkFiles.h"
#include "zip_util.h"

namespace {

std::vector<std::string> IdsOfShapefile(const std::string& path)
{
    std::vector<std::string> ids;
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return ids;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        ids.push_back(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "ID")));
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ids;
}

bool HasBox(const BoxRecorder& boxes, const std::string& text)
{
    return std::any_of(boxes.boxes.begin(), boxes.boxes.end(), [&](const RecordedBox& b) {
        return b.text.find(text) != std::string::npos;
    });
}

// Writes a vector file with one area through GDAL.
void MakeVectorFile(const std::string& driver, const std::string& path, const char* wkt)
{
    GDALDriverH drv = GDALGetDriverByName(driver.c_str());
    ASSERT_NE(drv, nullptr);
    GDALDatasetH ds = GDALCreate(drv, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "l", nullptr, wkbPolygon, nullptr);
    OGRFieldDefnH fd = OGR_Fld_Create("NAME", OFTString);
    OGR_L_CreateField(layer, fd, 1);
    OGR_Fld_Destroy(fd);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRGeometryH g = nullptr;
    char* text = const_cast<char*>(wkt);
    OGR_G_CreateFromWkt(&text, nullptr, &g);
    OGR_F_SetGeometryDirectly(f, g);
    EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
    OGR_F_Destroy(f);
    GDALClose(ds);
}

// A georeferenced JPEG of 20 x 10 pixels covering 1000..1200, 1000..1100.
void MakeJpeg(const std::string& path)
{
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 20, 10, 3, GDT_Byte, nullptr);
    double gt[6] = {1000, 10, 0, 1100, 0, -10};
    GDALSetGeoTransform(mem, gt);
    const char* options[] = {"WORLDFILE=YES", nullptr};
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("JPEG"), path.c_str(), mem, 0,
                                      const_cast<char**>(options), nullptr, nullptr);
    ASSERT_NE(out, nullptr);
    GDALClose(out);
    GDALClose(mem);
}

class WorkOrderTest : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        GDALAllRegister();
        previousChooser = SetWorkFileChooser([this](const WorkFileDialog& d) {
            asked.push_back(d);
            return chosen;
        });
        previousOpener = SetDocumentOpener([this](const CStrW& p) {
            opened.push_back(p.Utf8());
            return 42;
        });
    }
    void TearDown() override
    {
        SetWorkFileChooser(previousChooser);
        SetDocumentOpener(previousOpener);
        MapFixture::TearDown();
    }
    QTemporaryDir dir;
    CStrW chosen;
    std::vector<WorkFileDialog> asked;
    std::vector<std::string> opened;
    WorkFileChooser previousChooser;
    DocumentOpener previousOpener;
};

}  // namespace

TEST_F(WorkOrderTest, ThreeSelectedObjectsMakeTheSixMembers)
{
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    const int b = Add(areas, "POLYGON((1200 1200,1300 1200,1300 1300,1200 1200))");
    const int c = Add(areas, "POLYGON((1400 1400,1500 1400,1500 1500,1400 1400))");
    Select(areas, {c, a, b});
    dialog->ShowSelectionPanel(true);
    ASSERT_TRUE(dialog->IsPanelVisible(MapPanel::Selection));
    const QString archive = dir.path() + QStringLiteral("/Töö 1.zip");
    chosen = CStrW(archive.toStdU16String());
    BoxRecorder boxes(IDOK);
    dialog->MakeWorkOrder();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].fileName, CStrW(u"Kaart.zip"));
    EXPECT_TRUE(HasBox(boxes, "Kaardi salvestamine õnnestus!"));
    EXPECT_EQ(EntryNames(archive.toStdString()),
              (std::vector<std::string>{"Too_1.dbf", "Too_1.jpg", "Too_1.jpgw", "Too_1.prj",
                                        "Too_1.shp", "Too_1.shx"}));
    // Only the archive stays in its folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Töö 1.zip")});
    const QString unpacked = dir.path() + QStringLiteral("/check");
    QDir().mkpath(unpacked);
    ASSERT_TRUE(UnpackArchive(archive.toStdString(), unpacked.toStdString()).ok);
    EXPECT_EQ(IdsOfShapefile((unpacked + QStringLiteral("/Too_1.shp")).toStdString()),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 0);
    EXPECT_FALSE(dialog->IsPanelVisible(MapPanel::Selection)) << "a bar with nothing selected";
    ASSERT_NE(control->GetEditLayer(), nullptr);
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), "User-Draw");
    EXPECT_EQ(layers->IndexOfLayerName("work_temp"), -1);
}

// A work order that cannot be made is reported as a failure, never as done.
TEST_F(WorkOrderTest, FailuresAreReportedAndNeverAsDone)
{
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    const struct {
        const char* what;
        QString archive;
        const char* message;
    } cases[] = {
        {"folder missing", dir.path() + QStringLiteral("/missing/Kaart.zip"),
         "salvestamine ei õnnestunud"},
        {"archive is a folder", dir.path() + QStringLiteral("/Kaart.zip"),
         "Failide pakkimine faili"},
    };
    QDir().mkpath(dir.path() + QStringLiteral("/Kaart.zip"));
    for (const auto& c : cases) {
        Select(areas, {a});
        chosen = CStrW(c.archive.toStdU16String());
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();
        EXPECT_TRUE(HasBox(boxes, c.message)) << c.what;
        EXPECT_FALSE(HasBox(boxes, "õnnestus!")) << c.what;
        EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), "User-Draw") << c.what;
    }
}

TEST_F(WorkOrderTest, AReceivedArchiveOpensItsRasterFirstAndItsVectorsAboveIt)
{
    const std::string d = dir.path().toStdString() + "/src/";
    QDir().mkpath(QString::fromStdString(d));
    MakeVectorFile("ESRI Shapefile", d + "a.shp",
                   "POLYGON((1010 1010,1050 1010,1050 1050,1010 1010))");
    MakeVectorFile("MapInfo File", d + "b.tab",
                   "POLYGON((1060 1060,1090 1060,1090 1090,1060 1060))");
    MakeJpeg(d + "c.jpg");
    QFile txt(QString::fromStdString(d + "d.txt"));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.write("read me");
    txt.close();
    std::vector<std::string> files;
    for (const QString& f : QDir(QString::fromStdString(d)).entryList(QDir::Files))
        files.push_back(d + f.toStdString());
    const std::string archive = dir.path().toStdString() + "/Töö 2.zip";
    std::string error;
    ASSERT_TRUE(PackArchive(archive, files, &error)) << error;

    for (int answer : {IDNO, IDYES}) {
        opened.clear();
        for (const char* name : {"a", "b", "c"})
            while (layers->IndexOfLayerName(name) >= 0)
                layers->RemoveLayerByName(name);
        chosen = CStrW(archive.c_str());
        BoxRecorder boxes(answer);
        dialog->OpenWork();
        const int ia = layers->IndexOfLayerName("a");
        const int ib = layers->IndexOfLayerName("b");
        const int ic = layers->IndexOfLayerName("c");
        ASSERT_GE(ia, 0);
        ASSERT_GE(ib, 0);
        ASSERT_GE(ic, 0);
        EXPECT_GT(ic, ia);  // index 0 is the top layer
        EXPECT_GT(ic, ib);
        // The view is fitted to the raster, which was opened first.
        const CGeoRect view = control->GetViewExtent();
        EXPECT_LE(view[0], 1000.5);
        EXPECT_GE(view[2], 1199.5);
        EXPECT_NEAR((view[0] + view[2]) / 2, 1100, 1);
        const std::string folder = dir.path().toStdString() + "/Too_2/";
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "c.jpg")));
        if (answer == IDNO)
            EXPECT_TRUE(opened.empty());
        else
            EXPECT_EQ(opened, std::vector<std::string>{folder + "d.txt"});
    }
}

TEST_F(WorkOrderTest, ChosenFilesByKind)
{
    const QString doc = dir.path() + QStringLiteral("/note.PDF");
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    BoxRecorder boxes(IDOK);
    chosen = CStrW(doc.toStdU16String());
    dialog->OpenWork();
    EXPECT_EQ(opened, std::vector<std::string>{doc.toStdString()});

    chosen = CStrW((dir.path() + QStringLiteral("/none.zip")).toStdU16String());
    dialog->OpenWork();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_NE(boxes.boxes.back().text.find("Faili ei leitud!"), std::string::npos);

    // A file that is no archive fails to unpack and opens nothing.
    const QString bad = dir.path() + QStringLiteral("/bad.zip");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("not an archive");
    b.close();
    const int count = layers->GetLayerCount();
    chosen = CStrW(bad.toStdU16String());
    dialog->OpenWork();
    EXPECT_EQ(boxes.boxes.back().text, "Zip faili lahtipakkimine ei õnnestunud");
    EXPECT_EQ(layers->GetLayerCount(), count);
}

TEST(WorkFiles, KindsAndFolders)
{
    const struct {
        const char16_t* path;
        WorkFileKind kind;
    } kinds[] = {
        {u"/a/b.ZIP", WorkFileKind::Archive}, {u"x.Shp", WorkFileKind::Vector},
        {u"x.tab", WorkFileKind::Vector},     {u"x.jpg", WorkFileKind::Raster},
        {u"x.TIF", WorkFileKind::Raster},     {u"x.htm", WorkFileKind::Document},
        {u"x.html", WorkFileKind::Document},  {u"x.doc", WorkFileKind::Document},
        {u"x.txt", WorkFileKind::Document},   {u"x.gpx", WorkFileKind::Other},
        {u"x", WorkFileKind::Other},          {u"a.zip/x", WorkFileKind::Other},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(WorkFileKindOf(CStrW(k.path)), k.kind) << CStrW(k.path).Utf8();
    EXPECT_EQ(WorkArchiveFolder(CStrW(u"/home/u/Töö 1.zip")), CStrW(u"/home/u/Too_1/"));
    const FileParts p = SplitFilePath(CStrW(u"C:\\dir/Kaart.v2.JPGW"));
    EXPECT_EQ(p.folder, CStrW(u"C:\\dir/"));
    EXPECT_EQ(p.base, CStrW(u"Kaart.v2"));
    EXPECT_EQ(p.extension, CStrW(u".JPGW"));
}
