// The web object layer ("RXL:" sources): objects that an HTTP service returns for the
// rectangle being viewed, read from its XML reply, each with an identifier, a label, a tool
// tip, a link and a WKT geometry. The reader holds the objects of the last reply and hands
// out its own records; the layer is read-only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Feature.h"
#include "GeoRect.h"
#include "support/CStr.h"

class CFieldList;

// Coordinate system of the rectangles sent and the coordinates received: the national grid.
extern const char* const kWebObjectSRS;

class CWebObjectReader {
public:
    CWebObjectReader();
    ~CWebObjectReader();
    CWebObjectReader(const CWebObjectReader&) = delete;
    CWebObjectReader& operator=(const CWebObjectReader&) = delete;

    // Closes first; the address is the text without a leading "RXL:". True when the address
    // is longer than 10 characters. Nothing is fetched here.
    bool Open(const char* source);
    void Close();

    // (x1, y1) lower-left and (x2, y2) upper-right corner in the layer's coordinates. All four
    // 0 drops the rectangle (0). A rectangle inside the box of the objects held keeps them
    // (1); any other asks the service and gives the request's result (1 read, 0 failed).
    int SetFilterRect(double x1, double y1, double x2, double y2);

    // The records of the last reply, prepared for hand-out; null when no rectangle is set,
    // nothing is held or the end is reached. They stay with the reader.
    CFeature* GetFirst(int withFields);
    CFeature* GetNext(int withFields);
    // Attaches the attribute list of the record at the feature's id; false when there is none.
    bool ReadAttributes(CFeature* feature);
    void SetLabelExpression(const char* expression);

    int GetRecordCount() const { return static_cast<int>(records.size()); }
    const CGeoRect& GetExtent() const { return extent; }
    const char* GetUrl() const { return url.GetText(); }
    // OR of the geometry types of the records handed out since the reader was made.
    int GetTypeMask() const { return typeMask; }

    // Request time-outs in milliseconds (connection, whole transfer).
    void SetTimeouts(long connectMs, long totalMs);
    // The largest reply taken, in bytes; a larger one is refused with a log line.
    void SetReplyLimit(size_t bytes) { replyLimit = bytes; }

    // Replaces the records held by the objects of a reply's text; false when it is not an
    // objects document. (What a request does with the reply it received.)
    bool ReadReply(const std::string& reply);

    // The query text for a rectangle, appended to the address.
    static std::string FormatQuery(double minX, double minY, double maxX, double maxY);

    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;
    // 32 MiB: far more than the objects of one view, far less than what hurts the process.
    static constexpr size_t kMaxReplyBytes = size_t(32) << 20;

private:
    int Fetch();
    void FreeRecords();
    CFeature* Prepare(int position, int withFields);

    CStr url;
    bool hasFilterRect = false;
    CGeoRect filterRect;  // extent order, the rectangle of the last request
    const char* fieldNames[4] = {"id", "label", "ttip", "url"};
    CGeoRect extent;  // union of the boxes of the records held
    int labelField = -1;
    CStr labelExpr;
    int cursor = -1;
    std::vector<CFeature*> records;  // reply order
    std::vector<CFieldList*> lists;  // one per record
    int typeMask = 0;
    long connectTimeoutMs = kConnectTimeoutMs;
    long totalTimeoutMs = kTotalTimeoutMs;
    size_t replyLimit = kMaxReplyBytes;
};
