/*
 * Tests the HTTP client against a local test server whose replies Route picks by path, and against
 * the request line and header lines that server records. The cases cover error texts, charset
 * decoding, time-outs, cancelling, address checks, TLS and the reply-size limit. Most tests use
 * the Http fixture, which gives each test its own server, and make a fresh CHttpClient for each
 * case. EndlessReplyServer covers a reply that never ends, and an openssl s_server run covers a
 * certificate the client must refuse. The tests expect 1 from the client on success, and 0 with
 * errorText set on failure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "shell/AppData.h"
#include "shell/FileRoutines.h"
#include "shell/HttpClient.h"
#include "test_util.h"
#include "testing/TestHttpServer.h"

namespace {

// A reply with exactly these header lines (no Content-Type unless they hold one).
TestHttpReply Reply(int status, const std::string& headers, const std::string& body)
{
    // Clearing contentType matters for cases such as /badutf8 and the bare statuses, which must
    // reach the client with no Content-Type line at all.
    TestHttpReply r;
    r.status = status;
    r.contentType.clear();
    r.headers = headers;
    r.body = body;
    return r;
}

// Each test path maps to a fixed reply, and an unknown path gets the same empty 404 as
// /status/404. The /echo prefix matches any deeper path or query. It answers with the request
// line, the body and two fixed non-ASCII letters joined by bars, so a test sees exactly what the
// client sent and that a UTF-8 reply was decoded.
TestHttpReply Route(const TestHttpRequest& r)
{
    const std::string& t = r.target;
    const std::string utf8 = "Content-Type: text/plain; charset=utf-8\r\n";
    // rfind with start 0 only matches at the front, so this is a prefix test.
    if (t.rfind("/echo", 0) == 0)
        return Reply(200, utf8, r.line + "|" + r.body + "|Šõ");
    if (t == "/status/404")
        return Reply(404, "", "");
    if (t == "/status/404body")
        return Reply(404, utf8, "Kiht puudub: õ");
    if (t == "/status/401")
        return Reply(401, "", "");
    if (t == "/status/500")
        return Reply(500, utf8, "internal");
    if (t == "/status/304")
        return Reply(304, "", "");
    if (t == "/status/201")
        return Reply(201, utf8, "made");
    if (t == "/redirect")
        return Reply(302, "Location: /echo?moved=1\r\n", "");
    if (t == "/latin1")
        return Reply(200, "Content-Type: text/plain; charset=ISO-8859-1\r\n", "\xF5un \xE4");
    if (t == "/baltic")
        return Reply(200, "Content-Type: text/html; charset=\"windows-1257\"\r\n", "\xD0\xF5");
    if (t == "/json")
        return Reply(200, "Content-Type: application/json\r\n", "{\"a\":\"\xC5\xA0\xC3\xB5\"}");
    // With no Content-Type the client falls back to UTF-8, and the test expects a replacement
    // character for the lone 0xFF and for the lead byte cut off at the end.
    if (t == "/badutf8")
        return Reply(200, "",
                     "a\xFF"
                     "b\xC3");
    if (t == "/unknowncharset")
        return Reply(200, "Content-Type: text/plain; charset=x-no-such\r\n", "\xC3\xB5");
    // For example /size/65536 answers 65536 bytes with a Content-Length line, which is exactly the
    // limit the bounding test sets.
    if (t.rfind("/size/", 0) == 0)  // n bytes of 'x'
        return Reply(200, utf8, std::string(std::stoul(t.substr(6)), 'x'));
    // The reply is built raw, so its body ends only when the connection closes, and the client
    // must count the bytes itself to enforce the limit.
    if (t.rfind("/nolength/", 0) == 0) {  // n bytes of 'x' without a Content-Length line
        TestHttpReply raw;
        raw.raw = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
                  std::string(std::stoul(t.substr(10)), 'x');
        return raw;
    }
    if (t.rfind("/wide/", 0) == 0)  // 'a' and n two-byte letters: every read boundary splits one
        return Reply(200, utf8, [&] {
            // For example /wide/2047 gives 1 + 4094 = 4095 bytes. Letter k takes bytes 2k-1 and
            // 2k, so a read boundary at byte 4096 falls between bytes 4095 and 4096, the two
            // halves of letter 2048.
            std::string body = "a";
            for (unsigned long i = std::stoul(t.substr(6)); i > 0; --i)
                body += "\xC3\xB5";
            return body;
        }());
    if (t == "/silent") {
        TestHttpReply silent;
        // A silent reply makes the server answer nothing, so the time-out and cancel tests get a
        // reply that never comes.
        silent.silent = true;
        return silent;
    }
    return Reply(404, "", "");
}

// Turns client texts into UTF-8 so they compare with the narrow literals in the tests.
std::string U(const CStrW& s)
{
    return s.Utf8();
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort()
{
    // The port is bound to 0 so the kernel picks a free one. It is read back and the socket is
    // closed without listening, so the failure table expects a connect to it to fail with code 7.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// Answers one request with a head without Content-Length and then a body that goes on until
// the client stops reading or kMaxBytes are sent; counts the body bytes sent.
class EndlessReplyServer {
public:
    // 32 MiB caps the endless body, so the serving thread ends even against a client that keeps
    // reading. The limit test expects Sent to stay below it.
    static constexpr size_t kMaxBytes = 32u << 20;

    EndlessReplyServer()
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd, 4);
        socklen_t n = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    ~EndlessReplyServer()
    {
        stop = true;
        thread.join();
        ::close(listenFd);
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    size_t Sent() const { return sent; }

private:
    // Only one connection is served. The waits step in 20 ms polls so that stop can end them, even
    // when no client ever connects.
    void Serve()
    {
        pollfd p{listenFd, POLLIN, 0};
        while (!stop && ::poll(&p, 1, 20) <= 0) { }
        if (stop)
            return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        std::string head;
        char buf[4096];
        // Only the end of the request head is looked for; its content is ignored.
        while (!stop && head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got <= 0)
                break;
            head.append(buf, size_t(got));
        }
        // The head has no Content-Length, so the client can only learn where the body ends when
        // the connection closes.
        const std::string start = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        const std::string piece(16384, 'x');
        while (!stop && sent < kMaxBytes) {
            // Waiting for POLLOUT stalls the loop while the client is not reading, without
            // blocking the check of stop. A failed send means the peer has closed.
            pollfd w{fd, POLLOUT, 0};
            if (::poll(&w, 1, 20) <= 0)
                continue;
            const ssize_t put = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
            if (put <= 0)
                break;  // the client went away
            // sent is atomic because the test thread reads it through Sent while this thread adds
            // to it.
            sent += size_t(put);
        }
        ::close(fd);
    }

    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<size_t> sent{0};
    std::thread thread;
};

}  // namespace

// gtest builds the fixture anew for each test, so each test starts with a server that has no
// recorded requests and no connections.
class Http : public ::testing::Test {
protected:
    TestHttpServer server{Route};
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server.Port()); }
    CStrW Url(const std::string& path) const { return CStrW((Base() + path).c_str()); }
};

TEST_F(Http, GetEncodesTheQueryAndSendsTheHeaders)
{
    CHttpClient c;
    CStrW reply(u"before:");
    // The expected line shows the encoding: "Tõnismägi 5" becomes T%C3%B5nism%C3%A4gi%205, the
    // quotes become %22, and the %25 already in the address is passed on as it is, not encoded
    // twice.
    ASSERT_EQ(c.Get(Url("/echo?q=Tõnismägi 5&x=\"a\"&p=50%25"), reply, HTTP_TEXT), 1)
        << U(c.errorText);
    EXPECT_EQ(c.errorText.text, nullptr);
    // The reply still starts with "before:", so Get appends to what the string already held.
    EXPECT_EQ(U(reply),
              "before:GET /echo?q=T%C3%B5nism%C3%A4gi%205&x=%22a%22&p=50%25 HTTP/1.0||Šõ");
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].Has("Content-Type: text/plain; charset=utf-8"));
    EXPECT_TRUE(reqs[0].Has("Accept: text/html"));
    EXPECT_TRUE(reqs[0].Has(
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:12.0) Gecko/20100101 Firefox/12.0"));
    EXPECT_TRUE(reqs[0].Has("Host: 127.0.0.1:" + std::to_string(server.Port())));
    // Everything is closed again.
    EXPECT_EQ(c.port, 0);
    EXPECT_EQ(c.host.text, nullptr);
    EXPECT_EQ(c.headers.GetCount(), 0);
}

// The cases fix which statuses take the reply body as the error text (404body) and which take a
// table text holding the code and the address. They also show that 500 keeps its body in the
// reply, that 304 counts as a failure and that 201 counts as success.
TEST_F(Http, ErrorStatuses)
{
    const std::string hp = "http://127.0.0.1:" + std::to_string(server.Port());
    struct Case {
        std::string path;
        int result;
        std::string error;
        std::string reply;
    } cases[] = {
        {"/status/404", 0, "Päritud URL-i ei leitud. Vea kood:404 URL: " + hp + "/status/404", ""},
        {"/status/404body", 0, "Kiht puudub: õ", "Kiht puudub: õ"},
        {"/status/401", 0, "Õigused puuduvad!. Vea kood:401 URL: " + hp + "/status/401", ""},
        {"/status/500", 0, "Tundmatu serveri viga. Vea kood:500  URL:  " + hp + "/status/500",
         "internal"},
        {"/status/304", 0, "Tundmatu viga: 304  URL: " + hp + "/status/304", ""},
        {"/status/201", 1, "", "made"},
    };
    for (const Case& k : cases) {
        CHttpClient c;
        CStrW reply;
        EXPECT_EQ(c.Get(Url(k.path), reply, HTTP_TEXT), k.result) << k.path;
        EXPECT_EQ(U(c.errorText), k.error) << k.path;
        EXPECT_EQ(U(reply), k.reply) << k.path;
    }
}

TEST_F(Http, FollowsARedirect)
{
    CHttpClient c;
    CStrW reply;
    // The echoed request line is the one for the Location target, so the client made a second
    // request and returned only its reply.
    ASSERT_EQ(c.Get(Url("/redirect"), reply, HTTP_TEXT), 1) << U(c.errorText);
    EXPECT_EQ(U(reply), "GET /echo?moved=1 HTTP/1.0||Šõ");
}

TEST_F(Http, RepliesAreDecodedByTheirCharset)
{
    struct Case {
        const char* path;
        std::u16string want;
    } cases[] = {
        {"/latin1", u"õun ä"},           {"/baltic", u"Šõ"},  // windows-1257
        {"/json", u"{\"a\":\"Šõ\"}"},                         // no charset: UTF-8
        {"/badutf8", u"a\uFFFDb\uFFFD"}, {"/unknowncharset", u"õ"},
    };
    // The cases expect a charset given in quotes (/baltic) to be honoured. With no charset, or
    // with one the client does not know, the two UTF-8 bytes are expected to come out as one
    // letter.
    for (const Case& k : cases) {
        CHttpClient c;
        CStrW reply;
        EXPECT_EQ(c.Get(Url(k.path), reply, HTTP_JSON), 1) << k.path;
        EXPECT_EQ(std::u16string(reply.View()), k.want) << k.path;
    }
}

// Replies are read in blocks: lengths at and around whole blocks, and letters split between two
// blocks, come through complete.
TEST_F(Http, RepliesOfWholeBlocksAndLettersAcrossBlocks)
{
    for (unsigned long n : {0ul, 1ul, 4093ul, 4094ul, 4095ul, 8188ul, 12282ul, 65536ul}) {
        CHttpClient c;
        CStrW reply;
        ASSERT_EQ(c.Get(Url("/size/" + std::to_string(n)), reply, HTTP_TEXT), 1)
            << n << U(c.errorText);
        EXPECT_EQ(std::u16string(reply.View()), std::u16string(n, u'x')) << n;
    }
    // Bodies of 4095, 4097, 8189 and 20001 bytes put letters across one or more read boundaries.
    for (unsigned long n : {2047ul, 2048ul, 4094ul, 10000ul}) {
        CHttpClient c;
        CStrW reply;
        ASSERT_EQ(c.Get(Url("/wide/" + std::to_string(n)), reply, HTTP_TEXT), 1)
            << n << U(c.errorText);
        EXPECT_EQ(std::u16string(reply.View()), u"a" + std::u16string(n, u'\u00F5')) << n;
    }
}

TEST_F(Http, SilentServerEndsWithinTheTimeOut)
{
    CHttpClient c;
    // The expected times test the second value: the call takes at least 600 ms, allowing for timer
    // slack under the 700 given, and ends well before the first value of 5000 would.
    c.SetTimeouts(5000, 700);
    CStrW reply;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Get(Url("/silent"), reply, HTTP_TEXT), 0);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(600));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(U(c.errorText), "Server ei vasta! Veakood: 28, URL: http://127.0.0.1:" +
                                  std::to_string(server.Port()) + "/silent");
}

TEST_F(Http, CancelFromAnotherThread)
{
    CHttpClient c;  // the default time-outs: minutes
    CStrW reply;
    // Cancels once the request has reached the server, so the client is waiting for the reply.
    const size_t sent = server.RequestCount();
    // The canceller thread writes the cancel time just before Cancel, and the main thread reads it
    // only after the join.
    std::atomic<std::chrono::steady_clock::time_point> cancelled{};
    std::thread canceller([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The canceller waits until the server's request count has grown, capped at 30 s, so
        // Cancel comes while Get is already waiting for the silent reply rather than before it
        // connects.
        while (server.RequestCount() == sent && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancelled = std::chrono::steady_clock::now();
        c.Cancel();
    });
    EXPECT_EQ(c.Get(Url("/silent"), reply, HTTP_TEXT), 0);
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_GT(server.RequestCount(), sent) << "the request reached the server before the cancel";
    // The time is measured from the cancel, not from the start, so the slow default time-outs have
    // no part in it.
    const auto took = ended - cancelled.load();
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(U(c.errorText), "Kasutaja katkestas ühenduse");
    // A cancelled client sends nothing more.
    const int before = server.Connections();
    // The same client is used again after the cancel, and the connection count shows it did not
    // even connect.
    EXPECT_EQ(c.Get(Url("/echo"), reply, HTTP_TEXT), 0);
    EXPECT_EQ(server.Connections(), before);
}

TEST_F(Http, BadUrlsMakeNoConnection)
{
    struct Case {
        const char16_t* url;
        std::string error;
    } cases[] = {
        {u"", "NULL parameeter pole lubatud"},
        {u"ftp://127.0.0.1/x", "Invalid url :ftp://127.0.0.1/x"},
        {u"nonsense", "Invalid url :nonsense"},
        {u"file:///etc/passwd", "Invalid url :file:///etc/passwd"},
        {u"http://127.0.0.1:99999/", "Invalid url :http://127.0.0.1:99999/"},
    };
    for (const Case& k : cases) {
        CHttpClient c;
        CStrW reply;
        EXPECT_EQ(c.Get(CStrW(k.url), reply, HTTP_TEXT), 0);
        EXPECT_EQ(U(c.errorText), k.error);
    }
    // The connection count is checked once, after all cases, so every bad address must fail before
    // any socket reaches the server. The empty address gets its own text, and port 99999 lies
    // outside the port range.
    EXPECT_EQ(server.Connections(), 0);
}

// libcurl sends a request's head (request line, Host line, header lines, blank line) of at most
// 1 MiB less one byte, and ends a longer one once connected, having sent nothing. The client
// refuses an address whose request would not fit before it connects, with the reason; an address
// a little shorter than what libcurl sends goes whole.
TEST_F(Http, AnAddressLongerThanTheClientSendsIsRefusedBeforeItIsSent)
{
    const std::string lines =
        "GET /echo? HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
        "\r\nContent-Type: text/plain; charset=utf-8\r\nAccept: text/html\r\n"
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:12.0) Gecko/20100101 "
        "Firefox/12.0\r\n\r\n";
    // Adding notSent bytes of query to the head makes it exactly 1 MiB, one byte more than libcurl
    // sends. For example, a head of 200 bytes with an empty query gives 1048376.
    const size_t notSent = (size_t(1) << 20) - lines.size();  // the shortest query libcurl fails
    const std::string refused = "Vigane URL! Aadress on liiga pikk (";
    const struct {
        size_t query;
        bool sent;
    } cases[] = {{notSent - 100, true}, {notSent, false}, {1900000, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        const std::string url = Base() + "/echo?" + std::string(k.query, 'q');
        // The count is read per case, so nothing sent in an earlier case counts against this one.
        const int connections = server.Connections();
        CHttpClient c;
        CStrW reply;
        EXPECT_EQ(c.Get(CStrW(url.c_str()), reply, HTTP_TEXT), k.sent ? 1 : 0);
        const std::string error = U(c.errorText);
        if (k.sent) {
            EXPECT_EQ(error, "");
            // EXPECT_TRUE prints only the outcome on failure, not the megabyte-long strings it
            // compares.
            EXPECT_TRUE(U(reply) == "GET /echo?" + std::string(k.query, 'q') + " HTTP/1.0||Šõ");
        } else {
            // On failure only the first 200 characters are printed.
            EXPECT_EQ(error.substr(0, refused.size()), refused) << error.substr(0, 200);
            EXPECT_TRUE(error.ends_with(url)) << "the whole address";
            EXPECT_EQ(server.Connections(), connections) << "nothing is sent";
            EXPECT_TRUE(reply.IsEmpty());
        }
    }
}

TEST_F(Http, TlsFollowsTheScheme)
{
    // An https URL speaks TLS even on a port that is not 443: the plain server sees no request.
    CHttpClient c;
    // Short time-outs let the TLS handshake against the plain server end quickly.
    c.SetTimeouts(1000, 1000);
    CStrW reply;
    EXPECT_EQ(c.Get(CStrW(("https://127.0.0.1:" + std::to_string(server.Port()) + "/echo").c_str()),
                    reply, HTTP_TEXT),
              0);
    EXPECT_FALSE(c.errorText.IsEmpty());
    // The https call is made first, so an empty request list means it sent nothing the plain
    // server could read.
    EXPECT_TRUE(server.Requests().empty());
    // An http URL speaks plain HTTP.
    EXPECT_EQ(c.Get(Url("/echo"), reply, HTTP_TEXT), 1);
}

// Each failure carries its own row of the error table and the address as it was asked for.
TEST_F(Http, EachFailureHasItsTextAndTheWholeAddress)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        std::string url;
        std::string error;
    } cases[] = {
        {"https://nonexistent.invalid/otsi?q=Tõnismägi",
         "Vigane URL! Veakood: 6, URL: "
         "https://nonexistent.invalid:443/otsi?q=T%C3%B5nism%C3%A4gi"},
        {"http://nonexistent.invalid:8080/x",
         "Vigane URL! Veakood: 6, URL: http://nonexistent.invalid:8080/x"},
        {closed + "/x", "Server ei vasta! Veakood: 7, URL: " + closed + "/x"},
        {Base() + "/silent", "Server ei vasta! Veakood: 28, URL: " + Base() + "/silent"},
        {"http://[::1/x", "Invalid url :http://[::1/x"},
        {"http://exa mple.ee/otsi", "Invalid url :http://exa mple.ee/otsi"},
        {"http://:80/", "Invalid url :http://:80/"},
    };
    for (const Case& k : cases) {
        CHttpClient c;
        c.SetTimeouts(5000, 700);
        CStrW reply;
        EXPECT_EQ(c.Get(CStrW(k.url.c_str()), reply, HTTP_TEXT), 0) << k.url;
        EXPECT_EQ(U(c.errorText), k.error);
        EXPECT_TRUE(reply.IsEmpty()) << k.url;
    }
}

// Replies up to the limit come whole; one byte more is refused with its own text, with or
// without a Content-Length, and nothing of it is kept.
TEST_F(Http, RepliesAreBoundedByTheLimit)
{
    constexpr int kLimit = 65536;
    const std::string tooLarge = "Serveri vastus on liiga suur! Lubatud on kuni 65536 baiti, URL: ";
    const struct {
        std::string path;
        bool taken;
    } cases[] = {
        {"/size/65536", true},      {"/size/65537", false},       {"/nolength/65536", true},
        {"/nolength/65537", false}, {"/nolength/3000000", false},
    };
    for (const auto& k : cases) {
        CHttpClient c;
        // Each case uses a new client, so the limit is set again every time.
        c.SetReplyLimit(kLimit);
        CStrW reply;
        EXPECT_EQ(c.Get(Url(k.path), reply, HTTP_TEXT), k.taken ? 1 : 0) << k.path;
        if (k.taken) {
            // The body is all 'x', so its length in UTF-16 units equals its length in bytes.
            EXPECT_EQ(reply.GetLength(), kLimit) << k.path;
            EXPECT_TRUE(c.errorText.IsEmpty()) << k.path;
        } else {
            EXPECT_TRUE(reply.IsEmpty()) << k.path;
            // Neither case keeps part of the reply: the refusal leaves reply empty, and the error
            // text ends with the address.
            EXPECT_EQ(U(c.errorText), tooLarge + Base() + k.path);
        }
    }
}

// A body without an end and without a length is dropped as soon as it passes the limit: the
// client neither waits for the time-out nor takes what the server goes on sending.
TEST(HttpReplyLimit, EndlessReplyStopsAtTheLimit)
{
    EndlessReplyServer server;
    CHttpClient c;
    c.SetReplyLimit(256 * 1024);
    // The second time-out of 60 s is far above the 10 s bound checked below, so only the limit can
    // end the call in time.
    c.SetTimeouts(5000, 60000);
    CStrW reply;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Get(CStrW(server.Url("/eraldis").c_str()), reply, HTTP_TEXT), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(U(c.errorText), "Serveri vastus on liiga suur! Lubatud on kuni 262144 baiti, URL: " +
                                  server.Url("/eraldis"));
    EXPECT_TRUE(reply.IsEmpty());
    // The server sent less than its cap, so the client closed the connection instead of reading
    // on.
    EXPECT_LT(server.Sent(), EndlessReplyServer::kMaxBytes);
}

// The limit comes from the setting maxReplyBytes; none, or a value below 1, is the default.
TEST(HttpReplyLimit, TakenFromTheSetting)
{
    // The global setting is saved and put back, so later tests see it unchanged. A client is made
    // for each value because the limit is read when it is built.
    const int kept = TheAppData().maxReplyBytes;
    for (const auto& [setting, limit] :
         {std::pair{0, kDefaultReplyLimit}, {4096, 4096}, {-5, kDefaultReplyLimit}}) {
        TheAppData().maxReplyBytes = setting;
        CHttpClient c;
        EXPECT_EQ(c.GetReplyLimit(), limit) << setting;
    }
    TheAppData().maxReplyBytes = kept;
    EXPECT_EQ(kDefaultReplyLimit, 64 << 20);
}

TEST_F(Http, RequestVerbsBodiesAndContentKinds)
{
    CHttpClient c;
    ASSERT_EQ(c.Open(Url("/echo/api?k=1")), 1);
    EXPECT_EQ(U(c.urlObject), "/echo/api?k=1");
    EXPECT_EQ(c.port, server.Port());
    CStrW reply;
    // The body is 14 characters, but Õ takes two bytes in UTF-8, so the Content-Length is 15.
    EXPECT_EQ(c.Request(CStrW(), CStrW(u"{\"nimi\":\"Õie\"}"), reply, false, HTTP_POST, HTTP_JSON),
              1)
        << U(c.errorText);
    EXPECT_EQ(U(reply), "POST /echo/api?k=1 HTTP/1.0|{\"nimi\":\"Õie\"}|Šõ");
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].Has("Content-Type: application/json; charset=utf-8"));
    EXPECT_TRUE(reqs[0].Has("Accept: application/json"));
    EXPECT_TRUE(reqs[0].Has("Content-Length: 15"));

    reply.Empty();
    ASSERT_EQ(c.Open(Url("/echo")), 1);
    // Each Request here follows its own Open. The path "/7" and the query "?x=1" are appended to
    // the opened /echo, which gives /echo/7?x=1 in both the request line and requestPath.
    EXPECT_EQ(c.Request(CStrW(u"/7"), CStrW(u"?x=1"), reply, false, HTTP_DELETE, HTTP_XML), 1);
    EXPECT_EQ(U(reply), "DELETE /echo/7?x=1 HTTP/1.0||Šõ");
    EXPECT_EQ(U(c.requestPath), "/echo/7?x=1");
    reqs = server.Requests();
    EXPECT_TRUE(reqs.back().Has("Content-Type: application/xml; charset=utf-8"));

    reply.Empty();
    ASSERT_EQ(c.Open(Url("/echo")), 1);
    // Content kind 1 is expected to send a form Content-Type with no charset, and kind 9 on the
    // next request to send a wide Accept list.
    EXPECT_EQ(c.Request(CStrW(), CStrW(u"a=1"), reply, false, HTTP_PATCH, 1), 1);
    EXPECT_EQ(U(reply), "PATCH /echo HTTP/1.0|a=1|Šõ");
    EXPECT_TRUE(server.Requests().back().Has("Content-Type: application/x-www-form-urlencoded"));

    reply.Empty();
    ASSERT_EQ(c.Open(Url("/echo")), 1);
    EXPECT_EQ(c.Request(CStrW(), CStrW(), reply, false, HTTP_GET, 9), 1);
    EXPECT_TRUE(server.Requests().back().Has(
        "Accept: text/html,application/xhtml+xml,application/xml,application/json"));
}

TEST_F(Http, TracesAndErrorsGoToTheLog)
{
    TempDir dir;
    CAppLog log;
    log.SetFolder(CStrW(dir.path.c_str()));
    // At level 3 the log is expected to hold the request line, each header line indented, the
    // request length and the table text of the failed call, each after a closing brace.
    log.SetLevel(3);
    CHttpClient c;
    c.log = &log;
    CStrW reply;
    c.Get(Url("/echo?a=1"), reply, HTTP_TEXT);
    c.Get(Url("/status/404"), reply, HTTP_TEXT);
    const std::string text = ReadAll(log.GetLastFile().Utf8());
    const std::string hp = "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_NE(text.find("} GET: " + hp + "/echo?a=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("}      Accept: text/html\n"), std::string::npos);
    EXPECT_NE(text.find("} Request len:   26\n"), std::string::npos);
    EXPECT_NE(text.find("} Päritud URL-i ei leitud. Vea kood:404 URL: " + hp + "/status/404\n"),
              std::string::npos);
}

// Whether a server on 127.0.0.1 accepts a connection on that port within the limit; the probe
// connection is closed at once.
static bool AcceptsWithin(uint16_t port, std::chrono::steady_clock::duration limit)
{
    // The do-while makes at least one attempt even with a zero limit, and retries are 50 ms apart.
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool accepted =
            s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (s >= 0)
            ::close(s);
        if (accepted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(HttpTls, UntrustedCertificateIsRefused)
{
    TempDir dir;
    const CStrW key((dir.path + "/key.pem").c_str()), cert((dir.path + "/cert.pem").c_str());
    if (RunCommand(CStrW(u"openssl"),
                   {CStrW(u"req"), CStrW(u"-x509"), CStrW(u"-newkey"), CStrW(u"ec"),
                    CStrW(u"-pkeyopt"), CStrW(u"ec_paramgen_curve:prime256v1"), CStrW(u"-nodes"),
                    CStrW(u"-keyout"), key, CStrW(u"-out"), cert, CStrW(u"-subj"),
                    CStrW(u"/CN=127.0.0.1"), CStrW(u"-days"), CStrW(u"1")},
                   30000) != 0)
        GTEST_SKIP() << "no openssl to make a certificate";
    // A free port for the TLS server.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    // The port comes from binding to 0 and closing again. The server is then told to listen on it.
    const std::string port = std::to_string(ntohs(a.sin_port));
    ::close(s);
    // Two connections end the server: the probe that finds it listening, then the client's.
    std::thread server([&] {
        // -naccept 2 ends s_server after the probe and the client, so the join at the end returns.
        RunCommand(CStrW(u"openssl"),
                   {CStrW(u"s_server"), CStrW(u"-accept"), CStrW(("127.0.0.1:" + port).c_str()),
                    CStrW(u"-cert"), cert, CStrW(u"-key"), key, CStrW(u"-www"), CStrW(u"-quiet"),
                    CStrW(u"-naccept"), CStrW(u"2")},
                   60000);
    });
    const bool listening = AcceptsWithin(ntohs(a.sin_port), std::chrono::seconds(30));
    if (!listening) {
        // Joining here waits for the server command to end on its own, within its 60 s limit,
        // before the test fails.
        server.join();
        FAIL() << "openssl s_server did not listen on port " << port;
    }
    CHttpClient c;
    // The refusal comes from the handshake, however long a busy machine takes for it.
    c.SetTimeouts(30000, 30000);
    CStrW reply;
    EXPECT_EQ(c.Get(CStrW(("https://127.0.0.1:" + port + "/").c_str()), reply, HTTP_TEXT), 0);
    // A refused certificate is expected to give the same text that a cancel gives.
    EXPECT_EQ(U(c.errorText), "Kasutaja katkestas ühenduse");
    EXPECT_TRUE(reply.IsEmpty());
    server.join();
}

TEST(HttpQueryValue, EncodesEverythingButUnreservedCharacters)
{
    const struct {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"Tõravere", "T%C3%B5ravere"},  {u"77", "77"},
        {u"a&id=1#x", "a%26id%3D1%23x"}, {u"1 2+3;4/5?%", "1%202%2B3%3B4%2F5%3F%25"},
        {u"Aa-._~", "Aa-._~"},           {u"", ""},
    };
    // Only letters, digits and - . _ ~ pass through unchanged. Everything else is percent-encoded
    // as UTF-8 bytes, including % and /, and an empty value stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(EncodeQueryValue(CStrW(c.text)).Utf8(), c.encoded);
}
