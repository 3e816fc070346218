#pragma once
#include <atomic>
#include <memory>

#include "audio/nodes/processor_base.h"
#include "audio/reverb/preset_reverbs.h"

namespace audio {

class PanoramaNode;
class ReverbBus;

/// The reverb of a singing track, between its singer and panorama nodes: one of six presets
/// (hall, plate and room in two variants each) at a wet level. Off, it passes the block through
/// unchanged. In the engine's graph it sends the block, scaled by the wet level and the gains its
/// panorama applies next, to its preset's shared reverb on the bus and passes the dry block on;
/// the bus adds the reverb to the mix. With a reverb of its own (standing alone, or a track's own
/// file in an export) it adds its reverb's output to the dry block itself. Owned by the graph;
/// setters from control threads, processBlock on the thread running the graph, which is the only
/// place a preset is switched.
class PresetReverbNode : public ProcessorBase {
public:
    static constexpr int kMaxChunk = 4096;

    /// With a reverb of its own.
    explicit PresetReverbNode(int sampleRate);
    /// Sending to `bus`; `panorama` is the node after it in the track's chain.
    PresetReverbNode(int sampleRate, std::shared_ptr<ReverbBus> bus, const PanoramaNode* panorama);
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
    /// The preset the node plays, 0..5, as of its last block.
    int getPlayingPreset() const { return playing_.load(std::memory_order_relaxed); }

    /// Gives a node on the bus a reverb of its own (true) or takes it away again. Only while no
    /// thread renders the graph; the own reverb starts silent.
    void useOwnReverb(bool own);
    bool hasOwnReverb() const { return own_ != nullptr; }

    /// The reverbs of its own; only while it has them.
    const hall::HallDSP& getHall() const { return *own_->hall; }
    const plate::PlateDSP& getPlate() const { return *own_->plate; }
    const room::RoomDSP& getRoom() const { return *own_->room; }

private:
    struct OwnReverb {
        explicit OwnReverb(int rate);
        void select(int preset);
        std::unique_ptr<hall::HallDSP> hall;
        std::unique_ptr<plate::PlateDSP> plate;
        std::unique_ptr<room::RoomDSP> room;
        AbstractDSP* current = nullptr;
    };

    void processOwn(float* left, float* right, int n, float ratio);

    std::atomic<bool> enabled_{false};
    std::atomic<int> preset_{0};
    std::atomic<float> ratio_{0.0f};
    std::atomic<bool> changed_{false};
    std::atomic<int> playing_{0};  // written by the thread running the graph
    std::atomic<int> asked_{0};    // control threads: the last preset 0..5 asked for

    std::shared_ptr<ReverbBus> bus_;
    const PanoramaNode* panorama_ = nullptr;
    std::unique_ptr<OwnReverb> own_;
};

}  // namespace audio
