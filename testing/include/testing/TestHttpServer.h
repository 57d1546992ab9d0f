// The one small HTTP/1.1 server of the tests: listens on 127.0.0.1 on a free port, one thread per
// connection, records every request (head and body) and answers each with what the test's
// handler returns: a reply made from its fields, raw bytes sent as they are (for damaged
// replies), or no answer at all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestHttpRequest {
    std::string method;
    std::string line;    // the request line
    std::string target;  // path and query as sent
    std::string path;
    std::string query;  // after '?', "" when none
    std::string head;   // the whole request head, without the blank line that ends it
    std::string body;   // as many bytes as Content-Length says
    // Whether the head holds this exact header line.
    bool Has(const std::string& header) const
    {
        return (head + "\r\n").find("\r\n" + header + "\r\n") != std::string::npos;
    }
};

struct TestHttpReply {
    int status = 200;
    std::string contentType = "text/plain";  // no Content-Type line when empty
    std::string body;
    bool silent = false;  // accept the request and never answer
    std::string headers;  // further header lines, each ending in CRLF
    std::string raw;      // when set, sent as it is instead of a reply made from the fields

    // The bytes sent for this reply.
    std::string Bytes() const
    {
        if (!raw.empty())
            return raw;
        std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
        if (!contentType.empty())
            out += "Content-Type: " + contentType + "\r\n";
        return out + headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
};

class TestHttpServer {
public:
    using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

    explicit TestHttpServer(Handler h) : handler(std::move(h))
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;  // a free port
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listenFd, 16) != 0) {
            ::close(listenFd);
            listenFd = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        acceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~TestHttpServer() { Stop(); }

    void Stop()
    {
        if (stopping.exchange(true))
            return;
        if (acceptThread.joinable())
            acceptThread.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.swap(connections);
        }
        for (auto& t : threads)
            t.join();
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
    }

    bool Ok() const { return listenFd >= 0 && port > 0; }
    // How many connections were accepted so far.
    int Connections() const { return accepted; }
    int Port() const { return port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::vector<TestHttpRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    size_t RequestCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.size();
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }

private:
    void AcceptLoop()
    {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++accepted;
            std::lock_guard<std::mutex> lock(mutex);
            connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Waits for readable data or the server's stop; false on stop or time-out.
    bool WaitReadable(int fd, int totalMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
        while (!stopping && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    // Reads the request head and its body; false when the peer stops or sends no HTTP head.
    bool ReadRequest(int fd, TestHttpRequest& req)
    {
        std::string data;
        char buf[4096];
        size_t headEnd = std::string::npos;
        size_t want = 0;
        while (headEnd == std::string::npos || data.size() < headEnd + 4 + want) {
            if (data.size() > (1u << 20) || !WaitReadable(fd, 5000))
                return false;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            data.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos &&
                (headEnd = data.find("\r\n\r\n")) != std::string::npos)
                want = ContentLength(data.substr(0, headEnd));
        }
        req.head = data.substr(0, headEnd);
        req.body = data.substr(headEnd + 4, want);
        req.line = data.substr(0, data.find("\r\n"));
        size_t s1 = req.line.find(' ');
        size_t s2 = req.line.find(' ', s1 + 1);
        if (s1 == std::string::npos)
            return false;
        req.method = req.line.substr(0, s1);
        req.target = req.line.substr(s1 + 1, s2 == std::string::npos ? s2 : s2 - s1 - 1);
        size_t q = req.target.find('?');
        req.path = req.target.substr(0, q);
        req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
        return true;
    }

    static size_t ContentLength(const std::string& head)
    {
        const size_t at = head.find("\r\nContent-Length: ");
        return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 18, nullptr, 10);
    }

    void Serve(int fd)
    {
        TestHttpRequest req;
        if (!ReadRequest(fd, req)) {
            ::close(fd);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(req);
        }
        TestHttpReply reply = handler(req);
        if (reply.silent) {
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
            return;
        }
        const std::string out = reply.Bytes();
        size_t sent = 0;
        while (sent < out.size()) {
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes away.
        char buf[4096];
        if (WaitReadable(fd, 1000))
            while (::recv(fd, buf, sizeof buf, 0) > 0) { }
        ::close(fd);
    }

    Handler handler;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::thread acceptThread;
    std::mutex mutex;
    std::vector<std::thread> connections;
    std::vector<TestHttpRequest> requests;
};

// The value of one query parameter (name compared ignoring case), "" when absent.
inline std::string QueryParam(const std::string& query, const std::string& name)
{
    size_t at = 0;
    while (at <= query.size()) {
        size_t amp = query.find('&', at);
        std::string pair =
            query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        if (key.size() == name.size()) {
            bool same = true;
            for (size_t i = 0; i < key.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(key[i])) !=
                    std::tolower(static_cast<unsigned char>(name[i])))
                    same = false;
            if (same)
                return eq == std::string::npos ? "" : pair.substr(eq + 1);
        }
        if (amp == std::string::npos)
            break;
        at = amp + 1;
    }
    return "";
}
