// The forest-stand request after a pick: InfoWorker asks the stand information service for the
// stand at a map point, reads the reply (JSON with the stand's id and its outline as WKT) on
// its own thread, and the stand is added to the in-memory layer STAND_INFO_LAYER, selected and
// announced on the GUI thread. CInfoRequests runs the requests of one map dialog and cancels
// them when the dialog closes.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/StrW.h"

class CAppLog;
class CGeoTools;
class CHttpClient;
class MapControl;
class QObject;
struct CFeature;
class CInfoLink;

// The context of one forest-stand request. The map dialog fills one before each request; every
// request works on its own copy.
struct CInfoJob {
    CStrW errorText;         // the failure, empty after success
    CAppLog* log = nullptr;  // handed to the HTTP client
    MapControl* mapControl = nullptr;
    CGeoTools* tools = nullptr;  // the map's geometry toolkit (reads the WKT)
    CStrW layerName;             // the layer the stand goes to: STAND_INFO_LAYER
    double x = 0, y = 0;         // the picked point, map coordinates
    bool selectSeveral = false;  // add the stand to the selection instead of replacing it
    CStrW baseUrl;               // the service's base address, ending in '/'
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 60000;
    // Called on the GUI thread once the map work of a stand read from the reply is done (the
    // stand added and selected, or its outline found unreadable) and the map redrawn: the map
    // dialog shows the selection bar for the new selection.
    std::function<void()> mapWorkDone;
    // Set for a request on a worker thread: the map work is handed to the GUI thread through
    // it. Null: the map work runs on the calling thread.
    std::shared_ptr<CInfoLink> link;
};

// The service's texts.
extern const char16_t* const kStandQueryFailed;  // "ERROR" from the service
extern const char16_t* const kStandBadReply;     // a reply that is no JSON
extern const char16_t* const kStandNoStand;      // JSON without the stand's id or outline
extern const char16_t* const kStandBadOutline;   // an outline that is no usable WKT
extern const char16_t* const kStandNotAdded;     // the layer (%s) missing or refusing the stand

// Whether every vertex of the feature has finite coordinates.
bool HasOnlyFiniteCoordinates(const CFeature& feature);

// Asks for the stand at the job's point; true when a stand was added to the job's layer. On
// failure the job's error text holds the reason and the map is left as it was.
bool InfoWorker(CInfoJob* job);

// Reads a stand reply: the id and the WKT of the first object. False, with errorText saying
// why, when the reply holds no stand (text that is no JSON or does not read whole without an
// error, or JSON without a stand that has an id and an outline).
bool ReadStandReply(const CStrW& reply, CStrW& id, CStrW& wkt, CStrW& errorText);

// The map work of a stand read from the service (GUI thread): the feature (freed here, may be
// null when its WKT did not parse) is added to the job's layer with "ID" = id and selected by
// the id the layer gave it; drawing is switched on, the map redrawn and mapWorkDone called.
// True when the stand was added; otherwise error (when given) says why.
bool AddStandToMap(const CInfoJob& job, CFeature* feature, const CStrW& id, CStrW* error = nullptr);

// What one request on a worker thread shares with the map dialog.
class CInfoLink {
public:
    std::mutex mutex;
    std::condition_variable changed;
    QObject* context = nullptr;  // lives on the GUI thread; the map work is queued to it
    bool cancelled = false;
    bool finished = false;          // the worker has ended
    CHttpClient* client = nullptr;  // the request in progress
    CFeature* pending = nullptr;    // a stand waiting for the GUI thread
    int mapResult = -1;             // -1 waiting, 0 not added, 1 added
    bool waitingForMap = false;     // the worker waits for the GUI thread's map work
    CStrW mapError;                 // why the map work did not add the stand

    // GUI thread: stops the request (the client's abort), frees a stand still waiting and
    // wakes the worker.
    void Cancel(CGeoTools* tools);
};

// The forest-stand requests of one map dialog: each runs on a thread of its own, beside the
// others. The dialog cancels them when it closes.
class CInfoRequests {
public:
    // Called on the GUI thread when a request has ended (not after a cancel), with the
    // finished job (its error text) and whether a stand was added.
    using Done = std::function<void(const CInfoJob& job, bool added)>;

    explicit CInfoRequests(QObject* context) : context(context) { }
    ~CInfoRequests() { CancelAll(kCloseWaitMs); }
    CInfoRequests(const CInfoRequests&) = delete;
    CInfoRequests& operator=(const CInfoRequests&) = delete;

    // Starts a request with a copy of the job.
    void Start(const CInfoJob& job, Done done);
    // Cancels every request and waits for their threads at most waitMs in all; a thread that
    // has not ended by then is left to end on its own. True when all have ended.
    bool CancelAll(int waitMs);
    // Requests whose threads still run.
    int Running();
    // Requests whose worker has read its stand and waits for the map work on the GUI thread.
    int WaitingForMap();
    // The worker threads of all dialogs that have not ended yet.
    static int LiveThreads();

    static constexpr int kCloseWaitMs = 1500;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<CInfoLink> link;
        CGeoTools* tools = nullptr;
    };
    void JoinFinished();

    QObject* context;
    std::vector<Worker> workers;
};
