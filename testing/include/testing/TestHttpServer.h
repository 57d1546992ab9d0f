// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on a free port, records every request
// and answers each with what the test's handler returns (or never answers, when asked).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestHttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;   // after '?', "" when none
    std::string head;    // the whole request head
};

struct TestHttpReply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    bool silent = false;  // accept the request and never answer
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

    void Serve(int fd)
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            if (!WaitReadable(fd, 5000))
                break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, static_cast<size_t>(n));
        }
        if (head.find("\r\n\r\n") == std::string::npos) {
            ::close(fd);
            return;
        }
        TestHttpRequest req;
        req.head = head.substr(0, head.find("\r\n\r\n"));
        std::string line = head.substr(0, head.find("\r\n"));
        size_t s1 = line.find(' ');
        size_t s2 = line.find(' ', s1 + 1);
        req.method = line.substr(0, s1);
        req.target = line.substr(s1 + 1, s2 - s1 - 1);
        size_t q = req.target.find('?');
        req.path = req.target.substr(0, q);
        req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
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
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " +
                          reply.contentType +
                          "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + reply.body;
        size_t sent = 0;
        while (sent < out.size()) {
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes away.
        if (WaitReadable(fd, 1000))
            while (::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        ::close(fd);
    }

    Handler handler;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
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
        std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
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
