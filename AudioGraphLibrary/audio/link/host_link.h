#pragma once
// The link to a plug-in in a host: a loopback TCP server that serves one plug-in at a time, the
// connection's framing (4-byte header number and 4-byte length, both little-endian, then the
// payload), the host's text commands and the stream of master blocks to the plug-in.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio {

/// Process-wide link state: written on the message thread, read by the audio thread.
namespace link {
bool IsLinked();
bool IsHostPlaying();
/// Tests: back to the state at start.
void ResetFlags();
}  // namespace link

/// The one connection to a plug-in. Reads on its own thread, delivers its events on the JUCE
/// message thread (so the message pump must run), and writes the audio thread's blocks to the
/// socket from a sender thread: the audio thread only queues them and never waits.
class VstConnection {
public:
    static constexpr uint32_t kHeader = 0xf2b49e2c;
    /// Longest command a plug-in may send; a peer declaring more is dropped before anything is
    /// allocated for it.
    static constexpr uint32_t kMaxInbound = 4096;
    static constexpr int kMaxBlock = 4096;
    static constexpr int kQueueBlocks = 16;

    /// `engineTime` gives the engine's play position in seconds (read on the message thread).
    explicit VstConnection(std::function<double()> engineTime);
    virtual ~VstConnection();
    VstConnection(const VstConnection&) = delete;
    VstConnection& operator=(const VstConnection&) = delete;

    /// Server thread: takes an accepted socket; false, leaving it to the caller, while another
    /// plug-in is linked.
    bool adopt(int socket);
    /// Closes the socket and stops both threads; not from the connection's own threads.
    void disconnect();
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }

    /// Audio thread: queues channel 0 of one block (at most kMaxBlock samples; longer blocks are
    /// cut). False, and the block dropped, when the queue is full or nobody is connected.
    bool sendBlock(const float* samples, int count);
    uint64_t droppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }

    /// Message thread: the host's command as the link reads it.
    void messageReceived(const std::string& text);

protected:
    /// Message thread.
    virtual void connectionMade();
    virtual void connectionLost();

private:
    struct Slot {
        std::array<float, kMaxBlock> samples;
        int count = 0;
    };

    void readLoop(int socket);
    void sendLoop(int socket);
    bool readExactly(int socket, void* into, size_t size);
    void joinLocked();
    void post(std::function<void()> event);

    std::function<double()> engineTime_;
    std::mutex lifecycle_;  // threads and socket
    int socket_ = -1;
    std::thread reader_;
    std::thread sender_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerDone_{false};
    std::shared_ptr<std::atomic<bool>> alive_;

    // Single producer (audio thread), single consumer (sender thread).
    std::unique_ptr<Slot[]> slots_;
    std::atomic<uint32_t> head_{0};  // next slot to write
    std::atomic<uint32_t> tail_{0};  // next slot to send
    std::atomic<uint64_t> dropped_{0};
};

/// Accepts plug-ins on the loopback address only and hands each to the connection; a newcomer
/// is refused (its socket closed) while one is linked.
class IpcServer {
public:
    static constexpr int kPort = 52714;

    explicit IpcServer(VstConnection& connection);
    ~IpcServer();
    IpcServer(const IpcServer&) = delete;
    IpcServer& operator=(const IpcServer&) = delete;

    /// Listens on 127.0.0.1; port 0 takes any free port. False when the port is taken.
    bool beginWaitingForSocket(int port);
    void stop();
    int getBoundPort() const { return port_; }

private:
    void acceptLoop(int listener);

    VstConnection& connection_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace audio
