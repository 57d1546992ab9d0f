#include "shell/HttpClient.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QStringDecoder>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "shell/AppData.h"

// The reply body as it arrives, held once, and whether it passed the limit.
struct CHttpClient::Received {
    CURL* handle = nullptr;
    std::string bytes;
    size_t limit = 0;
    bool started = false;
    bool tooLarge = false;
};

namespace {

const char16_t* const kUserAgent =
    u"User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:12.0) Gecko/20100101 Firefox/12.0";

// The longest request head libcurl sends: it builds the head (request line, Host line, header
// lines and the blank line) in a buffer of at most 1 MiB with its ending zero and, when the head
// does not fit, ends the request once connected, with nothing sent.
constexpr size_t kLongestRequestHead = (size_t(1) << 20) - 1;
// What libcurl may write into the head beyond the request's own lines (through a proxy, the line
// "Proxy-Connection: Keep-Alive").
constexpr size_t kRequestHeadRoom = 32;

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Takes a piece of the body. The first piece reserves the announced length once (no growth by
// copies); a body that is or would become larger than the limit stops the transfer at once.
size_t collect(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<CHttpClient::Received*>(user);
    const size_t n = size * count;
    if (!r->started) {
        r->started = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(r->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0) {
            if (static_cast<uint64_t>(announced) > r->limit) {
                r->tooLarge = true;
                return 0;
            }
            r->bytes.reserve(static_cast<size_t>(announced));
        }
    }
    if (n > r->limit - r->bytes.size()) {
        r->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    r->bytes.append(data, n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

const char16_t* verbName(int verb)
{
    switch (verb) {
    case HTTP_POST:
        return u"POST";
    case HTTP_PATCH:
        return u"PATCH";
    case HTTP_DELETE:
        return u"DELETE";
    default:
        return u"GET";
    }
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The bytes decoded straight into the string's own buffer, cut to what was written.
CStrW decodeInPlace(QStringDecoder& decoder, const std::string& bytes)
{
    CStrW r;
    const qsizetype room = decoder.requiredSpace(qsizetype(bytes.size()));
    auto* p = static_cast<char16_t*>(std::malloc(size_t(room + 1) * sizeof(char16_t)));
    if (!p)
        throw std::bad_alloc();
    QChar* begin = reinterpret_cast<QChar*>(p);
    const QChar* end =
        decoder.appendToBuffer(begin, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    const size_t n = size_t(end - begin);
    p[n] = 0;
    if (auto* shrunk = static_cast<char16_t*>(std::realloc(p, (n + 1) * sizeof(char16_t))))
        p = shrunk;
    r.text = p;
    if (p[0] == 0)
        r.Empty();
    return r;
}

}  // namespace

std::string EncodeUrlText(const std::string& url)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        bool keep = c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}", c);
        if (c == '%')
            keep = i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]);
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

CStrW EncodeQueryValue(const CStrW& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text.Utf8()) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return CStrW(out.c_str());
}

CStrW DecodeReplyBytes(const std::string& bytes, const std::string& contentType)
{
    std::string charset;
    const std::string ct = lower(contentType);
    const size_t at = ct.find("charset=");
    if (at != std::string::npos) {
        size_t b = at + 8;
        size_t e = b;
        if (b < ct.size() && ct[b] == '"') {
            ++b;
            e = ct.find('"', b);
        } else {
            e = ct.find_first_of("; \t", b);
        }
        charset = ct.substr(b, e == std::string::npos ? std::string::npos : e - b);
    }
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        QStringDecoder decoder(charset.c_str());
        if (decoder.isValid())
            return decodeInPlace(decoder, bytes);
    }
    return CStrW::FromUtf8(bytes);
}

CHttpClient::CHttpClient()
{
    globalInit();
    multi = curl_multi_init();
    SetReplyLimit(TheAppData().maxReplyBytes);
}

CHttpClient::~CHttpClient()
{
    Close();
    if (multi)
        curl_multi_cleanup(static_cast<CURLM*>(multi));
}

void CHttpClient::Close()
{
    if (easy) {
        curl_easy_cleanup(static_cast<CURL*>(easy));
        easy = nullptr;
    }
    headers.RemoveAll();
    host.Empty();
    port = 0;
    secureUrl = false;
    urlObject.Empty();
    requestPath.Empty();
    requestUrl.Empty();
}

void CHttpClient::Cancel()
{
    cancelled = true;
    if (multi)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void CHttpClient::SetTimeouts(int connectMs, int totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

int CHttpClient::Open(const CStrW& url)
{
    errorText.Empty();
    if (url.IsEmpty())
        return SetError(u"NULL parameeter pole lubatud");
    if (easy)
        Close();

    const std::string encoded = EncodeUrlText(url.Utf8());
    CURLU* u = curl_url();
    bool ok =
        u && curl_url_set(u, CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    char* scheme = nullptr;
    char* h = nullptr;
    char* p = nullptr;
    char* path = nullptr;
    char* query = nullptr;
    if (ok)
        ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
             curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK &&
             curl_url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK &&
             curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    if (ok && curl_url_get(u, CURLUPART_QUERY, &query, 0) != CURLUE_OK)
        query = nullptr;
    std::string s = scheme ? lower(scheme) : std::string();
    if (ok && s != "http" && s != "https")
        ok = false;
    long portNumber = p ? std::strtol(p, nullptr, 10) : 0;
    if (ok && (portNumber <= 0 || portNumber > 65535))
        ok = false;
    if (ok) {
        host = CStrW(h);
        port = static_cast<uint16_t>(portNumber);
        secureUrl = s == "https";
        std::string object = path ? path : "/";
        if (query) {
            object += '?';
            object += query;
        }
        urlObject = CStrW(object.c_str());
    }
    curl_free(scheme);
    curl_free(h);
    curl_free(p);
    curl_free(path);
    curl_free(query);
    curl_url_cleanup(u);
    if (!ok)
        return SetError(u"Invalid url :%s", url);

    easy = curl_easy_init();
    if (!easy || !multi)
        return SetError(u"Error connecting to %s://%s:%d", s, host, port);
    return 1;
}

int CHttpClient::Get(const CStrW& url, CStrW& reply, int kind)
{
    errorText.Empty();
    int result = Open(url);
    if (result)
        result = Request(CStrW(), CStrW(), reply, secureUrl, HTTP_GET, kind);
    // Keep the text of an error across the clean-up.
    CStrW error = errorText;
    Close();
    errorText = error;
    return result;
}

// The content type and accept lines of a request of the given kind and verb.
static void addKindHeaders(CStrList& headers, int kind, int verb)
{
    const char16_t* contentType;
    const char16_t* accept;
    switch (kind) {
    case HTTP_TEXT:
        contentType = verb == HTTP_GET ? u"Content-Type: text/plain; charset=utf-8"
                                       : u"Content-Type: application/x-www-form-urlencoded";
        accept = u"Accept: text/html";
        break;
    case HTTP_TEXT_XML:
        contentType = u"Content-Type: text/xml; charset=utf-8";
        accept = u"Accept: application/xhtml+xml,application/xml";
        break;
    case HTTP_XML:
        contentType = u"Content-Type: application/xml; charset=utf-8";
        accept = u"Accept: application/xhtml+xml,application/xml";
        break;
    case HTTP_JSON:
        contentType = u"Content-Type: application/json; charset=utf-8";
        accept = u"Accept: application/json";
        break;
    default:
        contentType = u"Content-Type: application/x-www-form-urlencoded; charset=utf-8";
        accept = u"Accept: text/html,application/xhtml+xml,application/xml,application/json";
        break;
    }
    headers.Add(contentType);
    headers.Add(accept);
    headers.Add(kUserAgent);
}

// Sets the verb and, for POST and PATCH, the body on the handle.
static void setVerb(CURL* c, int verb, const std::string* body)
{
    switch (verb) {
    case HTTP_POST:
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        break;
    case HTTP_PATCH:
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PATCH");
        break;
    case HTTP_DELETE:
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    default:
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        break;
    }
    if (body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str());
    }
}

void CHttpClient::SetTransferOptions(void* handle, const std::string& url, bool secure,
                                     curl_slist* list, Received* received)
{
    CURL* c = static_cast<CURL*>(handle);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed; a TLS request is never redirected to plain HTTP.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // A body announced larger than the limit is refused before any of it is read.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(received->limit));
    received->handle = c;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, received);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &cancelled);
}

// Runs the transfer on the multi handle, so that Cancel can wake it; its result code.
int CHttpClient::Perform()
{
    if (cancelled)
        return CURLE_ABORTED_BY_CALLBACK;
    CURL* c = static_cast<CURL*>(easy);
    CURLM* m = static_cast<CURLM*>(multi);
    curl_multi_add_handle(m, c);
    CURLcode code = CURLE_OK;
    for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
                code = msg->data.result;
                done = true;
            }
        }
        if (!done && cancelled) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (!done)
            curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(m, c);
    return code;
}

// The error text of a failed transfer; answers 0. The rows are the client's error table: a
// name that does not resolve shares the row of an address that is not valid, and every row
// names the whole address as it was asked for.
int CHttpClient::TransferError(int result, const Received& received)
{
    const int n = result;
    if (received.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return SetError(u"Serveri vastus on liiga suur! Lubatud on kuni %d baiti, URL: %s",
                        replyLimit, requestUrl);
    switch (static_cast<CURLcode>(result)) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return SetError(u"Server ei vasta! Veakood: %d, URL: %s", n, requestUrl);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return SetError(u"Vigane URL! Veakood: %d, URL: %s", n, requestUrl);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_ABORTED_BY_CALLBACK:
        return SetError(u"Kasutaja katkestas ühenduse");
    case CURLE_SSL_CERTPROBLEM:
        return SetError(u"Nõutakse sertifikaati");
    case CURLE_SSL_CONNECT_ERROR:
        return SetError(u"Sertifikaadi viga! Veakood: %d, URL: %s", n, requestUrl);
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
        return SetError(u"SSL sertifikaat ei kehti! Veakood: %d, URL: %s", n, requestUrl);
    default:
        return SetError(u"Ühendamisel tekkis viga! Veakood: %d, URL: %s", n, requestUrl);
    }
}

// Appends the decoded reply to reply and answers by the status: 1 for 200-299, else 0 with the
// status's error text. The received bytes are let go once decoded.
int CHttpClient::ReadReply(Received& received, CStrW& reply)
{
    CURL* c = static_cast<CURL*>(easy);
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        return SetError(u"Vigane staatuse info! Vea kood:%d URL: %s", 0, requestUrl);
    statusCode = static_cast<int>(status);
    char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    CStrW text = DecodeReplyBytes(received.bytes, type ? type : "");
    std::string().swap(received.bytes);
    const int length = text.GetLength();
    WriteAppLog(log, 3, u"Request len:   %d", length);

    const int st = statusCode;
    int result = 1;
    if (status >= 200 && status <= 299)
        result = 1;
    else if (status == 401)
        result = SetError(u"Õigused puuduvad!. Vea kood:%d URL: %s", st, requestUrl);
    else if (status >= 400 && status <= 499 && length > 0)
        result = SetError(u"%s", text);
    else if (status >= 400 && status <= 499)
        result = SetError(u"Päritud URL-i ei leitud. Vea kood:%d URL: %s", st, requestUrl);
    else if (status >= 500 && status <= 599)
        result = SetError(u"Tundmatu serveri viga. Vea kood:%d  URL:  %s", st, requestUrl);
    else
        result = SetError(u"Tundmatu viga: %d  URL: %s", st, requestUrl);
    // The reply takes the text itself when it holds nothing yet, so a long reply is not copied.
    if (reply.IsEmpty())
        reply = std::move(text);
    else
        reply.Append(text);
    return result;
}

int CHttpClient::Request(const CStrW& suffix, const CStrW& data, CStrW& reply, bool secure,
                         int verb, int kind)
{
    errorText.Empty();
    requestPath.Empty();
    statusCode = 0;
    const CStrW origin(FormatTextOf(u"%s://%s:%d", secure ? "https" : "http", host, port));
    requestUrl = origin;
    if (!easy)
        return SetError(u"Error connecting to %s", origin);
    addKindHeaders(headers, kind, verb);

    const bool body = verb == HTTP_POST || verb == HTTP_PATCH;
    std::string bodyBytes;
    requestPath = urlObject;
    requestPath.Append(suffix);
    if (body) {
        bodyBytes = data.Utf8();
        CStrW length;
        length.Format(u"Content-Length: %d", static_cast<int>(bodyBytes.size()));
        headers.Add(length);
        WriteAppLog(log, 3, u"%s: %s%s", verbName(verb), origin, data);
    } else {
        requestPath.Append(data);
    }
    requestUrl.Append(requestPath);
    if (!body)
        WriteAppLog(log, 3, u"%s: %s", verbName(verb), requestUrl);

    const std::string url = origin.Utf8() + EncodeUrlText(requestPath.Utf8());
    // The head at least as long as libcurl writes it (the whole address in the request line, as
    // it goes to a proxy, and the origin's in the Host line): an address too long for it is
    // refused before anything is sent.
    size_t head = std::char_traits<char16_t>::length(verbName(verb)) + 1 + url.size() +
                  std::strlen(" HTTP/1.0\r\n") + origin.Utf8().size() + std::strlen("Host: \r\n") +
                  std::strlen("\r\n") + kRequestHeadRoom;
    for (int i = 0; i < headers.GetCount(); ++i)
        head += Utf16ToUtf8(headers.GetAt(i)).size() + 2;
    if (head > kLongestRequestHead)
        return SetError(
            u"Vigane URL! Aadress on liiga pikk (%d baiti, HTTP klient saadab kuni %d), "
            u"URL: %s",
            url.size(), kLongestRequestHead - (head - url.size()), requestUrl);

    CURL* c = static_cast<CURL*>(easy);
    curl_easy_reset(c);

    WriteAppLog(log, 3, u"%s: %s", verbName(verb), requestUrl);
    curl_slist* list = nullptr;
    for (int i = 0; i < headers.GetCount(); ++i) {
        const std::string line = Utf16ToUtf8(headers.GetAt(i));
        list = curl_slist_append(list, line.c_str());
        WriteAppLog(log, 3, u"     %s", headers.GetAt(i));
    }
    WriteAppLog(log, 3, u"     %s", data);

    Received received;
    received.limit = static_cast<size_t>(replyLimit);
    SetTransferOptions(c, url, secure, list, &received);
    setVerb(c, verb, body ? &bodyBytes : nullptr);
    const int code = Perform();
    curl_slist_free_all(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK)
        return TransferError(code, received);
    return ReadReply(received, reply);
}
