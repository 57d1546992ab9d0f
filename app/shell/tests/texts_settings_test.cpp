#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "shell/AppData.h"
#include "platform/heldfiles.h"
#include "shell/AppLog.h"
#include "shell/Settings.h"
#include "shell/TextTable.h"
#include "support/ProcessIdentity.h"
#include "test_util.h"
#include "testing/LogFolder.h"
#include "testing/SmallDisk.h"

namespace {

std::string Utf16File(const std::u16string& text, bool bom)
{
    std::string bytes;
    if (bom)
        bytes += "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string T(const CTextTable& t, const char16_t* key, const char16_t* def = u"vaikimisi")
{
    return GetUITextStr(t, CStrW(key), CStrW(def)).Utf8();
}

}  // namespace

TEST(TextTable, LanguageFileRules)
{
    TempDir dir;
    Write(dir.path + "/English.lang", Utf16File(u"BT_OK=OK\r\n"
                                                u"  bt_cancel \t=  Cancel  \r\n"
                                                u"WN_ERROR=\r\n"
                                                u"X=one character key\r\n"
                                                u"=starts with equals\r\n"
                                                u"no equals sign\r\n"
                                                u"\r\n"
                                                u"LB_TEXT=a=b=c\r\n"
                                                u"ERR_OPEN_FILE=Cannot open %s\r\n"
                                                u"LB_TEXT=later wins\r\n"
                                                u"LB_ÕUN=Apple",
                                                true));
    CTextTable t;
    t.ListLanguages(CStrW(dir.path.c_str()));
    EXPECT_TRUE(t.LoadLanguage(CStrW(u"English")));
    EXPECT_EQ(t.GetLanguage().Utf8(), "English");
    EXPECT_EQ(T(t, u"BT_OK"), "OK");
    EXPECT_EQ(T(t, u"Bt_Ok"), "OK");  // keys match without regard to case
    EXPECT_EQ(T(t, u"BT_CANCEL"), "Cancel");
    EXPECT_EQ(T(t, u"WN_ERROR"), "vaikimisi");  // an empty text gives the default
    EXPECT_EQ(T(t, u"X"), "vaikimisi");
    EXPECT_EQ(T(t, u"LB_TEXT"), "later wins");
    EXPECT_EQ(T(t, u"lb_õun"), "Apple");  // Unicode upper case
    EXPECT_EQ(T(t, u"NO_SUCH"), "vaikimisi");
    EXPECT_EQ(GetUITextStr(t, CStrW(u"NO_SUCH"), CStrW()).text, nullptr);
    EXPECT_EQ(GetUIText(t, CStrW(u"BT_CANCEL"), CStrW(u"Loobu")), QStringLiteral("Cancel"));
    EXPECT_EQ(GetUIText(t, CStrW(u"NONE"), CStrW()), QString());
    EXPECT_EQ(t.GetLanguages().GetCount(), 1);
    EXPECT_EQ(std::u16string(t.GetLanguages().GetAt(0)), u"English");
}

TEST(TextTable, EncodingsByByteOrderMark)
{
    TempDir dir;
    const std::string utf8 = "LB_A=Õun\nLB_B=Šokolaad\n";
    Write(dir.path + "/Bom.lang", "\xEF\xBB\xBF" + utf8);
    Write(dir.path + "/NoBom.lang", utf8);
    Write(dir.path + "/Plain16.lang", Utf16File(u"LB_A=Õun", false));
    Write(dir.path + "/Empty.lang", "");
    CTextTable t;
    t.ListLanguages(CStrW((dir.path + "/").c_str()));
    EXPECT_TRUE(t.LoadLanguage(CStrW(u"Bom")));
    EXPECT_EQ(T(t, u"LB_A"), "Õun");
    EXPECT_EQ(T(t, u"LB_B"), "Šokolaad");

    CTextTable u;
    u.ListLanguages(CStrW(dir.path.c_str()));
    EXPECT_TRUE(u.LoadLanguage(CStrW(u"Plain16")));  // UTF-16LE without a mark
    EXPECT_EQ(T(u, u"LB_A"), "Õun");
    CTextTable v;
    v.ListLanguages(CStrW(dir.path.c_str()));
    EXPECT_FALSE(v.LoadLanguage(CStrW(u"NoBom")));  // UTF-8 without a mark is read wrongly
    EXPECT_EQ(T(v, u"LB_A"), "vaikimisi");
    EXPECT_FALSE(v.LoadLanguage(CStrW(u"Empty")));
    EXPECT_FALSE(v.LoadLanguage(CStrW(u"Missing")));
    EXPECT_EQ(v.GetLanguage().Utf8(), "Missing");  // the name is taken all the same
    EXPECT_FALSE(v.LoadLanguage(CStrW()));
    EXPECT_EQ(v.GetLanguage().Utf8(), "Missing");
    EXPECT_EQ(v.GetLanguages().GetCount(), 4);
}

TEST(TextTable, LanguageListAndSwitching)
{
    TempDir empty;
    CTextTable t;
    EXPECT_EQ(t.GetLanguage().Utf8(), "Eesti");
    t.ListLanguages(CStrW(empty.path.c_str()));
    ASSERT_EQ(t.GetLanguages().GetCount(), 1);  // no files: the list keeps "Eesti"
    EXPECT_EQ(std::u16string(t.GetLanguages().GetAt(0)), u"Eesti");
    EXPECT_EQ(t.GetLanguageFolder().Utf8(), empty.path + "/");

    TempDir dir;
    Write(dir.path + "/English.lang", Utf16File(u"BT_OK=OK", true));
    Write(dir.path + "/readme.txt", "x");
    t.ListLanguages(CStrW(dir.path.c_str()));
    ASSERT_EQ(t.GetLanguages().GetCount(), 1);
    EXPECT_EQ(std::u16string(t.GetLanguages().GetAt(0)), u"English");
    EXPECT_TRUE(t.LoadLanguage(CStrW(u"English")));
    // Back to "Eesti" without a file: the earlier texts stay until the program restarts.
    EXPECT_FALSE(t.LoadLanguage(CStrW(u"Eesti")));
    EXPECT_EQ(t.GetLanguage().Utf8(), "Eesti");
    EXPECT_EQ(T(t, u"BT_OK"), "OK");
    t.RemoveAll();
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(T(t, u"BT_OK"), "vaikimisi");
}

// A keeper puts the whole table back however it was changed meanwhile: texts set, a language
// file read, the list and the language switched, or everything removed.
TEST(TextTable, AKeeperPutsTheTableBackWhole)
{
    TempDir dir;
    Write(dir.path + "/English.lang", Utf16File(u"BT_OK=OK\r\nBT_NEW=New", true));
    TempDir other;
    Write(other.path + "/Suomi.lang", Utf16File(u"BT_OK=Hyvä", true));
    const std::function<void(CTextTable&)> changes[] = {
        [](CTextTable& t) { t.SetText(CStrW(u"BT_OK"), CStrW(u"muudetud")); },
        [&](CTextTable& t) {
            t.ListLanguages(CStrW(other.path.c_str()));
            t.LoadLanguage(CStrW(u"Suomi"));
        },
        [](CTextTable& t) { t.RemoveAll(); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        CTextTable t;
        t.ListLanguages(CStrW(dir.path.c_str()));
        ASSERT_TRUE(t.LoadLanguage(CStrW(u"English")));
        {
            const CTextTableKeeper keep(t);
            changes[i](t);
        }
        EXPECT_EQ(T(t, u"BT_OK"), "OK");
        EXPECT_EQ(T(t, u"BT_NEW"), "New");
        EXPECT_EQ(t.GetCount(), 2);
        ASSERT_EQ(t.GetLanguages().GetCount(), 1);
        EXPECT_EQ(std::u16string(t.GetLanguages().GetAt(0)), u"English");
        EXPECT_EQ(t.GetLanguage().Utf8(), "English");
        EXPECT_EQ(t.GetLanguageFolder().Utf8(), dir.path + "/");
    }
}

TEST(Settings, DefaultsOnAnEmptyStore)
{
    CMemorySettingsStore store;
    CAppData d;
    EXPECT_EQ(d.measureDist, 1);
    d.programFolder = CStrW(u"/opt/tarnavel/");
    d.LoadSettings(store);
    EXPECT_EQ(d.colorScheme, 217);
    // The shared image lists with their counts and sizes.
    EXPECT_EQ(d.toolImages.GetImageCount(), 64);
    EXPECT_EQ(d.selectionImages.GetImageCount(), 16);
    EXPECT_EQ(d.smallImages.GetImageCount(), 15);
    EXPECT_EQ(d.smallImages.GetImageSize(), QSize(24, 24));
    EXPECT_EQ(d.LastMapFile.text, nullptr);
    EXPECT_EQ(d.mapX, 569700);
    EXPECT_EQ(d.mapY, 6518600);
    EXPECT_EQ(d.mapZ, 334600);
    EXPECT_EQ(d.gpsSamm, 2);
    EXPECT_EQ(d.gpsAutostart, 0);
    EXPECT_EQ(d.measureDist, 0);
    EXPECT_EQ(d.distUnit, 7);
    EXPECT_EQ(d.areaUnit, 29);
    EXPECT_DOUBLE_EQ(d.alarmBuffer, 5.0);
    EXPECT_EQ(d.stTmpVisible, 1);
    EXPECT_EQ(d.stTmpPattern, 1);
    EXPECT_EQ(d.stTmpAlpha, 0);
    EXPECT_EQ(d.stTmpMaxZoom, 600000);
    EXPECT_EQ(d.stTmpMaxLblZoom, 600000);
    EXPECT_EQ(d.stTmpBorderColor, 16762940);
    EXPECT_EQ(d.stTmpBorderColor, static_cast<int>(RGB(60, 200, 255)));
    EXPECT_EQ(d.stTmpBgColor, static_cast<int>(RGB(180, 230, 230)));
    EXPECT_EQ(d.stTmpFgColor, 15132340);
    EXPECT_EQ(d.stTmpLnColor, 16762940);
    EXPECT_EQ(d.stTmpBorderStyle, 2);
    EXPECT_EQ(d.stTmpBorderWidth, 3);
    EXPECT_EQ(d.stTmpLnStyle, 2);
    EXPECT_EQ(d.stTmpLnWidth, 2);
    EXPECT_EQ(d.LogLevel, 0);
    EXPECT_EQ(d.printSkaala, 0);
    EXPECT_EQ(d.serviceUrl.Utf8(), "https://tarnavel.brenvolt.ee/");
    EXPECT_EQ(d.maxReplyBytes, 64 << 20);
    EXPECT_EQ(d.GetLanguage().Utf8(), "Eesti");
    EXPECT_EQ(d.GetLanguageFolder().Utf8(), "/opt/tarnavel/Lang/");
}

TEST(Settings, SaveWritesEveryKeyInOrderWithLogLevelLast)
{
    CMemorySettingsStore in;
    in.strings["GpsComPort"] = u"  /dev/ttyUSB0 \t\r\n";
    in.strings["lang"] = u"";
    in.strings["alarmWkt"] = u"";
    in.ints["alarmBuffer"] = 52;
    in.ints["LogLevel"] = 3;
    CAppData d;
    d.LoadSettings(in);
    EXPECT_EQ(d.GpsComPort.Utf8(), "/dev/ttyUSB0");
    EXPECT_EQ(d.alarmWkt.text, nullptr);  // an empty text is kept as null
    EXPECT_DOUBLE_EQ(d.alarmBuffer, 5.2);
    d.mapX = 569700.9;
    d.mapY = -3.7;
    d.mapZ = 1e12;  // beyond an int: the nearest one, not an undefined value
    d.alarmBuffer = 5.25;

    CMemorySettingsStore out;
    d.SaveSettings(out);
    const std::vector<std::string> order = {"LastMapFile",
                                            "mapX",
                                            "mapY",
                                            "mapZ",
                                            "gpsSamm",
                                            "gpsAutostart",
                                            "gpsAutocenter",
                                            "GpsComBaud",
                                            "GpsComPort",
                                            "measureDist",
                                            "distUnit",
                                            "areaUnit",
                                            "trackDist",
                                            "trackTime",
                                            "mapBuffer",
                                            "lastVersion",
                                            "alarmWkt",
                                            "alarmBuffer",
                                            "stTmpVisible",
                                            "stTmpLabelVisible",
                                            "stTmpLableDupl",
                                            "stTmpOverlap",
                                            "stTmpPartial",
                                            "stTmpPattern",
                                            "stTmpTrans",
                                            "stTmpAlpha",
                                            "stTmpMaxZoom",
                                            "stTmpMinZoom",
                                            "stTmpMaxLblZoom",
                                            "stTmpMinLblZoom",
                                            "stTmpLabelZoom",
                                            "stTmpZoomLayer",
                                            "stTmpBorderColor",
                                            "stTmpBorderStyle",
                                            "stTmpBorderWidth",
                                            "stTmpBgColor",
                                            "stTmpFgColor",
                                            "stTmpLnAlpha",
                                            "stTmpLnColor",
                                            "stTmpLnStyle",
                                            "stTmpLnWidth",
                                            "askLabel",
                                            "printSkaala",
                                            "printLand",
                                            "serviceUrl",
                                            "maxReplyBytes",
                                            "lang",
                                            "LogLevel"};
    EXPECT_EQ(out.writeOrder, order);
    EXPECT_EQ(out.ints["mapX"], 569700);
    EXPECT_EQ(out.ints["mapY"], -3);
    EXPECT_EQ(out.ints["mapZ"], 2147483647);
    EXPECT_EQ(out.ints["alarmBuffer"], 52);
    EXPECT_EQ(out.ints["LogLevel"], 3);
    EXPECT_EQ(out.strings["LastMapFile"], u"");  // null texts are written empty
    EXPECT_EQ(out.strings["lang"], u"Eesti");

    CAppData again;
    again.LoadSettings(out);
    EXPECT_DOUBLE_EQ(again.alarmBuffer, 5.2);
}

// The reply limit of the HTTP client: a stored value below 1 gives the default of 64 MiB, which
// is what is written back.
TEST(Settings, ReplyLimit)
{
    const struct {
        bool stored;
        int value;
        int read;
    } cases[] = {
        {false, 0, 64 << 20}, {true, 1 << 20, 1 << 20}, {true, 0, 64 << 20}, {true, -1, 64 << 20}};
    for (const auto& c : cases) {
        CMemorySettingsStore in;
        if (c.stored)
            in.ints["maxReplyBytes"] = c.value;
        CAppData d;
        d.LoadSettings(in);
        EXPECT_EQ(d.maxReplyBytes, c.read) << c.value;
        CMemorySettingsStore out;
        d.SaveSettings(out);
        EXPECT_EQ(out.ints["maxReplyBytes"], c.read) << c.value;
    }
}

TEST(Settings, IniFileStoreRoundTrip)
{
    TempDir dir;
    const std::string path = dir.path + "/Tarnavel-Druin.ini";
    {
        CAppData d;
        CQtSettingsStore store(path);
        d.LoadSettings(store);
        d.LastMapFile = CStrW(u"/kaardid/Põltsamaa kaart.gst");
        d.alarmWkt = CStrW(u"POLYGON ((1 2, 3 4, 5 6, 1 2))");
        d.stTmpLnColor = static_cast<int>(RGB(255, 255, 255));
        d.printSkaala = -1;
        d.LoadLanguage(CStrW(u"English"));
        d.SaveSettings(store);
    }
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("[Workspace]"), std::string::npos) << text;
    CQtSettingsStore store(path);
    CAppData d;
    d.LoadSettings(store);
    EXPECT_EQ(d.LastMapFile.Utf8(), "/kaardid/Põltsamaa kaart.gst");
    EXPECT_EQ(d.alarmWkt.Utf8(), "POLYGON ((1 2, 3 4, 5 6, 1 2))");
    EXPECT_EQ(d.stTmpLnColor, static_cast<int>(RGB(255, 255, 255)));
    EXPECT_EQ(d.printSkaala, -1);
    EXPECT_EQ(d.GetLanguage().Utf8(), "English");
    // A value that is not a number reads as the default.
    store.WriteString("gpsSamm", CStrW(u"kaks"));
    EXPECT_EQ(store.GetInt("gpsSamm", 2), 2);
}

TEST(Settings, UnreadableFileGivesDefaults)
{
    TempDir dir;
    const std::string path = dir.path + "/sub";  // a folder, not a file
    std::filesystem::create_directory(path);
    CQtSettingsStore store(path);
    CAppData d;
    d.LoadSettings(store);
    EXPECT_EQ(d.mapX, 569700);
    d.SaveSettings(store);  // lost without a message
}

TEST(Settings, LoadAppSettings)
{
    auto* mem = new CMemorySettingsStore;
    mem->ints["LogLevel"] = 2;
    SetAppSettingsStore(std::unique_ptr<CSettingsStore>(mem));
    LoadAppSettings();
    CAppData& d = TheAppData();
    EXPECT_EQ(TheAppLog().GetLevel(), 2);
    ASSERT_FALSE(d.programFolder.IsEmpty());
    EXPECT_EQ(d.programFolder.View().back(), u'/');
    EXPECT_EQ(d.LastMapFile.Utf8(), d.programFolder.Utf8() + "Maps/default.gst");
    TheAppLog().SetLevel(0);
    SetAppSettingsStore(nullptr);
}

namespace {

// The kind, identity and size of what is at path (links not followed), to tell it was left
// alone.
struct NodeState {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t rdev = 0;
    off_t size = 0;
    bool operator==(const NodeState&) const = default;
};

NodeState StateOf(const std::string& path)
{
    struct stat st { };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_mode, st.st_ino, st.st_rdev, st.st_size};
}

}  // namespace

// A pipe, a folder or a device node in the place of the settings file (or behind a link of its
// name) is never opened: the store is made at once, every value reads as its default, a save
// leaves the node as it was (kind, identity, size), and the problem names the file.
TEST(Settings, AFileThatIsNoRegularFileIsNeitherWaitedOnNorReplaced)
{
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/toru").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path + "/kaust");
    std::filesystem::create_symlink(dir.path + "/toru", dir.path + "/viide.ini");
    std::vector<std::string> nodes{"toru", "kaust", "viide.ini"};
    // Device nodes on a file system of the test's own (root only).
    std::optional<TestMount> mount;
    if (geteuid() == 0) {
        mount.emplace(dir.path + "/seadmed", 0, "1m");
        if (mount->mounted &&
            mknod((dir.path + "/seadmed/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
            std::filesystem::create_symlink(dir.path + "/seadmed/null", dir.path + "/seade.ini");
            nodes.push_back("seadmed/null");
            nodes.push_back("seade.ini");
        }
    }
    for (const std::string& name : nodes) {
        SCOPED_TRACE(name);
        const std::string path = dir.path + "/" + name;
        const NodeState before = StateOf(path);
        const std::string target =
            std::filesystem::is_symlink(path) ? std::filesystem::read_symlink(path).string() : path;
        const NodeState targetBefore = StateOf(target);
        alarm(5);  // a wait on the pipe ends the test program
        {
            CQtSettingsStore store(path);
            CAppData d;
            d.LoadSettings(store);
            EXPECT_EQ(d.mapX, 569700);
            EXPECT_EQ(store.Problem().Utf8(),
                      path + ": see ei ole tavaline fail (toru, seade, sokkel või kaust)");
            d.mapX = 1234;
            d.SaveSettings(store);
            store.Flush();
        }
        alarm(0);
        EXPECT_EQ(StateOf(path), before);
        EXPECT_EQ(StateOf(target), targetBefore);
    }
}

// The settings file a link onto a file held for the user (an open layer's table, the open map
// document): the save writes nothing, the held file keeps its bytes, one box names the file and
// the reason, and a later save does not try again.
TEST(Settings, ASettingsFileThatIsAHeldFileIsNotWrittenAndToldOnce)
{
    const LogFolder log;
    TempDir dir;
    const struct {
        const char* file;
        HeldKind kind;
        const char* reason;
    } cases[] = {
        {"kataster.dbf", HeldKind::Layer, "see on kaardil avatud kihi kataster fail"},
        {"default.gst", HeldKind::Document, "see on avatud kaardidokument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string held = dir.path + "/" + c.file;
        std::ofstream(held) << "the held file's own bytes";
        const std::string link = dir.path + "/Tarnavel-Druin.ini";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(held, link);
        BoxRecorder boxes;
        {
            CQtSettingsStore store(link);
            // The layer (or document) is opened after the settings are read.
            SetHeldFiles(c.kind, {{c.kind, "kataster",
                                   dir.path + "/" +
                                       (c.kind == HeldKind::Layer ? std::string("kataster.shp")
                                                                  : std::string(c.file))}});
            store.WriteInt("mapX", 42);
            store.Flush();
            store.WriteInt("mapX", 43);
            store.Flush();
            EXPECT_EQ(store.Problem().Utf8(), link + ": " + c.reason);
        }
        SetHeldFiles(c.kind, {});
        EXPECT_EQ(ReadAll(held), "the held file's own bytes");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(link), std::string::npos) << boxes.boxes[0].text;
        EXPECT_NE(boxes.boxes[0].text.find(c.reason), std::string::npos) << boxes.boxes[0].text;
    }
}

// Qt's own state is kept in a folder the program makes: a pipe, link or device in the user's
// configuration folder under Qt's name is never opened.
TEST(Settings, QtsOwnStateIsKeptInAFolderOfTheProgramsOwn)
{
    TempDir dir;
    const std::string conf = dir.path + "/QtProject.conf";
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    // Qt's user folder as it was, for the tests that follow.
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir.path));
    ASSERT_TRUE(KeepQtStateInOwnFolder());
    alarm(5);  // a wait on the pipe ends the test program
    std::string ownFolder;
    {
        QSettings state(QSettings::UserScope, QStringLiteral("QtProject"));
        EXPECT_NE(state.fileName().toStdString(), conf);
        ownFolder = QFileInfo(state.fileName()).absolutePath().toStdString();
        state.setValue(QStringLiteral("FileDialog/history"), QStringLiteral("/tmp"));
        state.sync();
        EXPECT_EQ(state.status(), QSettings::NoError);
    }
    alarm(0);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userFolder);
    std::filesystem::remove_all(ownFolder);
    struct stat st { };
    ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The folders of Qt's state that ended processes left (a kill leaves its folder) are removed
// when the program makes its own; a running process's, another pid namespace's, another's form
// and a link stay.
TEST(Settings, QtStateFoldersOfEndedProcessesAreRemoved)
{
    TempDir dir;
    const std::string own = OwnProcessTag();
    ASSERT_EQ(std::count(own.begin(), own.end(), '-'), 4) << own;
    // This host's process of another boot has ended; this process runs.
    std::string ended = own;
    const size_t boot = ended.find('-', ended.find('-') + 1) + 1;
    ended[boot] = ended[boot] == '0' ? '1' : '0';
    const struct {
        std::string name;
        bool stays;
    } folders[] = {
        {"tarnavel-qt-" + ended + "-a1B2c3", false},
        {"tarnavel-qt-" + own + "-a1B2c3", true},
        {"tarnavel-qt-muu-a1B2c3", true},
        // no process of the number here: ended in this pid namespace, may run in another
        {"tarnavel-qt-999999999" + own.substr(own.find('-')) + "-a1B2c3", false},
        {"tarnavel-qt-999999999" + own.substr(own.find('-')) + "1-a1B2c3", true},
        // a bare number names no process for good
        {"tarnavel-qt-999999999-a1B2c3", true},
    };
    for (const auto& f : folders) {
        std::filesystem::create_directory(dir.path + "/" + f.name);
        std::ofstream(dir.path + "/" + f.name + "/QtProject.conf") << "[FileDialog]\n";
    }
    std::filesystem::create_directory(dir.path + "/kaust");
    std::ofstream(dir.path + "/kaust/jaab.txt") << "jaab";
    std::filesystem::create_directory_symlink(dir.path + "/kaust",
                                              dir.path + "/tarnavel-qt-" + ended + "-zZ9yY8");
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string kept = oldTemp ? oldTemp : "";
    setenv("TMPDIR", dir.path.c_str(), 1);
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const bool made = KeepQtStateInOwnFolder();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, userFolder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userFolder);
    if (oldTemp)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(made);
    for (const auto& f : folders)
        EXPECT_EQ(std::filesystem::exists(dir.path + "/" + f.name), f.stays) << f.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/tarnavel-qt-" + ended + "-zZ9yY8"));
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/kaust/jaab.txt"));
    // The folder made now carries this process's tag.
    int mine = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().rfind("tarnavel-qt-" + own + "-", 0) == 0)
            ++mine;
    EXPECT_EQ(mine, 2);
}

// A regular settings file behind a link is read and written through the link, which stays.
TEST(Settings, ASettingsFileBehindALinkIsWrittenThroughIt)
{
    TempDir dir;
    const std::string file = dir.path + "/tegelik.ini";
    const std::string link = dir.path + "/viide.ini";
    std::filesystem::create_symlink(file, link);
    {
        CQtSettingsStore store(link);
        EXPECT_TRUE(store.Problem().IsEmpty());
        store.WriteInt("mapX", 42);
        EXPECT_EQ(store.GetInt("mapX", 0), 42);
        store.Flush();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadAll(file).find("mapX=42"), std::string::npos) << ReadAll(file);
    CQtSettingsStore store(link);
    EXPECT_EQ(store.GetInt("mapX", 0), 42);
}

// The user's file is the one QSettings names for the organisation and the program.
TEST(Settings, TheUsersFileIsTheOneQSettingsNames)
{
    const QSettings named(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvolt"),
                          QStringLiteral("Tarnavel-Druin"));
    EXPECT_EQ(UserSettingsFile("Tarnavel-Druin"), named.fileName().toStdString());
}
