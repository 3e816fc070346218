#pragma once
#include <atomic>
#include <memory>

#include "audio/nodes/processor_base.h"
#include "audio/reverb/preset_reverbs.h"

namespace audio {

/// The reverb of a singing track, between its singer and panorama nodes: plays one of six
/// presets (hall, plate and room in two variants each) and adds its output, scaled by the wet
/// level, to the untouched input. Off, it passes the block through unchanged. Owned by the
/// graph; setters from control threads, processBlock on the thread running the graph, which is
/// the only place a preset is switched.
class PresetReverbNode : public ProcessorBase {
public:
    static constexpr int kMaxChunk = 4096;

    explicit PresetReverbNode(int sampleRate);
    ~PresetReverbNode() override;

    const juce::String getName() const override { return "PresetReverb"; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /// 0..5 pick a reverb and its variant; other numbers keep the current reverb and change only
    /// the wet ratio 10^(dB / 20).
    void setPreset(int preset, float wetDb);
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    float getWetRatio() const { return ratio_.load(std::memory_order_relaxed); }
    void resetSampleRate(int rate);

    const hall::HallDSP& getHall() const { return *hall_; }
    const plate::PlateDSP& getPlate() const { return *plate_; }
    const room::RoomDSP& getRoom() const { return *room_; }

private:
    void processChunk(float* left, float* right, int n, float ratio);

    std::atomic<bool> enabled_{false};
    std::atomic<int> preset_{0};
    std::atomic<float> ratio_{0.0f};
    std::atomic<bool> changed_{false};
    std::shared_ptr<hall::HallDSP> hall_;
    std::shared_ptr<plate::PlateDSP> plate_;
    std::shared_ptr<room::RoomDSP> room_;
    AbstractDSP* current_ = nullptr;  // thread running the graph
};

}  // namespace audio
