#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/FileReplacement.h"
#include "support/ProcessIdentity.h"
#include "testing/ChildRun.h"
#include "testing/DeadAndLiveProcess.h"
#include "testing/SmallDisk.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        SetFileReplacementHook({});
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    fs::path dir;
};

}  // namespace

// The temporary forms of one file's writer: contents written here, a library's write with its
// companions, or both; an entry is a temporary only in a form given.
TEST(TemporaryOwner, KnowsTheFormsOfTheTemporaryNamesItIsGiven)
{
    const TemporaryForms contents = TemporaryForms::Contents();
    const TemporaryForms image = TemporaryForms::Written("/d/Kaart.jpg", {});
    const TemporaryForms track = TemporaryForms::Written("/d/rada.shp", {"shx", "dbf"});
    TemporaryForms both = TemporaryForms::Written("/d/README", {"x"});
    both.contents = true;
    // Full tags of two processes (support/ProcessIdentity.h).
    const std::string T = "4711-88-0123456789abcdef-fedcba9876543210-4026531836";
    const std::string U = "13-90-0123456789abcdef-fedcba9876543210-4026531836";
    const struct {
        std::string entry;
        const char* target;
        const TemporaryForms& forms;
        std::string owner;
    } cases[] = {
        {"Kaart.jpgw." + T + "-0.tmp", "Kaart.jpgw", contents, T},
        {"Kaart.jpgw." + T + "-0.tmp", "Kaart.jpgw", image, ""},  // not the form of that writer
        {"Kaart." + T + "-3.tmp.jpg", "Kaart.jpg", image, T},
        {"Kaart." + T + "-3.tmp.JPG", "Kaart.jpg", image, T},
        {"Kaart." + T + "-3.tmp.jpg", "Kaart.jpg", contents, ""},
        {"Kaart." + T + "-3.tmp.jpgw", "Kaart.jpg", image, ""},  // an ending the writer never uses
        {"rada." + T + "-0.tmp.dbf", "rada.shp", track, T},
        {"rada." + T + "-0.tmp.shx", "rada.shp", track, T},
        {"rada." + T + "-0.tmp.shp", "rada.shp", track, T},
        {"rada." + T + "-0.tmp.prj", "rada.shp", track, ""},
        {"rada.shp." + T + "-0.tmp", "rada.shp", track, ""},
        {"default." + T + "-7.tmp.docx", "default.gst", contents, ""},
        {"default." + T + "-7.tmp.gst", "default.gst", contents, ""},
        {"default.gst." + T + "-1.tmp", "default.gst", contents, T},
        {"Tood.zip." + T + "-1.tmp", "Tood.zip", contents, T},
        {"Kaart.jpg." + T + "-0.tmp", "Kaart.jpgw", contents, ""},  // another file's
        {"Kaart." + T + "-0.tmp", "Kaart.jpg", image, ""},          // no ending after the mark
        {"Kaart." + T + "-0.tmp.", "Kaart.jpg", image, ""},
        {"Kaart.jpgw." + T + "-0.tmp.bak", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw.4711.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw.-0.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw." + T + "-.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw.47x1-0.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw.0-0.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw." + T + "-99999999999.tmp", "Kaart.jpgw", contents, ""},
        // a user's names that only look alike, and the bare numbers and earlier tags of the
        // program's earlier versions: none is taken for the program's own
        {"Kaart.jpgw.31999-7.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.31999-8.tmp.jpg", "Kaart.jpg", image, ""},
        {"Kaart.2024-12.tmp.jpg", "Kaart.jpg", image, ""},
        {"Kaart.jpgw.4711-88-0123456789abcdef-fedcba9876543210-0.tmp", "Kaart.jpgw", contents, ""},
        {"Kaart.jpgw.4711-88-0123456789abcdef-fedcba9876543210-x-0.tmp", "Kaart.jpgw", contents,
         ""},
        {"Kaart2." + T + "-0.tmp.jpg", "Kaart.jpg", image, ""},
        {"Tood.zip.XyZ123", "Tood.zip", contents, ""},
        {"README." + T + "-0.tmp", "README", both, T},
        {"README." + T + "-0.tmp.x", "README", both, T},
        {"README." + T + "-0.tmp.y", "README", both, ""},
        // a library's replacement of a temporary: numbers of one process before the ending
        {"rada." + T + "-0.tmp." + T + "-1.tmp.dbf", "rada.shp", track, T},
        {"rada." + T + "-0.tmp." + T + "-1.tmp.SHP", "rada.shp", track, T},
        {"rada." + T + "-0.tmp." + U + "-1.tmp.dbf", "rada.shp", track,
         ""},  // two processes: not ours
        {"rada." + T + "-0.tmp." + T + "-1.tmp.prj", "rada.shp", track, ""},
        {"rada." + T + "-0.tmp.x-1.tmp.dbf", "rada.shp", track, ""},
        {"rada." + T + "-0.tmp." + T + "-1.tmp.", "rada.shp", track, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemporaryOwner(c.entry, c.target, c.forms), c.owner)
            << c.entry << " of " << c.target;
}

// The temporaries a killed writer left beside a file go at its next replacement, in the forms
// that writer uses: a document's contents form; an image's or a shapefile's library form with
// its own ending and its companions'. Only entries that carry a full process tag of an ended
// process are taken: a running process's, this process's own, another machine's or pid
// namespace's, other forms and endings (a user's "default.<tag>-7.tmp.docx"), a user's names
// that only look alike ("Kaart.2024-12.tmp.d" with its files, "Kaart.jpgw.31999-7.tmp") and
// bare numbers stay. Of an ended library folder only the library's files go.
TEST_F(Folder, AReplacementSweepsItsOwnFormsOfDeadProcessesOnly)
{
    DeadAndLiveProcess p;
    const std::string d = ProcessTagOf(p.dead, p.deadStart), l = ProcessTagOf(p.live, p.liveStart),
                      own = OwnProcessTag(), bare = std::to_string(p.dead);
    // The dead process's tag as another pid namespace's, and as another machine's of an
    // earlier boot.
    const std::string space = d + "1";
    std::string machine = d;
    const size_t bootAt = machine.find('-', machine.find('-') + 1) + 1;
    machine[bootAt] = machine[bootAt] == '0' ? '1' : '0';
    machine[bootAt + 17] = machine[bootAt + 17] == '0' ? '1' : '0';
    const struct {
        std::string name;
        bool stays;
    } entries[] = {
        {"default.gst." + d + "-1.tmp", false},   {"default." + d + "-7.tmp.gst", true},
        {"default." + d + "-7.tmp.docx", true},   {"Kaart.jpgw." + d + "-0.tmp", false},
        {"Kaart." + d + "-4.tmp.jpg", false},     {"Kaart." + d + "-4.tmp.jpgw", true},
        {"Kaart.jpg." + d + "-0.tmp", true},      {"rada." + d + "-0.tmp.shp", false},
        {"rada." + d + "-0.tmp.dbf", false},      {"rada." + d + "-0.tmp.SHX", false},
        {"rada." + d + "-0.tmp.qix", true},       {"rada.shp." + d + "-0.tmp", true},
        {"Kaart.jpgw." + l + "-0.tmp", true},     {"Kaart." + l + "-1.tmp.jpg", true},
        {"Kaart." + own + "-900.tmp.jpg", true},  {"Muu.jpgw." + d + "-0.tmp", true},
        {"Kaart.jpgw." + d + "-0.tmp.bak", true}, {"Kaart.jpgw.XyZ123", true},
        {"Kaart.jpgw." + space + "-0.tmp", true}, {"Kaart." + machine + "-5.tmp.jpg", true},
        {"Kaart.jpgw.31999-7.tmp", true},         {"Kaart.31999-8.tmp.jpg", true},
        {"Kaart.jpgw." + bare + "-2.tmp", true},  {"rada." + bare + "-1.tmp.dbf", true},
    };
    for (const auto& e : entries)
        Put(dir / e.name, "partial");
    fs::create_directory(dir / ("Kaart.jpgw." + d + "-1.tmp"));
    // A library's folders: a dead process's goes with the library's files in it, a running
    // one's, another namespace's and a bare number's stay.
    for (const std::string& owner : {d, l, space, bare}) {
        fs::create_directories(dir / ("rada." + owner + "-3.tmp.d/rada." + owner + "-4.tmp.d"));
        Put(dir / ("rada." + owner + "-3.tmp.d/rada.shp"), "partial");
        Put(dir / ("rada." + owner + "-3.tmp.d/rada." + owner + "-4.tmp.d/rada.dbf"), "partial");
    }
    // A dead process's folder that holds a user's folder and file stays with them.
    fs::create_directories(dir / ("Kaart." + d + "-6.tmp.d/photos"));
    Put(dir / ("Kaart." + d + "-6.tmp.d/Kaart.jpg"), "partial");
    Put(dir / ("Kaart." + d + "-6.tmp.d/photos/photo.jpg"), "photo");
    Put(dir / ("Kaart." + d + "-6.tmp.d/notes.txt"), "notes");
    // A user's folders that only look like a library's.
    for (const std::string name : {"Kaart.2024-12.tmp.d", "rada.2025-01.tmp.d"}) {
        fs::create_directories(dir / name / "photos");
        Put(dir / name / "notes.txt", "notes");
        Put(dir / name / "photos/photo.jpg", "photo");
    }
    Put(dir / "kept.txt", "kept");
    fs::create_symlink(dir / "kept.txt", dir / ("Kaart." + d + "-2.tmp.jpg"));

    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Path("default.gst"), "document", &error)) << error;
    FileReplacement set;
    ASSERT_TRUE(set.AddContents(Path("Kaart.jpgw"), "world", &error)) << error;
    ASSERT_FALSE(set.AddWritten(Path("Kaart.jpg"), {}, &error).empty()) << error;
    ASSERT_FALSE(set.AddWritten(Path("rada.shp"), {"shx", "dbf"}, &error).empty()) << error;
    set.Abandon();
    for (const auto& e : entries)
        EXPECT_EQ(fs::exists(dir / e.name), e.stays) << e.name;
    EXPECT_TRUE(fs::is_directory(dir / ("Kaart.jpgw." + d + "-1.tmp")));
    EXPECT_FALSE(fs::exists(dir / ("rada." + d + "-3.tmp.d")));
    for (const std::string& owner : {l, space, bare})
        EXPECT_TRUE(
            fs::exists(dir / ("rada." + owner + "-3.tmp.d/rada." + owner + "-4.tmp.d/rada.dbf")))
            << owner;
    EXPECT_FALSE(fs::exists(dir / ("Kaart." + d + "-6.tmp.d/Kaart.jpg")));
    EXPECT_EQ(Slurp(dir / ("Kaart." + d + "-6.tmp.d/photos/photo.jpg")), "photo");
    EXPECT_EQ(Slurp(dir / ("Kaart." + d + "-6.tmp.d/notes.txt")), "notes");
    for (const std::string name : {"Kaart.2024-12.tmp.d", "rada.2025-01.tmp.d"}) {
        EXPECT_EQ(Slurp(dir / name / "notes.txt"), "notes") << name;
        EXPECT_EQ(Slurp(dir / name / "photos/photo.jpg"), "photo") << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / ("Kaart." + d + "-2.tmp.jpg")));
    EXPECT_EQ(Slurp(dir / "kept.txt"), "kept");
}

// A writer killed with SIGKILL in the middle of its replacements leaves its temporaries, named
// after it; the next replacement of those files in another process removes them.
TEST_F(Folder, TheTemporariesOfAKilledWriterGoAtTheNextReplacement)
{
    Put(dir / "Kaart.jpgw", "old world");
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        alarm(30);
        FileReplacement set;
        std::string error;
        if (set.AddContents(Path("Kaart.jpgw"), "new world", &error) &&
            !set.AddWritten(Path("Kaart.jpg"), {}, &error).empty())
            raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(Names(dir).size(), 3u) << "the file, its temporary and the library's folder";
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Path("Kaart.jpgw"), "world", &error)) << error;
    FileReplacement set;
    ASSERT_FALSE(set.AddWritten(Path("Kaart.jpg"), {}, &error).empty()) << error;
    set.Abandon();
    EXPECT_EQ(Names(dir), (std::set<std::string>{"Kaart.jpgw"}));
    EXPECT_EQ(Slurp(dir / "Kaart.jpgw"), "world");
}

// A set of two files, one written by a "library" (here the test itself) under the path it was
// given, one from memory: a failure at any step (here a full disk) leaves each file either the
// old one or the new one, whole, and the files renamed before the failure are exactly the new
// ones; no temporary stays. The error names the caller's file with the system's reason; the
// step and the file it acted on are its detail.
TEST_F(Folder, AFailureAtEveryStepLeavesEachFileOldOrNewWhole)
{
    int steps = 0;
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        Put(dir / "Kaart.jpg", "old image");
        Put(dir / "Kaart.jpgw", "old world");
        Put(dir / "Kaart.idx", "old index");
        int step = 0;
        std::vector<std::string> renamed;
        std::string failedStep, failedPath;
        SetFileReplacementHook([&](const char* name, const std::string& path) {
            if (++step == failAt) {
                failedStep = name;
                failedPath = path;
                errno = ENOSPC;
                return false;
            }
            if (std::string(name) == "rename" || std::string(name) == "remove")
                renamed.push_back(fs::path(path).filename().string());
            return true;
        });
        FileReplacement set;
        FileReplacementError error;
        bool ok = true;
        const std::string image = set.AddWritten(Path("Kaart.jpg"), {}, &error);
        ok = !image.empty();
        if (ok) {
            EXPECT_EQ(fs::path(image).parent_path().parent_path(), dir);
            EXPECT_EQ(fs::path(image).extension(), ".jpg");
            Put(image, "new image");
        }
        ok = ok && set.AddContents(Path("Kaart.jpgw"), "new world", &error);
        set.AddRemoval(Path("Kaart.idx"));
        ok = ok && set.Commit(&error);
        SetFileReplacementHook({});
        if (ok) {
            steps = step;
            EXPECT_GT(failAt, step);
            EXPECT_EQ(Slurp(dir / "Kaart.jpg"), "new image");
            EXPECT_EQ(Slurp(dir / "Kaart.jpgw"), "new world");
            EXPECT_FALSE(fs::exists(dir / "Kaart.idx"));
            break;
        }
        EXPECT_EQ(error.code, ENOSPC);
        EXPECT_EQ(error.Reason(), std::strerror(ENOSPC));
        EXPECT_TRUE(error.file == Path("Kaart.jpg") || error.file == Path("Kaart.jpgw") ||
                    error.file == Path("Kaart.idx"))
            << error.file;
        EXPECT_EQ(error.step, failedStep);
        EXPECT_EQ(error.path, failedPath);
        EXPECT_EQ(error.Detail(), failedStep + " " + failedPath + ": " + std::strerror(ENOSPC));
        EXPECT_EQ(error.file.find(".tmp"), std::string::npos) << error.file;
        set.Abandon();
        const std::set<std::string> done(renamed.begin(), renamed.end());
        EXPECT_EQ(Slurp(dir / "Kaart.jpg"), done.count("Kaart.jpg") ? "new image" : "old image");
        EXPECT_EQ(Slurp(dir / "Kaart.jpgw"), done.count("Kaart.jpgw") ? "new world" : "old world");
        std::set<std::string> names{"Kaart.jpg", "Kaart.jpgw"};
        if (!done.count("Kaart.idx"))
            names.insert("Kaart.idx");
        EXPECT_EQ(Names(dir), names) << "a temporary stayed";
        ASSERT_LT(failAt, 50);
    }
    // create, create, write, sync, sync, remove, rename, rename
    EXPECT_EQ(steps, 8);
}

// A file named through a link gets the new contents; the link stays a link. Both ways of
// writing, and the companions a library writes beside a linked file in another folder: each
// goes where its own name leads (a companion without a file of its own lies beside the link,
// where the readers of the linked name look for it).
TEST_F(Folder, ReplacingALinkWritesTheFileItNames)
{
    fs::create_directory(dir / "real");
    Put(dir / "real/doc.gst", "old document");
    Put(dir / "real/rada.shp", "old shp");
    Put(dir / "real/rada.dbf", "old dbf");
    fs::create_symlink(dir / "real/doc.gst", dir / "doc.gst");
    fs::create_symlink("real/rada.shp", dir / "rada.shp");  // relative
    fs::create_symlink(dir / "real/rada.dbf", dir / "rada.dbf");
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Path("doc.gst"), "new document", &error)) << error;

    FileReplacement set;
    const std::string shp = set.AddWritten(Path("rada.shp"), {"dbf", "shx"}, &error);
    ASSERT_FALSE(shp.empty()) << error;
    EXPECT_EQ(fs::path(shp).parent_path().parent_path(), dir / "real");
    Put(shp, "new shp");
    Put(fs::path(shp).replace_extension(".dbf"), "new dbf");
    Put(fs::path(shp).replace_extension(".shx"), "new shx");
    ASSERT_TRUE(set.Commit(&error)) << error;

    for (const char* link : {"doc.gst", "rada.shp", "rada.dbf"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(Slurp(dir / "real/doc.gst"), "new document");
    EXPECT_EQ(Slurp(dir / "real/rada.shp"), "new shp");
    EXPECT_EQ(Slurp(dir / "real/rada.dbf"), "new dbf");
    EXPECT_EQ(Slurp(dir / "rada.shx"), "new shx");
    EXPECT_FALSE(fs::is_symlink(dir / "rada.shx"));
    EXPECT_EQ(Names(dir),
              (std::set<std::string>{"doc.gst", "rada.dbf", "rada.shp", "rada.shx", "real"}));
    EXPECT_EQ(Names(dir / "real"), (std::set<std::string>{"doc.gst", "rada.dbf", "rada.shp"}));
}

// A link to a file not made yet (absolute, relative, or a chain of links) is written through:
// the file it names is made and the link stays a link, for contents and for a library's write
// with its companions. A chain that never ends and a link into a missing folder are refused
// with the system's reason, the link as it was.
TEST_F(Folder, ADanglingLinkIsWrittenThroughOrRefusedWithTheReason)
{
    fs::create_directory(dir / "real");
    fs::create_symlink(dir / "real/doc.gst", dir / "doc.gst");
    fs::create_symlink("real/Kaart.jpgw", dir / "Kaart.jpgw");  // relative
    fs::create_symlink("ahel.gst", dir / "alg.gst");            // a chain of two links
    fs::create_symlink(dir / "real/ahel.gst", dir / "ahel.gst");
    fs::create_symlink(dir / "real/rada.shp", dir / "rada.shp");
    fs::create_symlink("real/rada.dbf", dir / "rada.dbf");
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Path("doc.gst"), "document", &error)) << error;
    ASSERT_TRUE(ReplaceFileContents(Path("Kaart.jpgw"), "world", &error)) << error;
    ASSERT_TRUE(ReplaceFileContents(Path("alg.gst"), "chained", &error)) << error;
    FileReplacement set;
    const std::string shp = set.AddWritten(Path("rada.shp"), {"dbf"}, &error);
    ASSERT_FALSE(shp.empty()) << error;
    EXPECT_EQ(fs::path(shp).parent_path().parent_path(), dir / "real");
    Put(shp, "new shp");
    Put(fs::path(shp).replace_extension(".dbf"), "new dbf");
    ASSERT_TRUE(set.Commit(&error)) << error;

    for (const char* link :
         {"doc.gst", "Kaart.jpgw", "alg.gst", "ahel.gst", "rada.shp", "rada.dbf"})
        EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(Slurp(dir / "real/doc.gst"), "document");
    EXPECT_EQ(Slurp(dir / "real/Kaart.jpgw"), "world");
    EXPECT_EQ(Slurp(dir / "real/ahel.gst"), "chained");
    EXPECT_EQ(Slurp(dir / "real/rada.shp"), "new shp");
    EXPECT_EQ(Slurp(dir / "real/rada.dbf"), "new dbf");
    EXPECT_EQ(Names(dir / "real"),
              (std::set<std::string>{"Kaart.jpgw", "ahel.gst", "doc.gst", "rada.dbf", "rada.shp"}));

    fs::create_symlink("silmus-b", dir / "silmus-a");
    fs::create_symlink("silmus-a", dir / "silmus-b");
    fs::create_symlink(dir / "puudub/x.gst", dir / "kaugel.gst");
    const struct {
        const char* name;
        int code;
    } refused[] = {{"silmus-a", ELOOP}, {"kaugel.gst", ENOENT}};
    for (const auto& r : refused) {
        FileReplacementError failure;
        EXPECT_FALSE(ReplaceFileContents(Path(r.name), "x", &failure)) << r.name;
        EXPECT_EQ(failure.code, r.code) << r.name;
        EXPECT_EQ(failure.file, Path(r.name));
        EXPECT_TRUE(fs::is_symlink(dir / r.name)) << r.name;
        FileReplacement written;
        EXPECT_TRUE(written.AddWritten(Path(r.name), {}, &failure).empty()) << r.name;
        EXPECT_EQ(failure.code, r.code) << r.name;
    }
    EXPECT_FALSE(fs::exists(dir / "puudub"));
}

// A library's companions: the ones written join the set, one not written leaves the old file
// as it was; what else the library wrote under the temporary name goes with an abandoned set.
TEST_F(Folder, CompanionsJoinWhenWrittenAndAbandonLeavesNothing)
{
    Put(dir / "rada.shp", "old shp");
    Put(dir / "rada.prj", "old prj");
    std::string error;
    {
        FileReplacement set;
        const std::string shp = set.AddWritten(Path("rada.shp"), {"shx", "dbf", "prj"}, &error);
        ASSERT_FALSE(shp.empty());
        EXPECT_EQ(fs::path(shp).filename().string().rfind("rada.", 0), 0u);
        Put(shp, "new shp");
        Put(fs::path(shp).replace_extension(".dbf"), "new dbf");
        Put(fs::path(shp).replace_extension(".aux.xml"), "side file");
    }  // abandoned
    EXPECT_EQ(Names(dir), (std::set<std::string>{"rada.prj", "rada.shp"}));
    EXPECT_EQ(Slurp(dir / "rada.shp"), "old shp");
    FileReplacement set;
    const std::string shp = set.AddWritten(Path("rada.shp"), {"shx", "dbf", "prj"}, &error);
    Put(shp, "new shp");
    Put(fs::path(shp).replace_extension(".dbf"), "new dbf");
    ASSERT_TRUE(set.Commit(&error)) << error;
    EXPECT_EQ(Names(dir), (std::set<std::string>{"rada.dbf", "rada.prj", "rada.shp"}));
    EXPECT_EQ(Slurp(dir / "rada.prj"), "old prj");
    EXPECT_EQ(Slurp(dir / "rada.dbf"), "new dbf");
}

// A library that wrote nothing is a failed write, never an empty file.
TEST_F(Folder, ACommitWithoutTheLibrarysFileFails)
{
    Put(dir / "Kaart.jpg", "old image");
    FileReplacement set;
    std::string error;
    ASSERT_FALSE(set.AddWritten(Path("Kaart.jpg"), {}, &error).empty());
    EXPECT_FALSE(set.Commit(&error));
    EXPECT_NE(error.find("write"), std::string::npos) << error;
    EXPECT_EQ(Slurp(dir / "Kaart.jpg"), "old image");
}

// A library that could not write its temporary is given the system's reason by trying the
// folder: a read-only file system is refused before the library starts, a full one is found
// after its failed write, a folder with room has no reason of the system's. Real file systems
// of their own; where either cannot be mounted the test is skipped and says why.
TEST_F(Folder, WhyALibrarysWriteFailedIsFoundInTheFolder)
{
    const TestMount readOnly(Path("ro"), MS_RDONLY, "1m"), full(Path("full"), 0, "1m");
    for (const TestMount* mount : {&readOnly, &full})
        if (!mount->mounted)
            GTEST_SKIP() << mount->reason << " (" << mount->folder << ")";
    {
        FileReplacement set;
        FileReplacementError failure;
        EXPECT_TRUE(set.AddWritten(Path("ro/Kaart.jpg"), {}, &failure).empty());
        EXPECT_EQ(failure.code, EROFS);
        EXPECT_EQ(failure.file, Path("ro/Kaart.jpg"));
        EXPECT_EQ(failure.step, "create");
        // The probe's own file, in a name the sweep of the image knows.
        const FileReplacementError why = set.ProbeFolder(Path("ro/Kaart.jpg"));
        EXPECT_EQ(why.code, EROFS);
        EXPECT_EQ(why.step, "create");
        EXPECT_EQ(TemporaryOwner(fs::path(why.path).filename().string(), "Kaart.jpg",
                                 TemporaryForms::Written("Kaart.jpg", {})),
                  OwnProcessTag())
            << why.path;
    }
    FileReplacement set;
    FileReplacementError failure;
    const std::string temp = set.AddWritten(Path("full/Kaart.jpg"), {}, &failure);
    ASSERT_FALSE(temp.empty()) << failure.Detail();
    EXPECT_EQ(set.ProbeFolder(Path("full/Kaart.jpg")).code, 0) << "a folder with room";
    {
        std::ofstream library(temp, std::ios::binary);
        const std::string block(65536, 'x');
        while (library.write(block.data(), block.size()) && library.flush()) { }
    }
    const FileReplacementError why = set.ProbeFolder(Path("full/Kaart.jpg"));
    EXPECT_EQ(why.code, ENOSPC);
    EXPECT_EQ(why.file, Path("full/Kaart.jpg"));
    EXPECT_EQ(why.step, "write");
    EXPECT_EQ(why.path, temp) << "the library's write is told for its temporary";
    set.Abandon();
    EXPECT_TRUE(Names(dir / "full").empty());
}

// A dot in a folder's name is no ending: a library's companions of a name without an ending
// are put in place beside it, named after it, not in the folder above.
TEST_F(Folder, CompanionsOfANameWithoutEndingStayInItsFolder)
{
    fs::create_directory(dir / "v1.2");
    FileReplacement set;
    std::string error;
    const std::string written = set.AddWritten(Path("v1.2/rada"), {"shx"}, &error);
    ASSERT_FALSE(written.empty()) << error;
    Put(written, "new main");
    Put(written + "shx", "new shx");  // the library names it after the temporary stem
    ASSERT_TRUE(set.Commit(&error)) << error;
    EXPECT_EQ(Slurp(dir / "v1.2/rada"), "new main");
    EXPECT_EQ(Slurp(dir / "v1.2/rada.shx"), "new shx");
    EXPECT_EQ(Names(dir), (std::set<std::string>{"v1.2"}));
}

namespace {

// Makes a node of the kind at path: "pipe", "zero" and "null" (character devices of those
// numbers, stand-ins made here), "folder". False when it cannot be made.
bool MakeNode(const std::string& kind, const std::string& path)
{
    if (kind == "pipe")
        return mkfifo(path.c_str(), 0600) == 0;
    if (kind == "folder")
        return fs::create_directory(path);
    const dev_t number = kind == "zero" ? makedev(1, 5) : makedev(1, 3);
    return mknod(path.c_str(), S_IFCHR | 0600, number) == 0;
}

}  // namespace

// A file of the set that is, or whose link names, a pipe, a device or a folder is refused with
// the reason before anything is written, in the same folder and through a link onto another
// file system, as the main file, a library's companion or a file to remove: nothing waits on it,
// the node stays what it was, and no other file of the set changes.
TEST_F(Folder, OnlyRegularFilesAreWrittenRenamedOrRemoved)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "device stand-ins need mknod, which needs root";
    const TestMount same(Path("same"), 0, "1m"), other(Path("other"), 0, "1m");
    for (const TestMount* mount : {&same, &other})
        if (!mount->mounted)
            GTEST_SKIP() << mount->reason << " (" << mount->folder << ")";
    struct Case {
        const char* kind;
        const char* where;  // "contents", "main", "companion", "removal"
        bool elsewhere;     // the node on the other file system, named by a link
    };
    std::vector<Case> cases;
    for (const char* kind : {"pipe", "zero", "null", "folder"})
        for (const char* where : {"contents", "main", "companion", "removal"})
            for (const bool elsewhere : {false, true})
                cases.push_back({kind, where, elsewhere});
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "s" + std::to_string(n++);
        SCOPED_TRACE(std::string(c.kind) + " " + c.where + (c.elsewhere ? " elsewhere" : ""));
        const fs::path folder = fs::path(same.folder) / name;
        fs::create_directory(folder);
        const std::string base = (folder / "out.").string();
        Put(base + "shp", "old shp");
        const std::string ending = std::string(c.where) == "companion" ? "dbf"
                                   : std::string(c.where) == "removal" ? "qix"
                                                                       : "shp";
        const std::string file = base + ending;
        fs::remove(file);
        const std::string node = c.elsewhere ? other.folder + "/" + name : file;
        ASSERT_TRUE(MakeNode(c.kind, node)) << strerror(errno);
        if (c.elsewhere)
            fs::create_symlink(node, file);
        struct stat before { };
        ASSERT_EQ(lstat(node.c_str(), &before), 0);
        const int result = RunInChild(10, [&] {
            FileReplacement set;
            FileReplacementError failure;
            bool added = true;
            const std::string where = c.where;
            if (where == "contents") {
                added = set.AddContents(file, "new", &failure);
            } else {
                const std::string temp = set.AddWritten(base + "shp", {"shx", "dbf"}, &failure);
                added = !temp.empty();
                if (added) {
                    Put(temp, "new shp");
                    set.AddRemoval(base + "qix");
                }
            }
            const bool committed = added && set.Commit(&failure);
            if (committed)
                return 1;
            if (failure.code != FileReplacementError::kNotRegular || failure.file != file ||
                failure.step != "check" || failure.Reason().find("regular") == std::string::npos)
                return 2;
            return where == "removal" && !added ? 3 : 0;
        });
        EXPECT_EQ(result, 0) << "1: committed, 2: another failure, 3: refused too early, -1: hung";
        struct stat after { };
        ASSERT_EQ(lstat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        if (ending != "shp") {
            EXPECT_EQ(Slurp(base + "shp"), "old shp") << "the set stays old";
        }
        for (const std::string& left : Names(folder))
            EXPECT_EQ(left.find(".tmp"), std::string::npos) << left;
    }
}
