// A small HTTP server on 127.0.0.1 for the client tests: one thread per connection, replies
// chosen by the request path, every request recorded.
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

class TestHttpServer {
public:
    // ReadRequest fills a Request from the bytes of one connection, and Serve stores a copy before
    // calling the handler.
    struct Request {
        std::string raw;     // everything received before the body
        std::string line;    // the request line
        std::string target;  // the path and query as sent
        std::string body;
        // The header must match a whole line, with a CRLF both before and after it. The request
        // line has no CRLF before it, so it never matches.
        bool Has(const std::string& header) const { return raw.find("\r\n" + header + "\r\n") != std::string::npos; }
    };
    // Answers the raw reply bytes for a request; an empty answer keeps the connection silent
    // until the server stops.
    using Handler = std::function<std::string(const Request&)>;

    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back into port
    // before the acceptor thread starts.
    explicit TestHttpServer(Handler h) : handler(std::move(h))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        ::listen(listener, 16);
        acceptor = std::thread([this] { Accept(); });
    }
    ~TestHttpServer()
    {
        // Setting stopping first ends the acceptor's 50 ms polls and any worker holding a silent
        // connection open. Joining the acceptor before the workers means no thread is added while
        // the vector is walked.
        stopping = true;
        acceptor.join();
        for (auto& t : workers)
            t.join();
        ::close(listener);
    }

    // headers must end each line with CRLF. Content-Length is always taken from the body, and the
    // reason phrase is always X.
    static std::string Reply(int status, const std::string& headers, const std::string& body)
    {
        return "HTTP/1.0 " + std::to_string(status) + " X\r\n" + headers + "Content-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A copy is returned under the lock, so callers can look at it while workers are still
        // adding.
        return requests;
    }
    int Connections() const { return connections; }

    int port = 0;

private:
    void Accept()
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // A 50 ms poll timeout means stopping is seen within about 50 ms, even when no client
            // ever connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            ++connections;
            // Each accepted socket gets its own worker. The counter also counts connections that
            // never send a valid request.
            workers.emplace_back([this, c] { Serve(c); });
        }
    }

    // Reads until the end of the headers and the body; false when the peer is not speaking HTTP
    // or the server stops.
    bool ReadRequest(int c, Request& r)
    {
        std::string data;
        char buf[4096];
        size_t headerEnd = std::string::npos;
        size_t want = 0;
        for (;;) {
            // The request is complete once the data holds the head, the blank line and
            // Content-Length more bytes. For example, a head ending at 100 with a length of 15
            // needs 119 bytes.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + want)
                break;
            pollfd p{c, POLLIN, 0};
            if (stopping)
                return false;
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            data.append(buf, size_t(n));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                // The length only counts when it is found before the end of the head, so a body
                // holding that text is not read as a length.
                const size_t cl = data.find("Content-Length: ");
                if (cl != std::string::npos && cl < headerEnd)
                    want = std::stoul(data.substr(cl + 16));
            }
            // More than 1 MiB of buffered data ends the read as a failure.
            if (data.size() > 1 << 20)
                return false;
        }
        // raw keeps the CRLF that ends the last header line, so Has matches that line too. The
        // body is cut to the length given.
        r.raw = data.substr(0, headerEnd + 2);
        r.body = data.substr(headerEnd + 4, want);
        r.line = data.substr(0, data.find("\r\n"));
        const size_t s1 = r.line.find(' ');
        const size_t s2 = r.line.rfind(' ');
        if (s1 == std::string::npos || s2 <= s1)
            return false;
        // The target lies between the first and last spaces, so a target holding spaces stays
        // whole.
        r.target = r.line.substr(s1 + 1, s2 - s1 - 1);
        return true;
    }

    void Serve(int c)
    {
        Request r;
        if (ReadRequest(c, r)) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                requests.push_back(r);
            }
            const std::string reply = handler(r);
            // An empty reply keeps the socket open and unanswered until the server stops, so the
            // client sees no answer.
            if (reply.empty()) {
                while (!stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        ::close(c);
    }

    Handler handler;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::vector<Request> requests;
};
