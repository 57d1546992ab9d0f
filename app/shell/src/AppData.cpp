/*
 * Loads and saves the program's settings on the single CAppData object through a CSettingsStore.
 * Integer settings sit in tables that pair a key with a member pointer and a default, so reading
 * and writing walk the same keys with one loop each. LoadSettings reads the keys in its own order,
 * then lists the language files under the program folder's "Lang/" and loads the chosen language
 * on the same object. LoadAppSettings must set programFolder before LoadSettings runs, because
 * both the language folder and the default map path are built from it.
 */
#include "shell/AppData.h"

#include <cmath>
#include <climits>

#include "platform/module.h"
#include "shell/AppLog.h"
#include "shell/HttpClient.h"
#include "shell/WorkCounters.h"
#include "support/SaturatingInt.h"

namespace {

// Integer keys of the settings, in the order they are read, with their defaults.
struct IntKey {
    const char* name;
    // Pointer to an int member of CAppData, so a loop can read or write any key of a table through
    // this->*field.
    int CAppData::*field;
    int def;
};

// The keys between alarmBuffer and lang.
const IntKey kStyleKeys[] = {
    {"stTmpVisible", &CAppData::stTmpVisible, 1},
    {"stTmpLabelVisible", &CAppData::stTmpLabelVisible, 1},
    {"stTmpLableDupl", &CAppData::stTmpLableDupl, 1},
    {"stTmpOverlap", &CAppData::stTmpOverlap, 1},
    {"stTmpPartial", &CAppData::stTmpPartial, 1},
    {"stTmpPattern", &CAppData::stTmpPattern, 1},
    {"stTmpTrans", &CAppData::stTmpTrans, 1},
    {"stTmpAlpha", &CAppData::stTmpAlpha, 0},
    {"stTmpMaxZoom", &CAppData::stTmpMaxZoom, 600000},
    {"stTmpMinZoom", &CAppData::stTmpMinZoom, 0},
    {"stTmpMaxLblZoom", &CAppData::stTmpMaxLblZoom, 600000},
    {"stTmpMinLblZoom", &CAppData::stTmpMinLblZoom, 0},
    {"stTmpLabelZoom", &CAppData::stTmpLabelZoom, 0},
    {"stTmpZoomLayer", &CAppData::stTmpZoomLayer, 0},
    {"stTmpBorderColor", &CAppData::stTmpBorderColor, 16762940},
    {"stTmpBorderStyle", &CAppData::stTmpBorderStyle, 2},
    {"stTmpBorderWidth", &CAppData::stTmpBorderWidth, 3},
    {"stTmpBgColor", &CAppData::stTmpBgColor, 15132340},
    {"stTmpFgColor", &CAppData::stTmpFgColor, 15132340},
    {"stTmpLnAlpha", &CAppData::stTmpLnAlpha, 0},
    {"stTmpLnColor", &CAppData::stTmpLnColor, 16762940},
    {"stTmpLnStyle", &CAppData::stTmpLnStyle, 2},
    {"stTmpLnWidth", &CAppData::stTmpLnWidth, 2},
};

// Read right after LogLevel; SaveSettings writes them after the style keys and before serviceUrl,
// with LogLevel last.
const IntKey kTailKeys[] = {
    {"askLabel", &CAppData::askLabel, 0},
    {"printSkaala", &CAppData::printSkaala, 0},
    {"printLand", &CAppData::printLand, 0},
};

const IntKey kGpsKeys[] = {
    {"gpsSamm", &CAppData::gpsSamm, 2},
    {"gpsAutostart", &CAppData::gpsAutostart, 0},
    {"gpsAutocenter", &CAppData::gpsAutocenter, 0},
};

// trackDist and trackTime are clamped by LoadSettings right after these are read.
const IntKey kWorkKeys[] = {
    {"measureDist", &CAppData::measureDist, 0}, {"distUnit", &CAppData::distUnit, 7},
    {"areaUnit", &CAppData::areaUnit, 29},      {"trackDist", &CAppData::trackDist, 0},
    {"trackTime", &CAppData::trackTime, 0},     {"mapBuffer", &CAppData::mapBuffer, 0},
};

// An empty text is kept as null.
CStrW readText(CSettingsStore& store, const char* key)
{
    // The empty default means a missing key also comes back empty.
    CStrW v = store.GetString(key, CStrW());
    // Any empty result is freed to null, so every empty setting is stored the same way.
    if (v.IsEmpty())
        v.Empty();
    return v;
}

}  // namespace

const char16_t* const kServiceUrl = u"https://tarnavel.brenvolt.ee/";

CAppData& TheAppData()
{
    // Built on first use and never deleted, so it stays usable even while other static objects are
    // destroyed at exit.
    static CAppData* data = new CAppData;
    return *data;
}

void CAppData::LoadSettings(CSettingsStore& store)
{
    // The image lists are loaded before any stored key is read.
    colorScheme = 217;
    LoadProgramImageList(toolImages, IDB_TOOLS);
    LoadProgramImageList(selectionImages, IDB_SELECTION);
    LoadProgramImageList(smallImages, IDB_SMALL);
    LastMapFile = readText(store, "LastMapFile");
    mapX = store.GetInt("mapX", 569700);
    mapY = store.GetInt("mapY", 6518600);
    mapZ = store.GetInt("mapZ", 334600);
    for (const IntKey& k : kGpsKeys)
        this->*k.field = store.GetInt(k.name, k.def);
    GpsComBaud = readText(store, "GpsComBaud");
    GpsComPort = readText(store, "GpsComPort");
    // Spaces, tabs and line ends around the stored port are dropped; an all-blank port becomes
    // null.
    GpsComPort.Trim();
    for (const IntKey& k : kWorkKeys)
        this->*k.field = store.GetInt(k.name, k.def);
    // A stored negative counter reads as 0. For example, -5 becomes 0, while values already inside
    // 0..INT_MAX pass unchanged.
    trackDist = ClampWorkCounter(trackDist);
    trackTime = ClampWorkCounter(trackTime);
    lastVersion = readText(store, "lastVersion");
    alarmWkt = readText(store, "alarmWkt");
    // Stored in tenths. For example, the default 50 gives 5.0, and SaveSettings multiplies by 10
    // again.
    alarmBuffer = store.GetInt("alarmBuffer", 50) / 10.0;
    for (const IntKey& k : kStyleKeys)
        this->*k.field = store.GetInt(k.name, k.def);
    LogLevel = store.GetInt("LogLevel", 0);
    for (const IntKey& k : kTailKeys)
        this->*k.field = store.GetInt(k.name, k.def);
    // A key that is present but empty also falls back to the built-in address.
    serviceUrl = store.GetString("serviceUrl", CStrW(kServiceUrl));
    if (serviceUrl.IsEmpty())
        serviceUrl = CStrW(kServiceUrl);
    // Zero or negative limits revert to kDefaultReplyLimit, so the reply limit stays positive.
    maxReplyBytes = store.GetInt("maxReplyBytes", kDefaultReplyLimit);
    if (maxReplyBytes <= 0)
        maxReplyBytes = kDefaultReplyLimit;
    // With no stored language, "Eesti" is loaded.
    CStrW lang = readText(store, "lang");
    if (lang.IsEmpty())
        lang = CStrW(u"Eesti");

    CStrW folder = programFolder;
    folder.AppendText(u"Lang/");
    // ListLanguages must run first: it makes the folder the language folder that LoadLanguage
    // reads "<name>.lang" from.
    ListLanguages(folder);
    LoadLanguage(lang);
}

void CAppData::SaveSettings(CSettingsStore& store)
{
    store.WriteString("LastMapFile", LastMapFile);
    // The map coordinates and the scaled alarmBuffer go through SaturatingInt before being written
    // as ints.
    store.WriteInt("mapX", SaturatingInt(mapX));
    store.WriteInt("mapY", SaturatingInt(mapY));
    store.WriteInt("mapZ", SaturatingInt(mapZ));
    for (const IntKey& k : kGpsKeys)
        store.WriteInt(k.name, this->*k.field);
    store.WriteString("GpsComBaud", GpsComBaud);
    store.WriteString("GpsComPort", GpsComPort);
    for (const IntKey& k : kWorkKeys)
        store.WriteInt(k.name, this->*k.field);
    store.WriteString("lastVersion", lastVersion);
    store.WriteString("alarmWkt", alarmWkt);
    store.WriteInt("alarmBuffer", SaturatingInt(alarmBuffer * 10));
    for (const IntKey& k : kStyleKeys)
        store.WriteInt(k.name, this->*k.field);
    for (const IntKey& k : kTailKeys)
        store.WriteInt(k.name, this->*k.field);
    store.WriteString("serviceUrl", serviceUrl);
    store.WriteInt("maxReplyBytes", maxReplyBytes);
    // The current language is the one LoadLanguage last set, even when that file was missing.
    store.WriteString("lang", GetLanguage());
    store.WriteInt("LogLevel", LogLevel);
    // Nothing is flushed until every key has been written.
    store.Flush();
}

void LoadAppSettings()
{
    CAppData& data = TheAppData();
    // A '/' is appended unless the folder is empty or already ends with one, so "Lang/" and
    // "Maps/…" can be appended directly.
    std::string folder = FolderOf(ExecutablePath());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    data.programFolder = CStrW(folder.c_str());
    data.LoadSettings(AppSettingsStore());
    // The log level takes effect only after the settings are read.
    TheAppLog().SetLevel(data.LogLevel);
    // With no stored map, the default map path under the program folder is used.
    if (data.LastMapFile.IsEmpty()) {
        data.LastMapFile = data.programFolder;
        data.LastMapFile.AppendText(u"Maps/default.gst");
    }
}
