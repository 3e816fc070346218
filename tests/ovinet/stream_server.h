#pragma once
// A loopback HTTP server that streams a generated body of any length: gigabytes go out at the
// pace the client reads them, and nothing of the body is ever held. One thread per connection,
// blocking sockets, 127.0.0.1 only; every answer ends its connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovinet_test {

class StreamServer {
public:
    enum class Framing { kDeclaredLength, kChunked, kCloseDelimited };

    StreamServer(Framing framing, uint64_t body_bytes, QByteArray content_type)
        : framing_(framing), body_bytes_(body_bytes), content_type_(std::move(content_type)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~StreamServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable()) {
            acceptor_.join();
        }
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const int fd : open_) {
                ::shutdown(fd, SHUT_RDWR);
            }
            connections.swap(connections_);
        }
        for (std::thread& connection : connections) {
            connection.join();
        }
    }

    bool listening() const { return port_ != 0; }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    /// Body bytes sent so far, over all connections.
    uint64_t sent() const { return sent_.load(); }
    /// Connections whose whole body went out.
    int completed() const { return completed_.load(); }

private:
    void Accept() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                ::close(fd);
                return;
            }
            open_.push_back(fd);
            connections_.emplace_back([this, fd] { Serve(fd); });
        }
    }

    bool Send(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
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
        while (ok && left > 0 && !stopping_) {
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
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard<std::mutex> lock(mutex_);
        ::close(fd);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }

    const Framing framing_;
    const uint64_t body_bytes_;
    const QByteArray content_type_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<int> completed_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
};

}  // namespace ovinet_test
