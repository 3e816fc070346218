#pragma once
// The socket side of the tests' own raw HTTP servers: listens on 127.0.0.1 at a port the system
// chooses and serves each connection on a thread of its own with blocking sockets; a connection
// is closed once its handler returns. Going, it stops listening, cuts every open connection and
// waits for their threads, so an owner declares it last (it goes first).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zerlin::testing {

class LoopbackSocketServer {
public:
    explicit LoopbackSocketServer(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~LoopbackSocketServer() {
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
    LoopbackSocketServer(const LoopbackSocketServer&) = delete;
    LoopbackSocketServer& operator=(const LoopbackSocketServer&) = delete;

    bool listening() const { return port_ != 0; }
    int port() const { return port_; }
    /// True once the server is going: a handler that loops stops.
    bool stopping() const { return stopping_.load(); }

    /// All of `size` bytes, or false once the connection is gone.
    static bool Send(int fd, const char* data, size_t size) {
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
            connections_.emplace_back([this, fd] {
                serve_(fd);
                ::shutdown(fd, SHUT_RDWR);
                std::lock_guard<std::mutex> lock(mutex_);
                ::close(fd);
                open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
            });
        }
    }

    std::function<void(int)> serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> connections_;
};

}  // namespace zerlin::testing
