#include "models/rendering/synthesis_connectivity.h"

#include <grpcpp/grpcpp.h>

#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"

namespace zerlin {

SynthesisConnectivity::SynthesisConnectivity(Channels channels, std::function<void()> on_ready)
    : channels_(std::move(channels)), on_ready_(std::move(on_ready)) {}

SynthesisConnectivity::~SynthesisConnectivity() { Stop(); }

void SynthesisConnectivity::StartLocked() {
    if (!watching_) {
        watching_ = true;
        seen_loss_ = false;
        watch_started_ = std::chrono::steady_clock::now();
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
}

void SynthesisConnectivity::Watch() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) {
        StartLocked();
    }
}

void SynthesisConnectivity::ConnectNow() {
    for (const auto& channel : channels_()) {
        // A channel that failed to connect waits out its back-off before trying again, and a call
        // made meanwhile fails at once: the back-off is dropped and the attempt made now.
        grpc::experimental::ChannelResetConnectionBackoff(channel.get());
        channel->GetState(true);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) {
        connect_asked_ = true;
        StartLocked();
    }
}

bool SynthesisConnectivity::IsWatching() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watching_;
}

void SynthesisConnectivity::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        watching_ = false;
        wake_.notify_all();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

void SynthesisConnectivity::Run() {
    auto last_push = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
        if (!watching_) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        const auto channels = channels_();
        std::shared_ptr<grpc::Channel> down;
        grpc_connectivity_state down_state = GRPC_CHANNEL_READY;
        for (const auto& channel : channels) {
            // Asked to connect: a channel left idle by a broken connection does not try by itself.
            const grpc_connectivity_state state = channel->GetState(true);
            if (state != GRPC_CHANNEL_READY) {
                down = channel;
                down_state = state;
                break;
            }
        }
        if (down) {
            {
                std::lock_guard<std::mutex> seen(mutex_);
                seen_loss_ = true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (down_state == GRPC_CHANNEL_TRANSIENT_FAILURE && now - last_push >= kReconnectMs) {
                // The service may be back already: try now rather than after the channel's back-off.
                last_push = now;
                grpc::experimental::ChannelResetConnectionBackoff(down.get());
                down->GetState(true);
            }
            // Returns at the first change, or after kLookMs so that Stop is not kept waiting.
            down->WaitForStateChange(down_state, std::chrono::system_clock::now() + kLookMs);
            lock.lock();
            continue;
        }
        lock.lock();
        if (!watching_) {
            continue;
        }
        const bool announce = connect_asked_ || (seen_loss_ && !channels.empty());
        if (announce) {
            watching_ = false;
            seen_loss_ = false;
            connect_asked_ = false;
            lock.unlock();
            on_ready_();
            lock.lock();
            continue;
        }
        // Still connected after a lost call: the loss may not have reached the channel yet.
        if (channels.empty() || std::chrono::steady_clock::now() - watch_started_ >= kUnseenLossMs) {
            watching_ = false;
            continue;
        }
        wake_.wait_for(lock, kLookMs);
    }
}

namespace {

// How gRPC's transport words a stream or connection that broke under a call.
constexpr const char* kTransportWords[] = {
    "Stream removed", "Socket closed", "RST_STREAM", "GOAWAY", "Connection reset", "Broken pipe",
    "Transport closed", "Endpoint closing", "Endpoint read failed", "Failed parsing HTTP/2", "keepalive",
};

}  // namespace

bool IsConnectionFailure(int grpc_code, const QString& message, bool channel_connected, bool cancelled_by_us) {
    switch (static_cast<grpc::StatusCode>(grpc_code)) {
        case grpc::StatusCode::UNAVAILABLE:
        case grpc::StatusCode::DEADLINE_EXCEEDED:
            return true;
        case grpc::StatusCode::CANCELLED:
            // The service never cancels a call on purpose: a cancel we did not ask for is the
            // connection (or the service behind it) going away.
            return !cancelled_by_us;
        case grpc::StatusCode::UNKNOWN:
        case grpc::StatusCode::INTERNAL:
            if (!channel_connected) {
                return true;
            }
            for (const char* words : kTransportWords) {
                if (message.contains(QLatin1String(words), Qt::CaseInsensitive)) {
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

void AnnounceSynthesisReady() {
    emit ModelProvider::GetInstance()->SnRepRenderingByWorkRendering(
        WorkRenderingResponseEvent(WorkRenderingResponseEvent::kServiceReady));
}

}  // namespace zerlin
