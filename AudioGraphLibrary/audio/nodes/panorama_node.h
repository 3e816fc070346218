#pragma once
#include <atomic>

#include "audio/nodes/gain_node.h"
#include "audio/nodes/internal/level_meter.h"

namespace audio {

/// Last node of every track chain: track volume, pan and mute, and the track's level for the
/// client's meters (reported under the track id, after volume and pan, before the mute). Owned by
/// the graph; setters from control threads, processBlock on the thread running the graph.
class PanoramaNode : public GainNode {
public:
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// -10 (hard left) to 10 (hard right), clamped; 0 keeps both sides at full level. NaN is
    /// ignored.
    void setPan(float pan);
    void setMute(bool mute);

    float getLeftGain() const { return leftGain_.load(std::memory_order_relaxed); }
    float getRightGain() const { return rightGain_.load(std::memory_order_relaxed); }
    bool isMuted() const { return mute_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> leftGain_{1.0f};
    std::atomic<float> rightGain_{1.0f};
    std::atomic<bool> mute_{false};
    LevelMeter meter_;
};

}  // namespace audio
