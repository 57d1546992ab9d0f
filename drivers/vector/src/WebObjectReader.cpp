/*
 * Serves "RXL:" sources: the backend hands each spatial filter to the reader, which builds a query
 * address from the rectangle, fetches it with libcurl under size and time limits, and parses the
 * XML reply into records and attribute lists kept side by side. Records are owned by the reader
 * and prepared in place on each hand-out, so a pointer from GetFirst or GetNext stays valid only
 * until the next request or Close. A rectangle must be set before any record is handed out, and a
 * new request is made only when the rectangle leaves the box of the objects already held.
 */
#include "WebObjectReader.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <curl/curl.h>

#include "FeatureRecords.h"
#include "Library.h"
#include "SourceBackend.h"
#include "SourceKinds.h"
#include "VectorSource.h"
#include "platform/numbers.h"
#include "WebObjectWkt.h"
#include "support/CFieldList.h"
#include "support/CLogger.h"

// A MapInfo CoordSys clause, the form that ParseSRSText reads; the backend reports it as the
// layer's system for both the rectangles sent and the geometries read.
const char* const kWebObjectSRS =
    "CoordSys Earth Projection 3, 115, \"m\", 24, 57.51755394, 58, 59.33333333, 500000.000, "
    "6375000.000";

namespace {

constexpr int kStringType = 4;  // OGR's string field type
// The width reported for each of the four text fields in GetFieldInfo.
constexpr int kFieldWidth = 200;

struct XmlDeleter {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

// libcurl's global state is made once for the process and never torn down: GDAL (the raster
// driver's WMS) uses libcurl in the same process, and a global clean-up while another thread
// transfers would pull the ground from under it.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// The reply as it arrives, up to its limit; a block past the limit ends the transfer.
struct ReplyBuffer {
    std::string text;
    size_t limit = 0;
    bool tooLarge = false;
};

// The libcurl write callback. Returning fewer bytes than it was given makes libcurl stop the
// transfer with an error, so tooLarge is what tells a size refusal apart from a network failure.
// The subtraction cannot wrap because text never grows past limit.
size_t AppendReply(char* data, size_t size, size_t count, void* userData)
{
    auto* reply = static_cast<ReplyBuffer*>(userData);
    const size_t n = size * count;
    if (n > reply->limit - reply->text.size()) {
        reply->tooLarge = true;
        return 0;
    }
    reply->text.append(data, n);
    return n;
}

bool HasWebScheme(const char* url)
{
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// The address as logged: without its query, which may carry keys.
std::string LoggedAddress(const char* url)
{
    std::string s = url;
    size_t q = s.find('?');
    return q == std::string::npos ? s : s.substr(0, q);
}

}  // namespace

CWebObjectReader::CWebObjectReader() = default;

CWebObjectReader::~CWebObjectReader()
{
    Close();
}

bool CWebObjectReader::Open(const char* source)
{
    Close();
    if (!source)
        return false;
    if (strncasecmp(source, "RXL:", 4) == 0)
        source += 4;
    url = source;
    return url.GetLength() > 10;
}

void CWebObjectReader::Close()
{
    url.Empty();
    hasFilterRect = false;
    filterRect = CGeoRect();
    labelField = -1;
    FreeRecords();
}

void CWebObjectReader::FreeRecords()
{
    for (CFeature* f : records) {
        // Records only borrow their lists through fields after Prepare or ReadAttributes; clearing
        // the pointer leaves the second loop as the lists' only owner.
        f->fields = nullptr;  // the lists are freed below
        ormidal::FreeFeatureRecord(f);
    }
    for (CFieldList* list : lists)
        delete list;
    records.clear();
    lists.clear();
    // The extent is reset to null so that SetFilterRect's containment test cannot match the box of
    // objects that are no longer held.
    extent = CGeoRect();
    cursor = -1;
}

void CWebObjectReader::SetTimeouts(long connectMs, long totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

std::string CWebObjectReader::FormatQuery(double minX, double minY, double maxX, double maxY)
{
    return FormatC("&width=1920&height=1080&e1=%.4f&n1=%.4f&e2=%.4f&n2=%.4f", minX, minY, maxX,
                   maxY);
}

int CWebObjectReader::SetFilterRect(double x1, double y1, double x2, double y2)
{
    // Dropping the rectangle keeps the records, but GetFirst and GetNext return nothing until a
    // rectangle is set again; that new rectangle is then tested against the extent that was kept.
    if (x1 == 0.0 && y1 == 0.0 && x2 == 0.0 && y2 == 0.0) {
        hasFilterRect = false;
        return 0;
    }
    filterRect.Set(x1, y1, x2, y2);
    hasFilterRect = true;
    // The objects held cover the rectangle: no request. The test is against the box of the
    // objects received, so an empty reply asks again at every rectangle.
    CGeoRect held = extent;
    CGeoRect wanted = filterRect;
    if (!held.IsNull() && CGeoRect::Contains(held, wanted))
        return 1;
    return Fetch();
}

int CWebObjectReader::Fetch()
{
    if (!hasFilterRect)
        return 0;
    FreeRecords();  // a failing request leaves the layer empty

    // filterRect holds x1, y2, x2, y1 (extent order of the corners as given).
    std::string address = std::string(url.GetText()) +
                          FormatQuery(filterRect[0], filterRect[3], filterRect[2], filterRect[1]);
    if (!HasWebScheme(address.c_str())) {
        WriteLog(&g_logger, "RXL: %s refused: only http and https addresses are accepted",
                 LoggedAddress(address.c_str()).c_str());
        return 0;
    }

    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        WriteLog(&g_logger, "RXL: no HTTP handle for %s", LoggedAddress(address.c_str()).c_str());
        return 0;
    }
    ReplyBuffer buffer;
    buffer.limit = replyLimit;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
    // MAXFILESIZE refuses a reply early when the server announces its size; AppendReply covers
    // replies whose size is not announced in advance.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
    // Redirects are limited to the same two schemes, so a redirect cannot lead the request to any
    // other protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    // Without signals, the time-outs do not depend on SIGALRM, which other threads of the process
    // may be using.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc;
    {
        // A slow or silent service must not hold up the other layers: the wait is made
        // without the driver lock.
        ormidal::DriverLockReleased unlocked;
        rc = curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    // Tested before rc, because the size refusal made in AppendReply shows up in rc only as a
    // write error.
    if (buffer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        WriteLog(&g_logger, "RXL: reply of %s refused: larger than %zu bytes",
                 LoggedAddress(address.c_str()).c_str(), replyLimit);
        return 0;
    }
    if (rc != CURLE_OK) {
        WriteLog(&g_logger, "RXL: request to %s failed: %s", LoggedAddress(address.c_str()).c_str(),
                 curl_easy_strerror(rc));
        return 0;
    }
    const std::string& reply = buffer.text;
    // A cheap substring test that skips the XML parse for replies plainly not meant for this
    // layer, such as error pages.
    if (reply.find("<objects>") == std::string::npos) {
        WriteLog(&g_logger, "RXL: reply of %s refused: it holds no <objects> element",
                 LoggedAddress(address.c_str()).c_str());
        return 0;
    }
    if (!ReadReply(reply)) {
        WriteLog(&g_logger, "RXL: reply of %s refused: it is not an objects document",
                 LoggedAddress(address.c_str()).c_str());
        return 0;
    }
    return 1;
}

bool CWebObjectReader::ReadReply(const std::string& reply)
{
    std::unique_ptr<CPLXMLNode, XmlDeleter> tree;
    {
        // The reply's faults are reported by the caller's log line.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        tree.reset(CPLParseXMLString(reply.c_str()));
        CPLPopErrorHandler();
    }
    const CPLXMLNode* root = tree.get();
    // CPLParseXMLString returns the declaration node first when one is present; the root element
    // is then its next element sibling.
    if (root && EQUAL(root->pszValue, "?xml")) {
        root = root->psNext;
        while (root && root->eType != CXT_Element)
            root = root->psNext;
    }
    if (!root || root->eType != CXT_Element || !EQUAL(root->pszValue, "objects"))
        return false;

    bool boxed = false;
    for (const CPLXMLNode* obj = root->psChild; obj; obj = obj->psNext) {
        if (obj->eType != CXT_Element)
            continue;
        const char* values[5];
        static const char* const names[5] = {"id", "label", "ttip", "url", "wkt"};
        for (int i = 0; i < 5; ++i)
            values[i] = CPLGetXMLValue(obj, names[i], "");
        // An object without an identifier or a WKT is skipped, while missing label, ttip or url
        // become empty strings.
        if (!*values[0] || !*values[4])
            continue;
        CFeature* record = ormidal::ReadWebObjectWkt(values[4]);
        if (!record)
            continue;
        auto* list = new CFieldList(4);
        for (int i = 0; i < 4; ++i)
            list->SetItem(i, values[i], kStringType);
        record->label = ormidal::CopyLabel(values[1]);
        // The id is the record's index in records and lists, which ReadAttributes and Prepare rely
        // on.
        record->id = static_cast<int32_t>(records.size());
        records.push_back(record);
        lists.push_back(list);
        // A record whose every vertex was dropped has no box to give.
        if (record->pointCount == 0)
            continue;
        // The first record with vertices sets the box, and later ones widen it; records with no
        // points are kept but never enlarge it.
        if (!boxed) {
            extent = record->bbox;
            boxed = true;
            continue;
        }
        if (record->bbox[0] < extent[0])
            extent[0] = record->bbox[0];
        if (record->bbox[1] > extent[1])
            extent[1] = record->bbox[1];
        if (record->bbox[2] > extent[2])
            extent[2] = record->bbox[2];
        if (record->bbox[3] < extent[3])
            extent[3] = record->bbox[3];
    }
    return true;
}

CFeature* CWebObjectReader::Prepare(int position, int withFields)
{
    CFeature* record = records[position];
    CFieldList* list = lists[position];
    std::free(record->label);
    // The label is rebuilt on every hand-out, so a label expression set after the request still
    // takes effect. With no match, field 1 ("label") is used.
    record->label = ormidal::CopyLabel(list->GetValueAt(labelField >= 0 ? labelField : 1));
    record->id = position;
    if (withFields)
        record->fields = list;
    // Accumulates across requests and is never reset, not even by Close.
    typeMask |= record->type;
    return record;
}

CFeature* CWebObjectReader::GetFirst(int withFields)
{
    if (!hasFilterRect || records.empty())
        return nullptr;
    cursor = 0;
    return Prepare(0, withFields);
}

CFeature* CWebObjectReader::GetNext(int withFields)
{
    if (!hasFilterRect || records.empty())
        return nullptr;
    ++cursor;
    if (cursor >= static_cast<int>(records.size())) {
        // The cursor is clamped at the end, so calling GetNext again keeps returning null rather
        // than moving further.
        cursor = static_cast<int>(records.size());
        return nullptr;
    }
    return Prepare(cursor, withFields);
}

bool CWebObjectReader::ReadAttributes(CFeature* feature)
{
    if (!feature || feature->id < 0 || feature->id >= static_cast<int>(lists.size()))
        return false;
    feature->fields = lists[feature->id];
    return true;
}

void CWebObjectReader::SetLabelExpression(const char* expression)
{
    labelField = -1;
    labelExpr = expression;
    if (!expression)
        return;
    // The expression must be exactly one of the field names, ignoring case; anything else leaves
    // labelField at -1, which means the label field.
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(expression, fieldNames[i]) == 0)
            labelField = i;
}

namespace {

// The driver's backend for "RXL:" sources.
class CWebObjectBackend final : public ormidal::SourceBackend {
public:
    bool Open(const char* name, int) override { return reader.Open(name); }
    bool GetExtent(CGeoRect* out) override
    {
        *out = reader.GetExtent();
        return true;
    }
    const char* GetSRSText() override { return kWebObjectSRS; }
    bool EndsWithClose() const override { return false; }
    bool KeepsRecords() const override { return true; }

    CFeature* GetFirstFeature(int withFields) override { return reader.GetFirst(withFields); }
    CFeature* GetNextFeature(int withFields) override { return reader.GetNext(withFields); }
    BOOL ReadAttributes(CFeature* feature) override { return reader.ReadAttributes(feature); }
    int GetFeatureCount() override { return reader.GetRecordCount(); }
    int GetGeometryTypes() override { return reader.GetTypeMask(); }

    // Four zeros (the map model clears the filter so before it walks or counts a layer's
    // objects) keep the rectangle: the objects of the last request stay the layer's objects.
    // Only an attribute filter drops it.
    void ClearSpatialFilter() override { }
    int SetSpatialFilterRect(double minX, double minY, double maxX, double maxY) override
    {
        return reader.SetFilterRect(minX, minY, maxX, maxY);
    }
    BOOL SetSpatialFilterGeometry(CFeature* feature) override { return feature ? 1 : 0; }
    BOOL SetAttributeFilter(const char*) override
    {
        // Dropping the rectangle hides the held objects from the walks until the next spatial
        // filter, which may reuse them without a request.
        reader.SetFilterRect(0, 0, 0, 0);
        return 1;
    }
    void SetLabelExpression(const char* expression) override
    {
        reader.SetLabelExpression(expression);
    }

    int GetFieldCount() override { return 4; }
    int GetFieldInfo(int index, char* name, int* type, int* width, int* precision) override
    {
        static const char* const names[4] = {"id", "label", "ttip", "url"};
        if (index < 0 || index > 3)
            return 0;
        if (name)
            ormidal::CopyTextCut(name, FIELD_NAME_BUFFER, names[index]);
        if (type)
            *type = kStringType;
        if (width)
            *width = kFieldWidth;
        if (precision)
            *precision = 0;
        return 1;
    }

    BOOL AddFeature(CFeature*, FieldList*) override { return FALSE; }
    BOOL UpdateFeature(CFeature*, FieldList*) override { return FALSE; }
    // Returns FALSE for additions and updates, so a writer can see that the layer refuses changes.
    BOOL DeleteFeature(CFeature*) override { return TRUE; }  // read-only: nothing deleted

private:
    CWebObjectReader reader;
};

std::unique_ptr<ormidal::SourceBackend> CreateWebObjectBackend(ormidal::BackendHost*)
{
    return std::make_unique<CWebObjectBackend>();
}

}  // namespace

// Binds the "RXL" source prefix to this backend's factory; each source gets its own reader.
ORMIDAL_REGISTER_BACKEND("RXL", SRC_WEBOBJECTS, CreateWebObjectBackend);
