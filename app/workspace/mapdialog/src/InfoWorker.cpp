#include "workspace/mapdialog/InfoWorker.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>

#include "Feature.h"
#include "FieldList.h"
#include "GeoTools.h"
#include "GisLayer.h"
#include "GisLayers.h"
#include "GisSelection.h"
#include "MapControl.h"
#include "shell/HttpClient.h"
#include "shell/JsonReader.h"
#include "workspace/map/ServiceUrls.h"

const char16_t* const kStandQueryFailed = u"Eraldise info päring serverist ei õnnestunud!";
const char16_t* const kStandBadReply = u"Server tagastas vigase vastuse";
const char16_t* const kStandNoStand = u"Serveri vastuses puudub eraldise id või geom";
const char16_t* const kStandBadOutline = u"Serveri vastuses on eraldise geomeetria vigane";
const char16_t* const kStandNotAdded = u"Eraldist ei õnnestunud kihile %s lisada";

namespace {

std::atomic<int> liveThreads{0};

// The stand object of a reply: the first element of a top-level array, or of a top-level
// object whose first member is an object; a top-level object of plain members is the stand.
const CJsonValue* StandObject(const CJsonValue* root)
{
    const CJsonValue* first = root->firstChild;
    if (root->type == JSON_ARRAY)
        return first && first->type == JSON_OBJECT ? first : nullptr;
    if (first && first->type == JSON_OBJECT)
        return first;
    return root;
}

// The stand's outline read from the reply's WKT; null when it does not parse or holds a
// coordinate that is no finite number ("nan", "inf"), which no map can show.
CFeature* ReadOutline(CGeoTools* tools, const CStrW& wkt)
{
    CFeature* outline = tools->FeatureFromWkt(wkt.Utf8().c_str());
    if (outline && !HasOnlyFiniteCoordinates(*outline)) {
        tools->FreeObject(outline);
        outline = nullptr;
    }
    return outline;
}

// Reads the outline and hands it to the GUI thread for the map work, then waits for that work
// (or for a cancel); true when the stand was added. The toolkit is used only while the request
// stands, under the link's lock, so never after the map dialog has gone; the outline is then
// freed either by the map work or by the cancel.
bool HandOver(CInfoJob* job, const CStrW& wkt, const CStrW& id)
{
    const std::shared_ptr<CInfoLink> link = job->link;
    std::unique_lock<std::mutex> lock(link->mutex);
    if (link->cancelled)
        return false;
    link->pending = ReadOutline(job->tools, wkt);
    if (!link->pending)
        job->errorText = CStrW(kStandBadOutline);
    link->mapResult = -1;
    link->mapError.Empty();
    CInfoJob copy = *job;
    copy.link.reset();
    QMetaObject::invokeMethod(
        link->context,
        [link, copy, id] {
            CFeature* stand = nullptr;
            {
                std::lock_guard<std::mutex> l(link->mutex);
                if (link->cancelled)
                    return;
                stand = link->pending;
                link->pending = nullptr;
            }
            CStrW error;
            const bool added = AddStandToMap(copy, stand, id, &error);
            std::lock_guard<std::mutex> l(link->mutex);
            link->mapResult = added ? 1 : 0;
            link->mapError = error;
            link->changed.notify_all();
        },
        Qt::QueuedConnection);
    link->waitingForMap = true;
    link->changed.wait(lock, [&] { return link->cancelled || link->mapResult >= 0; });
    link->waitingForMap = false;
    if (link->mapResult == 0 && job->errorText.IsEmpty())
        job->errorText = link->mapError;
    return link->mapResult == 1;
}

// The GET of the stand query; the client is known to the link while it runs, so that a cancel
// can abort it.
bool GetStandReply(CInfoJob* job, CStrW& reply)
{
    CHttpClient client;
    client.log = job->log;
    client.logErrors = false;  // the map dialog logs the failure once, with the query's address
    client.SetTimeouts(job->connectTimeoutMs, job->totalTimeoutMs);
    if (job->link) {
        std::lock_guard<std::mutex> lock(job->link->mutex);
        if (job->link->cancelled)
            client.Cancel();
        job->link->client = &client;
    }
    const int ok = client.Get(StandQueryUrl(job->baseUrl, job->x, job->y), reply, HTTP_TEXT);
    if (job->link) {
        std::lock_guard<std::mutex> lock(job->link->mutex);
        job->link->client = nullptr;
    }
    if (!ok)
        job->errorText =
            client.errorText.IsEmpty() ? CStrW(u"Server ei vastanud!") : client.errorText;
    return ok != 0;
}

}  // namespace

bool HasOnlyFiniteCoordinates(const CFeature& feature)
{
    for (int i = 0; i < feature.pointCount; ++i)
        if (!std::isfinite(feature.points[i].x) || !std::isfinite(feature.points[i].y))
            return false;
    return true;
}

bool ReadStandReply(const CStrW& replyText, CStrW& id, CStrW& wkt, CStrW& errorText)
{
    CStrW reply = replyText;
    reply.Trim();
    if (reply.EqualsNoCase(CStrW(u"ERROR"))) {
        errorText = CStrW(kStandQueryFailed);
        return false;
    }
    std::u16string text(reply.View());
    CJsonReader reader;
    const CJsonValue* root = reader.Parse(text.data());
    // The reader still gives a tree for a damaged text (one cut short, for one): only a reply
    // read whole, without an error, is taken.
    if (!root || !reader.errorText.IsEmpty()) {
        errorText = CStrW(kStandBadReply);
        return false;
    }
    const CJsonValue* stand = StandObject(root);
    if (stand) {
        id = JsonValueToText(JsonFindMember(stand->firstChild, CStrW(u"id")));
        wkt = JsonValueToText(JsonFindMember(stand->firstChild, CStrW(u"geom")));
    }
    if (id.IsEmpty() || wkt.IsEmpty()) {
        errorText = CStrW(kStandNoStand);
        return false;
    }
    return true;
}

bool InfoWorker(CInfoJob* job)
{
    if (!job || !job->mapControl || !job->tools)
        return false;
    job->errorText.Empty();
    CStrW reply;
    if (!GetStandReply(job, reply))
        return false;
    CStrW id, wkt;
    if (!ReadStandReply(reply, id, wkt, job->errorText))
        return false;
    if (job->link)
        return HandOver(job, wkt, id);
    CFeature* outline = ReadOutline(job->tools, wkt);
    if (!outline)
        job->errorText = CStrW(kStandBadOutline);
    CStrW error;
    const bool added = AddStandToMap(*job, outline, id, &error);
    if (!added && job->errorText.IsEmpty())
        job->errorText = error;
    return added;
}

bool AddStandToMap(const CInfoJob& job, CFeature* feature, const CStrW& id, CStrW* error)
{
    MapControl* control = job.mapControl;
    CGisLayers* layers = control->GetLayers();
    CGisLayer* layer = layers ? layers->GetLayerByName(job.layerName.Utf8().c_str()) : nullptr;
    CStrW notAdded;
    notAdded.Format(kStandNotAdded, job.layerName);
    if (!layer) {
        job.tools->FreeObject(feature);
        if (error)
            *error = notAdded;
        return false;
    }
    FieldList* fields = layer->NewFieldList();
    if (fields)
        fields->SetValue("ID", id.Utf8().c_str());
    control->EnableDrawing(0);
    bool added = false;
    if (feature && layer->AddFeature(feature, fields, nullptr) && feature->id >= 0) {
        // The feature just added is selected by the id the layer gave it: the id text of the
        // server never becomes part of a selection filter.
        if (CGisSelection* selection = control->GetSelection())
            selection->SelectId(layer, feature->id, job.selectSeveral ? 1 : 0);
        added = true;
    } else if (error) {
        *error = notAdded;
    }
    job.tools->FreeObject(feature);
    control->EnableDrawing(1);
    control->Redraw();
    if (job.mapWorkDone)
        job.mapWorkDone();
    return added;
}

void CInfoLink::Cancel(CGeoTools* tools)
{
    std::lock_guard<std::mutex> lock(mutex);
    cancelled = true;
    if (client)
        client->Cancel();
    if (pending && tools)
        tools->FreeObject(pending);
    pending = nullptr;
    changed.notify_all();
}

void CInfoRequests::Start(const CInfoJob& job, Done done)
{
    JoinFinished();
    auto link = std::make_shared<CInfoLink>();
    link->context = context;
    CInfoJob copy = job;
    copy.link = link;
    Worker worker;
    worker.link = link;
    worker.tools = job.tools;
    ++liveThreads;
    worker.thread = std::thread([copy = std::move(copy), done = std::move(done)]() mutable {
        struct Alive {
            ~Alive() { --liveThreads; }
        } alive;
        const bool added = InfoWorker(&copy);
        const std::shared_ptr<CInfoLink> link = copy.link;
        std::lock_guard<std::mutex> lock(link->mutex);
        link->finished = true;
        link->changed.notify_all();
        if (link->cancelled || !done)
            return;
        copy.link.reset();
        QMetaObject::invokeMethod(
            link->context, [copy, added, done] { done(copy, added); }, Qt::QueuedConnection);
    });
    workers.push_back(std::move(worker));
}

void CInfoRequests::JoinFinished()
{
    std::erase_if(workers, [](Worker& w) {
        bool finished = false;
        {
            std::lock_guard<std::mutex> lock(w.link->mutex);
            finished = w.link->finished;
        }
        if (finished)
            w.thread.join();
        return finished;
    });
}

int CInfoRequests::Running()
{
    JoinFinished();
    return int(workers.size());
}

int CInfoRequests::WaitingForMap()
{
    int waiting = 0;
    for (const Worker& w : workers) {
        std::lock_guard<std::mutex> lock(w.link->mutex);
        waiting += w.link->waitingForMap ? 1 : 0;
    }
    return waiting;
}

int CInfoRequests::LiveThreads()
{
    return liveThreads;
}

bool CInfoRequests::CancelAll(int waitMs)
{
    for (Worker& w : workers)
        w.link->Cancel(w.tools);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool all = true;
    for (Worker& w : workers) {
        bool finished = false;
        {
            std::unique_lock<std::mutex> lock(w.link->mutex);
            finished = w.link->changed.wait_until(lock, deadline, [&] { return w.link->finished; });
        }
        if (finished) {
            w.thread.join();
        } else {
            w.thread.detach();  // it ends on its own; it shares nothing with the dialog any more
            all = false;
        }
    }
    workers.clear();
    return all;
}
