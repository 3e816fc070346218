#pragma once
// A loopback HTTP server that never finishes an answer, for deadlines: it reads each request
// whole (an upload's body included) and then, by its kind, sends a complete head announcing a
// body and a few bytes of it, or a status line and half a header, and nothing more. Connections
// stay open until the client lets go of them or the server goes. One thread per connection,
// blocking sockets, 127.0.0.1 only (support/loopback_socket_server.h).
#include <sys/socket.h>

#include <QString>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string>

#include "support/loopback_socket_server.h"

namespace zerlin::testing {

class StallingHttpServer {
public:
    enum class Stall { kAfterHeaders, kInHeaders };

    explicit StallingHttpServer(Stall stall) : stall_(stall) {}
    StallingHttpServer(const StallingHttpServer&) = delete;
    StallingHttpServer& operator=(const StallingHttpServer&) = delete;

    bool listening() const { return server_.listening(); }
    /// "http://127.0.0.1:<port>" without a trailing slash.
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.port()); }
    /// Requests read whole and answered as far as the server goes.
    int stalled() const { return stalled_.load(); }

private:
    void Serve(int fd) {
        std::string received;
        char buffer[4096];
        size_t head_end = std::string::npos;
        while ((head_end = received.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        // The body, as long as the head says: an upload is taken whole before the server stalls.
        size_t body = 0;
        std::string head = received.substr(0, head_end);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (const size_t at = head.find("content-length:"); at != std::string::npos) {
            body = std::strtoull(head.c_str() + at + 15, nullptr, 10);
        }
        while (received.size() - head_end - 4 < body) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            received.append(buffer, static_cast<size_t>(n));
        }
        const std::string answer =
            stall_ == Stall::kAfterHeaders
                ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n\r\n{\"cod"
                : "HTTP/1.1 200 OK\r\nContent-Ty";
        if (!LoopbackSocketServer::Send(fd, answer.data(), answer.size())) {
            return;
        }
        ++stalled_;
        // Nothing more: waits for the client to let go (or the server to go).
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    Stall stall_;
    std::atomic<int> stalled_{0};
    // Last: it goes first, and with it every connection thread.
    LoopbackSocketServer server_{[this](int fd) { Serve(fd); }};
};

}  // namespace zerlin::testing
