#pragma once
#include <atomic>
#include <memory>

#include "audio/link/host_link.h"

#include "audio/nodes/consumer_node.h"
#include "audio/nodes/internal/level_meter.h"
#include "audio/nodes/internal/peak_limiter.h"

namespace audio {

/// Last node of the master chain and the engine's transport clock: limits the master signal
/// (20 ms look-ahead and release, ceiling 0.98, one unit per channel) while enabled, reports the
/// master levels under its node id, and while playing reports and advances the play position
/// after every block. Its node id is the engine's master id. Owned by the graph; setEnabled and
/// the transport calls from control threads, processBlock on the thread running the graph.
class PeakLimiterNode : public ConsumerNode {
public:
    static constexpr float kAttackMs = 20.0f;
    static constexpr float kReleaseMs = 20.0f;
    static constexpr float kCeiling = 0.98f;

    PeakLimiterNode();
    ~PeakLimiterNode() override;

    /// The port limiter nodes made afterwards listen on for the host link (0: any free port).
    /// For tests; the default is IpcServer::kPort.
    static void useLinkPort(int port);
    /// The port the link listens on, or -1 when it could not listen.
    int getLinkPort() const { return server_ != nullptr ? server_->getBoundPort() : -1; }
    VstConnection& getLinkConnection() { return *connection_; }

    const juce::String getName() const override { return "PeakLimiterNode"; }
    /// Hands the device rate to both units (refused above the 44100 Hz they are built for); the
    /// node's own rate is set by the audio context when it builds the graph.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    /// Clears both units; the audio context calls it around every export, with the graph idle.
    void resetLimiters();
    /// position / rate.
    double getPositionSeconds() const;
    /// Off during an export: no master level is measured or reported.
    void setMetering(bool on) { metering_.store(on, std::memory_order_relaxed); }

private:
    PeakLimiter units_[2];
    std::atomic<bool> enabled_{false};
    std::atomic<bool> metering_{true};
    LevelMeter meter_;
    std::unique_ptr<VstConnection> connection_;
    std::unique_ptr<IpcServer> server_;
};

}  // namespace audio
