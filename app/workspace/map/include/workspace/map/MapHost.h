// CMapHost: the main program's holder of the map-control library (libSorvik.so) and its
// MapControl object, with the layer and view helpers the map dialog and its panels share.
#pragma once

#include <string>
#include <vector>

#include "Exports.h"
#include "GeoRect.h"
#include "platform/wintypes.h"
#include "shell/StrW.h"
#include "support/WriteTarget.h"

class MapControl;
class CGisLayer;
class CGisLayers;
struct CFeature;

// The interface version the program is written for; an older map control gets a notice.
constexpr int MAP_HOST_VERSION = 26;

class CMapHost {
public:
    CMapHost();
    ~CMapHost();
    CMapHost(const CMapHost&) = delete;
    CMapHost& operator=(const CMapHost&) = delete;

    // Binds the library by its full path in the library folder, creates the map control with
    // parent as owner window and gives it its first settings (drawing stays off). A non-empty
    // openPath is opened too; its result does not change the answer.
    bool Create(HWND parent, const CStrW& openPath);
    // Opens a map document; true when the map then has at least one layer. read (when given)
    // tells whether the document was read and replaced the map's layers; when it was not, the
    // last error says why and the map's layers are as they were.
    bool InitGeoset(const CStrW& path, bool* read = nullptr);
    // Writes the map document to the file it was read from; false when that failed, with the
    // reason as the last error. The old document then stays as it was.
    bool SaveDocument();
    // The map document last read, empty before one was.
    const CStrW& GetDocumentPath() const { return documentPath; }
    // Destroys the map control through the library; the pointer is null afterwards.
    void Free();
    // Drops the library handle (the library stays loaded); false when none was held.
    bool ForgetModule();
    // The address of an export of the bound library; null when no library is bound, or when
    // the export is missing, which shows the box "Function '%s' missing in %s" titled "Error".
    void* FindExport(const char* exportName);

    bool SetLayerEditable(const CStrW& layerName);
    bool SetLayerVisible(const CStrW& layerName, bool visible);
    bool IsLayerVisible(const CStrW& layerName);
    // An in-memory point layer with the text field "ID"; its index, or -1.
    int CreatePointLayer(const CStrW& layerName, int position);
    // Adds a copy of the feature to USER_DRAW_LAYER (the edit layer) and selects it there.
    bool AddToUserDraw(CFeature* feature);
    void SetView(double width, double centreX, double centreY);
    CGeoRect GetViewExtent();
    CStrW GetDistanceUnitName();
    CStrW GetAreaUnitName();

    MapControl* GetMapControl() const { return mapControl; }
    const CStrW& GetLastError() const { return lastError; }
    void ClearLastError() { lastError.Empty(); }

    // The folder the library is bound from: the program's folder (the application data's, else
    // the running program's) unless set.
    void SetLibraryFolder(const std::string& folder) { libraryFolder = folder; }
    std::string GetLibraryFolder() const;

private:
    CGisLayer* FindLayer(const CStrW& layerName);
    CStrW UnitName(int unit);

    void* module = nullptr;
    CStrW libraryName;
    CStrW lastError;
    CStrW documentPath;
    MapControl* mapControl = nullptr;
    std::string libraryFolder;
};

// Adds a text field of 256 characters to a layer the program makes; false when the layer refuses
// it.
bool AddTextField(CGisLayer* layer, const char* name);

// Tells the operator that the layer could not be saved ("<name> - ERR_EXPORT_LAYER", in the
// program's error box, with reason as its second line when there is one) and logs it.
void WarnLayerNotSaved(HWND owner, const CStrW& layerName, const CStrW& reason = CStrW());

// Why the export of the layer to path failed: the file it concerns and the reason in the
// operator's words.
struct ExportFailure {
    std::string file;  // the file chosen, or another file of its set the writer noted
    int code = 0;      // the system's error number (or a refusal's code), 0 when none
    CStrW reason;
};
// The file and the reason the export's writer noted (platform/writefailure.h: a refusal, a name
// too long for the libraries, or the system's error found where the files were put in place or,
// when the library failed, at its temporaries); else a shapefile cannot hold points, lines and
// areas together; the folder refuses a new file (read-only, no permission) or has no room
// (none left, or less than the layer's own files take); else the text that sends the operator
// to the map library's log, which holds the writer's reason.
ExportFailure ExportFailureOf(CGisLayer* layer, const std::string& path);
// The reason alone for the file chosen, "<file>: <reason>" for another file of its set.
CStrW ExportFailureReason(CGisLayer* layer, const std::string& path);
// "<file>: <reason>", the file always named: the export box's second line.
CStrW ExportFailureText(CGisLayer* layer, const std::string& path);

// The layers of the map that have a file, with their names and files; the layer named except
// (when given) is left out.
std::vector<OpenLayerFile> OpenLayerFilesOf(CGisLayers* layers, const char* except = nullptr);

// Makes the layers of the map that have a file the held layer files (platform/heldfiles.h)
// every writer of the process looks at again where it writes.
void PublishHeldLayers(CGisLayers* layers);

// RefuseWrite of the files against the open layers of the map but exceptLayer, the open map
// document and the settings file but those of own; the layers are published first
// (PublishHeldLayers).
WriteRefusal RefusedWrite(CGisLayers* layers, const std::vector<std::string>& files,
                          const char* exceptLayer = nullptr,
                          const std::vector<std::string>& own = {});

// The text of the box that refuses a write (support/WriteTarget.h): the file and the reason,
// with the advice to choose another name when the operator chose the file.
CStrW WriteRefusalText(const WriteRefusal& refusal, bool chosen);

// The rule every writer applies before it writes: the files the write would create, replace or
// remove are looked at against the open layers of the map but exceptLayer, the open map
// document and the settings file (RefusedWrite). When
// the write is refused, one error box (title WN_ERROR) names the file and the reason, the log
// has it too, and the answer is true: nothing may be written then.
bool RefuseWriteAndTell(HWND owner, CGisLayers* layers, const std::vector<std::string>& files,
                        bool chosen, const char* exceptLayer = nullptr,
                        const std::vector<std::string>& own = {});
