/*
 * Runs the end of the master chain: sends the unlimited signal to the host link, limits it,
 * measures it, advances the transport and finally silences it if a host is playing. That order
 * matters, since each step sees the buffer as the earlier ones left it. The link is a connection
 * that asks this node for its position, and a server that works on that connection.
 */
#include "audio/nodes/peak_limiter_node.h"

#include "audio/sdk/engine_hooks.h"

namespace audio {

namespace {
// One process-wide value, read when a node is constructed, so a later change does not move a
// server already listening.
std::atomic<int>& LinkPort() {
    static std::atomic<int> port{IpcServer::kPort};
    return port;
}
}  // namespace

void PeakLimiterNode::useLinkPort(int port) { LinkPort() = port; }

PeakLimiterNode::PeakLimiterNode()
    : units_{PeakLimiter(kAttackMs, kReleaseMs, kCeiling, 1, 44100), PeakLimiter(kAttackMs, kReleaseMs, kCeiling, 1, 44100)},
      connection_(std::make_unique<VstConnection>([this] { return getPositionSeconds(); })),
      server_(std::make_unique<IpcServer>(*connection_)) {
    // A taken port leaves the link unavailable; nothing else depends on it.
    server_->beginWaitingForSocket(LinkPort());
}

PeakLimiterNode::~PeakLimiterNode() {
    // The server holds a reference to the connection, so it has to go first.
    server_.reset();
    connection_.reset();
}

void PeakLimiterNode::prepareToPlay(double sampleRate, int) {
    for (auto& unit : units_) {
        unit.setSampleRate(static_cast<int>(sampleRate));
    }
}

void PeakLimiterNode::setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

void PeakLimiterNode::resetLimiters() {
    for (auto& unit : units_) {
        unit.reset();
    }
}

double PeakLimiterNode::getPositionSeconds() const {
    const int rate = getNodeSampleRate();
    return rate > 0 ? static_cast<double>(getPosition()) / rate : 0.0;
}

void PeakLimiterNode::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    if (SkipDryRun(buffer)) {
        return;
    }
    const int n = buffer.getNumSamples();
    // Read once, so the send and the final clear act on the same link state within a block.
    const bool linked = link::IsLinked();
    // The master signal before limiting goes to the plug-in while the engine plays.
    if (linked && isPlaying() && buffer.getNumChannels() > 0) {
        connection_->sendBlock(buffer.getReadPointer(0), n);
    }
    if (isEnabled()) {
        // There are two limiter units, so channels past the second are left unlimited.
        for (int ch = 0; ch < std::min(buffer.getNumChannels(), 2); ++ch) {
            units_[ch].process(buffer.getWritePointer(ch), n);
        }
    }
    if (metering_.load(std::memory_order_relaxed)) {
        const auto [left, right] = meter_.Measure(buffer);
        HookLevel(getNodeId(), left, right);
    }
    if (isPlaying()) {
        onBlockDone(n);
    }
    // While a host plays, the listener hears the engine through the host only.
    if (linked && link::IsHostPlaying() && !buffer.hasBeenCleared()) {
        // Cleared only after metering and the clock, so levels and position keep moving while the
        // output is silent.
        buffer.clear();
    }
}

}  // namespace audio
