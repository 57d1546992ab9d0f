// The settings dialog over the real map: its fields, the port rule, the work counters, OK and
// Cancel, the map file, Start and Stop, and deleting the track with and without a track layer.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QTemporaryDir>
#include <gdal.h>
#include <ogr_api.h>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "LayerStyle.h"
#include "MapModes.h"
#include "Units.h"
#include "map_fixture.h"
#include "serial_test_util.h"
#include "platform/qt/Window.h"
#include "shell/Settings.h"
#include "shell/WindowText.h"
#include "support/FileReplacement.h"
#include "shell/gui/ThemedControls.h"
#include "workspace/gps/TrackFiles.h"
#include "workspace/panels/DialogGps.h"
#include "workspace/panels/DialogMapEdit.h"
#include "workspace/panels/DialogSettings.h"
#include "workspace/map/LayerNames.h"

namespace {

namespace fs = std::filesystem;

// A points shapefile of one point, written by GDAL.
void WritePoints(const std::string& path)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("ESRI Shapefile"), path.c_str(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    ASSERT_NE(ds, nullptr) << path;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "p", nullptr, wkbPoint, nullptr);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(g, 0, 1500, 1500);
    OGR_F_SetGeometry(f, g);
    OGR_G_DestroyGeometry(g);
    EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
    OGR_F_Destroy(f);
    GDALClose(ds);
}

// A text map document with one table per layer file; cutAfter > 0 ends it after that many
// lines, as a copy that stopped would; hidden lists the layers (by index) it does not show.
void WriteDocument(const std::string& path, const std::vector<std::string>& files,
                   size_t cutAfter = 0, const std::set<size_t>& hidden = {})
{
    std::vector<std::string> lines = {"!GEOSET", "!VERSION 500", "begin_metadata",
                                      "\"\\GEOSET\" = \"\"", "\"\\TABLE\" = \"\""};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string table = "\"\\TABLE\\" + std::to_string(i + 1);
        lines.push_back(table + "\" = \"\"");
        lines.push_back(table + "\\DESCRIPTION\" = \"kiht" + std::to_string(i + 1) + "\"");
        lines.push_back(table + "\\ISVISIBLE\" = \"" + (hidden.count(i) ? "FALSE" : "TRUE") + "\"");
        lines.push_back(table + "\\FILE\" = \"" + files[i] + "\"");
    }
    lines.push_back("end_metadata");
    if (cutAfter > 0)
        lines.resize(cutAfter);
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
}

// Files no driver reads as a layer: a shapefile of random bytes, a table that is not a table.
void WriteGarbage(const std::string& dir)
{
    std::string bytes(700, '\0');
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    std::ofstream(dir + "praht.shp", std::ios::binary) << bytes;
    std::ofstream(dir + "praht.tab") << "see ei ole tabel\nvaid paar rida teksti\n";
}

// The box text of layers the driver refused, in the map's order.
std::string UnreadableLayers(const std::vector<std::string>& files)
{
    std::string text;
    for (const std::string& file : files)
        text += (text.empty() ? "" : "\r\n") + std::string("Kihi ") + file +
                " avamine ei õnnestunud\r\nfaili ei õnnestunud lugeda";
    return text;
}

// The reason under the box's first line for a document cut short before any of its layers.
const std::string kCutReason = "kaardifail on poolik, selle lõpp puudub. Kontrolli kaardifaili.";

// The file layers of the map, by file, in the map's order.
std::vector<std::string> FileLayers(CGisLayers* layers)
{
    std::vector<std::string> files;
    for (int i = 0; i < layers->GetLayerCount(); ++i) {
        const char* file = layers->GetLayer(i)->GetFileName();
        if (file && *file)
            files.push_back(file);
    }
    return files;
}

// Map documents that do not open or whose layer the map refuses, with the box each gives and
// whether the map shows the document afterwards (it opened, some of its layers refused).
struct BadDocument {
    std::string what;
    std::string path;
    std::string box;
    bool shown;
};
std::vector<BadDocument> BadDocuments(const std::string& dir)
{
    WritePoints(dir + "punktid.shp");
    WritePoints(dir + "toru.shp");
    EXPECT_EQ(::mkfifo((dir + "toru.prj").c_str(), 0600), 0);
    WriteGarbage(dir);
    auto failed = [](const std::string& path, const std::string& reason) {
        return "Kaardifaili " + path + " avamine ei õnnestunud\r\n" + reason;
    };
    std::vector<BadDocument> docs = {
        {"missing", dir + "puudub.gst",
         failed(dir + "puudub.gst", std::string("sellist faili või kausta ei ole")), false},
        {"cut before its first layer's file", dir + "poolik.gst",
         failed(dir + "poolik.gst", kCutReason), false},
        {"every layer missing", dir + "kihtideta.gst",
         failed(dir + "kihtideta.gst", "ühtegi kaardifaili kihti ei õnnestunud avada") +
             "\r\nKihi " + dir + "puudub1.shp avamine ei õnnestunud\r\n" +
             std::string("sellist faili või kausta ei ole") + "\r\nKihi " + dir +
             "puudub2.shp avamine ei õnnestunud\r\n" +
             std::string("sellist faili või kausta ei ole"),
         false},
        {"a layer missing", dir + "puuduvaga.gst",
         "Kihi " + dir + "puudub.shp avamine ei õnnestunud\r\n" +
             std::string("sellist faili või kausta ei ole"),
         true},
        {"a layer with a pipe beside it", dir + "toruga.gst",
         "Kihi " + dir + "toru.shp avamine ei õnnestunud\r\n" + dir +
             "toru.prj: see ei ole tavaline fail (toru, seade, sokkel või kaust)",
         true},
        {"a layer of garbage", dir + "prahiga.gst", UnreadableLayers({dir + "praht.shp"}), true},
        {"cut after its first layer", dir + "pooleli.gst",
         "Kaardifail " + dir +
             "pooleli.gst on poolik, selle lõpp puudub: kaardil on see, mis sellest loeti. "
             "Kontrolli kaardifaili.",
         true},
    };
    WriteDocument(dir + "prahiga.gst", {dir + "punktid.shp", dir + "praht.shp"});
    WriteDocument(dir + "poolik.gst", {dir + "punktid.shp"}, 8);
    WriteDocument(dir + "pooleli.gst", {dir + "punktid.shp"}, 9);
    WriteDocument(dir + "kihtideta.gst", {dir + "puudub1.shp", dir + "puudub2.shp"});
    WriteDocument(dir + "toruga.gst", {dir + "punktid.shp", dir + "toru.shp"});
    WriteDocument(dir + "puuduvaga.gst", {dir + "punktid.shp", dir + "puudub.shp"});
    return docs;
}

class SettingsDialogTest : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        CAppData& s = TheAppData();
        s.GpsComPort = CStrW(u"/dev/ttyUSB0");
        s.GpsComBaud = CStrW(u"9600");
        s.gpsSamm = 2;
        s.gpsAutostart = 0;
        s.gpsAutocenter = 1;
        s.trackDist = 0;
        s.trackTime = 0;
        auto store = std::make_unique<CMemorySettingsStore>();
        memory = store.get();
        SetAppSettingsStore(std::move(store));
        ASSERT_TRUE(folder.isValid());
        CDialogSettings::SetDeviceFolder(folder.path().toStdString());
        dialog->ShowSettingsDialog(true);
        settings = dynamic_cast<CDialogSettings*>(dialog->GetPanel(MapPanel::Settings));
        ASSERT_NE(settings, nullptr);
    }
    void TearDown() override
    {
        CDialogSettings::SetDeviceFolder("/dev");
        CDialogSettings::SetMapFileChooser({});
        MapFixture::TearDown();
        SetAppSettingsStore(nullptr);
    }
    std::string Text(int id) { return GetWindowStr(FindControlWidget(settings, id)).Utf8(); }
    void SetText(int id, const char16_t* text)
    {
        SetWindowStr(FindControlWidget(settings, id), CStrW(text));
    }
    void Touch(const std::string& name)
    {
        std::ofstream(folder.path().toStdString() + "/" + name) << "x";
    }

    QTemporaryDir folder;
    CDialogSettings* settings = nullptr;
    CMemorySettingsStore* memory = nullptr;
};

TEST_F(SettingsDialogTest, FieldsShowTheSettingsAndEveryControlIsThere)
{
    EXPECT_EQ(settings->windowTitle().toStdString(), "Seaded");
    EXPECT_EQ(Text(1059), "/dev/ttyUSB0");
    EXPECT_EQ(Text(1060), "9600");
    EXPECT_EQ(Text(1072), "2");
    EXPECT_FALSE(settings->GetDlgItem<CColorCheck>(1063)->GetCheck());
    EXPECT_TRUE(settings->GetDlgItem<CColorCheck>(1064)->GetCheck());
    EXPECT_TRUE(settings->GetDlgItem<QWidget>(1061)->isEnabled());
    EXPECT_FALSE(settings->GetDlgItem<QWidget>(1062)->isEnabled());
    EXPECT_EQ(Text(1135), "Pordi kiirus");
    EXPECT_EQ(Text(1136), "Salvesta asukoht iga");
    auto* baud = settings->GetDlgItem<CStrComboBox>(1060);
    ASSERT_EQ(baud->count(), 10);
    EXPECT_EQ(baud->itemText(0).toStdString(), "4800");
    EXPECT_EQ(baud->itemText(9).toStdString(), "256000");
    // The unit lists carry their codes; the current units are selected.
    auto* distance = settings->GetDlgItem<CStrComboBox>(1068);
    auto* area = settings->GetDlgItem<CStrComboBox>(1069);
    ASSERT_EQ(distance->count(), 6);
    ASSERT_EQ(area->count(), 8);
    EXPECT_EQ(distance->itemData(0).toInt(), 7);
    EXPECT_EQ(area->itemData(0).toInt(), 29);
    EXPECT_EQ(distance->currentIndex(), 0);
    EXPECT_EQ(area->currentIndex(), 0);
    EXPECT_FALSE(distance->currentText().isEmpty());
    // The language list holds the current language.
    auto* languages = settings->GetDlgItem<CStrComboBox>(1152);
    EXPECT_EQ(languages->currentText().toStdString(), TheAppData().GetLanguage().Utf8());
    if (const char* dir = std::getenv("TV_WINDOW_PICTURES")) {
        QDir().mkpath(dir);
        settings->SetColorScheme(COLOR_SCHEME_LIGHT);  // the program's scheme
        settings->grab().save(QString::fromLocal8Bit(dir) + "/settings-dialog.png");
    }
}

TEST_F(SettingsDialogTest, WorkCountersInMetresKilometresMinutesAndHours)
{
    struct Case {
        int distance, minutes;
        const char* distanceText;
        const char* timeText;
    };
    for (const Case c :
         {Case{0, 0, "0 m", "0 min"}, Case{1000, 59, "1000 m", "59 min"},
          Case{1001, 60, "1,001 km", "1,00 tundi"}, Case{12345, 90, "12,345 km", "1,50 tundi"}}) {
        TheAppData().trackDist = c.distance;
        TheAppData().trackTime = c.minutes;
        settings->ShowWorkCounters();
        EXPECT_EQ(Text(1074), c.distanceText);
        EXPECT_EQ(Text(1076), c.timeText);
    }
    settings->OnResetDistance();
    settings->OnResetTime();
    EXPECT_EQ(TheAppData().trackDist, 0);
    EXPECT_EQ(Text(1074), "0 m");
    EXPECT_EQ(Text(1076), "0 min");
}

TEST_F(SettingsDialogTest, APortNumberNamesAnExistingDeviceAndOtherTextIsTakenAsTyped)
{
    const std::string dir = folder.path().toStdString();
    // No device of that number: the legacy serial port.
    SetText(1059, u"3");
    settings->OnPortKillFocus();
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), dir + "/ttyS2");
    // USB adapters come first, then modems.
    Touch("ttyACM2");
    settings->OnPortKillFocus();
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), dir + "/ttyS2");  // the field shows the path now
    SetText(1059, u"3");
    settings->OnPortKillFocus();
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), dir + "/ttyACM2");
    EXPECT_EQ(Text(1059), dir + "/ttyACM2");
    Touch("ttyUSB2");
    SetText(1059, u"3");
    settings->OnPortKillFocus();
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), dir + "/ttyUSB2");
    struct Case {
        const char16_t* typed;
        const char* port;
    };
    for (const Case c : {Case{u"/dev/rfcomm0", "/dev/rfcomm0"}, Case{u"0", "0"}, Case{u"-2", "-2"},
                         Case{u"", ""}, Case{u"COM3", "COM3"}}) {
        SetText(1059, c.typed);
        settings->OnPortKillFocus();
        EXPECT_EQ(TheAppData().GpsComPort.Utf8(), c.port);
    }
}

TEST_F(SettingsDialogTest, CancelKeepsWhatWasTypedForALaterOkWhichStoresIt)
{
    SetText(1059, u"/dev/ttyS7");
    SetText(1072, u"5");
    settings->GetDlgItem<CColorCheck>(1064)->SetCheck(false);
    settings->OnCancel();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), "/dev/ttyUSB0");
    EXPECT_EQ(TheAppData().gpsSamm, 2);
    EXPECT_FALSE(memory->Has("GpsComPort"));
    EXPECT_FALSE(checked[IDC_TB_SETTINGS]);

    dialog->ShowSettingsDialog(true);
    EXPECT_TRUE(checked[IDC_TB_SETTINGS]);
    EXPECT_EQ(Text(1059), "/dev/ttyS7");
    settings->OnOK();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(checked[IDC_TB_SETTINGS]);
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), "/dev/ttyS7");
    EXPECT_EQ(TheAppData().gpsSamm, 5);
    // The centring box shows the setting again at each show, so the unchecking is gone.
    EXPECT_EQ(TheAppData().gpsAutocenter, 1);
    EXPECT_EQ(
        std::string(memory->strings["GpsComPort"].begin(), memory->strings["GpsComPort"].end()),
        "/dev/ttyS7");
    EXPECT_EQ(memory->ints["gpsSamm"], 5);
    // The units chosen are applied with OK.
    dialog->ShowSettingsDialog(true);
    settings->GetDlgItem<CStrComboBox>(1068)->setCurrentIndex(1);  // code 1
    settings->GetDlgItem<CStrComboBox>(1069)->setCurrentIndex(1);  // code 21
    settings->OnOK();
    EXPECT_EQ(TheAppData().distUnit, 1);
    EXPECT_EQ(TheAppData().areaUnit, 21);
    EXPECT_EQ(control->GetDistanceUnit(), 1);
    EXPECT_EQ(control->GetAreaUnit(), 21);
    EXPECT_EQ(memory->ints["distUnit"], 1);
    // A step that is not a number is 0.
    dialog->ShowSettingsDialog(true);
    SetText(1072, u"abc");
    settings->OnOK();
    EXPECT_EQ(TheAppData().gpsSamm, 0);
}

TEST_F(SettingsDialogTest, TheMapFileIsComparedExactlySoADifferentCaseOpensThatFile)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    const std::string lower = dir + "kaart.gst", upper = dir + "KAART.gst";
    WriteDocument(lower, {dir + "punktid.shp"});
    WriteDocument(upper, {dir + "punktid.shp"});
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = CStrW(lower.c_str());
        return true;
    });
    settings->OnChooseMap();
    settings->OnOK();
    ASSERT_EQ(TheAppData().LastMapFile.Utf8(), lower);
    ASSERT_EQ(FileLayers(layers).size(), 1u);
    // The document the map shows, chosen again, is not opened again.
    for (int i = layers->GetLayerCount() - 1; i >= 0; --i)
        if (*layers->GetLayer(i)->GetFileName())
            layers->RemoveLayer(i);
    ASSERT_EQ(FileLayers(layers).size(), 0u);
    settings->OnChooseMap();
    EXPECT_EQ(Text(1066), lower);
    settings->OnOK();
    EXPECT_EQ(FileLayers(layers).size(), 0u);
    // A name that differs only by case is another file here.
    SetText(1066, CStrW(upper.c_str()).GetText());
    settings->OnOK();
    EXPECT_EQ(TheAppData().LastMapFile.Utf8(), upper);
    EXPECT_EQ(FileLayers(layers).size(), 1u);
}

// A map document chosen in "Seaded" is stored once the map shows it: one refused (a named pipe,
// a missing file, a folder, a file that is no map document, one none of whose layers opens) is
// told and leaves the setting, its stored value and the "Kaardifail" field as they were. The
// stored document chosen again after a refusal that emptied the map is opened again.
TEST_F(SettingsDialogTest, ARefusedMapDocumentLeavesTheSettingAndTheFieldAsTheyWere)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    const std::string good = dir + "hea.gst";
    WriteDocument(good, {dir + "punktid.shp"});
    ASSERT_EQ(::mkfifo((dir + "toru.gst").c_str(), 0600), 0);
    fs::create_directory(dir + "kaust.gst");
    std::ofstream(dir + "katki.gst") << "see ei ole kaart\n";
    WriteDocument(dir + "kihtideta.gst", {dir + "puudub.shp"});
    CStrW answer(good.c_str());
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = answer;
        return true;
    });
    auto stored = [this] {
        const std::u16string& text = memory->strings["LastMapFile"];
        return QString::fromStdU16String(text).toStdString();
    };
    settings->OnChooseMap();
    settings->OnOK();
    ASSERT_EQ(TheAppData().LastMapFile.Utf8(), good);
    ASSERT_EQ(stored(), good);
    const std::vector<std::string> shown = FileLayers(layers);
    ASSERT_EQ(shown.size(), 1u);
    const struct {
        std::string file;
        bool emptiesTheMap;
    } refused[] = {{"toru.gst", false},
                   {"puudub.gst", false},
                   {"kaust.gst", false},
                   {"katki.gst", false},
                   {"kihtideta.gst", true}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file);
        answer = CStrW((dir + r.file).c_str());
        BoxRecorder boxes(IDOK);
        settings->OnChooseMap();
        EXPECT_EQ(Text(1066), dir + r.file);
        settings->OnOK();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text.rfind("Kaardifaili " + dir + r.file + " avamine", 0), 0u)
            << boxes.boxes[0].text;
        EXPECT_EQ(TheAppData().LastMapFile.Utf8(), good);
        EXPECT_EQ(stored(), good);
        EXPECT_EQ(Text(1066), good);
        EXPECT_EQ(FileLayers(layers).size(), r.emptiesTheMap ? 0u : shown.size());
        // OK again opens nothing.
        settings->OnOK();
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(stored(), good);
    }
    // The map is empty after the last: the stored document chosen again is shown again.
    answer = CStrW(good.c_str());
    settings->OnChooseMap();
    settings->OnOK();
    EXPECT_EQ(FileLayers(layers), shown);
    EXPECT_EQ(stored(), good);
}

TEST_F(SettingsDialogTest, AMapFileThatCannotBeReadIsToldAndAddsNoLayer)
{
    const std::string dir = folder.path().toStdString() + "/";
    ASSERT_EQ(::mkfifo((dir + "toru.gst").c_str(), 0600), 0);
    fs::create_directory(dir + "kaust.gst");
    fs::create_symlink(dir + "silmus-b.gst", dir + "silmus-a.gst");
    fs::create_symlink(dir + "silmus-a.gst", dir + "silmus-b.gst");
    std::ofstream(dir + "katki.gst") << "see ei ole kaart\n";
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir + "puudub.gst", std::string("sellist faili või kausta ei ole")},
        {dir + "toru.gst", "see ei ole tavaline fail (toru, seade, sokkel või kaust)"},
        {"/dev/null", "see ei ole tavaline fail (toru, seade, sokkel või kaust)"},
        {dir + "kaust.gst", std::string("see on kaust")},
        {dir + "silmus-a.gst", std::string("see on lõputu viidete ahel")},
        {dir + "katki.gst", "fail ei ole loetav kaardifail"},
    };
    auto names = [this] {
        std::vector<std::string> out;
        for (int i = 0; i < layers->GetLayerCount(); ++i)
            out.push_back(layers->GetLayer(i)->GetLayerName());
        return out;
    };
    const std::vector<std::string> before = names();
    // Every document twice over: no try adds a layer.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            SetText(1066, CStrW(c.path.c_str()).GetText());
            BoxRecorder boxes(IDOK);
            settings->OnOK();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, "Viga");
            EXPECT_EQ(boxes.boxes[0].text,
                      "Kaardifaili " + c.path + " avamine ei õnnestunud\r\n" + c.reason);
            EXPECT_EQ(names(), before);
        }
    }
}

TEST_F(SettingsDialogTest, ADocumentThatOpensToNothingOrWithARefusedLayerIsToldOnce)
{
    const std::string dir = folder.path().toStdString() + "/";
    for (const BadDocument& doc : BadDocuments(dir)) {
        SCOPED_TRACE(doc.what);
        const std::string stored = TheAppData().LastMapFile.Utf8();
        CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
            *chosen = CStrW(doc.path.c_str());
            return true;
        });
        LogFolder log;
        BoxRecorder boxes(IDOK);
        settings->OnChooseMap();
        settings->OnOK();
        // The map's next drawing opens the layers the document shows.
        control->Redraw();
        Pump();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, doc.box);
        EXPECT_NE(log.Text().find(doc.box), std::string::npos) << log.Text();
        // A document the map shows is stored; one it does not leaves the stored one.
        EXPECT_EQ(TheAppData().LastMapFile.Utf8(), doc.shown ? doc.path : stored);
        // The program's own layers are there whatever the document gave.
        EXPECT_NE(layers->GetLayerByName(USER_DRAW_LAYER), nullptr);
    }
}

// The program's sample document, cut short at several points as a copy that stopped would
// leave it: the map shows the layers of the tables read before the cut (one cut before any
// table leaves the map as it was), and the cut is told once, in one box, however much was
// read, without the document's own words; the whole document tells nothing.
TEST_F(SettingsDialogTest, ADocumentCutShortShowsWhatWasReadAndIsToldOnce)
{
    const std::string dir = folder.path().toStdString() + "/";
    const fs::path maps = BinDir() + "Maps";
    for (const auto& entry : fs::directory_iterator(maps))
        if (entry.path().extension() != ".gst")
            fs::create_symlink(entry.path(), dir + entry.path().filename().string());
    std::ifstream in(maps / "default.gst", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&](const char* line) {
        const size_t found = text.find(line);
        EXPECT_NE(found, std::string::npos) << line;
        return found;
    };
    // 3000 bytes end the document within its first table, before its label settings.
    ASSERT_LT(at("\"\\TABLE\\1\\FILE\""), 3000u);
    ASSERT_GT(at("\"\\TABLE\\1\\LABEL\\FIELD\""), 3000u);
    const std::vector<std::string> all = {"huviobjektid", "teedekaart", "kataster",
                                          "eraldised",    "ortofoto",   "GPS-Track"};
    const struct {
        const char* what;
        size_t cut;
        size_t shown;  // of the sample's layers, in its order; npos: the map as it was
    } cuts[] = {
        {"before any table", at("\"\\TABLE\" = "), std::string::npos},
        {"in the first table, before its file", at("\"\\TABLE\\1\\FILE\""), 0},
        {"at 3000 bytes", 3000, 1},
        {"after the second table", at("\"\\TABLE\\3\" = "), 2},
        {"within the fourth table's file line", at("\"\\TABLE\\4\\FILE\"") + 12, 3},
        {"before its last line", at("end_metadata"), all.size()},
    };
    BoxRecorder boxes(IDOK);
    CStrW answer;
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = answer;
        return true;
    });
    for (size_t i = 0; i < std::size(cuts); ++i) {
        SCOPED_TRACE(cuts[i].what);
        const std::string path = dir + "poolik" + std::to_string(i) + ".gst";
        std::ofstream(path, std::ios::binary) << text.substr(0, cuts[i].cut);
        const std::vector<std::string> before = FileLayers(layers);
        boxes.boxes.clear();
        answer = CStrW(path.c_str());
        settings->OnChooseMap();
        settings->OnOK();
        for (int drawing = 1; drawing <= 2; ++drawing) {
            control->Redraw();
            Pump();
        }
        std::vector<std::string> shown;
        for (size_t k = 0; k < std::min(cuts[i].shown, all.size()); ++k)
            shown.push_back(dir + all[k] + (all[k] == "ortofoto" ? ".tif" : ".shp"));
        EXPECT_EQ(FileLayers(layers), cuts[i].shown == std::string::npos ? before : shown);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text,
                  cuts[i].shown == 0 || cuts[i].shown == std::string::npos
                      ? "Kaardifaili " + path + " avamine ei õnnestunud\r\n" + kCutReason
                      : "Kaardifail " + path +
                            " on poolik, selle lõpp puudub: kaardil on see, mis sellest loeti. "
                            "Kontrolli kaardifaili.");
    }
    const std::string whole = dir + "terve.gst";
    std::ofstream(whole, std::ios::binary) << text;
    boxes.boxes.clear();
    answer = CStrW(whole.c_str());
    settings->OnChooseMap();
    settings->OnOK();
    control->Redraw();
    Pump();
    EXPECT_EQ(FileLayers(layers).size(), all.size());
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
}

// The layers of a chosen document open at the map's first drawing: those the driver refuses
// are told once after it, all in one box; a hidden layer is not opened for it; later drawings
// tell nothing again.
TEST_F(SettingsDialogTest, LayersTheDriverRefusesAreToldOnceAfterTheFirstDrawing)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    WriteGarbage(dir);
    const std::string shp = dir + "praht.shp", tab = dir + "praht.tab";
    struct Case {
        std::string what;
        std::vector<std::string> files;
        std::set<size_t> hidden;
        std::vector<std::string> told;  // in the document's order
    };
    const Case cases[] = {
        {"a shapefile of garbage", {dir + "punktid.shp", shp}, {}, {shp}},
        {"a table and a shapefile of garbage", {tab, dir + "punktid.shp", shp}, {}, {tab, shp}},
        {"a hidden layer of garbage", {dir + "punktid.shp", shp}, {1}, {}},
        {"only the shown of two", {shp, tab}, {0}, {tab}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string path = dir + "dok" + std::to_string(i) + ".gst";
        WriteDocument(path, c.files, 0, c.hidden);
        CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
            *chosen = CStrW(path.c_str());
            return true;
        });
        LogFolder log;
        BoxRecorder boxes(IDOK);
        settings->OnChooseMap();
        settings->OnOK();
        for (int drawing = 1; drawing <= 3; ++drawing) {
            control->Redraw();
            Pump();
            if (c.told.empty()) {
                EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
                continue;
            }
            ASSERT_EQ(boxes.boxes.size(), 1u) << "drawing " << drawing;
            EXPECT_EQ(boxes.boxes[0].title, "Viga");
            EXPECT_EQ(boxes.boxes[0].text, UnreadableLayers(c.told));
        }
        EXPECT_EQ(log.Text().find("praht") != std::string::npos, !c.told.empty()) << log.Text();
        EXPECT_NE(layers->GetLayerByName(USER_DRAW_LAYER), nullptr);
    }
}

// A layer's zoom range and the view width the drawing compares it with are in map units: a
// refused layer within its range is told after the first drawing whatever unit the operator
// reads lengths in, and one outside it is not. The document holds the range (500 to 5000 m)
// and the view; the drawing is the one that follows the choice.
TEST_F(SettingsDialogTest, ARefusedLayerIsToldByItsZoomRangeInMapUnitsWhateverTheDistanceUnit)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    WriteGarbage(dir);
    const std::string shp = dir + "praht.shp";
    const struct {
        const char* name;
        int unit;
    } units[] = {{"metres", UNIT_METRE}, {"kilometres", UNIT_KILOMETRE}, {"miles", UNIT_MILE}};
    const struct {
        const char* name;
        double width;  // of the view, in map units
        bool told;
    } views[] = {{"within the range", 2000, true}, {"wider than the range", 20000, false}};
    int n = 0;
    for (const auto& u : units) {
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(u.name) + ", " + v.name);
            const std::string path = dir + "ulatus" + std::to_string(n++) + ".gst";
            std::ofstream(path) << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
                                   "\"\\GEOSET\\CENTER_USER\" = \"1500.000000,1500.000000\"\n"
                                   "\"\\GEOSET\\ZOOMLEVEL\" = \""
                                << v.width
                                << "\"\n\"\\GEOSET\\MAPUNIT\" = \"7\"\n"
                                   "\"\\TABLE\\1\\FILE\" = \"punktid.shp\"\n"
                                   "\"\\TABLE\\1\\ISVISIBLE\" = \"TRUE\"\n"
                                   "\"\\TABLE\\2\\FILE\" = \"praht.shp\"\n"
                                   "\"\\TABLE\\2\\ISVISIBLE\" = \"TRUE\"\n"
                                   "\"\\TABLE\\2\\ZOOM\" = \"\"\n"
                                   "\"\\TABLE\\2\\ZOOM\\MIN\" = \"500\"\n"
                                   "\"\\TABLE\\2\\ZOOM\\MAX\" = \"5000\"\n"
                                   "end_metadata\n";
            CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
                *chosen = CStrW(path.c_str());
                return true;
            });
            control->SetDistanceUnit(u.unit);
            BoxRecorder boxes(IDOK);
            settings->OnChooseMap();
            settings->OnOK();
            Pump();
            EXPECT_NEAR(control->GetExtentWidth(), v.width, 1e-6);
            if (v.told) {
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_EQ(boxes.boxes[0].text, UnreadableLayers({shp}));
            } else {
                EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
            }
        }
    }
    control->SetDistanceUnit(UNIT_METRE);
}

// A document chosen in "Seaded" is drawn at once, also after a document that could not be
// read was chosen before it: the map window shows what a fresh drawing of the new document
// shows (its one point at the middle of its view), not the picture it had.
TEST_F(SettingsDialogTest, AChosenDocumentIsDrawnAtOnceAlsoAfterAnUnreadableOne)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    std::ofstream(dir + "katki.gst") << "see ei ole kaart\n";
    const struct {
        const char* what;
        std::string before;  // chosen first, empty for none
    } rows[] = {
        {"chosen first", ""},
        {"after a missing document", dir + "puudub.gst"},
        {"after a file that is no map document", dir + "katki.gst"},
        {"after a missing document again", dir + "puudub.gst"},
    };
    QWidget* map = WidgetFromHwnd(control->GetHwnd());
    ASSERT_NE(map, nullptr);
    CStrW answer;
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = answer;
        return true;
    });
    auto choose = [&](const std::string& path) {
        answer = CStrW(path.c_str());
        settings->OnChooseMap();
        settings->OnOK();
        Pump();
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        // The map shows an empty place before.
        control->SetView(1000, 90000, 90000);
        control->Redraw();
        Pump();
        const QImage empty = map->grab().toImage();
        BoxRecorder boxes(IDOK);
        if (!rows[i].before.empty()) {
            choose(rows[i].before);
            ASSERT_EQ(boxes.boxes.size(), 1u);
        }
        const std::string good = dir + "hea" + std::to_string(i) + ".gst";
        std::ofstream(good) << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
                               "\"\\GEOSET\\CENTER_USER\" = \"1500.000000,1500.000000\"\n"
                               "\"\\GEOSET\\ZOOMLEVEL\" = \"400.000000\"\n"
                               "\"\\TABLE\\1\\FILE\" = \"punktid.shp\"\n"
                               "\"\\TABLE\\1\\ISVISIBLE\" = \"TRUE\"\n"
                               "end_metadata\n";
        choose(good);
        EXPECT_EQ(boxes.boxes.size(), rows[i].before.empty() ? 0u : 1u);
        const QImage shown = map->grab().toImage();
        control->Redraw();
        Pump();
        const QImage drawn = map->grab().toImage();
        ASSERT_NE(drawn, empty) << "the new document's point is drawn";
        EXPECT_EQ(shown, drawn);
    }
}

// A document chosen here is drawn into as the start's: each drawing tool adds its object to
// the new "User-Draw", selected, with the selection bar; also when it is chosen again after a
// document that was refused.
TEST_F(SettingsDialogTest, EachDrawingToolAddsToTheUserDrawOfADocumentChosenHere)
{
    const std::string dir = folder.path().toStdString() + "/";
    WritePoints(dir + "punktid.shp");
    CStrW answer;
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = answer;
        return true;
    });
    auto choose = [&](const std::string& path) {
        answer = CStrW(path.c_str());
        settings->OnChooseMap();
        settings->OnOK();
        Pump();
    };
    auto drag = [&](double x0, double y0, double x1, double y1) {
        int p[2], q[2];
        control->MapToScreen(x0, y0, p);
        control->MapToScreen(x1, y1, q);
        const HWND map = control->GetHwnd();
        SendMessage(map, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p[0], p[1]));
        SendMessage(map, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(q[0], q[1]));
        SendMessage(map, WM_LBUTTONUP, 0, MAKELPARAM(q[0], q[1]));
        Pump();
    };
    const struct {
        const char* what;
        int button;
        int type;
        bool afterRefusal;
    } rows[] = {
        {"a point", IDC_EDIT_POINT, FT_POINT, false},
        {"an area", IDC_EDIT_REGION, FT_POLYGON, false},
        {"a circle", IDC_EDIT_CIRCLE, FT_POLYGON, false},
        {"a point after a refused document", IDC_EDIT_POINT, FT_POINT, true},
    };
    TheAppData().askLabel = 0;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.what);
        // Another document each time: the one the map shows is not opened again.
        const std::string good = dir + "kaart" + std::to_string(i) + ".gst";
        std::ofstream(good) << "!GEOSET\n!VERSION 500\nbegin_metadata\n"
                               "\"\\GEOSET\\CENTER_USER\" = \"1500.000000,1500.000000\"\n"
                               "\"\\GEOSET\\ZOOMLEVEL\" = \"1000.000000\"\n"
                               "\"\\TABLE\\1\\FILE\" = \"punktid.shp\"\n"
                               "\"\\TABLE\\1\\ISVISIBLE\" = \"TRUE\"\n"
                               "end_metadata\n";
        BoxRecorder boxes(IDOK);
        if (row.afterRefusal)
            choose(dir + "puudub.gst");
        choose(good);
        ASSERT_TRUE(dialog->ShowsMapFile(CStrW(good.c_str())));
        CGisLayer* drawn = control->GetLayers()->GetLayerByName(USER_DRAW_LAYER);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(control->GetEditLayer(), drawn);
        dialog->ShowEditPanel(true);
        auto* strip = dynamic_cast<CDialogMapEdit*>(dialog->GetPanel(MapPanel::Edit));
        ASSERT_NE(strip, nullptr);
        strip->Button(row.button)->click();
        if (row.button == IDC_EDIT_POINT) {
            ClickMap(1500, 1500);
        } else if (row.button == IDC_EDIT_CIRCLE) {
            drag(1500, 1500, 1600, 1500);
        } else {
            ClickMap(1400, 1400);
            ClickMap(1600, 1400);
            ClickMap(1600, 1600);
            SendMessage(control->GetHwnd(), WM_KEYUP, VK_RETURN, 1);
            Pump();
        }
        const std::vector<int> ids = Ids(drawn);
        ASSERT_EQ(ids.size(), 1u) << "the object is in the new User-Draw";
        EXPECT_EQ(drawn->GetFirstFeature()->type, row.type);
        CGisSelection* selection = control->GetSelection();
        ASSERT_EQ(selection->GetSelCount(), 1);
        EXPECT_EQ(selection->GetSelLayer(), drawn);
        EXPECT_EQ(selection->GetSelFeature(0)->id, ids[0]);
        EXPECT_TRUE(dialog->IsPanelVisible(MapPanel::Selection));
        dialog->ShowEditPanel(false);
    }
}

// The map-file chooser opens in the program's Maps folder with no file name filled in; closed
// without a choice it leaves the field as it was.
TEST_F(SettingsDialogTest, TheMapFileChooserOpensInMapsWithNoFileName)
{
    const QString maps = QDir(QString::fromStdString(BinDir() + "Maps")).absolutePath();
    bool asked = false;
    QString folderShown;
    QString nameShown = QStringLiteral("(no name field)");
    SetModalRunHook([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            asked = true;
            folderShown = files->directory().absolutePath();
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                nameShown = name->text();
        }
        return int(QDialog::Rejected);
    });
    const std::string before = Text(IDC_SETTINGS_MAP_FILE);
    settings->OnChooseMap();
    SetModalRunHook({});
    ASSERT_TRUE(asked);
    EXPECT_EQ(folderShown.toStdString(), maps.toStdString());
    EXPECT_EQ(nameShown.toStdString(), "");
    EXPECT_EQ(Text(IDC_SETTINGS_MAP_FILE), before);
}

TEST_F(SettingsDialogTest, ChoosingTheSameUnreadableDocumentAgainTellsItAgain)
{
    const std::string dir = folder.path().toStdString() + "/";
    const std::string missing = dir + "puudub.gst";
    CStrW answer(missing.c_str());
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = answer;
        return true;
    });
    BoxRecorder boxes(IDOK);
    const std::string box = "Kaardifaili " + missing + " avamine ei õnnestunud\r\n" +
                            std::string("sellist faili või kausta ei ole");
    for (size_t time = 1; time <= 2; ++time) {
        settings->OnChooseMap();
        settings->OnOK();
        ASSERT_EQ(boxes.boxes.size(), time);
        EXPECT_EQ(boxes.boxes.back().text, box);
    }
    // OK without a choice opens nothing again.
    settings->OnOK();
    EXPECT_EQ(boxes.boxes.size(), 2u);
    // A document the map shows, chosen again, is not opened again.
    const std::string shown = BinDir() + "Maps/default.gst";
    answer = CStrW(shown.c_str());
    settings->OnChooseMap();
    settings->OnOK();
    ASSERT_NE(layers->GetLayerByName(STANDS_LAYER), nullptr);
    layers->RemoveLayerByName(STANDS_LAYER);
    settings->OnChooseMap();
    settings->OnOK();
    EXPECT_EQ(layers->GetLayerByName(STANDS_LAYER), nullptr);
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(SettingsDialogTest, StartAndStopTakeThePortAndBaudAndFollowTheGps)
{
    BoxRecorder boxes(IDOK);
    SetText(1059, u"  /nonexistent/ttyGPS  ");
    settings->GetDlgItem<CStrComboBox>(1060)->SelectString(CStrW(u"4800"));
    settings->OnStart();
    EXPECT_EQ(TheAppData().GpsComPort.Utf8(), "/nonexistent/ttyGPS");
    EXPECT_EQ(TheAppData().GpsComBaud.Utf8(), "4800");
    EXPECT_EQ(boxes.boxes.size(), 1u);  // the GPS session's error box
    EXPECT_TRUE(settings->GetDlgItem<QWidget>(1061)->isEnabled());
    EXPECT_FALSE(settings->GetDlgItem<QWidget>(1062)->isEnabled());
    // With a port that opens, Start and Stop swap.
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    SetWindowStr(FindControlWidget(settings, 1059), CStrW(pty.slave.c_str()));
    settings->OnStart();
    ASSERT_TRUE(dialog->GetGps().IsRunning());
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(settings->GetDlgItem<QWidget>(1061)->isEnabled());
    EXPECT_TRUE(settings->GetDlgItem<QWidget>(1062)->isEnabled());
    settings->OnStop();
    EXPECT_FALSE(dialog->GetGps().IsRunning());
    EXPECT_TRUE(settings->GetDlgItem<QWidget>(1061)->isEnabled());
}

TEST_F(SettingsDialogTest, EachShowTakesTheRunningGpsAndTheCentringOfTheToolPanelAndOkKeepsThem)
{
    CAppData& s = TheAppData();
    // The panel was last shown while the GPS was stopped and centring was off.
    s.gpsAutocenter = 0;
    dialog->ShowSettingsDialog(true);
    settings->OnCancel();
    // The tool panel's "Asukoht keskel" starts the GPS and turns centring on; the work clock
    // goes on.
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    s.GpsComPort = CStrW(pty.slave.c_str());
    GpsSession& gps = dialog->GetGps();
    gps.Start();
    ASSERT_TRUE(gps.IsRunning());
    s.gpsAutocenter = 1;
    s.trackDist = 1500;
    dialog->ShowSettingsDialog(true);
    EXPECT_FALSE(settings->GetDlgItem<QWidget>(1061)->isEnabled());
    EXPECT_TRUE(settings->GetDlgItem<QWidget>(1062)->isEnabled());
    EXPECT_TRUE(settings->GetDlgItem<CColorCheck>(1064)->GetCheck());
    EXPECT_EQ(Text(1059), pty.slave);
    EXPECT_EQ(Text(1074), "1,500 km");
    settings->OnOK();
    EXPECT_EQ(s.gpsAutocenter, 1);
    EXPECT_EQ(memory->ints["gpsAutocenter"], 1);
    EXPECT_TRUE(checked[IDC_TB_GPS_CENTER]);
    // Centring turned off on the tool panel while the panel is open: "GPS andmed" (which does
    // what OK does) leaves it off.
    dialog->ShowSettingsDialog(true);
    s.gpsAutocenter = 0;
    settings->OnGpsData();
    EXPECT_EQ(s.gpsAutocenter, 0);
    EXPECT_EQ(memory->ints["gpsAutocenter"], 0);
    // What the user changes is still taken.
    dialog->ShowSettingsDialog(true);
    EXPECT_FALSE(settings->GetDlgItem<CColorCheck>(1064)->GetCheck());
    settings->GetDlgItem<CColorCheck>(1064)->SetCheck(true);
    settings->OnOK();
    EXPECT_EQ(s.gpsAutocenter, 1);
    gps.Stop();
}

TEST_F(SettingsDialogTest, WorkCountersReadFromTheSettingsAreHeldInRange)
{
    CMemorySettingsStore store;
    struct Case {
        int storedDist, storedTime;
        int dist, time;
    };
    for (const Case c : {Case{-20, INT_MAX, 0, INT_MAX}, Case{INT_MAX, -1, INT_MAX, 0},
                         Case{1234, 59, 1234, 59}}) {
        store.WriteInt("trackDist", c.storedDist);
        store.WriteInt("trackTime", c.storedTime);
        TheAppData().LoadSettings(store);
        EXPECT_EQ(TheAppData().trackDist, c.dist);
        EXPECT_EQ(TheAppData().trackTime, c.time);
    }
    // The largest counts are shown.
    TheAppData().trackDist = INT_MAX;
    TheAppData().trackTime = INT_MAX;
    settings->ShowWorkCounters();
    EXPECT_EQ(Text(1074), "2147483,647 km");
    EXPECT_EQ(Text(1076), "35791394,12 tundi");
}

TEST_F(SettingsDialogTest, GpsDataSavesTheSettingsClosesAndShowsTheGpsPanel)
{
    SetText(1072, u"7");
    settings->OnGpsData();
    EXPECT_FALSE(settings->isVisible());
    EXPECT_EQ(memory->ints["gpsSamm"], 7);
    ASSERT_NE(dialog->GetPanel(MapPanel::Gps), nullptr);
    EXPECT_TRUE(dialog->GetPanel(MapPanel::Gps)->isVisible());
}

// A line shapefile of the GPS track (GPS_TRACK_LAYER) made by GDAL through the map: a memory layer
// exported.
void WriteTrackFile(CGisLayers* layers, CGeoTools* tools, const std::string& path)
{
    const int index = layers->AddTempLayer("maketrack", 0, nullptr);
    CGisLayer* layer = layers->GetLayer(index);
    layer->CreateField("ID", 4, 256, 0);
    CFeature* line = tools->CreateSegment(10, 10, 20, 20);
    layer->AddFeature(line, nullptr, nullptr);
    tools->FreeObject(line);
    ASSERT_NE(layer->ExportLayer(path.c_str()), 0);
    layers->RemoveLayer(layers->IndexOfLayer(layer));
}

TEST_F(SettingsDialogTest,
       DeletingTheTrackReplacesTheTrackFilesByAnEmptyTrackWithTheSameStyleAndPlace)
{
    const std::string base = folder.path().toStdString() + "/rada.";
    WriteTrackFile(layers, tools, base + "shp");
    std::ofstream(base + "qix") << "old index";
    std::ofstream(base + "txt") << "not ours";
    ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (base + "shp").c_str(), 1, nullptr), 0);
    CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_EQ(track->GetFeatureCount(), 1);
    track->GetStyle()->line.colour = 0x00FF00;
    track->GetStyle()->line.width = 3;
    const int index = layers->IndexOfLayer(track);
    BoxRecorder boxes(IDYES);
    settings->OnDeleteTrack();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Hoiatus");
    track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetFeatureCount(), 0);
    EXPECT_EQ(layers->IndexOfLayer(track), index);
    EXPECT_EQ(track->GetStyle()->line.colour, 0x00FF00u);
    EXPECT_EQ(track->GetStyle()->line.width, 3);
    EXPECT_TRUE(track->IsOverlay());
    EXPECT_EQ(fs::path(track->GetFileName()), fs::path(base + "shp"));
    EXPECT_FALSE(fs::exists(base + "qix"));  // the old index is gone
    EXPECT_TRUE(fs::exists(base + "txt"));   // other files are not the track's
    EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_TEMP_LAYER), nullptr);
    EXPECT_STREQ(control->GetEditLayer()->GetLayerName(), USER_DRAW_LAYER);
}

// On a copy of the sample map, its view restored 3000 map units wide: the zoom-out tool clicked
// ten times at the map's middle stops at the limit the data gives, the same after "Kustuta
// rada" as without it (the emptied track widens the map's extent by nothing).
// Adds a line of two equal points to the track shapefile, with GDAL, and then builds its
// spatial index or removes it.
void AddFarSegment(const std::string& track, bool indexed)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALOpenEx(track.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    ASSERT_NE(ds, nullptr) << track;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGRGeometryH g = nullptr;
    char wkt[] = "LINESTRING (690000 6457500,690000 6457500)";
    char* text = wkt;
    ASSERT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &g), OGRERR_NONE);
    OGR_F_SetGeometryDirectly(f, g);
    const int id = OGR_F_GetFieldIndex(f, "ID");
    if (id >= 0)
        OGR_F_SetFieldString(f, id, "1");
    ASSERT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
    OGR_F_Destroy(f);
    const std::string name = OGR_L_GetName(layer);
    GDALClose(ds);
    const std::string qix = track.substr(0, track.size() - 4) + ".qix";
    fs::remove(qix);
    if (indexed) {
        ds = GDALOpenEx(track.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
        ASSERT_NE(ds, nullptr);
        GDALDatasetReleaseResultSet(
            ds, GDALDatasetExecuteSQL(ds, ("CREATE SPATIAL INDEX ON \"" + name + "\"").c_str(),
                                      nullptr, nullptr));
        GDALClose(ds);
    }
    ASSERT_EQ(fs::exists(qix), indexed);
}

// After "Kustuta rada" the zoom out stops where it stops without a track: at the data of the
// other layers, also when the track cleared held a segment far from them, with its spatial
// index or without one.
TEST_F(SettingsDialogTest, AfterDeletingTheTrackZoomingOutStopsAtTheDataAsBefore)
{
    QWidget* map = WidgetFromHwnd(control->GetHwnd());
    ASSERT_NE(map, nullptr);
    std::string document;
    CDialogSettings::SetMapFileChooser([&](QWidget*, const CStrW&, CStrW* chosen) {
        *chosen = CStrW(document.c_str());
        return true;
    });
    auto zoomOut = [&](bool deleteTrack) {
        control->RestoreView(3000, 678100, 6457500);
        if (deleteTrack) {
            BoxRecorder boxes(IDYES);
            settings->OnDeleteTrack();
            EXPECT_EQ(boxes.boxes.size(), 1u);  // the question alone
            settings->OnCancel();
            dialog->ShowSettingsDialog(true);
        }
        dialog->SetTool(MODE_ZOOM_OUT);
        std::vector<double> widths;
        for (int click = 0; click < 10; ++click) {
            const LPARAM middle = MAKELPARAM(map->width() / 2, map->height() / 2);
            SendMessage(control->GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, middle);
            SendMessage(control->GetHwnd(), WM_LBUTTONUP, 0, middle);
            Pump();
            widths.push_back(control->GetExtentWidth());
        }
        control->Redraw();
        Pump();
        EXPECT_DOUBLE_EQ(TheAppData().mapZ, widths.back());
        return widths;
    };
    const struct {
        const char* what;
        bool far;
        bool indexed;
    } rows[] = {
        {"the sample's track", false, false},
        {"a track far from the data, with its index", true, true},
        {"a track far from the data, without an index", true, false},
    };
    std::vector<double> sample;
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        const std::string maps = folder.path().toStdString() + "/Maps" + std::to_string(i);
        fs::copy(BinDir() + "Maps", maps, fs::copy_options::recursive);
        if (rows[i].far)
            AddFarSegment(maps + "/GPS-Track.shp", rows[i].indexed);
        document = maps + "/default.gst";
        settings->OnChooseMap();
        settings->OnOK();
        dialog->ShowSettingsDialog(true);
        ASSERT_NE(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
        const std::vector<double> plain = zoomOut(false);
        // The limit is reached before the last click, well short of 2^10 times the view.
        ASSERT_EQ(plain[8], plain[9]);
        if (i == 0) {
            ASSERT_LT(plain[9], 3000.0 * 8);
            sample = plain;
        } else {
            EXPECT_GT(plain[9], sample[9]) << "the far segment widens the limit";
        }
        const std::vector<double> afterDeleting = zoomOut(true);
        EXPECT_EQ(afterDeleting, sample);
        EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER)->GetFeatureCount(), 0);
    }
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Kustuta rada" over a shapefile track, every step of the replacement failed in turn: up to
// the failure the track's files are there, each the old one or the new one whole; after it the
// track layer is in the map on a set whose .shp, .shx and .dbf agree, no temporary stays, and
// one box tells what happened: the save error while the old set stands or the whole new one
// does, the mend (no segment kept) when the failure cut the set between its renames.
TEST_F(SettingsDialogTest, AFailedStepOfDeletingTheTrackLeavesTheTrackFilesOldOrNewWhole)
{
    const char* const parts[] = {"shp", "shx", "dbf"};
    const std::string reference = folder.path().toStdString() + "/new";
    const std::string track = folder.path().toStdString() + "/track";
    fs::create_directories(reference);
    fs::create_directories(track);
    // The new files, as a deleted track of the same kind leaves them.
    WriteTrackFile(layers, tools, reference + "/rada.shp");
    ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (reference + "/rada.shp").c_str(), 1, nullptr), 0);
    {
        BoxRecorder boxes(IDYES);
        settings->OnDeleteTrack();
        ASSERT_EQ(boxes.boxes.size(), 1u);
    }
    std::map<std::string, std::string> made;
    for (const char* part : parts)
        made[part] = FileBytes(reference + "/rada." + part);
    layers->RemoveLayerByName(GPS_TRACK_LAYER);

    int steps = 0;
    for (int failAt = 1; failAt < 40; ++failAt) {
        SCOPED_TRACE(failAt);
        for (const auto& e : fs::directory_iterator(track))
            fs::remove(e.path());
        WriteTrackFile(layers, tools, track + "/rada.shp");
        std::ofstream(track + "/rada.qix") << "old index";
        ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (track + "/rada.shp").c_str(), 1, nullptr), 0);
        std::map<std::string, std::string> old;
        for (const char* part : parts)
            old[part] = FileBytes(track + "/rada." + part);
        int step = 0;
        bool whole = true;
        std::set<std::string> renamed;
        SetFileReplacementHook([&](const char* name, const std::string& path) {
            // After the failure the set's mend writes files of its own.
            for (const char* part : parts) {
                const std::string now = FileBytes(track + "/rada." + part);
                whole = whole && (step >= failAt || now == old[part] || now == made[part]);
            }
            if (++step == failAt)
                return false;
            if (std::string(name) == "rename" && step < failAt)
                renamed.insert(fs::path(path).extension().string().substr(1));
            return true;
        });
        BoxRecorder boxes(IDYES);
        settings->OnDeleteTrack();
        SetFileReplacementHook({});
        EXPECT_TRUE(whole) << "a track file was missing or cut at a step";
        CGisLayer* layer = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(fs::path(layer->GetFileName()), fs::path(track + "/rada.shp"));
        for (const auto& e : fs::directory_iterator(track))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        if (failAt > step) {
            steps = step;
            EXPECT_EQ(boxes.boxes.size(), 1u);  // the question alone
            for (const char* part : parts)
                EXPECT_EQ(FileBytes(track + "/rada." + part), made[part]) << part;
            EXPECT_EQ(layer->GetFeatureCount(), 0);
            break;
        }
        ASSERT_EQ(boxes.boxes.size(), 2u);
        const TrackSetState set = InspectTrackSet(track + "/rada.shp");
        EXPECT_TRUE(set.agree);
        const bool mixed = renamed.count("shp") && !renamed.count("dbf");
        if (mixed) {
            EXPECT_EQ(boxes.boxes[1].text, "GPS raja failid olid pärast katkenud salvestamist "
                                           "omavahel vastuolus ja parandati: rajale jäi 0 lõiku.");
            EXPECT_EQ(FileBytes(track + "/rada.shp"), made["shp"]);
            EXPECT_EQ(layer->GetFeatureCount(), 0);
        } else {
            // The failed step's file and the system's reason (the hook's input/output error).
            const std::string text = boxes.boxes[1].text;
            const std::string head =
                "GPS-Track - kihi salvestamine ei õnnestunud!\r\n" + track + "/rada.";
            const std::string tail =
                std::string(": ") + std::string("sisend-väljundviga (ketas või seade ei vasta)");
            EXPECT_EQ(text.substr(0, head.size()), head) << text;
            EXPECT_TRUE(text.size() > tail.size() &&
                        text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                << text;
            for (const char* part : parts)
                EXPECT_EQ(FileBytes(track + "/rada." + part),
                          renamed.count(part) ? made[part] : old[part])
                    << part;
            EXPECT_EQ(layer->GetFeatureCount(), renamed.count("shp") ? 0 : 1);
        }
        layers->RemoveLayerByName(GPS_TRACK_LAYER);
    }
    // Reserve the names; flush the shapefile's files; remove the old index; rename the files.
    EXPECT_GE(steps, 8);
}

TEST_F(SettingsDialogTest, DeletingATrackThatIsNoShapefileKeepsItsFilesAndWritesTheShapefileBeside)
{
    const std::string base = folder.path().toStdString() + "/rada.";
    WriteTrackFile(layers, tools, base + "tab");
    ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (base + "tab").c_str(), 1, nullptr), 0);
    BoxRecorder boxes(IDYES);
    settings->OnDeleteTrack();
    for (const char* extension : {"tab", "dat", "map", "id"})
        EXPECT_TRUE(fs::exists(base + extension)) << extension;
    CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(fs::path(track->GetFileName()), fs::path(base + "shp"));
    EXPECT_EQ(track->GetFeatureCount(), 0);
}

TEST_F(SettingsDialogTest, AShapefileBesideATrackOfAnotherFormatIsNeverWrittenOver)
{
    // "rada.shp" is not the track's: the new empty track gets a name of its own, each time.
    const std::string base = folder.path().toStdString() + "/rada.";
    WriteTrackFile(layers, tools, base + "tab");
    std::ofstream(base + "shp") << "the operator's own";
    ASSERT_GE(layers->AddLayer(GPS_TRACK_LAYER, (base + "tab").c_str(), 1, nullptr), 0);
    BoxRecorder boxes(IDYES);
    settings->OnDeleteTrack();
    std::ifstream own(base + "shp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the operator's own");
    CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    const std::string made = folder.path().toStdString() + "/rada_1.shp";
    EXPECT_EQ(fs::path(track->GetFileName()), fs::path(made));
    EXPECT_EQ(track->GetFeatureCount(), 0);
    EXPECT_EQ(boxes.boxes.size(), 1u);  // the question only, no failure
}

TEST_F(SettingsDialogTest, DeletingWithoutTrackLayerMakesOneInTheMapsFolderAtPositionOne)
{
    QTemporaryDir program;
    QDir().mkpath(program.path() + "/Maps");
    TheAppData().programFolder = CStrW((program.path().toStdString() + "/").c_str());
    ASSERT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
    {
        BoxRecorder no(IDNO);
        settings->OnDeleteTrack();
        EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
    }
    BoxRecorder yes(IDYES);
    settings->OnDeleteTrack();
    TheAppData().programFolder = CStrW(BinDir().c_str());
    CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(layers->IndexOfLayer(track), 1);
    EXPECT_TRUE(fs::exists(program.path().toStdString() + "/Maps/GPS-Track.shp"));
    EXPECT_TRUE(fs::exists(program.path().toStdString() + "/Maps/GPS-Track.dbf"));
    EXPECT_EQ(track->GetFeatureCount(), 0);
    // The default style draws the track (it is not the zero record).
    EXPECT_GT(track->GetStyle()->line.width, 0);
}

TEST_F(SettingsDialogTest, ATrackFileThatCannotBeWrittenIsReported)
{
    // A program folder without "Maps": the new track file has nowhere to go.
    QTemporaryDir program;
    TheAppData().programFolder = CStrW((program.path().toStdString() + "/").c_str());
    BoxRecorder boxes(IDYES);
    settings->OnDeleteTrack();
    TheAppData().programFolder = CStrW(BinDir().c_str());
    EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_LAYER), nullptr);
    ASSERT_EQ(boxes.boxes.size(), 2u);  // the question, then the failure
    EXPECT_EQ(boxes.boxes[1].title, "Viga");
    EXPECT_EQ(boxes.boxes[1].text,
              "GPS-Track - kihi salvestamine ei õnnestunud!\r\n" + program.path().toStdString() +
                  "/Maps/GPS-Track.shp: " + std::string("sellist faili või kausta ei ole"));
    EXPECT_EQ(layers->GetLayerByName(GPS_TRACK_TEMP_LAYER), nullptr);
}

}  // namespace

namespace {

TEST_F(SettingsDialogTest, ChoosingALanguageReTextsTheOpenPanelsAtOnce)
{
    QTemporaryDir lang;
    QFile file(lang.path() + "/English.lang");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "\xEF\xBB\xBFWN_SETTINGS=Settings\nLB_SETTINGS_BAUD=Baud rate\nLB_GPS_LAT=Latitude\n");
    file.close();
    CAppData& s = TheAppData();
    const CStrW folder = s.GetLanguageFolder();
    const CStrW language = s.GetLanguage();
    s.ListLanguages(CStrW((lang.path().toStdString() + "/").c_str()));
    dialog->ShowGpsPanel(true);  // made on first show, then hidden
    dialog->ShowGpsPanel(false);
    CFormTemplate* gps = dialog->GetPanel(MapPanel::Gps);
    ASSERT_NE(gps, nullptr);
    int retexted = 0;
    dialog->SetLanguageHook([&] { ++retexted; });
    // A new settings panel lists the languages; choosing one re-texts without OK.
    auto* list = settings->GetDlgItem<CStrComboBox>(1152);
    list->ResetContent();
    list->AddString(CStrW(u"English"));
    list->setCurrentIndex(0);
    settings->OnLanguageChanged();
    EXPECT_EQ(settings->windowTitle().toStdString(), "Settings");
    EXPECT_EQ(GetWindowStr(FindControlWidget(settings, 1135)).Utf8(), "Baud rate");
    EXPECT_EQ(GetWindowStr(FindControlWidget(gps, 1126)).Utf8(), "Latitude");
    EXPECT_EQ(retexted, 1);
    EXPECT_EQ(s.GetLanguage().Utf8(), "English");
    // Back to the defaults for the other tests.
    dialog->SetLanguageHook({});
    s.RemoveAll();
    s.ListLanguages(folder);
    s.SetLanguage(language);
}

}  // namespace

// The start with a stored map document that does not open, or whose layer the map refuses:
// told once, in a logged error box over the shown window; the map has the program's own
// layers as always.
TEST(MapDialogStart, AStoredMapDocumentThatDoesNotOpenIsToldOnceWhenTheWindowShows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string dir = folder.path().toStdString() + "/";
    const auto previousSound = SetSoundHook([](const CStrW&) {});
    std::vector<BadDocument> docs = BadDocuments(dir);
    ::mkfifo((dir + "toru-tee.gst").c_str(), 0600);
    docs.push_back({"a pipe", dir + "toru-tee.gst",
                    "Kaardifaili " + dir +
                        "toru-tee.gst avamine ei õnnestunud\r\nsee ei ole tavaline fail (toru, "
                        "seade, sokkel või kaust)",
                    false});
    // A layer refused at the open and one refused at the first drawing: one box for both.
    WriteDocument(dir + "toru-praht.gst", {dir + "toru.shp", dir + "praht.tab"});
    docs.push_back({"a pipe beside one layer, garbage in another", dir + "toru-praht.gst",
                    "Kihi " + dir + "toru.shp avamine ei õnnestunud\r\n" + dir +
                        "toru.prj: see ei ole tavaline fail (toru, seade, sokkel või kaust)\r\n" +
                        UnreadableLayers({dir + "praht.tab"}),
                    true});
    for (const BadDocument& doc : docs) {
        SCOPED_TRACE(doc.what);
        CAppData& s = TheAppData();
        s.programFolder = CStrW(BinDir().c_str());
        s.LastMapFile = CStrW(doc.path.c_str());
        s.alarmWkt.Empty();
        s.mapX = s.mapY = s.mapZ = 0;
        LogFolder log;
        BoxRecorder boxes(IDOK);
        auto dialog = std::make_unique<RecordingMapDialog>();
        dialog->resize(800, 600);
        ASSERT_TRUE(dialog->CreateMap());
        EXPECT_TRUE(boxes.boxes.empty());  // not before the window can be seen
        dialog->show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, "Viga");
        EXPECT_EQ(boxes.boxes[0].text, doc.box);
        EXPECT_NE(log.Text().find(doc.box), std::string::npos) << log.Text();
        EXPECT_NE(dialog->GetMapControl()->GetLayers()->GetLayerByName(USER_DRAW_LAYER), nullptr);
        dialog->hide();
        dialog->show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(boxes.boxes.size(), 1u);
        dialog.reset();
    }
    TheAppData().LastMapFile.Empty();
    SetSoundHook(previousSound);
}
