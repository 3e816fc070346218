/*
 * Links the engine to a plug-in over a loopback TCP socket: audio blocks go out, and START, STOP
 * and SEEK texts come in. IpcServer accepts sockets on its own thread and hands them to
 * VstConnection::adopt, which runs one reader and one sender thread per link. sendBlock passes
 * audio to the sender through a fixed queue of slots, while messages and link changes are posted
 * to the JUCE message thread, where the hooks are called. Both directions use the same frame: a
 * 4-byte header word, a 4-byte length, then the payload.
 */
#include "audio/link/host_link.h"

#include <arpa/inet.h>
#include <glog/logging.h>
#include <juce_events/juce_events.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/sdk/engine_hooks.h"

namespace audio {
namespace link {
namespace {
std::atomic<bool> linked{false};
// Holds the host's last START or STOP. It is kept when a link is lost, so connectionMade can use
// it for the next one.
std::atomic<bool> hostPlaying{false};
}  // namespace

bool IsLinked() { return linked.load(std::memory_order_acquire); }
bool IsHostPlaying() { return hostPlaying.load(std::memory_order_acquire); }
void ResetFlags() {
    linked = false;
    hostPlaying = false;
}
}  // namespace link

namespace {

// Upper limit on one poll, and so on how long an idle loop takes to see its stop flag.
constexpr int kPollMs = 50;
constexpr int kSendIdleMs = 2;

void PlayCallback() {
    LOG(INFO) << "audio::PeakLimiterNode::PlayCallback";
    HookDawPlay();
}

void StopCallback() {
    LOG(INFO) << "audio::PeakLimiterNode::StopCallback";
    HookDawStop();
}

/// The last space-separated token's leading number; 0 when it has none.
double SeekSeconds(const std::string& text) {
    // For "SEEK 12.5" the last space is at index 4, so the token is "12.5" and the result 12.5.
    const size_t space = text.rfind(' ');
    const std::string last = space == std::string::npos ? text : text.substr(space + 1);
    return std::strtod(last.c_str(), nullptr);
}

bool WriteAll(int socket, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process.
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void PutLittleEndian(uint32_t value, uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        // The lowest byte goes first on any machine: 256 becomes 0, 1, 0, 0.
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetLittleEndian(const uint8_t* in) {
    // Each byte is widened to unsigned before the shift, as a plain byte would become a signed int
    // and a high bit shifted by 24 would reach its sign.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

//==============================================================================
// Connection

VstConnection::VstConnection(std::function<double()> engineTime)
    : engineTime_(std::move(engineTime)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      // Not zeroed: a slot's samples are read only after they are written, and 256 KB cleared at
      // engine start would cost its page faults for a link that is rarely made.
      slots_(std::make_unique_for_overwrite<Slot[]>(kQueueBlocks)) {}

VstConnection::~VstConnection() {
    // Cleared before anything else, so events still waiting in the message queue skip their call
    // instead of using a destroyed object.
    alive_->store(false);
    disconnect();
}

void VstConnection::post(std::function<void()> event) {
    // The lambda needs its own share of the flag, because it may run after this object and its
    // alive_ member are gone.
    auto alive = alive_;
    juce::MessageManager::callAsync([alive, event = std::move(event)] {
        if (alive->load()) {
            event();
        }
    });
}

// Takes over the socket only when it returns true; on false the caller still owns it and must
// close it.
bool VstConnection::adopt(int socket) {
    std::lock_guard<std::mutex> lock(lifecycle_);
    if (connected_.load(std::memory_order_acquire)) {
        return false;
    }
    joinLocked();  // the previous plug-in's threads, already finished or finishing
    socket_ = socket;
    stop_ = false;
    readerDone_ = false;
    // Skips blocks left in the queue from an earlier link. Moving tail_ here is allowed because
    // the old sender has been joined and the new one has not started.
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
    // Set before the reader starts, since the reader clears it on exit; set later, it could mark a
    // link that has already ended as connected. Posting connectionMade before the threads start
    // likewise puts it ahead of the link's first message.
    connected_.store(true, std::memory_order_release);
    post([this] { connectionMade(); });
    reader_ = std::thread([this, socket] { readLoop(socket); });
    sender_ = std::thread([this, socket] { sendLoop(socket); });
    return true;
}

// Needs lifecycle_ held. The order matters: shutdown wakes a thread blocked in recv or send, the
// joins wait for both, and only then is the socket closed, so its number cannot be reused while a
// thread still uses it.
void VstConnection::joinLocked() {
    stop_ = true;
    if (socket_ >= 0) {
        ::shutdown(socket_, SHUT_RDWR);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (sender_.joinable()) {
        sender_.join();
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

void VstConnection::disconnect() {
    std::lock_guard<std::mutex> lock(lifecycle_);
    // The exchange lets only one side see true. If this call wins, the reader posts no lost event;
    // if the reader won, its event clears the flag.
    const bool was = connected_.exchange(false);
    joinLocked();
    if (was) {
        // The lost event may never be delivered now; the flag must not outlive the link.
        link::linked = false;
    }
}

bool VstConnection::readExactly(int socket, void* into, size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        pollfd ready{socket, POLLIN, 0};
        // Waiting in short polls rather than in recv lets the loop look at stop_ regularly, even
        // when the peer is silent.
        const int polled = ::poll(&ready, 1, kPollMs);
        if (stop_) {
            return false;
        }
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            if (polled < 0) {
                return false;
            }
            continue;
        }
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed the connection; it counts as failure even when part of the
        // data has arrived.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

void VstConnection::readLoop(int socket) {
    std::array<char, kMaxInbound> payload{};
    for (;;) {
        uint8_t header[8];
        if (!readExactly(socket, header, sizeof header)) {
            break;
        }
        if (GetLittleEndian(header) != kHeader) {
            LOG(WARNING) << "Host link: unknown frame header, dropping the plug-in";
            break;
        }
        const uint32_t length = GetLittleEndian(header + 4);
        // Tested before reading, because payload holds just kMaxInbound bytes. A length of zero is
        // allowed and gives an empty text.
        if (length > kMaxInbound) {
            LOG(WARNING) << "Host link: a message of " << length << " bytes is over the limit, dropping the plug-in";
            break;
        }
        if (length > 0 && !readExactly(socket, payload.data(), length)) {
            break;
        }
        std::string text(payload.data(), length);
        post([this, text = std::move(text)] { messageReceived(text); });
    }
    // Tells the sender to finish; the shutdown that follows also frees it if it is blocked in
    // send.
    readerDone_ = true;
    ::shutdown(socket, SHUT_RDWR);
    if (connected_.exchange(false)) {
        post([this] { connectionLost(); });
    }
}

void VstConnection::sendLoop(int socket) {
    std::vector<uint8_t> frame(8 + sizeof(float) * kMaxBlock);
    while (!stop_ && !readerDone_) {
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSendIdleMs));
            continue;
        }
        const Slot& slot = slots_[tail % kQueueBlocks];
        const auto bytes = static_cast<uint32_t>(sizeof(float) * static_cast<size_t>(slot.count));
        PutLittleEndian(kHeader, frame.data());
        PutLittleEndian(bytes, frame.data() + 4);
        std::memcpy(frame.data() + 8, slot.samples.data(), bytes);  // little-endian floats, as on this machine
        // Gives the slot back to sendBlock, so it must come after the copy into frame; any earlier
        // and new samples could overwrite the slot while it is read. It comes before the send, so
        // a slow socket holds no slot.
        tail_.store(tail + 1, std::memory_order_release);
        // A failed send means the plug-in went away; the reader notices and reports the loss.
        if (!WriteAll(socket, frame.data(), 8 + bytes)) {
            break;
        }
    }
}

// Expects one calling thread at a time, as head_ is read and then stored without a lock. It does
// not wait: a full queue counts the block as dropped and returns false.
bool VstConnection::sendBlock(const float* samples, int count) {
    if (!isConnected() || count <= 0) {
        return false;
    }
    const uint32_t head = head_.load(std::memory_order_relaxed);
    // Both counters run on without being reduced, and unsigned subtraction stays right when they
    // wrap: head 2 minus tail 4294967295 is 3 blocks queued.
    if (head - tail_.load(std::memory_order_acquire) >= static_cast<uint32_t>(kQueueBlocks)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Slot& slot = slots_[head % kQueueBlocks];
    // Samples past kMaxBlock are cut off, and the call still returns true.
    slot.count = std::min(count, kMaxBlock);
    std::memcpy(slot.samples.data(), samples, sizeof(float) * static_cast<size_t>(slot.count));
    // The release store pairs with the acquire load in sendLoop, so the sender sees the count and
    // samples before it sees the new head.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void VstConnection::connectionMade() {
    link::linked = true;
    HookDawConnection(true);
    // A plug-in joining a host that already plays (or rejoining one whose last word was
    // "START") brings the client to its own position and starts it.
    if (link::IsHostPlaying()) {
        // The seek goes first so that playback starts from the engine's position; with no time
        // function given, that is 0.
        HookDawSeek(engineTime_ ? engineTime_() : 0.0);
        PlayCallback();
    } else {
        StopCallback();
    }
}

void VstConnection::connectionLost() {
    link::linked = false;
    HookDawConnection(false);
}

void VstConnection::messageReceived(const std::string& text) {
    LOG(INFO) << "audio::PeakLimiterNode::messageReceived" << ", " << text;
    // Words are looked for anywhere in the text and in this order, so a message holding both START
    // and STOP counts as START. A text with none of the three is only logged.
    if (text.find("START") != std::string::npos) {
        link::hostPlaying = true;
        PlayCallback();
    } else if (text.find("STOP") != std::string::npos) {
        link::hostPlaying = false;
        StopCallback();
    } else if (text.find("SEEK") != std::string::npos) {
        const double seconds = SeekSeconds(text);
        // strtod also accepts "nan" and "inf", which must not reach the seek hook.
        if (!std::isfinite(seconds)) {
            LOG(WARNING) << "Host link: seek to a position that is not a number ignored";
            return;
        }
        HookDawSeek(seconds);
    }
}

//==============================================================================
// Server

IpcServer::IpcServer(VstConnection& connection) : connection_(connection) {}

IpcServer::~IpcServer() { stop(); }

bool IpcServer::beginWaitingForSocket(int port) {
    // Ends any earlier listener first, so the call can be repeated to change port.
    stop();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return false;
    }
    // Lets the port be bound again soon after a restart, while old connections on it are still
    // timing out.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        return false;
    }
    // Reads back the port really bound: with port 0 the system picks a free one, and port_ must
    // hold that number.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listener_ = listener;
    stop_ = false;
    thread_ = std::thread([this, listener] { acceptLoop(listener); });
    return true;
}

void IpcServer::stop() {
    stop_ = true;
    if (thread_.joinable()) {
        // The listener is closed only after the join, as acceptLoop may still be polling it. A
        // plug-in already adopted stays linked, since the connection is not touched here.
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
    port_ = -1;
}

void IpcServer::acceptLoop(int listener) {
    while (!stop_) {
        pollfd ready{listener, POLLIN, 0};
        // A timeout and an error are treated alike: go round again and look at stop_.
        if (::poll(&ready, 1, kPollMs) <= 0) {
            continue;
        }
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        if (!connection_.adopt(client)) {
            LOG(INFO) << "Host link: a plug-in is already linked, the newcomer is refused";
            ::close(client);
        }
    }
}

}  // namespace audio
