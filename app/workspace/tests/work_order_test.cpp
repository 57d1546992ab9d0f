// Work orders made from the map's selection and received work opened onto the map, through the
// real map dialog and map control.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <zip.h>

#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "testing/GdalFeatures.h"
#include "testing/SmallDisk.h"
#include "map_fixture.h"
#include "run_folders_util.h"
#include "shell/FileRoutines.h"
#include "shell/QtText.h"
#include "testing/WindowPictures.h"
#include "workspace/fieldwork/WorkArchive.h"
#include "workspace/fieldwork/WorkFiles.h"
#include "workspace/mapdialog/WorkFileChooser.h"
#include "zip_util.h"
#include "workspace/map/LayerNames.h"
#include "workspace/map/MapHost.h"
#include "testing/ScopedEnv.h"
#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"

namespace {

std::vector<std::string> IdsOfShapefile(const std::string& path)
{
    std::vector<std::string> ids;
    ForEachFeature(path, [&](OGRFeatureH f) {
        ids.push_back(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "ID")));
    });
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

// Every file of the folder (hidden ones too, no subfolders) with its bytes.
std::map<QString, QByteArray> FilesOf(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(info.absoluteFilePath());
        files[info.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    }
    return files;
}

void WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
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
    // A failed order leaves the selection as it found it, with its bar.
    ::testing::AssertionResult SelectionKept(CGisLayer* layer, int id)
    {
        CGisSelection* selection = control->GetSelection();
        if (selection->GetSelCount() != 1 || selection->GetSelLayer() != layer ||
            selection->GetSelFeature(0)->id != id)
            return ::testing::AssertionFailure()
                   << selection->GetSelCount() << " selected, not the object " << id;
        if (!dialog->IsPanelVisible(MapPanel::Selection))
            return ::testing::AssertionFailure() << "no selection bar";
        return ::testing::AssertionSuccess();
    }
    // A document question as the operator saw it: its text and its buttons' names.
    struct Question {
        QString text;
        QStringList buttons;
    };
    // Answers the document questions with the buttons named, one per question; with none left
    // the box is closed without an answer.
    void AnswerDocuments(const QStringList& clicks)
    {
        questions.clear();
        SetModalRunHook([this, clicks](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (!box)
                return int(QDialog::Rejected);
            Question q{box->text(), {}};
            for (QAbstractButton* b : box->buttons())
                q.buttons << b->objectName();
            q.buttons.sort();
            const size_t n = questions.size();
            questions.push_back(q);
            if (n == 0) {
                box->show();
                GrabWindowPicture(box, "work_document_question");
            }
            if (n < size_t(clicks.size()))
                if (auto* button = box->findChild<QAbstractButton*>(clicks[qsizetype(n)]))
                    button->click();
            return box->result();
        });
    }
    // Makes the archive holding a shapefile "w" and the files given by name and contents.
    void MakeWorkArchive(const QString& archive,
                         const std::vector<std::pair<QString, QByteArray>>& files)
    {
        const QString src = dir.path() + QStringLiteral("/src-") + QString::number(++made);
        QDir().mkpath(src);
        MakeVectorFile("ESRI Shapefile", (src + QStringLiteral("/w.shp")).toStdString(),
                       "POLYGON((1010 1010,1050 1010,1050 1050,1010 1010))");
        for (const auto& [name, data] : files)
            WriteBytes(src + QLatin1Char('/') + name, data);
        std::vector<std::string> paths;
        for (const QString& f : QDir(src).entryList(QDir::Files | QDir::Hidden))
            paths.push_back((src + QLatin1Char('/') + f).toStdString());
        std::string error;
        ASSERT_TRUE(PackArchive(archive.toStdString(), paths, &error)) << error;
    }
    QTemporaryDir dir;
    int made = 0;
    std::vector<Question> questions;
    CStrW chosen;
    std::vector<WorkFileDialog> asked;
    std::vector<std::string> opened;
    WorkFileChooser previousChooser;
    DocumentOpener previousOpener;
};

}  // namespace

TEST_F(WorkOrderTest, ThreeSelectedObjectsMakeTheSevenMembers)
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
              (std::vector<std::string>{"Too_1.cpg", "Too_1.dbf", "Too_1.jpg", "Too_1.jpgw",
                                        "Too_1.prj", "Too_1.shp", "Too_1.shx"}));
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
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
    EXPECT_EQ(layers->IndexOfLayerName(WORK_ORDER_TEMP_LAYER), -1);
}

// A selection of points and areas together cannot be one shapefile: the order fails with the
// export's own reason in the work order's box, nothing is written, and the selection stays for
// the operator to make one kind of objects. Whether made or failed, the order's private folder
// is gone by the time its box is shown.
TEST_F(WorkOrderTest, AMixedSelectionFailsWithTheExportsReasonAndItsFolderGoesBeforeTheBox)
{
    const QString temp = dir.path() + QStringLiteral("/tmp");
    QDir().mkpath(temp);
    const ScopedEnv tmpdir("TMPDIR", temp.toUtf8().constData());
    const int area = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    const int point = Add(areas, "POINT(1050 1050)");
    const struct {
        const char* what;
        std::initializer_list<int> selected;
        std::string text;
        int stays;  // selected after the order
    } cases[] = {
        {"points and areas",
         {area, point},
         "Failide pakkimine faili " + dir.path().toStdString() +
             "/Kaart.zip ei õnnestunud\r\nshapefail mahutab ainult üht liiki objekte (punkte, "
             "jooni või pindu), kihis on neid mitut liiki",
         2},
        {"areas", {area}, "Kaardi salvestamine õnnestus!", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(areas, c.selected);
        chosen = CStrW((dir.path() + QStringLiteral("/Kaart.zip")).toStdU16String());
        std::vector<std::string> boxes;
        QStringList foldersAtBox;
        const MessageBoxHandler previous =
            SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
                boxes.push_back(text);
                foldersAtBox << QDir(temp).entryList({QStringLiteral("Tarnavel-work-*")},
                                                     QDir::Dirs | QDir::Hidden);
                return IDOK;
            });
        dialog->MakeWorkOrder();
        SetMessageBoxHandler(previous);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.text);
        EXPECT_TRUE(foldersAtBox.isEmpty()) << foldersAtBox.join(u' ').toStdString();
        EXPECT_EQ(control->GetSelection()->GetSelCount(), c.stays);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.stays ? 0 : 1);
        EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
        QFile::remove(dir.path() + QStringLiteral("/Kaart.zip"));
    }
}

// A work order killed while being made leaves its folder in the temporary folder; the next one
// removes the folders of processes no longer running, and leaves its own nowhere.
TEST_F(WorkOrderTest, WorkOrderFoldersOfDeadProcessesAreRemoved)
{
    const DeadRunFolders runs(dir.path(), QStringLiteral("Tarnavel-work-"),
                              QStringLiteral("Tarnavel-print-"), QStringLiteral("Too.shp"));
    std::optional<ScopedEnv> tmpdir(std::in_place, "TMPDIR", runs.temp.toUtf8().constData());
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    Select(areas, {a});
    chosen = CStrW((dir.path() + QStringLiteral("/Kaart.zip")).toStdU16String());
    {
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();
        EXPECT_TRUE(HasBox(boxes, "Kaardi salvestamine õnnestus!"));
    }
    tmpdir.reset();
    runs.ExpectSwept();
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
         "Failide pakkimine faili"},
        {"archive is a folder", dir.path() + QStringLiteral("/Kaart.zip"),
         "ei saa kirjutada, sest see ei ole tavaline fail"},
    };
    QDir().mkpath(dir.path() + QStringLiteral("/Kaart.zip"));
    for (const auto& c : cases) {
        Select(areas, {a});
        chosen = CStrW(c.archive.toStdU16String());
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();
        EXPECT_TRUE(HasBox(boxes, c.message)) << c.what;
        EXPECT_FALSE(HasBox(boxes, "õnnestus!")) << c.what;
        EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER) << c.what;
        EXPECT_TRUE(SelectionKept(areas, a)) << c.what;
    }
}

// A map image that cannot be written inside a work order (its private folder refusing the
// image as read-only or on a full disk, by the test hook's error numbers, and a private folder
// on a disk that fills partway through the image, a file system mounted for the test) gives one
// box only, the work order's, naming the member that failed where it failed, in the private
// folder in the temporary folder, with the reason of that disk: a full one is the temporary
// folder, full (not the archive's folder, whose disk has room). Nothing is packed, and the log
// keeps the step.
TEST_F(WorkOrderTest, AMapImageThatCannotBeWrittenIsToldOnceAsTheOrdersFile)
{
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    const struct {
        const char* step;  // failed by the hook; "partway": the disk fills during the image
        int code;
        const char* member;
    } cases[] = {{"create", EROFS, "Too_1.jpg"},
                 {"write", ENOSPC, "Too_1.jpgw"},
                 {"rename", ENOSPC, "Too_1.jpg"},
                 {"partway", ENOSPC, "Too_1.jpg"}};
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const bool partway = std::string(c.step) == "partway";
        std::optional<TestMount> small;
        std::optional<ScopedEnv> tmpdir;
        if (partway) {
            small.emplace(dir.path().toStdString() + "/small", 0);
            if (!small->mounted) {
                skipped = std::string("a disk that fills partway: ") + small->reason;
                continue;
            }
            tmpdir.emplace("TMPDIR", small->folder.c_str());
        }
        Select(areas, {a});
        const QString archive = dir.path() + QStringLiteral("/Töö 1.zip");
        chosen = CStrW(archive.toStdU16String());
        bool failed = false;
        // The temporaries are known by their own form, "<name>.<tag>-<n>.tmp..." with the
        // process's tag, not by ".tmp", which the temporary folder's path may hold.
        const std::string temporaryMark = "." + OwnProcessTag() + "-";
        bool temporaryWritten = false;
        SetFileReplacementHook([&](const char* step, const std::string& path) {
            // The image's files only: the archive is not reached.
            if (failed || path.find("Too_1") == std::string::npos)
                return true;
            temporaryWritten = temporaryWritten || path.find(temporaryMark) != std::string::npos;
            if (partway) {
                // The image is made next: the disk has room for a part of it.
                if (std::string(step) == "create" && path.find(".jpg") != std::string::npos &&
                    path.find(".jpgw") == std::string::npos) {
                    failed = true;
                    FillUp(small->folder, kRoomForPart);
                }
                return true;
            }
            if (std::string(step) != c.step)
                return true;
            failed = true;
            errno = c.code;
            return false;
        });
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();
        SetFileReplacementHook({});
        ASSERT_TRUE(failed);
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        const std::string temp = QDir::tempPath().toStdString();
        const std::string head = "Kaardifaili " + temp + "/Tarnavel-work-";
        const std::string tail = std::string("/") + c.member + " salvestamine ei õnnestunud\r\n" +
                                 (c.code == EROFS ? "failisüsteem on ainult lugemiseks"
                                                  : "ajutiste failide kaust " + temp + " on täis");
        const std::string text = boxes.boxes[0].text;
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_TRUE(text.size() > tail.size() &&
                    text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << text;
        EXPECT_TRUE(temporaryWritten);
        EXPECT_EQ(text.find(temporaryMark), std::string::npos) << "the temporary is for the log";
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing packed";
        EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
        EXPECT_TRUE(SelectionKept(areas, a));
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

// A work order while the temporary folder is full (a file system of the test's own, with room
// for one block): the order's box names that folder and says it is full, not the log; nothing is
// packed, the selection stays.
TEST_F(WorkOrderTest, AFullTemporaryFolderIsToldAsThatFolderFull)
{
    const TestMount small(dir.path().toStdString() + "/ajutine", 0, "64k");
    if (!small.mounted)
        GTEST_SKIP() << small.reason;
    const ScopedEnv tmpdir("TMPDIR", small.folder.c_str());
    FillUp(small.folder, kRoomForPart);
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    Select(areas, {a});
    const std::string archive = dir.path().toStdString() + "/Kaart.zip";
    chosen = CStrW(archive.c_str());
    BoxRecorder boxes(IDOK);
    dialog->MakeWorkOrder();
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
    EXPECT_EQ(boxes.boxes[0].text, "Failide pakkimine faili " + archive +
                                       " ei õnnestunud\r\najutiste failide kaust " + small.folder +
                                       " on täis");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "nothing packed";
    EXPECT_EQ(control->GetSelection()->GetSelCount(), 1);
}

// A work order into a folder that takes no archive (a read-only file system mounted for the
// test where this user may, and a full disk at the archive's write by the test hook) is told
// in the work order's box with the archive and the system's reason; nothing stays beside it.
TEST_F(WorkOrderTest, AnArchiveThatCannotBeWrittenIsToldWithTheReason)
{
    const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
    const std::string readOnly = dir.path().toStdString() + "/ro";
    const TestMount mount(readOnly, MS_RDONLY, "1m");
    const struct {
        std::string folder;
        const char* step;  // failed by the hook; nullptr: none
        int code;
    } cases[] = {{readOnly, nullptr, EROFS}, {dir.path().toStdString(), "write", ENOSPC}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        if (!c.step && !mount.mounted) {
            std::cout << "[ SKIPPED  ] read-only file system: none can be mounted here\n";
            continue;
        }
        Select(areas, {a});
        const std::string archive = c.folder + "/Kaart.zip";
        chosen = CStrW(archive.c_str());
        SetFileReplacementHook([&](const char* step, const std::string& path) {
            if (!c.step || std::string(step) != c.step ||
                path.find("Kaart.zip") == std::string::npos)
                return true;
            errno = c.code;
            return false;
        });
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();
        SetFileReplacementHook({});
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Failide pakkimine faili " + archive + " ei õnnestunud\r\n" +
                                           (c.code == EROFS ? "failisüsteem on ainult lugemiseks"
                                                            : "kettal pole vaba ruumi"));
        EXPECT_TRUE(QDir(QString::fromStdString(c.folder)).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(SelectionKept(areas, a));
    }
}

namespace {

// The square of side 50 at 1000 + 100 i, 1000 + 100 i.
std::string SquareWkt(int i)
{
    const int x = 1000 + 100 * i;
    return "POLYGON ((" + std::to_string(x) + " " + std::to_string(x) + ", " +
           std::to_string(x + 50) + " " + std::to_string(x) + ", " + std::to_string(x + 50) + " " +
           std::to_string(x + 50) + ", " + std::to_string(x) + " " + std::to_string(x + 50) + ", " +
           std::to_string(x) + " " + std::to_string(x) + "))";
}

// A shapefile of n squares (FID i is SquareWkt(i)), as a cadastre's file is.
void MakeSquaresShapefile(const std::string& path, int n)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "kataster", nullptr, wkbPolygon, nullptr);
    OGRFieldDefnH fd = OGR_Fld_Create("NIMI", OFTString);
    OGR_L_CreateField(layer, fd, 1);
    OGR_Fld_Destroy(fd);
    for (int i = 0; i < n; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = nullptr;
        const std::string wkt = SquareWkt(i);
        char* text = const_cast<char*>(wkt.c_str());
        OGR_G_CreateFromWkt(&text, nullptr, &g);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
}

// The lower-left corners of the shapes of a shapefile, in their order.
std::vector<std::pair<int, int>> CornersOfShapefile(const std::string& path)
{
    std::vector<std::pair<int, int>> corners;
    ForEachFeature(path, [&](OGRFeatureH f) {
        OGREnvelope e;
        OGR_G_GetEnvelope(OGR_F_GetGeometryRef(f), &e);
        corners.emplace_back(int(std::lround(e.MinX)), int(std::lround(e.MinY)));
    });
    return corners;
}

}  // namespace

// A work order that fails at any step (a selection the export refuses, the image, the packing)
// gives back exactly the objects the operator selected, by their ids in their layer, a file's
// layer (a cadastre's object far down its file) and the drawn objects of "User-Draw" alike: the
// next order packs them, and "Kustuta objekt" deletes them and nothing else.
TEST_F(WorkOrderTest, AFailedOrderKeepsExactlyTheSelectedObjects)
{
    const QString files = dir.path() + QStringLiteral("/kaardid");
    QDir().mkpath(files);
    const std::string cadastreFile = (files + QStringLiteral("/kataster.shp")).toStdString();
    ASSERT_NO_FATAL_FAILURE(MakeSquaresShapefile(cadastreFile, 30));
    dialog->OpenWorkLayer(CStrW(cadastreFile.c_str()), false);
    CGisLayer* cadastre = layers->GetLayerByName("kataster");
    ASSERT_NE(cadastre, nullptr);
    const std::vector<int> drawn = {
        Add(userDraw, SquareWkt(0).c_str()), Add(userDraw, SquareWkt(1).c_str()),
        Add(userDraw, SquareWkt(2).c_str()), Add(userDraw, "POINT (1330 1330)")};
    enum class Step { Export, Image, Packing };
    const struct {
        const char* what;
        CGisLayer* layer;
        std::vector<int> selected;
        std::vector<std::pair<int, int>> corners;  // of the selected objects
        Step step;
    } cases[] = {
        {"kataster, the image", cadastre, {27}, {{3700, 3700}}, Step::Image},
        {"kataster, the packing", cadastre, {25, 4}, {{3500, 3500}, {1400, 1400}}, Step::Packing},
        {"User-Draw, the image", userDraw, {drawn[1]}, {{1100, 1100}}, Step::Image},
        {"User-Draw, the packing", userDraw, {drawn[2]}, {{1200, 1200}}, Step::Packing},
        {"User-Draw, the export", userDraw, {drawn[3], drawn[0]}, {}, Step::Export},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Run 0: the next order packs them; run 1: "Kustuta objekt" deletes them.
        for (int run = c.step == Step::Export ? 1 : 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Select(c.layer, {});
            for (int id : c.selected)
                control->GetSelection()->SelectId(c.layer, id, 1);
            chosen = CStrW((dir.path() + QStringLiteral("/Kaart.zip")).toStdU16String());
            SetFileReplacementHook([&](const char* step, const std::string& path) {
                const bool image = c.step == Step::Image && std::string(step) == "create" &&
                                   path.find("/Kaart.") != std::string::npos &&
                                   path.find(".jpg") != std::string::npos &&
                                   path.find(".jpgw") == std::string::npos;
                const bool packing = c.step == Step::Packing && std::string(step) == "write" &&
                                     path.find("Kaart.zip") != std::string::npos;
                if (!image && !packing)
                    return true;
                errno = image ? EROFS : ENOSPC;
                return false;
            });
            {
                BoxRecorder boxes(IDOK);
                dialog->MakeWorkOrder();
                SetFileReplacementHook({});
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_EQ(boxes.boxes[0].title, "Viga");
            }
            CGisSelection* selection = control->GetSelection();
            ASSERT_EQ(selection->GetSelLayer(), c.layer);
            std::vector<int> kept;
            for (int i = 0; i < selection->GetSelCount(); ++i)
                kept.push_back(selection->GetSelFeature(i)->id);
            EXPECT_EQ(kept, c.selected);
            EXPECT_TRUE(dialog->IsPanelVisible(MapPanel::Selection));
            if (run == 0) {
                BoxRecorder boxes(IDOK);
                dialog->MakeWorkOrder();
                EXPECT_TRUE(HasBox(boxes, "Kaardi salvestamine õnnestus!"));
                const QString unpacked = dir.path() + QStringLiteral("/packed");
                QDir(unpacked).removeRecursively();
                QDir().mkpath(unpacked);
                ASSERT_TRUE(UnpackArchive(chosen.Utf8(), unpacked.toStdString()).ok);
                EXPECT_EQ(
                    CornersOfShapefile((unpacked + QStringLiteral("/Kaart.shp")).toStdString()),
                    c.corners);
                QFile::remove(dir.path() + QStringLiteral("/Kaart.zip"));
                continue;
            }
            ASSERT_TRUE(dialog->GetHost()->SetLayerEditable(CStrW(c.layer->GetLayerName())));
            std::vector<int> left = Ids(c.layer);
            for (int id : c.selected)
                left.erase(std::find(left.begin(), left.end(), id));
            BoxRecorder boxes(IDYES);
            dialog->DeleteObjects();
            EXPECT_EQ(Ids(c.layer), left);
            dialog->GetHost()->SetLayerEditable(CStrW(USER_DRAW_LAYER));
        }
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

    // Each opening unpacks into a new folder.
    const struct {
        QString answer;
        const char* folder;
    } rounds[] = {{QStringLiteral("skipDocument"), "/Too_2/"},
                  {QStringLiteral("openDocument"), "/Too_2_1/"}};
    for (const auto& [answer, unpackedInto] : rounds) {
        opened.clear();
        for (const char* name : {"a", "b", "c"})
            while (layers->IndexOfLayerName(name) >= 0)
                layers->RemoveLayerByName(name);
        chosen = CStrW(archive.c_str());
        BoxRecorder boxes(IDOK);
        AnswerDocuments({answer});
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
        const std::string folder = dir.path().toStdString() + unpackedInto;
        EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "c.jpg")));
        EXPECT_EQ(questions.size(), 1u);
        if (answer == QStringLiteral("skipDocument"))
            EXPECT_TRUE(opened.empty());
        else
            EXPECT_EQ(opened, std::vector<std::string>{folder + "d.txt"});
    }
}

// A work order named like files already in its folder (an open layer, the user's own map
// picture) writes over none of them and deletes none of them: every file that was there stays
// byte for byte, the chosen archive is the one new file, and it holds the seven members.
TEST_F(WorkOrderTest, SameNamedFilesBesideTheOrderStayAsTheyWere)
{
    const QString maps = dir.path() + QStringLiteral("/kaardid");
    QDir().mkpath(maps);
    {
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"),
                                     (maps + QStringLiteral("/eraldised.shp")).toUtf8().constData(),
                                     0, 0, 0, GDT_Unknown, nullptr);
        ASSERT_NE(ds, nullptr);
        const char* options[] = {"SPATIAL_INDEX=YES", "ENCODING=UTF-8", nullptr};
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        ASSERT_EQ(OSRImportFromEPSG(srs, 3301), OGRERR_NONE);
        OGRLayerH layer =
            GDALDatasetCreateLayer(ds, STANDS_LAYER, srs, wkbPolygon, const_cast<char**>(options));
        OSRRelease(srs);
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGRGeometryH g = nullptr;
        char* wkt = const_cast<char*>("POLYGON((1300 1300,1400 1300,1400 1400,1300 1300))");
        OGR_G_CreateFromWkt(&wkt, nullptr, &g);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
        GDALClose(ds);
    }
    WriteBytes(maps + QStringLiteral("/Kaart.jpg"), "\xff\xd8 the user's own map");
    WriteBytes(maps + QStringLiteral("/Kaart.jpgw"), "1\r\n0\r\n0\r\n-1\r\n0\r\n0\r\n");
    WriteBytes(maps + QStringLiteral("/Kaart.cpg"), "UTF-8");
    WriteBytes(maps + QStringLiteral("/.Kaart.zip.tmp"), "a hidden file of the user");
    dialog->OpenWorkLayer(CStrW((maps + QStringLiteral("/eraldised.shp")).toStdU16String()), false);
    ASSERT_GE(layers->IndexOfLayerName(STANDS_LAYER), 0);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix"})
        ASSERT_TRUE(QFile::exists(maps + QStringLiteral("/eraldised") + QLatin1String(ext))) << ext;

    for (const QString& name : {QStringLiteral("eraldised"), QStringLiteral("Kaart")}) {
        const int a = Add(areas, "POLYGON((1000 1000,1100 1000,1100 1100,1000 1000))");
        Select(areas, {a});
        const QString archive = maps + QLatin1Char('/') + name + QStringLiteral(".zip");
        chosen = CStrW(archive.toStdU16String());
        const std::map<QString, QByteArray> before = FilesOf(maps);
        BoxRecorder boxes(IDOK);
        dialog->MakeWorkOrder();

        EXPECT_TRUE(HasBox(boxes, "Kaardi salvestamine õnnestus!")) << name.toStdString();
        std::map<QString, QByteArray> after = FilesOf(maps);
        EXPECT_EQ(after.erase(name + QStringLiteral(".zip")), 1u) << name.toStdString();
        EXPECT_TRUE(after == before) << name.toStdString() << ": a file beside it changed";
        std::vector<std::string> members;
        for (const char* ext : {".cpg", ".dbf", ".jpg", ".jpgw", ".prj", ".shp", ".shx"})
            members.push_back(name.toStdString() + ext);
        EXPECT_EQ(EntryNames(archive.toStdString()), members);
    }
    // The open layer still reads from its files.
    EXPECT_EQ(IdsOfShapefile((maps + QStringLiteral("/eraldised.shp")).toStdString()).size(), 1u);
    // This process's folders only: another program's run may have its own there meanwhile.
    const QString ownFolders =
        QStringLiteral("Tarnavel-work-") + QString::fromStdString(OwnProcessTag() + "-*");
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({ownFolders}, QDir::Dirs | QDir::Hidden).isEmpty())
        << "the members' folder stayed";
}

// An archive named only with dots unpacks into a new folder inside its own folder: nothing is
// written beside it or above it, and only what it holds is opened.
TEST_F(WorkOrderTest, ArchivesNamedWithDotsUnpackIntoANewFolderInside)
{
    for (const QString& name :
         {QStringLiteral("...zip"), QStringLiteral("..zip"), QStringLiteral(".zip")}) {
        const std::string what = name.toStdString();
        QTemporaryDir home;
        const QString downloads = home.path() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        WriteBytes(home.path() + QStringLiteral("/victim.txt"), "mine");
        MakeVectorFile("ESRI Shapefile", (downloads + QStringLiteral("/oma.shp")).toStdString(),
                       "POLYGON((1020 1020,1040 1020,1040 1040,1020 1020))");
        const QString archive = downloads + QLatin1Char('/') + name;
        MakeWorkArchive(
            archive, {{QStringLiteral("victim.txt"), "evil"}, {QStringLiteral(".bashrc"), "evil"}});
        const std::map<QString, QByteArray> homeBefore = FilesOf(home.path());
        const std::map<QString, QByteArray> downloadsBefore = FilesOf(downloads);
        while (layers->IndexOfLayerName("w") >= 0)
            layers->RemoveLayerByName("w");
        chosen = CStrW(archive.toStdU16String());
        BoxRecorder boxes(IDNO);
        AnswerDocuments({QStringLiteral("skipDocument")});
        dialog->OpenWork();

        EXPECT_TRUE(FilesOf(home.path()) == homeBefore) << what;
        EXPECT_TRUE(FilesOf(downloads) == downloadsBefore) << what;
        EXPECT_EQ(QDir(downloads).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Too")})
            << what;
        const std::map<QString, QByteArray> unpacked = FilesOf(downloads + QStringLiteral("/Too"));
        EXPECT_EQ(unpacked.count(QStringLiteral(".bashrc")), 1u) << what;
        EXPECT_EQ(unpacked.count(QStringLiteral("w.shp")), 1u) << what;
        EXPECT_GE(layers->IndexOfLayerName("w"), 0) << what;
        EXPECT_EQ(layers->IndexOfLayerName("oma"), -1) << what << ": a file beside the archive";
        EXPECT_TRUE(opened.empty()) << what;
    }
}

namespace {

// A point shapefile of three points whose ".shp" is cut after its first record (as a copy or a
// write stopped short leaves it); its index and table hold all three.
void MakeCutPointFile(const std::string& path)
{
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "p", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH fd = OGR_Fld_Create("NAME", OFTString);
    OGR_L_CreateField(layer, fd, 1);
    OGR_Fld_Destroy(fd);
    for (int i = 0; i < 3; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetGeometryDirectly(f, OGR_G_CreateGeometry(wkbPoint));
        OGR_G_SetPoint_2D(OGR_F_GetGeometryRef(f), 0, 1010 + 20 * i, 1010 + 20 * i);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    ASSERT_EQ(::truncate(path.c_str(), 100 + 28), 0);  // the header and one point record
}

// An archive of the files of the folder and of link entries named links (pointing at "w.dbf").
void PackWithLinks(const std::string& archive, const QString& folder,
                   const std::vector<std::string>& links)
{
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(z, nullptr);
    for (const QString& f : QDir(folder).entryList(QDir::Files))
        ASSERT_GE(zip_file_add(z, f.toUtf8().constData(),
                               zip_source_file(z, (folder + QLatin1Char('/') + f).toUtf8(), 0, -1),
                               ZIP_FL_ENC_UTF_8),
                  0);
    for (const std::string& link : links) {
        static const char target[] = "w.dbf";
        const zip_int64_t index = zip_file_add(
            z, link.c_str(), zip_source_buffer(z, target, sizeof target - 1, 0), ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

// Received work that cannot be opened whole is told once, in one warning box, and the rest is
// opened: the link entries an archive held (not unpacked: its layer then lacks the file they
// stood for) by name, and a layer whose ".shp" was cut short by its name and the records that
// can be read, whether it came in an archive or was opened alone. Later drawings tell nothing.
TEST_F(WorkOrderTest, ReceivedWorkLeftOutOrCutShortIsToldOnce)
{
    const QString src = dir.path() + QStringLiteral("/src");
    QDir().mkpath(src);
    const QString cut = dir.path() + QStringLiteral("/cut");
    QDir().mkpath(cut);
    ASSERT_NO_FATAL_FAILURE(MakeCutPointFile((cut + QStringLiteral("/p.shp")).toStdString()));
    MakeVectorFile("ESRI Shapefile", (src + QStringLiteral("/w.shp")).toStdString(),
                   "POLYGON((1010 1010,1050 1010,1050 1050,1010 1010))");
    QFile::rename(src + QStringLiteral("/w.dbf"), dir.path() + QStringLiteral("/w.dbf"));
    const std::string linked = dir.path().toStdString() + "/linked.zip";
    ASSERT_NO_FATAL_FAILURE(PackWithLinks(linked, src, {"w.dbf", "muu.txt"}));
    const std::string cutArchive = dir.path().toStdString() + "/poolik.zip";
    ASSERT_NO_FATAL_FAILURE(PackWithLinks(cutArchive, cut, {}));
    const std::string cutFile = (cut + QStringLiteral("/p.shp")).toStdString();
    const std::string readable = "failid ei ole terved: loetavaid kirjeid on 1, kokku on neid 3.";
    const struct {
        const char* what;
        std::string chosen;
        const char* layer;
        std::string text;
    } cases[] = {
        {"link entries", linked, "w",
         "Arhiivist " + linked + " jäid lahti pakkimata viited ja muud erifailid: w.dbf, muu.txt"},
        {"a cut layer in an archive", cutArchive, "p",
         "Kihi " + dir.path().toStdString() + "/poolik/p.shp " + readable},
        {"a cut layer alone", cutFile, "p", "Kihi " + cutFile + " " + readable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (layers->IndexOfLayerName(c.layer) >= 0)
            layers->RemoveLayerByName(c.layer);
        chosen = CStrW(c.chosen.c_str());
        BoxRecorder boxes(IDOK);
        dialog->OpenWork();
        EXPECT_GE(layers->IndexOfLayerName(c.layer), 0);
        control->Redraw();
        Pump();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
        EXPECT_EQ(boxes.boxes[0].text, c.text);
    }
}

// Many documents in one archive: the operator answers for the rest at once; the question for
// the last one offers no such choice.
TEST_F(WorkOrderTest, DocumentsAreAnsweredOneByOneOrAllAtOnce)
{
    const QString archive = dir.path() + QStringLiteral("/dokumendid.zip");
    std::vector<std::pair<QString, QByteArray>> docs;
    for (int i = 1; i <= 5; ++i)
        docs.push_back({QStringLiteral("d%1.txt").arg(i), "tekst"});
    MakeWorkArchive(archive, docs);
    const QStringList all = {QStringLiteral("openAllDocuments"), QStringLiteral("openDocument"),
                             QStringLiteral("skipAllDocuments"), QStringLiteral("skipDocument")};
    const QStringList last = {QStringLiteral("openDocument"), QStringLiteral("skipDocument")};
    const struct {
        const char* what;
        QStringList clicks;
        size_t questions;
        std::vector<int> opened;
    } cases[] = {
        {"open the rest",
         {QStringLiteral("skipDocument"), QStringLiteral("openAllDocuments")},
         2,
         {2, 3, 4, 5}},
        {"skip all", {QStringLiteral("skipAllDocuments")}, 1, {}},
        {"open all", {QStringLiteral("openAllDocuments")}, 1, {1, 2, 3, 4, 5}},
        {"one by one",
         {QStringLiteral("openDocument"), QStringLiteral("skipDocument"),
          QStringLiteral("openDocument"), QStringLiteral("skipDocument"),
          QStringLiteral("openDocument")},
         5,
         {1, 3, 5}},
        {"boxes closed", {}, 5, {}},
    };
    for (const auto& c : cases) {
        opened.clear();
        chosen = CStrW(archive.toStdU16String());
        BoxRecorder boxes(IDOK);
        AnswerDocuments(c.clicks);
        dialog->OpenWork();
        ASSERT_EQ(questions.size(), c.questions) << c.what;
        for (size_t i = 0; i < questions.size(); ++i) {
            EXPECT_EQ(questions[i].buttons, i == 4 ? last : all) << c.what << " " << i;
            EXPECT_TRUE(questions[i].text.contains(QStringLiteral("d%1.txt").arg(i + 1)))
                << c.what << " " << questions[i].text.toStdString();
        }
        std::vector<int> numbers;
        for (const std::string& path : opened)
            numbers.push_back(path[path.size() - 5] - '0');
        EXPECT_EQ(numbers, c.opened) << c.what;
        EXPECT_TRUE(boxes.boxes.empty()) << c.what;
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
    EXPECT_EQ(boxes.boxes.back().text, "Zip faili lahtipakkimine ei õnnestunud\r\n" +
                                           bad.toStdString() + ": see ei ole loetav zip-fail");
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
    EXPECT_EQ(WorkArchiveBaseName(CStrW(u"/home/u/Töö 1.zip")), CStrW(u"Too_1"));
    const FileParts p = SplitFilePath(CStrW(u"C:\\dir/Kaart.v2.JPGW"));
    EXPECT_EQ(p.folder, CStrW(u"C:\\dir/"));
    EXPECT_EQ(p.base, CStrW(u"Kaart.v2"));
    EXPECT_EQ(p.extension, CStrW(u".JPGW"));
}

// The folder an archive is unpacked into is always a new one strictly inside the archive's own
// folder, whatever the archive is called; a folder or file of the same name is never reused.
TEST(WorkFiles, UnpackFoldersAreNewAndInsideTheArchivesFolder)
{
    const struct {
        const char16_t* archive;
        const char16_t* folder;
    } cases[] = {
        {u"...zip", u"Too"},
        {u"..zip", u"Too"},
        {u".zip", u"Too"},
        {u"....zip", u"Too"},
        {u"a.zip", u"a"},
        {u"taken.zip", u"taken_2"},  // "taken" and "taken_1" are there
        {u"file.zip", u"file_1"},    // "file" is a file
        {u"..\\..\\evil.zip", u"..I..Ievil"},
        {u"Töö 1.v2.zip", u"Too_1.v2"},
        {u"森 林.zip", u"森_林"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString downloads = dir.path() + QStringLiteral("/Downloads");
        ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/taken")));
        ASSERT_TRUE(QDir().mkpath(downloads + QStringLiteral("/taken_1")));
        QFile file(downloads + QStringLiteral("/file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const QStringList before =
            QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const CStrW archive(
            (downloads + QLatin1Char('/') + QString::fromUtf16(c.archive)).toStdU16String());
        std::string error;
        const CStrW folder = MakeWorkArchiveFolder(archive, &error);
        const std::string what = CStrW(c.archive).Utf8();
        const QString expected = downloads + QLatin1Char('/') + QString::fromUtf16(c.folder);
        EXPECT_EQ(ToQString(folder), expected + QLatin1Char('/')) << what << ": " << error;
        EXPECT_TRUE(QFileInfo(expected).isDir()) << what;
        QStringList after = QStringList(before) << QString::fromUtf16(c.folder);
        after.sort();
        QStringList found =
            QDir(downloads).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        found.sort();
        EXPECT_EQ(found, after) << what << ": one new folder, nothing else";
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Downloads")})
            << what << ": nothing beside the archive's folder";
    }
    // The same archive twice: a second new folder.
    QTemporaryDir dir;
    const CStrW archive((dir.path() + QStringLiteral("/a.zip")).toStdU16String());
    std::string error;
    EXPECT_EQ(ToQString(MakeWorkArchiveFolder(archive, &error)),
              dir.path() + QStringLiteral("/a/"));
    EXPECT_EQ(ToQString(MakeWorkArchiveFolder(archive, &error)),
              dir.path() + QStringLiteral("/a_1/"));
    // No folder can be made where the archive's folder is missing.
    EXPECT_TRUE(MakeWorkArchiveFolder(
                    CStrW((dir.path() + QStringLiteral("/none/b.zip")).toStdU16String()), &error)
                    .IsEmpty());
    EXPECT_NE(error.find("none/b"), std::string::npos) << error;
}

namespace {

// A damaged layer file chosen in "Ava töö", or inside a received archive, is told in one box as
// the layer list's "Ava" tells it, with the file; the map keeps the layers it had.
TEST_F(WorkOrderTest, ADamagedLayerIsToldAsTheLayerListTellsIt)
{
    const QString folder = dir.path() + QStringLiteral("/vigased");
    QDir().mkpath(folder);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {{"katki.shp", QByteArray(40, 'x')},
                 {"katki.tab", QByteArray("!table\r\nrikutud")},
                 {"katki.jpg", QByteArray("no picture")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder + QLatin1Char('/') + QLatin1String(c.name);
        WriteBytes(file, c.data);
        const int count = layers->GetLayerCount();
        chosen = CStrW(file.toStdU16String());
        BoxRecorder boxes(IDOK);
        dialog->OpenWork();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, "Kihi " + file.toStdString() + " avamine ei õnnestunud");
        EXPECT_EQ(layers->GetLayerCount(), count);
    }
}

// An archive that is not unpacked is told with the archive, the entry and the reason.
TEST_F(WorkOrderTest, AnArchiveNotUnpackedIsToldWithTheEntryAndTheReason)
{
    const struct {
        const char* what;
        std::vector<const char*> names;
        const char* renamedTo;  // the second entry gets the first one's name when set
        std::string reason;
    } cases[] = {
        {"same name twice", {"a.shp", "b.shp"}, "a.shp", "arhiivis on mitu kirjet nimega a.shp"},
        {"out of the folder",
         {"../x.shp"},
         nullptr,
         "kirje ../x.shp nimi viiks väljapoole lahtipakkimise kausta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = (dir.path() + QStringLiteral("/saadetud.zip")).toStdString();
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
        ASSERT_NE(z, nullptr);
        for (const char* name : c.names)
            ASSERT_GE(zip_file_add(z, name, zip_source_buffer(z, "x", 1, 0), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
        if (c.renamedTo) {
            QFile f(QString::fromStdString(archive));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes.replace(QByteArray(c.names[1]), QByteArray(c.renamedTo));
            f.seek(0);
            f.write(bytes);
        }
        const int count = layers->GetLayerCount();
        chosen = CStrW(archive.c_str());
        BoxRecorder boxes(IDOK);
        dialog->OpenWork();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text,
                  "Zip faili lahtipakkimine ei õnnestunud\r\n" + archive + ": " + c.reason);
        EXPECT_EQ(layers->GetLayerCount(), count);
    }
}

}  // namespace
