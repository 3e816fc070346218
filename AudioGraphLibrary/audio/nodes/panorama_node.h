#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "audio/nodes/gain_node.h"
#include "audio/nodes/internal/level_meter.h"

namespace media {
class FFmpegAudioEncoder;
}

namespace audio {

/// Last node of every track chain: track volume, pan and mute, and the track's level for the
/// client's meters (reported under the track id, after volume and pan, before the mute), and the
/// track's own file in a per-track export. Owned by the graph; setters from control threads,
/// processBlock on the thread running the graph. The encoder is opened and closed on the GUI
/// thread while no thread renders the graph; only the export thread writes to it.
class PanoramaNode : public GainNode {
public:
    PanoramaNode();
    ~PanoramaNode() override;

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// -10 (hard left) to 10 (hard right), clamped; 0 keeps both sides at full level. NaN is
    /// ignored.
    void setPan(float pan);
    void setMute(bool mute);

    /// A new encoder on the path: 2 planar float channels at `engineRate` in, the path's format
    /// out (the extension decides, as for a mix export). False, with a log line, when it fails.
    bool openEncoder(const std::string& path, std::map<std::string, std::string> options, int channels,
                     int sampleRate, int bits, int engineRate);
    /// Finishes the track's file when one is open; false when it could not be written whole
    /// (the encoder removed it).
    bool closeEncoder();
    /// Abandons the open file: its close removes it.
    void cancelEncoder();
    bool isEncoding() const { return encoding_.load(std::memory_order_acquire); }
    const media::FFmpegAudioEncoder* getEncoder() const { return encoder_.get(); }

    /// Off during an export, which nobody watches the meters of: no level is measured or reported.
    void setMetering(bool on) { metering_.store(on, std::memory_order_relaxed); }

    float getLeftGain() const { return leftGain_.load(std::memory_order_relaxed); }
    float getRightGain() const { return rightGain_.load(std::memory_order_relaxed); }
    bool isMuted() const { return mute_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> leftGain_{1.0f};
    std::atomic<float> rightGain_{1.0f};
    std::atomic<bool> mute_{false};
    std::atomic<bool> metering_{true};
    LevelMeter meter_;
    std::shared_ptr<media::FFmpegAudioEncoder> encoder_;
    std::atomic<bool> encoding_{false};
};

}  // namespace audio
