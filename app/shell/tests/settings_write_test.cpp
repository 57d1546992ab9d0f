// The settings file that cannot be written and Qt's state where no folder of the program's own
// can be made: the operator is told, and nothing lands in Qt's own place.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "shell/AppData.h"
#include "shell/Settings.h"
#include "test_util.h"
#include "testing/LogFolder.h"
#include "testing/SmallDisk.h"

extern char** environ;

namespace {

struct ProbeRun {
    bool ended = false;  // by itself, within the time given
    int status = -1;     // its exit code
    std::string out;
};

// Runs shell_qt_state_probe (beside this test) with this process's environment changed by
// changes ("NAME=value" sets, "NAME" removes); a probe still running after seconds is killed.
ProbeRun RunQtStateProbe(const std::vector<std::string>& changes, int seconds)
{
    std::vector<std::string> env;
    const auto named = [](const std::string& entry, const std::string& change) {
        const std::string name = change.substr(0, change.find('='));
        return entry.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** e = environ; *e; ++e) {
        bool changed = false;
        for (const std::string& c : changes)
            changed = changed || named(*e, c);
        if (!changed)
            env.push_back(*e);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos)
            env.push_back(c);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string probe = FolderOf(ExecutablePath()) + "shell_qt_state_probe";
    char* argv[] = {probe.data(), nullptr};

    ProbeRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(probe.c_str(), argv, envp.data());
        _exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool open = true;
    int status = 0;
    while (true) {
        if (open) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[512];
                const ssize_t n = ::read(out[0], buffer, sizeof buffer);
                if (n > 0)
                    run.out.append(buffer, size_t(n));
                open = n > 0 || (n < 0 && errno == EINTR);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (::waitpid(child, &status, WNOHANG) == child) {
            run.ended = true;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
    }
    ::close(out[0]);
    return run;
}

// The names in folder that start with start.
std::set<std::string> NamesIn(const std::string& folder, const std::string& start)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(start, 0) == 0)
            names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// With a temporary folder that cannot be used (missing, a file, full) Qt's file dialog keeps its
// state in a folder of the program's own in the runtime folder, or keeps none: never in Qt's own
// file of the user's configuration folder (a pipe there would hold the dialog for good, a link
// onto a layer's table would have the table replaced), never in a folder made at "/".
TEST(Settings, QtsStateIsNeverAtQtsOwnPlace)
{
    TempDir dir;
    const std::string config = dir.path + "/home/.config";
    std::filesystem::create_directories(config);
    const std::string conf = config + "/QtProject.conf";
    const std::string table = dir.path + "/kataster.dbf";
    const std::string tableBytes = "the layer's table";
    std::ofstream(table) << tableBytes;
    const std::string runtime = dir.path + "/run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    std::ofstream(dir.path + "/fail") << "a file, no folder";
    // As root a runtime folder that takes no new folder (one without a free inode): with none,
    // Qt itself would make its own runtime folder in the temporary folder, "/" when that names
    // nothing. For another user none, where "/" takes nothing. Root where no file system can be
    // mounted has only the case of a usable runtime folder.
    std::optional<TestMount> fullRuntime;
    std::string noRuntime;
    bool noFolderCases = true;
    if (geteuid() == 0) {
        fullRuntime.emplace(dir.path + "/run-full", 0, "64k,nr_inodes=1,mode=0700");
        noRuntime = fullRuntime->folder;
        noFolderCases = fullRuntime->mounted;
    }
    struct Case {
        std::string name;
        std::string temp;
        std::string runtime;  // empty: none
        bool own;             // a folder of the program's own is made in the runtime folder
    };
    std::vector<Case> cases = {
        {"missing", dir.path + "/puudub", noRuntime, false},
        {"a file", dir.path + "/fail", noRuntime, false},
        {"missing, a runtime folder", dir.path + "/puudub", runtime, true},
    };
    if (!noFolderCases)
        cases.erase(cases.begin(), cases.begin() + 2);
    // A temporary folder without a free inode (root only).
    std::optional<TestMount> full;
    if (geteuid() == 0 && noFolderCases) {
        full.emplace(dir.path + "/full", 0, "64k,nr_inodes=1");
        if (full->mounted)
            cases.push_back({"full", dir.path + "/full", noRuntime, false});
    }
    const std::set<std::string> atRoot = NamesIn("/", "tarnavel-qt-");
    for (const Case& c : cases) {
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(c.name + (pipe ? ", Qt's file a pipe" : ", Qt's file a link to a table"));
            std::filesystem::remove(conf);
            if (pipe)
                ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
            else
                std::filesystem::create_symlink(table, conf);
            const ProbeRun run = RunQtStateProbe(
                {"HOME=" + dir.path + "/home", "XDG_CONFIG_HOME=" + config, "TMPDIR=" + c.temp,
                 c.runtime.empty() ? "XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR=" + c.runtime,
                 "QT_QPA_PLATFORM=offscreen"},
                20);
            ASSERT_TRUE(run.ended) << "the dialog waited on Qt's file";
            EXPECT_EQ(run.status, 0);
            std::istringstream words(run.out);
            int own = -1;
            std::string state, mode;
            words >> own >> state >> mode;
            EXPECT_NE(state, conf);
            EXPECT_NE(state.rfind(config, 0), 0u) << state;
            EXPECT_NE(std::filesystem::path(state).parent_path().string(), "/") << state;
            if (!c.own) {
                EXPECT_EQ(own, 0) << run.out;
                EXPECT_FALSE(std::filesystem::exists(state)) << state;
            } else {
                EXPECT_EQ(own, 1) << run.out;
                EXPECT_EQ(state.rfind(runtime + "/tarnavel-qt-", 0), 0u) << state;
                EXPECT_EQ(mode, "700") << state;
                EXPECT_TRUE(NamesIn(runtime, "tarnavel-qt-").empty()) << "removed at the end";
            }
            if (pipe)
                EXPECT_TRUE(std::filesystem::is_fifo(conf));
            else
                EXPECT_TRUE(std::filesystem::is_symlink(conf));
            EXPECT_EQ(ReadAll(table), tableBytes);
            EXPECT_EQ(NamesIn("/", "tarnavel-qt-"), atRoot);
        }
    }
}

// A settings file that cannot be written (a full disk, a read-only file system, a file where its
// folder should be; a read-only folder for a user other than root): the values stay for the next
// flush, one box names the file and the system's reason, once across the flushes of the work
// clock, and again at the save of the exit; the old file stays whole, and a flush that can write
// it again writes every value.
TEST(Settings, AFailedWriteIsToldOnceAndAgainAtTheExit)
{
    const LogFolder log;
    TempDir dir;
    struct Case {
        std::string name;
        std::string file;
        int code;
        const char* reason;  // as the box gives it
    };
    std::vector<Case> cases;
    std::ofstream(dir.path + "/kaust") << "a file where the folder should be";
    cases.push_back({"a file in the folder's place", dir.path + "/kaust/Tarnavel-Druin.ini",
                     ENOTDIR, "tee osa ei ole kaust"});
    std::optional<TestMount> full, readOnly;
    if (geteuid() == 0) {
        full.emplace(dir.path + "/full", 0, "64k");
        readOnly.emplace(dir.path + "/ro", MS_RDONLY, "64k");
        if (full->mounted)
            cases.push_back({"a full disk", dir.path + "/full/Tarnavel-Druin.ini", ENOSPC,
                             "kettal pole vaba ruumi"});
        if (readOnly->mounted)
            cases.push_back({"a read-only file system", dir.path + "/ro/Tarnavel-Druin.ini", EROFS,
                             "failisüsteem on ainult lugemiseks"});
    } else {
        std::filesystem::create_directory(dir.path + "/lukus");
        ::chmod((dir.path + "/lukus").c_str(), 0500);
        cases.push_back({"a read-only folder", dir.path + "/lukus/Tarnavel-Druin.ini", EACCES,
                         "selleks pole piisavalt õiguseid"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fills = c.code == ENOSPC;
        const std::string old = "[Workspace]\nmapX=1\n";
        if (fills) {
            std::ofstream(c.file) << old;
            FillUp(full->folder, 0);
        }
        BoxRecorder boxes;
        CQtSettingsStore store(c.file);
        for (int minute = 0; minute < 3; ++minute) {
            store.WriteInt("trackTime", minute);
            store.FlushInBackground();
        }
        EXPECT_EQ(boxes.boxes.size(), 1u) << "once across the work clock's flushes";
        // The exit's save.
        CAppData d;
        d.LoadSettings(store);
        d.mapX = 4242;
        d.SaveSettings(store);
        ASSERT_EQ(boxes.boxes.size(), 2u) << "again at the exit";
        for (const auto& box : boxes.boxes) {
            EXPECT_NE(box.text.find(c.file), std::string::npos) << box.text;
            EXPECT_NE(box.text.find(c.file + ": " + c.reason), std::string::npos) << box.text;
        }
        EXPECT_NE(log.Text().find(c.file), std::string::npos);
        EXPECT_NE(log.Text().find(std::strerror(c.code)), std::string::npos) << "the system's text";
        EXPECT_EQ(store.GetInt("trackTime", -1), 2) << "kept for the next flush";
        if (!fills)
            continue;
        EXPECT_EQ(ReadAll(c.file), old);
        std::filesystem::remove(full->folder + "/filler");
        store.FlushInBackground();
        EXPECT_EQ(boxes.boxes.size(), 2u);
        const std::string text = ReadAll(c.file);
        EXPECT_NE(text.find("mapX=4242"), std::string::npos) << text;
        EXPECT_NE(text.find("trackTime=2"), std::string::npos) << text;
    }
}

// A settings file the store did not read at its start (its folder a file then, or the file
// missing), put back while the program runs, or one another program changed since: the work
// clock's flush keeps the values it holds (the map document, the log's level) beside the clock's
// own, as Qt's own settings merge them.
TEST(Settings, ASettingsFilePutBackWhileRunningIsReadBeforeTheFlush)
{
    TempDir dir;
    const struct {
        const char* what;
        const char* folder;
        const char* atStart;  // "file": a file in the folder's place; "none": no settings file
    } cases[] = {{"the folder a file at the start", "kaust", "file"},
                 {"no file at the start", "puudub", "none"},
                 {"changed since the start", "muudetud", "settings"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.path + "/" + c.folder;
        const std::string file = folder + "/Tarnavel-Druin.ini";
        const std::string atStart = c.atStart;
        if (atStart == "file") {
            std::ofstream(folder) << "a file where the folder should be";
        } else {
            std::filesystem::create_directories(folder);
            if (atStart == "settings")
                std::ofstream(file) << "[Workspace]\nLogLevel=1\n";
        }
        BoxRecorder boxes;
        CQtSettingsStore store(file);
        store.WriteInt("trackDist", 10);
        // Mended while the program runs: the file put back by the operator (or another program).
        if (atStart == "file") {
            std::filesystem::remove(folder);
            std::filesystem::create_directories(folder);
        }
        std::ofstream(file + ".new") << "[Workspace]\nLastMapFile=/kaardid/mets.gst\nLogLevel=3\n"
                                        "trackDist=4\n";
        std::filesystem::rename(file + ".new", file);
        store.WriteInt("trackTime", 5);
        store.FlushInBackground();
        const std::string text = ReadAll(file);
        for (const char* kept :
             {"LastMapFile=/kaardid/mets.gst", "LogLevel=3", "trackDist=10", "trackTime=5"})
            EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
        EXPECT_EQ(store.GetInt("LogLevel", -1), 3);
    }
}
