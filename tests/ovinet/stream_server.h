#pragma once
// A loopback HTTP server that streams a generated body of any length: gigabytes go out at the
// pace the client reads them, and nothing of the body is ever held. One thread per connection,
// blocking sockets, 127.0.0.1 only (support/loopback_socket_server.h); every answer ends its
// connection.
#include <sys/socket.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "support/loopback_socket_server.h"

namespace ovinet_test {

class StreamServer {
public:
    enum class Framing { kDeclaredLength, kChunked, kCloseDelimited };

    StreamServer(Framing framing, uint64_t body_bytes, QByteArray content_type)
        : framing_(framing), body_bytes_(body_bytes), content_type_(std::move(content_type)) {}

    bool listening() const { return server_.listening(); }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.port()).arg(path); }
    /// Body bytes sent so far, over all connections.
    uint64_t sent() const { return sent_.load(); }
    /// Connections whose whole body went out.
    int completed() const { return completed_.load(); }

private:
    static bool Send(int fd, const char* data, size_t size) {
        return zerlin::testing::LoopbackSocketServer::Send(fd, data, size);
    }

    void Serve(int fd) {
        // The request head, which is all a GET has.
        std::string head;
        char byte = 0;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1) {
            head.push_back(byte);
        }
        std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: " + content_type_.toStdString() + "\r\n";
        if (framing_ == Framing::kDeclaredLength) {
            answer += "Content-Length: " + std::to_string(body_bytes_) + "\r\n";
        } else if (framing_ == Framing::kChunked) {
            answer += "Transfer-Encoding: chunked\r\n";
        }
        answer += "\r\n";
        bool ok = Send(fd, answer.data(), answer.size());
        const std::string block(256 * 1024, ' ');
        const std::string chunk_head = QByteArray::number(static_cast<qulonglong>(block.size()), 16).toStdString() + "\r\n";
        uint64_t left = body_bytes_;
        while (ok && left > 0 && !server_.stopping()) {
            const size_t now = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            if (framing_ == Framing::kChunked) {
                const std::string size_line =
                    now == block.size() ? chunk_head : QByteArray::number(static_cast<qulonglong>(now), 16).toStdString() + "\r\n";
                ok = Send(fd, size_line.data(), size_line.size()) && Send(fd, block.data(), now) && Send(fd, "\r\n", 2);
            } else {
                ok = Send(fd, block.data(), now);
            }
            if (ok) {
                sent_ += now;
                left -= now;
            }
        }
        if (ok && framing_ == Framing::kChunked) {
            ok = Send(fd, "0\r\n\r\n", 5);
        }
        if (ok && left == 0) {
            ++completed_;
        }
    }

    const Framing framing_;
    const uint64_t body_bytes_;
    const QByteArray content_type_;
    std::atomic<uint64_t> sent_{0};
    std::atomic<int> completed_{0};
    // Last: it goes first, and with it every connection thread.
    zerlin::testing::LoopbackSocketServer server_{[this](int fd) { Serve(fd); }};
};

}  // namespace ovinet_test
