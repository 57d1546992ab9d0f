// The map image with its world file or raster table: the texts byte for byte and what GDAL
// reads from the files the map dialog writes.
#include <gdal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <set>

#include "LayerStyle.h"
#include "Units.h"
#include "map_fixture.h"
#include "shell/FileRoutines.h"
#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"
#include "testing/DeadAndLiveProcess.h"
#include "workspace/fieldwork/MapImageFiles.h"
#include "workspace/fieldwork/WorkArchive.h"
#include "workspace/mapdialog/WorkFileChooser.h"

namespace {

std::string ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

void Put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

std::set<std::string> Names(const QString& folder)
{
    std::set<std::string> names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                      QDir::Hidden | QDir::System))
        names.insert(name.toStdString());
    return names;
}

CStrW W(const QString& s)
{
    return CStrW(s.toStdU16String());
}

}  // namespace

// A view 200 x 100 map units with its top-left corner at (10, 120) in a 100 x 50 window: the
// world file names the centre of the top-left pixel.
TEST(MapImageFiles, WorldFileLines)
{
    CGeoRect extent;
    extent.Set(10, 20, 210, 120);
    EXPECT_EQ(WorldFileText(extent, 100, 50).Utf8(),
              "2.00000\r\n0\r\n0\r\n-2.00000\r\n11.00000\r\n119.00000\r\n");
    // Numbers keep their full stop whatever the locale says.
    const char* previous = std::setlocale(LC_NUMERIC, "et_EE.UTF-8");
    EXPECT_EQ(WorldFileText(extent, 100, 50).Utf8(),
              "2.00000\r\n0\r\n0\r\n-2.00000\r\n11.00000\r\n119.00000\r\n");
    if (previous)
        std::setlocale(LC_NUMERIC, "C");
}

TEST(MapImageFiles, RasterTableText)
{
    CGeoRect extent;
    extent.Set(10, 20, 210, 120);
    EXPECT_EQ(RasterTableText(CStrW(u"Kaart"), extent, 100, 50, "CoordSys Earth Projection 3, 115")
                  .Utf8(),
              "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
              "  File \"Kaart.jpg\"\r\n  Type \"RASTER\"\r\n"
              "  (10.00000,120.00000) (0,0) Label \"Pt 1\",\r\n"
              "  (210.00000,120.00000) (100,0) Label \"Pt 2\",\r\n"
              "  (10.00000,20.00000) (0,50) Label \"Pt 3\"\r\n"
              "  CoordSys Earth Projection 3, 115\r\n  Units \"m\"\r\n");
}

// GDAL places the written image exactly on the view, from the world file and from the table.
TEST_F(MapFixture, SavedMapImageLiesOnTheView)
{
    GDALAllRegister();
    control->SetView(1000, 1500, 1500);
    const CGeoRect view = control->GetViewExtent();
    const int w = control->GetWindowWidth();
    const int h = control->GetWindowHeight();
    ASSERT_GT(w, 0);
    QTemporaryDir dir;
    for (const char* registration : {"world/Kaart.JPGW", "table/Kaart.tab"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(registration);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(dialog->SaveMapImage(CStrW(path.toStdU16String()))) << registration;
        const QString image = QFileInfo(path).path() + QStringLiteral("/Kaart.jpg");
        EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 2) << registration;
        GDALDatasetH ds = GDALOpen(image.toUtf8().constData(), GA_ReadOnly);
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(GDALGetRasterXSize(ds), w);
        EXPECT_EQ(GDALGetRasterYSize(ds), h);
        double gt[6] = {};
        ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None) << registration;
        const double pixel = (view[2] - view[0]) / w;
        EXPECT_NEAR(gt[0], view[0], 1e-4) << registration;
        EXPECT_NEAR(gt[3], view[1], 1e-4) << registration;
        EXPECT_NEAR(gt[1], pixel, 1e-5) << registration;
        EXPECT_NEAR(gt[5], -(view[1] - view[3]) / h, 1e-5) << registration;
        EXPECT_NEAR(gt[0] + gt[1] * w, view[2], pixel / 100) << registration;
        GDALClose(ds);
    }
    EXPECT_EQ(ReadAll(dir.path() + QStringLiteral("/world/Kaart.jpgw")).substr(0, 1).size(), 1u);
}

// F5 writes the window's view whatever the unit the user reads distances in: the same image and
// world file as in metres, and the view stays.
TEST_F(MapFixture, TheMapImageIsTheSameInEveryDistanceUnit)
{
    Add(areas, "POLYGON ((1300 1300, 1700 1300, 1700 1700, 1300 1700, 1300 1300))");
    QTemporaryDir dir;
    std::string image, world;
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.name);
        control->SetDistanceUnit(u.unit);
        control->SetView(1000, 1500, 1500);
        const CGeoRect view = control->GetViewExtent();
        const QString folder = dir.path() + QLatin1Char('/') + QLatin1String(u.name);
        QDir().mkpath(folder);
        ASSERT_TRUE(dialog->SaveMapImage(W(folder + QStringLiteral("/Kaart.jpgw"))));
        const std::string written = ReadAll(folder + QStringLiteral("/Kaart.jpg"));
        const std::string placed = ReadAll(folder + QStringLiteral("/Kaart.jpgw"));
        ASSERT_FALSE(written.empty());
        if (u.unit == UNIT_METRE) {
            image = written;
            world = placed;
        } else {
            EXPECT_TRUE(written == image) << "the image as in metres";
            EXPECT_EQ(placed, world);
        }
        const CGeoRect after = control->GetViewExtent();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(after[i], view[i], 1e-6) << "the view stays, side " << i;
    }
    control->SetDistanceUnit(UNIT_METRE);
}

namespace {

bool IsRed(QRgb p)
{
    return qRed(p) > 128 && qGreen(p) < 128 && qBlue(p) < 128;
}

// The first and one past the last red pixel of a row (y fixed) or column (x fixed); -1, -1 when
// none is red.
std::pair<int, int> RedRun(const QImage& image, int x, int y, bool alongRow)
{
    const int n = alongRow ? image.width() : image.height();
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (IsRed(alongRow ? image.pixel(i, y) : image.pixel(x, i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    return {first, first < 0 ? -1 : last + 1};
}

// Where GDAL, reading the image with its world file, puts the square 1300..1700 x 1300..1700,
// against where the image shows it: each edge within one pixel.
void ExpectSquareWhereTheWorldFileSaysIt(const QString& image)
{
    GDALDatasetH ds = GDALOpen(image.toUtf8().constData(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr) << image.toStdString();
    double gt[6] = {};
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    GDALClose(ds);
    const QImage picture(image);
    ASSERT_FALSE(picture.isNull());
    const double left = (1300 - gt[0]) / gt[1], right = (1700 - gt[0]) / gt[1];
    const double top = (1700 - gt[3]) / gt[5], bottom = (1300 - gt[3]) / gt[5];
    ASSERT_GT(left, 0);
    ASSERT_LT(right, picture.width());
    const auto [x0, x1] = RedRun(picture, 0, int((top + bottom) / 2), true);
    const auto [y0, y1] = RedRun(picture, int((left + right) / 2), 0, false);
    EXPECT_NEAR(x0, left, 1.0);
    EXPECT_NEAR(x1, right, 1.0);
    EXPECT_NEAR(y0, top, 1.0);
    EXPECT_NEAR(y1, bottom, 1.0);
}

}  // namespace

// A map image (F5 and a work order's) shows exactly the view its world file names, and F5, a
// work order and a print leave the window's view (and with it the view stored at the end) as
// it was, wherever the view lies: a restored view whose centre lies outside the data, and a
// view wider than the zoom-out limit of what is left after a layer was emptied.
TEST_F(MapFixture, AMapImageLiesOnItsWorldFileWhereverTheViewLies)
{
    GDALAllRegister();
    QTemporaryDir dir;
    Add(areas, "POLYGON ((1300 1300, 1700 1300, 1700 1700, 1300 1700, 1300 1300))");
    CLayerStyle* style = areas->GetStyle();
    style->area.fillColour = RGB(255, 0, 0);
    style->area.hatch = HATCH_SOLID;
    style->area.outline = 0;
    CStrW chosen;
    const WorkFileChooser previousChooser =
        SetWorkFileChooser([&](const WorkFileDialog&) { return chosen; });
    std::vector<std::string> opened;
    const DocumentOpener previousOpener = SetDocumentOpener([&](const CStrW& p) {
        opened.push_back(p.Utf8());
        return 42;
    });
    const struct {
        const char* view;
        std::function<void()> set;
    } views[] = {
        {"a restored view centred west of the data",
         [&] { control->RestoreView(3000, 300, 1500); }},
        {"a view wider than the zoom-out limit",
         [&] {
             Add(userDraw, "POLYGON ((9000 9000, 9100 9000, 9100 9100, 9000 9100, 9000 9000))");
             control->SetView(6000, 1400, 1500);
             ASSERT_NEAR(control->GetExtentWidth(), 6000, 1e-6);
             userDraw->DeleteAllFeatures();
         }},
    };
    const struct {
        const char* action;
        std::function<QString(const QString& folder)> run;  // the image written, if any
    } actions[] = {
        {"F5",
         [&](const QString& folder) {
             EXPECT_TRUE(dialog->SaveMapImage(W(folder + QStringLiteral("/Kaart.jpgw"))));
             return folder + QStringLiteral("/Kaart.jpg");
         }},
        {"a work order",
         [&](const QString& folder) {
             chosen = W(folder + QStringLiteral("/Kaart.zip"));
             BoxRecorder boxes(IDOK);
             dialog->MakeWorkOrder();
             EXPECT_TRUE(UnpackArchive(chosen.Utf8(), folder.toStdString()).ok);
             return folder + QStringLiteral("/Kaart.jpg");
         }},
        {"a print",
         [&](const QString&) {
             opened.clear();
             dialog->PrintMapPdf(1, false, CStrW());
             EXPECT_EQ(opened.size(), 1u);
             return QString();
         }},
    };
    int made = 0;
    for (const auto& v : views)
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(v.view) + ", " + a.action);
            v.set();
            const CGeoRect view = control->GetViewExtent();
            const QString folder = dir.path() + QLatin1Char('/') + QString::number(++made);
            QDir().mkpath(folder);
            const QString image = a.run(folder);
            const CGeoRect after = control->GetViewExtent();
            for (int i = 0; i < 4; ++i)
                EXPECT_DOUBLE_EQ(after[i], view[i]) << "the view stays, side " << i;
            dialog->StoreView();
            EXPECT_DOUBLE_EQ(TheAppData().mapX, (view[0] + view[2]) / 2);
            EXPECT_DOUBLE_EQ(TheAppData().mapZ, view[2] - view[0]);
            if (!image.isEmpty())
                ExpectSquareWhereTheWorldFileSaysIt(image);
        }
    SetWorkFileChooser(previousChooser);
    SetDocumentOpener(previousOpener);
}

TEST_F(MapFixture, MapImageIsRefusedWithoutEnoughLayersOrAPath)
{
    QTemporaryDir dir;
    const CStrW path((dir.path() + QStringLiteral("/Kaart.jpgw")).toStdU16String());
    EXPECT_FALSE(dialog->SaveMapImage(CStrW()));
    // Another extension writes the image but no registration file.
    EXPECT_FALSE(
        dialog->SaveMapImage(CStrW((dir.path() + QStringLiteral("/x.png")).toStdU16String())));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x.png")));
    while (layers->GetLayerCount() > 2)
        layers->RemoveLayer(0);
    EXPECT_FALSE(dialog->SaveMapImage(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).contains(QStringLiteral("x.jpg")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/Kaart.jpg")));
}

// F5 over an existing image: every step of the write failed in turn (here as a full disk)
// leaves each of the image and its registration file either the old file or the new one,
// whole: the new one exactly when its rename was done before the failure. The failure is shown
// with the file whose step failed and the system's reason, and no temporary stays.
TEST_F(MapFixture, AFailedStepOfTheMapImageLeavesEachFileOldOrNewWhole)
{
    QTemporaryDir dir;
    for (const char* ending : {".jpgw", ".tab"}) {
        SCOPED_TRACE(ending);
        const QString folder = dir.path() + QLatin1Char('/') + QLatin1String(ending + 1);
        const QString reference = folder + QStringLiteral("-new");
        QDir().mkpath(folder);
        QDir().mkpath(reference);
        const QString image = folder + QStringLiteral("/Kaart.jpg");
        const QString registration = folder + QStringLiteral("/Kaart") + QLatin1String(ending);
        ASSERT_TRUE(dialog->SaveMapImage(W(reference + QStringLiteral("/Kaart") + ending)));
        const std::string newImage = ReadAll(reference + QStringLiteral("/Kaart.jpg"));
        const std::string newText = ReadAll(reference + QStringLiteral("/Kaart") + ending);
        ASSERT_FALSE(newImage.empty());
        int steps = 0;
        for (int failAt = 1; failAt < 30; ++failAt) {
            SCOPED_TRACE(failAt);
            Put(image, "old image");
            Put(registration, "old registration");
            int step = 0;
            std::set<std::string> renamed;
            std::string failedPath;
            SetFileReplacementHook([&](const char* name, const std::string& path) {
                if (++step == failAt) {
                    failedPath = std::filesystem::path(path).filename().string();
                    errno = ENOSPC;
                    return false;
                }
                if (std::string(name) == "rename")
                    renamed.insert(std::filesystem::path(path).filename().string());
                return true;
            });
            BoxRecorder boxes(IDOK);
            const bool saved = dialog->SaveMapImage(W(registration));
            SetFileReplacementHook({});
            if (failAt > step) {
                steps = step;
                EXPECT_TRUE(saved);
                EXPECT_EQ(ReadAll(image), newImage);
                EXPECT_EQ(ReadAll(registration), newText);
                EXPECT_TRUE(boxes.boxes.empty());
                break;
            }
            EXPECT_FALSE(saved);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Viga");
            // The file whose step failed, never its temporary, with the system's reason.
            const bool ofImage = failedPath.rfind(std::string("Kaart") + ending, 0) != 0;
            EXPECT_EQ(boxes.boxes[0].text, "Kaardipildi " +
                                               (ofImage ? image : registration).toStdString() +
                                               " salvestamine ei õnnestunud\r\n" +
                                               std::string("kettal pole vaba ruumi"));
            EXPECT_EQ(ReadAll(image), renamed.count("Kaart.jpg") ? newImage : "old image");
            EXPECT_EQ(ReadAll(registration),
                      renamed.count(std::string("Kaart") + ending) ? newText : "old registration");
            EXPECT_EQ(Names(folder),
                      (std::set<std::string>{"Kaart.jpg", std::string("Kaart") + ending}));
        }
        // Reserve the image's name, make, write and flush the registration file, flush the
        // image, rename both.
        EXPECT_EQ(steps, 7);
    }
}

// F5 onto an image and world file that are links into another folder: the files they name get
// the new map and the links stay links; the temporaries a killed F5 left beside those files go
// (of the image and of its world file), a running program's stay.
TEST_F(MapFixture, TheMapImageWritesThroughLinksAndClearsDeadTemporaries)
{
    GDALAllRegister();
    QTemporaryDir dir;
    const QString real = dir.path() + QStringLiteral("/real");
    QDir().mkpath(real);
    for (const char* name : {"Kaart.jpg", "Kaart.jpgw"}) {
        Put(real + QLatin1Char('/') + QLatin1String(name), "old");
        QFile::link(real + QLatin1Char('/') + QLatin1String(name),
                    dir.path() + QLatin1Char('/') + QLatin1String(name));
    }
    DeadAndLiveProcess p;
    const std::string d = ProcessTagOf(p.dead, p.deadStart), l = ProcessTagOf(p.live, p.liveStart);
    const struct {
        std::string name;
        bool stays;
    } entries[] = {
        {"Kaart." + d + "-0.tmp.jpg", false},
        {"Kaart.jpgw." + d + "-1.tmp", false},
        {"Kaart." + l + "-0.tmp.jpg", true},
        {"Kaart.jpgw." + l + "-1.tmp", true},
        {"Muu." + d + "-0.tmp.jpg", true},
        // a user's names that only look like temporaries
        {"Kaart.jpgw.31999-7.tmp", true},
        {"Kaart.31999-8.tmp.jpg", true},
    };
    for (const auto& e : entries)
        Put(real + QLatin1Char('/') + QString::fromStdString(e.name), "partial");
    // A user's folder that only looks like a library's, with files in it.
    const QString users = real + QStringLiteral("/Kaart.2024-12.tmp.d");
    QDir().mkpath(users + QStringLiteral("/photos"));
    Put(users + QStringLiteral("/notes.txt"), "notes");
    Put(users + QStringLiteral("/photos/photo.jpg"), "photo");
    ASSERT_TRUE(dialog->SaveMapImage(W(dir.path() + QStringLiteral("/Kaart.jpgw"))));

    for (const char* name : {"Kaart.jpg", "Kaart.jpgw"})
        EXPECT_TRUE(QFileInfo(dir.path() + QLatin1Char('/') + QLatin1String(name)).isSymLink())
            << name;
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Kaart.jpg", "Kaart.jpgw", "real"}));
    std::set<std::string> expected{"Kaart.jpg", "Kaart.jpgw", "Kaart.2024-12.tmp.d"};
    for (const auto& e : entries)
        if (e.stays)
            expected.insert(e.name);
    EXPECT_EQ(Names(real), expected);
    EXPECT_NE(ReadAll(real + QStringLiteral("/Kaart.jpgw")), "old");
    EXPECT_EQ(ReadAll(users + QStringLiteral("/notes.txt")), "notes");
    EXPECT_EQ(ReadAll(users + QStringLiteral("/photos/photo.jpg")), "photo");
    GDALDatasetH ds =
        GDALOpen((dir.path() + QStringLiteral("/Kaart.jpg")).toUtf8().constData(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {};
    EXPECT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    GDALClose(ds);
}

// F5 onto an image and world file that are links to files not made yet: the files they name are
// made with the new map and the links stay links.
TEST_F(MapFixture, TheMapImageWritesThroughDanglingLinks)
{
    GDALAllRegister();
    QTemporaryDir dir;
    const QString real = dir.path() + QStringLiteral("/real");
    QDir().mkpath(real);
    for (const char* name : {"Kaart.jpg", "Kaart.jpgw"})
        QFile::link(real + QLatin1Char('/') + QLatin1String(name),
                    dir.path() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(dialog->SaveMapImage(W(dir.path() + QStringLiteral("/Kaart.jpgw"))));
    for (const char* name : {"Kaart.jpg", "Kaart.jpgw"})
        EXPECT_TRUE(QFileInfo(dir.path() + QLatin1Char('/') + QLatin1String(name)).isSymLink())
            << name;
    EXPECT_EQ(Names(real), (std::set<std::string>{"Kaart.jpg", "Kaart.jpgw"}));
    GDALDatasetH ds =
        GDALOpen((dir.path() + QStringLiteral("/Kaart.jpg")).toUtf8().constData(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {};
    EXPECT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    GDALClose(ds);
}
