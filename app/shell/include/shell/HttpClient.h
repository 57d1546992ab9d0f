// CHttpClient: the main program's synchronous HTTP client over libcurl.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "shell/AppLog.h"
#include "shell/StrW.h"

struct curl_slist;

// Verbs of CHttpClient::Request.
enum HttpVerb { HTTP_GET = 1, HTTP_POST = 2, HTTP_PATCH = 3, HTTP_DELETE = 4 };

// Content kinds: the Content-Type and Accept lines sent.
enum HttpContentKind { HTTP_TEXT = 1, HTTP_TEXT_XML = 2, HTTP_XML = 3, HTTP_JSON = 4 };

// The largest reply body taken when the setting maxReplyBytes gives none: far above any page
// of the service, far below what would put the program at risk.
constexpr int kDefaultReplyLimit = 64 << 20;

// One request at a time; callers make one client per use. Every failure answers 0 and leaves
// errorText holding the text (also written to the log at level 0 when log is set); texts that
// name the address give it whole, scheme included. A reply body larger than the reply limit
// is refused as soon as it is known to be larger: nothing of it is kept.
// TLS follows the URL's scheme; certificates and host names are checked.
class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Splits the URL (http or https) into host, port and object; 1 on success.
    int Open(const CStrW& url);
    // Open, then a GET of the URL; 1 when the server answered 200-299. The reply receives the
    // decoded reply text either way. Everything is closed again before it returns.
    int Get(const CStrW& url, CStrW& reply, int kind);
    // Sends the verb to the opened URL's object followed by suffix; data goes into the path
    // (GET, DELETE) or, as UTF-8, into the body (POST, PATCH). secure: over TLS.
    int Request(const CStrW& suffix, const CStrW& data, CStrW& reply, bool secure, int verb,
                int kind);
    // Formats errorText, logs it at level 0 when log is set and logErrors is on; answers 0.
    template <class... A> int SetError(std::u16string_view format, const A&... args)
    {
        errorText = CStrW(FormatTextOf(format, args...));
        if (errorText.IsEmpty())
            errorText.Empty();
        if (logErrors)
            WriteAppLog(log, 0, u"%s", errorText);
        return 0;
    }
    // Forgets the opened URL and the header list.
    void Close();

    // Cancels the request in progress, and every later one, from any thread: the request
    // returns at once with an error.
    void Cancel();
    // Time-outs of connecting and of the whole request, in milliseconds.
    void SetTimeouts(int connectMs, int totalMs);
    // The largest reply body taken, in bytes; from the setting maxReplyBytes when the client
    // is made.
    void SetReplyLimit(int64_t bytes) { replyLimit = bytes > 0 ? bytes : kDefaultReplyLimit; }
    int64_t GetReplyLimit() const { return replyLimit; }

    CStrW urlObject;    // path and query of the opened URL
    CStrW errorText;    // the last error, empty after success
    CStrW requestPath;  // the path of the last request
    CStrW requestUrl;   // the whole address of the last request, as the error texts give it
    uint16_t port = 0;
    CStrW host;
    bool secureUrl = false;  // the opened URL's scheme is https
    CAppLog* log = nullptr;
    // Off for a caller that writes the failure to the log itself (with what it was asking);
    // the traces are written either way.
    bool logErrors = true;
    CStrList headers;    // header lines of the next request
    int statusCode = 0;  // the last reply's status

    struct Received;  // the reply body as it arrives

private:
    void SetTransferOptions(void* handle, const std::string& url, bool secure, curl_slist* list,
                            Received* received);
    int Perform();
    int TransferError(int result, const Received& received);
    int ReadReply(Received& received, CStrW& reply);

    void* easy = nullptr;   // CURL*
    void* multi = nullptr;  // CURLM*, lives as long as the object so Cancel can wake it
    std::atomic<bool> cancelled{false};
    int connectTimeoutMs = 30000;
    int totalTimeoutMs = 180000;
    int64_t replyLimit = kDefaultReplyLimit;
};

// The reply bytes as text, by the charset of the Content-Type value (UTF-8 when none is given
// or the charset is unknown).
CStrW DecodeReplyBytes(const std::string& bytes, const std::string& contentType);

// The URL with every byte that may not stand in a URL as it is (spaces, controls, non-ASCII,
// quotes, angle brackets, ...) percent-encoded; '%' followed by two hex digits is kept.
std::string EncodeUrlText(const std::string& url);

// A text as the value of a URL query parameter: its UTF-8 bytes with everything but letters,
// digits and "-._~" percent-encoded, so that '&', '=', '#', '+' and blanks stay inside it.
CStrW EncodeQueryValue(const CStrW& text);
