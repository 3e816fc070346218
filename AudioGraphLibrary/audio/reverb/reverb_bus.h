#pragma once
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/reverb/abstract_dsp.h"

namespace audio {

/// One stereo reverb per preset, shared by every singing track that uses it. A track sends its
/// block scaled by its wet amount and its panorama's left and right gains, and the reverb takes
/// the sum: the reverbs are linear, so the return of the summed sends equals the sum of per-track
/// reverbs each fed its track's panned send. For a centred track that is exactly a per-track
/// reverb followed by the track's panorama; for a panned one the reverb spreads the panned send
/// over both sides (as a send taken after the pan does) instead of being panned itself. A reverb
/// runs only while something reaches it or its tail still sounds, so a preset nobody uses costs
/// nothing.
///
/// prepare() and setSampleRate() come from control threads; send() and render() run on the
/// thread rendering the graph, every send of a block before that block's render.
class ReverbBus {
public:
    static constexpr int kPresets = 6;
    /// Longest block a send takes; the rest of a longer block reaches no reverb.
    static constexpr int kMaxBlock = 4096;

    explicit ReverbBus(int sampleRate);
    ~ReverbBus();
    ReverbBus(const ReverbBus&) = delete;
    ReverbBus& operator=(const ReverbBus&) = delete;

    /// Builds the preset's reverbs unless built; before the first send to it. 0..5, others ignored.
    void prepare(int preset);
    void setSampleRate(int rate);

    /// Adds (left, right) × gains to the preset's sends; gains are what the track's panorama
    /// will apply to its left and right channels, times the wet amount.
    void send(int preset, const float* left, const float* right, int n, float leftGain, float rightGain);
    /// Adds the return of every running reverb to the block and clears the sends.
    void render(float* left, float* right, int n);

    /// Reverbs that ran in the last render.
    int runningReverbs() const { return running_.load(std::memory_order_relaxed); }

private:
    struct Path;

    Path* path(int preset) const;
    int renderPath(Path& path, float* left, float* right, int n);

    std::atomic<int> rate_;
    std::mutex prepareMutex_;
    std::array<std::unique_ptr<Path>, kPresets> owned_;
    std::array<std::atomic<Path*>, kPresets> presets_{};
    std::atomic<int> running_{0};
};

}  // namespace audio
