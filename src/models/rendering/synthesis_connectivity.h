#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>

namespace grpc {
class Channel;
}  // namespace grpc

namespace zerlin {

/// Watches the channels to the synthesis service once a call lost its connection, and says the
/// moment all of them are connected again, so that what failed is asked for at once instead of at
/// the next planned retry. Also connects on request, before anything is sent ("重试"). Watches on
/// a thread of its own, started on first use and asleep while nothing is watched. Thread-safe.
class SynthesisConnectivity {
public:
    using Channels = std::function<std::vector<std::shared_ptr<grpc::Channel>>()>;

    /// How often a watch looks again at channels that still seem connected, and the longest wait
    /// for a change (which is also the longest Stop waits).
    static constexpr std::chrono::milliseconds kLookMs{100};
    /// A lost call whose channels never show the loss within this long (a service that answers
    /// nothing on a live connection) ends the watch: the planned retries cover it.
    static constexpr std::chrono::milliseconds kUnseenLossMs{5000};
    /// While watched, a channel that failed to connect tries again at least this often, whatever
    /// its own back-off (which grows to kSynthesisReconnectMaxMs).
    static constexpr std::chrono::milliseconds kReconnectMs{1000};

    /// `channels`: read afresh at each look, since a server change replaces them. `on_ready`: run
    /// on the watching thread whenever the channels are all connected again after a seen loss or a
    /// connect request.
    SynthesisConnectivity(Channels channels, std::function<void()> on_ready);
    ~SynthesisConnectivity();
    SynthesisConnectivity(const SynthesisConnectivity&) = delete;
    SynthesisConnectivity& operator=(const SynthesisConnectivity&) = delete;

    /// A call lost its connection: watch until the channels are connected again.
    void Watch();
    /// Resets the channels' reconnect back-off and asks them to connect; `on_ready` follows once
    /// they are (at once when they already are). Until then it keeps watching as after a loss.
    void ConnectNow();
    bool IsWatching() const;
    /// Ends the watching thread and waits for it; later calls do nothing.
    void Stop();

private:
    void Run();
    /// Starts watching (and the thread, unless it runs); with `mutex_` held, not stopped.
    void StartLocked();

    const Channels channels_;
    const std::function<void()> on_ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool stopped_ = false;
    bool watching_ = false;
    bool seen_loss_ = false;
    bool connect_asked_ = false;
    std::chrono::steady_clock::time_point watch_started_;
};

/// Whether a failed synthesis call failed for want of a working connection rather than for what
/// the service answered: unavailable, out of time, cancelled without our asking, or an unknown or
/// internal status made by the transport because the connection broke under the call (told by the
/// transport's own words in `message`, or by the channel no longer being connected).
bool IsConnectionFailure(int grpc_code, const QString& message, bool channel_connected, bool cancelled_by_us);

/// What the rendering pipeline runs when the service is connected again: the reply kServiceReady
/// on the bus.
void AnnounceSynthesisReady();

}  // namespace zerlin
