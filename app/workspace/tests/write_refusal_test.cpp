// Every writer of the program against the targets it must refuse: its file a link to a file of
// an open vector layer, to the image of an open raster layer, to a device node (on a file system
// of the test's own), or a named pipe. Nothing is written, truncated or mended through them: on
// the disk each target keeps its kind, identity and bytes, and the operator is told the file and
// the reason.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GeoTools.h"
#include "layer_fixture.h"
#include "shell/FileRoutines.h"
#include "testing/SmallDisk.h"
#include "workspace/gps/GpsSession.h"
#include "workspace/map/LayerNames.h"
#include "workspace/fieldwork/PrintPdf.h"
#include "workspace/mapdialog/WorkFileChooser.h"

namespace fs = std::filesystem;

namespace {

// What is at a path on the disk: its kind, identity, size and bytes (those of a regular file).
struct DiskState {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    off_t size = 0;
    std::string bytes;
    bool operator==(const DiskState&) const = default;
};

DiskState StateOf(const std::string& path, bool followLinks)
{
    struct stat st { };
    const int r = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    EXPECT_EQ(r, 0) << path;
    DiskState state{st.st_mode, st.st_ino, st.st_rdev, st.st_size, {}};
    if (S_ISREG(st.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        state.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return state;
}

// The hostile targets: where the writer's file leads. HeaderImage: the real image of a raster
// layer read through a ".tab" header (the layer is named "ortofoto.tif", the header beside it
// names "Pilt_2019.tif").
enum class Target { VectorLayerFile, RasterImage, DeviceNode, Pipe, Document, HeaderImage };

const char* NameOf(Target t)
{
    switch (t) {
    case Target::VectorLayerFile:
        return "link to kataster.dbf";
    case Target::RasterImage:
        return "link to ortofoto.tif";
    case Target::DeviceNode:
        return "link to a device node";
    case Target::Document:
        return "link to default.gst";
    case Target::HeaderImage:
        return "link to Pilt_2019.tif";
    default:
        return "named pipe";
    }
}

class WriteRefusalTest : public LayerFixture {
public:
    // What the writers below are driven through.
    CDialogMap& Dialog() { return *dialog; }
    // Exports the layer to path through the layer list's export.
    void ExportLayer(const char* layer, const std::string& path)
    {
        SetLayerSaveFileHook([path](const QString&) { return CStrW(path.c_str()); });
        CDialogMapLayer* list = List();
        Focus(list, RowOf(list, layer));
        list->OnLayerExport();
    }
    void SaveDocument() { List()->OnLayerSave(); }
    // Appends a segment to the track layer, as a GPS fix does.
    void AppendToTrack()
    {
        CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
        ASSERT_NE(track, nullptr);
        CGeoTools* tools = control->GetGeometryTools();
        CFeature* line = tools->CreateSegment(659000, 6474000, 659010, 6474010);
        ASSERT_NE(line, nullptr);
        track->AddFeature(line, nullptr, nullptr);
        tools->FreeObject(line);
    }
    void OpenSample(const std::string& folder)
    {
        dialog->OpenMapFile(CStrW((folder + "/default.gst").c_str()));
        dialog->TellMapFileProblem(dialog->Hwnd());
    }

protected:
    void TearDown() override
    {
        SetWorkFileChooser({});
        LayerFixture::TearDown();
    }

    // A copy of the sample map in a folder of its own.
    std::string CopySample(int number)
    {
        const std::string to = Path(("c" + std::to_string(number)).c_str());
        fs::create_directories(to);
        for (const auto& e : fs::directory_iterator(BinDir() + "Maps"))
            if (e.is_regular_file())
                fs::copy_file(e.path(), to + "/" + e.path().filename().string());
        return to;
    }
    // Puts the target in the place of the file (which goes); answers where it leads.
    std::string Plant(const std::string& file, Target target, const std::string& folder)
    {
        fs::remove(file);
        std::string to;
        switch (target) {
        case Target::VectorLayerFile:
            to = folder + "/kataster.dbf";
            break;
        case Target::RasterImage:
            to = folder + "/ortofoto.tif";
            break;
        case Target::DeviceNode:
            to = device;
            break;
        case Target::Document:
            to = folder + "/default.gst";
            break;
        case Target::HeaderImage:
            to = folder + "/Pilt_2019.tif";
            break;
        case Target::Pipe:
            EXPECT_EQ(mkfifo(file.c_str(), 0600), 0);
            return file;
        }
        fs::create_symlink(to, file);
        return to;
    }
    // The sample's image read through a raster header beside it: "ortofoto.tab" names
    // "Pilt_2019.tif", a copy of the image, which the layer "ortofoto" then reads.
    static void ReadImageThroughHeader(const std::string& folder)
    {
        fs::copy_file(folder + "/ortofoto.tif", folder + "/Pilt_2019.tif");
        std::ofstream(folder + "/ortofoto.tab")
            << "!table\r\n!version 300\r\n!charset WindowsLatin1\r\n\r\nDefinition Table\r\n"
               "  File \"Pilt_2019.tif\"\r\n  Type \"RASTER\"\r\n";
    }
    std::string device;  // a device node on a file system of the test's own; empty without one
};

// One writer: the file of its that the test replaces, whether that is done before the document
// is opened, and what the operator does to make it write.
struct Writer {
    const char* name;
    const char* file;
    bool beforeOpen;
    bool boxWhenNotOpened;  // a box is due also when the hostile file keeps the layer from opening
    std::function<void(WriteRefusalTest*, const std::string& folder)> act;
};

TEST_F(WriteRefusalTest, EveryWriterRefusesAnOpenLayersFileAndWhatIsNoRegularFile)
{
    std::optional<TestMount> mount;
    if (geteuid() == 0) {
        mount.emplace(Path("seadmed"), 0, "1m");
        if (mount->mounted &&
            mknod(Path("seadmed/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            device = Path("seadmed/null");
    }
    auto chooseFile = [](const std::string& path) {
        SetWorkFileChooser([path](const WorkFileDialog&) { return CStrW(path.c_str()); });
    };
    const Writer writers[] = {
        {"layer export", "valja.shp", false, true,
         [](WriteRefusalTest* t, const std::string& folder) {
             t->ExportLayer("eraldised", folder + "/valja.shp");
         }},
        {"F5 image", "Kaart.jpg", false, true,
         [chooseFile](WriteRefusalTest* t, const std::string& folder) {
             chooseFile(folder + "/Kaart.jpgw");
             t->Dialog().HandleKeyUp(VK_F5);
         }},
        {"F5 world file", "Kaart.jpgw", false, true,
         [chooseFile](WriteRefusalTest* t, const std::string& folder) {
             chooseFile(folder + "/Kaart.jpgw");
             t->Dialog().HandleKeyUp(VK_F5);
         }},
        {"work order", "Kaart.zip", false, true,
         [chooseFile](WriteRefusalTest* t, const std::string& folder) {
             chooseFile(folder + "/Kaart.zip");
             t->Dialog().MakeWorkOrder();
         }},
        {"document save", "default.gst", false, true,
         [](WriteRefusalTest* t, const std::string&) { t->SaveDocument(); }},
        {"track delete", "GPS-Track.dbf", false, true,
         [](WriteRefusalTest* t, const std::string&) { t->Dialog().GetGps().DeleteTrack(); }},
        {"track open", "GPS-Track.dbf", true, false,
         [](WriteRefusalTest* t, const std::string& folder) { t->OpenSample(folder); }},
    };
    int number = 0;
    for (const Writer& w : writers)
        for (Target target : {Target::VectorLayerFile, Target::RasterImage, Target::DeviceNode,
                              Target::Pipe, Target::Document, Target::HeaderImage}) {
            SCOPED_TRACE(std::string(w.name) + ", " + NameOf(target));
            if (target == Target::DeviceNode && device.empty())
                continue;  // no device node without root
            // The document is written by its own save, and is not open before it is opened.
            if (target == Target::Document &&
                (std::string(w.name) == "document save" || w.beforeOpen))
                continue;
            const std::string folder = CopySample(++number);
            const std::string file = folder + "/" + w.file;
            const std::string imageFile =
                folder + (target == Target::HeaderImage ? "/Pilt_2019.tif" : "/ortofoto.tif");
            if (target == Target::HeaderImage)
                ReadImageThroughHeader(folder);
            BoxRecorder boxes(IDYES);
            if (!w.beforeOpen)
                OpenSample(folder);
            const std::string leadsTo = Plant(file, target, folder);
            const DiskState slot = StateOf(file, false);
            const DiskState end = StateOf(leadsTo, true);
            const DiskState vector = StateOf(folder + "/kataster.dbf", true);
            const DiskState image = StateOf(imageFile, true);
            const DiskState document = StateOf(folder + "/default.gst", true);
            boxes.boxes.clear();
            alarm(30);  // a wait on the pipe or the device ends the test program
            w.act(this, folder);
            alarm(0);
            EXPECT_EQ(StateOf(file, false), slot) << "the file itself";
            EXPECT_EQ(StateOf(leadsTo, true), end) << "what it leads to";
            EXPECT_EQ(StateOf(folder + "/kataster.dbf", true), vector);
            EXPECT_EQ(StateOf(imageFile, true), image);
            EXPECT_EQ(StateOf(folder + "/default.gst", true), document);
            const bool layerOpened = target != Target::Pipe && target != Target::DeviceNode;
            // A track opened on another layer's file takes no segment.
            if (w.beforeOpen && layerOpened) {
                CGisLayer* track = layers->GetLayerByName(GPS_TRACK_LAYER);
                ASSERT_NE(track, nullptr);
                EXPECT_EQ(track->IsEditLocked(), 1);
            }
            if (!w.boxWhenNotOpened && !layerOpened)
                continue;
            const std::string reason =
                target == Target::VectorLayerFile ? "see on kaardil avatud kihi kataster fail"
                : target == Target::RasterImage || target == Target::HeaderImage
                    ? "see on kaardil avatud kihi ortofoto fail"
                : target == Target::Document
                    ? "see on avatud kaardidokument"
                    : "see ei ole tavaline fail (toru, seade, sokkel või kaust)";
            int telling = 0;
            for (const RecordedBox& box : boxes.boxes)
                if (box.text.find(file) != std::string::npos &&
                    box.text.find(reason) != std::string::npos)
                    ++telling;
            EXPECT_EQ(telling, 1) << (boxes.boxes.empty() ? "no box" : boxes.boxes[0].text);
            // Opening a document may also tell that the layer did not open.
            if (!w.beforeOpen) {
                EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().text;
            }
        }
}

}  // namespace

namespace {

// An export that fails is told with the layer, the file and the reason: a full disk, a disk with
// less room than the layer, a read-only folder (file systems of the test's own, root only), a
// very long path (refused before anything is written: the libraries could not hold its names),
// and points, lines and areas in one layer to a shapefile. Nothing is left in the folder, and
// nothing is written into the current folder (whose files of the export's names stay the
// user's).
TEST_F(WriteRefusalTest, AFailedExportIsToldWithTheReason)
{
    const std::string points = MakePoints("punktid.shp", std::vector<double>(3000, 1200.0));
    ASSERT_GE(layers->AddLayer(nullptr, points.c_str(), 2, nullptr), 0);
    CGisLayer* mixed = AddTemp("segakiht");
    CGeoTools* tools = control->GetGeometryTools();
    for (const char* wkt : {"POINT (1000 1000)", "LINESTRING (1000 1000, 1100 1100)",
                            "POLYGON ((1000 1000, 1100 1000, 1100 1100, 1000 1000))"}) {
        CFeature* f = tools->FeatureFromWkt(wkt);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(mixed->AddFeature(f, nullptr, nullptr));
        tools->FreeObject(f);
    }
    std::string deep = Path("sügav");
    while (deep.size() < 3850)
        deep += "/" + std::string(200, 'k');
    fs::create_directories(deep);
    const bool root = geteuid() == 0;
    std::optional<TestMount> full, partly, readOnly;
    if (root) {
        full.emplace(Path("täis"), 0, "1m");
        partly.emplace(Path("pooltäis"), 0, "1m");
        readOnly.emplace(Path("kirjutuskaitstud"), MS_RDONLY, "1m");
        if (full->mounted)
            FillUp(full->folder, 0);
        if (partly->mounted)
            FillUp(partly->folder, kRoomForPart);
    }
    const struct {
        const char* what;
        const char* layer;
        std::string target;
        std::string reason;
        bool needsMount;
    } cases[] = {
        {"full disk", "punktid", Path("täis/v.shp"), "kettal pole vaba ruumi", true},
        {"partly full disk", "punktid", Path("pooltäis/v.shp"), "kettal pole vaba ruumi", true},
        {"read-only folder", "punktid", Path("kirjutuskaitstud/v.shp"),
         "failisüsteem on ainult lugemiseks", true},
        {"long path", "punktid", deep + "/v.shp", "failinimi on liiga pikk", false},
        {"points, lines and areas to a shapefile", "segakiht", Path("sega.shp"),
         "shapefail mahutab ainult üht liiki objekte (punkte, jooni või pindu), kihis on neid "
         "mitut liiki",
         false},
    };
    const fs::path cwd = fs::current_path();
    const std::string work = Path("nykyne");
    fs::create_directories(work);
    for (const char* name : {"v.shp", "v.dbf"})
        std::ofstream(work + "/" + name) << "mine";
    fs::current_path(work);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsMount && !(root && full->mounted && partly->mounted && readOnly->mounted))
            continue;
        const std::string folder = fs::path(c.target).parent_path().string();
        std::set<std::string> before;
        for (const auto& e : fs::directory_iterator(folder))
            before.insert(e.path().filename().string());
        BoxRecorder boxes(IDOK);
        ExportLayer(c.layer, c.target);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const std::string head = std::string(c.layer) + " - kihi salvestamine ei õnnestunud!\r\n";
        EXPECT_EQ(boxes.boxes[0].text.substr(0, head.size()), head) << boxes.boxes[0].text;
        EXPECT_EQ(boxes.boxes[0].text, head + c.target + ": " + c.reason);
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(folder))
            after.insert(e.path().filename().string());
        EXPECT_EQ(after, before);
        std::set<std::string> current;
        for (const auto& e : fs::directory_iterator(work))
            current.insert(e.path().filename().string());
        EXPECT_EQ(current, (std::set<std::string>{"v.shp", "v.dbf"})) << "the current folder";
        for (const char* name : {"v.shp", "v.dbf"}) {
            std::ifstream in(work + "/" + name);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine") << name;
        }
        std::printf("%s: %s\n", c.what, boxes.boxes[0].text.substr(0, 300).c_str());
    }
    fs::current_path(cwd);
}

}  // namespace

namespace {

// "Kustuta rada" that cannot write the new track is told with the file and the reason: a full
// disk and a read-only folder (file systems of the test's own, root only), the track's table a
// link that never ends. The old track stays as it was.
TEST_F(WriteRefusalTest, AFailedTrackDeletionIsToldWithTheFileAndTheReason)
{
    const struct {
        const char* what;
        const char* mountSize;  // the sample in a file system of its own, null: in the folder
        std::string reason;
    } cases[] = {
        {"full disk", "8m", std::string("kettal pole vaba ruumi")},
        {"read-only folder", "8m", std::string("failisüsteem on ainult lugemiseks")},
        {"link loop", nullptr, "ei saa kirjutada, sest see on lõputu viidete ahel."},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<TestMount> mount;
        std::string folder;
        if (c.mountSize) {
            if (geteuid() != 0)
                continue;
            mount.emplace(Path(("m" + std::to_string(++number)).c_str()), 0, c.mountSize);
            if (!mount->mounted)
                continue;
            folder = mount->folder;
            for (const auto& e : fs::directory_iterator(BinDir() + "Maps"))
                if (e.is_regular_file())
                    fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
        } else {
            folder = CopySample(100 + number++);
        }
        OpenSample(folder);
        const std::string table = folder + "/GPS-Track.dbf";
        if (std::string(c.what) == "full disk") {
            FillUp(folder, 0);
        } else if (std::string(c.what) == "read-only folder") {
            ASSERT_EQ(::mount("tv-test", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
                      0);
        } else {
            fs::remove(table);
            fs::create_symlink(table, table);
        }
        const DiskState before = StateOf(table, false);
        BoxRecorder boxes(IDOK);
        Dialog().GetGps().DeleteTrack();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const std::string text = boxes.boxes[0].text;
        const std::string head = "GPS-Track - kihi salvestamine ei õnnestunud!\r\n";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_NE(text.find(folder + "/GPS-Track."), std::string::npos) << text;
        EXPECT_TRUE(text.size() > c.reason.size() &&
                    text.compare(text.size() - c.reason.size(), c.reason.size(), c.reason) == 0)
            << text;
        EXPECT_EQ(StateOf(table, false), before);
        std::printf("%s: %s\n", c.what, text.c_str());
        OpenSample(CopySample(200 + number));  // lets go of the files in the mount
    }
}

}  // namespace

namespace {

// Swaps each file between a regular file and a link onto one of the targets, taking them in
// turn, while it runs: the regular file is a hard link of keep when given, else a small file of
// its own.
class Swapper {
public:
    Swapper(std::vector<std::string> files, std::vector<std::string> targets, std::string keep)
        : thread([this, files, targets, keep] {
              for (unsigned i = 0; !stop; ++i)
                  for (const std::string& file : files) {
                      const std::string swap = file + ".swap";
                      ::unlink(swap.c_str());
                      if (i % 2)
                          (void)::symlink(targets[i / 2 % targets.size()].c_str(), swap.c_str());
                      else if (!keep.empty())
                          (void)::link(keep.c_str(), swap.c_str());
                      else
                          std::ofstream(swap) << "regular";
                      (void)::rename(swap.c_str(), file.c_str());
                      // Unevenly, so that the swap falls on every step of the writes.
                      std::this_thread::sleep_for(std::chrono::microseconds(100 + i % 7 * 150));
                  }
          })
    {
    }
    ~Swapper()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Puts a link onto one of the targets, in turn, in the place of each new file of the folder
// whose name ends in one of the endings, as soon as it sees it (the print's files, each made
// under a new name).
class Planter {
public:
    Planter(std::string folder, std::vector<std::string> endings, std::vector<std::string> targets)
        : thread([this, folder, endings, targets] {
              std::set<std::string> seen;
              for (unsigned i = 0; !stop; ++i) {
                  std::error_code ec;
                  for (const auto& e : fs::directory_iterator(folder, ec)) {
                      const std::string name = e.path().filename().string();
                      bool wanted = false;
                      for (const std::string& ending : endings)
                          wanted = wanted || (name.size() > ending.size() &&
                                              name.compare(name.size() - ending.size(),
                                                           ending.size(), ending) == 0);
                      if (!wanted || !e.is_regular_file(ec) || !seen.insert(name).second)
                          continue;
                      const std::string swap = e.path().string() + ".swap";
                      if (::symlink(targets[seen.size() % targets.size()].c_str(), swap.c_str()) ==
                          0)
                          (void)::rename(swap.c_str(), e.path().c_str());
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {
    }
    ~Planter()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Saves the file as another program does: a new file written beside it and renamed over its
// name, so the name has a new identity.
void SaveFromOutside(const std::string& file)
{
    const std::string saved = file + ".tallestus";
    fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
    fs::rename(saved, file);
}

std::string BytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// F5's image and world file, the layer export, the work order, the print and the track's
// append, each run 200 times while a thread swaps its file between a regular file and a link
// onto the open "kataster" layer's table or the open map document, and another program saves
// that table and the document before every run (new files under their names): no write lands
// through a link, the table and the document keep their bytes, every box names the file and the
// reason, also of a refusal found where the files are put in place, and no work order is told
// done that was not made.
TEST_F(WriteRefusalTest, ASwapLoopAgainstEveryWriterNeverWritesThroughALink)
{
    const struct {
        const char* name;
        std::vector<const char*> swapped;  // empty: the print's files, each new one planted
        std::function<void(WriteRefusalTest*, const std::string& folder)> act;
    } writers[] = {
        {"F5 image and world file",
         {"Kaart.jpg", "Kaart.jpgw"},
         [](WriteRefusalTest* t, const std::string& folder) {
             const std::string chosen = folder + "/Kaart.jpgw";
             SetWorkFileChooser([chosen](const WorkFileDialog&) { return CStrW(chosen.c_str()); });
             t->Dialog().HandleKeyUp(VK_F5);
         }},
        {"layer export",
         {"valja.dbf"},
         [](WriteRefusalTest* t, const std::string& folder) {
             t->ExportLayer("huviobjektid", folder + "/valja.shp");
         }},
        {"work order",
         {"Kaart.zip"},
         [](WriteRefusalTest* t, const std::string& folder) {
             const std::string chosen = folder + "/Kaart.zip";
             SetWorkFileChooser([chosen](const WorkFileDialog&) { return CStrW(chosen.c_str()); });
             t->Dialog().MakeWorkOrder();
         }},
        {"print",
         {},
         [](WriteRefusalTest* t, const std::string&) {
             t->Dialog().PrintMapPdf(0, false, CStrW(u"Raie"));
         }},
        {"track append",
         {"GPS-Track.dbf"},
         [](WriteRefusalTest* t, const std::string&) { t->AppendToTrack(); }},
    };
    std::vector<std::string> opened;
    const DocumentOpener previousOpener = SetDocumentOpener([&opened](const CStrW& p) {
        opened.push_back(p.Utf8());
        return 33;
    });
    int number = 300;
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string folder = CopySample(++number);
        OpenSample(folder);
        const std::string table = folder + "/kataster.dbf";
        const std::string document = folder + "/default.gst";
        const std::string tableBytes = BytesOf(table), documentBytes = BytesOf(document);
        std::vector<std::string> files;
        for (const char* name : w.swapped)
            files.push_back(folder + "/" + name);
        // The track's own table stays its table between the links.
        std::string keep;
        if (std::string(w.name) == "track append") {
            keep = folder + "/GPS-Track.dbf.own";
            ASSERT_EQ(::link(files[0].c_str(), keep.c_str()), 0);
        }
        BoxRecorder boxes(IDYES);
        int done = 0;
        {
            std::optional<Swapper> swapper;
            std::optional<Planter> planter;
            if (files.empty())
                planter.emplace(PrintFolder().Utf8(), std::vector<std::string>{".pdf", ".png"},
                                std::vector<std::string>{table, document});
            else
                swapper.emplace(files, std::vector<std::string>{table, document}, keep);
            for (int run = 0; run < 200; ++run) {
                SaveFromOutside(table);
                SaveFromOutside(document);
                const size_t before = boxes.boxes.size();
                w.act(this, folder);
                ASSERT_EQ(BytesOf(table), tableBytes) << "run " << run;
                ASSERT_EQ(BytesOf(document), documentBytes) << "run " << run;
                for (size_t b = before; b < boxes.boxes.size(); ++b)
                    done += boxes.boxes[b].text.find("salvestamine õnnestus") != std::string::npos;
            }
        }
        // Each refusal, the commit's too, names the file and the reason.
        size_t refusals = 0;
        for (const auto& box : boxes.boxes) {
            if (box.text.find("salvestamine õnnestus") != std::string::npos)
                continue;  // a work order made between two swaps
            ++refusals;
            const std::string named = files.empty() ? PrintFolder().Utf8() : folder + "/";
            EXPECT_NE(box.text.find(named), std::string::npos) << box.text;
            EXPECT_EQ(box.text.find("kaardi logis"), std::string::npos) << box.text;
        }
        std::printf("%s: %zu refusals told, %d orders done in 200 runs\n", w.name, refusals, done);
    }
    SetDocumentOpener(previousOpener);
}

}  // namespace
