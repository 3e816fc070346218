#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/ai/fragment.h"
#include "audio/nodes/realtime_exchange.h"

namespace audio {

/// One singing pattern inside an AI-singer node: places the pattern's rendered fragments on the
/// engine timeline, cross-fades neighbours, applies the pattern's volume curve (one point per
/// 10 ms from the real start) and hands the node one mono block copied to both channels.
/// Shared by the node's control and audio sides. Fragment calls, ranges and the volume curve come
/// from control threads; process() runs on the audio thread and never waits or allocates.
class AISingerPattern {
public:
    /// Longest block process() takes; the node cuts longer blocks into pieces of this size.
    static constexpr int kMaxBlock = 4096;
    /// What the play range's ends and the song's start cut of a fragment fades over.
    static constexpr int kCutFadeMs = 5;

    AISingerPattern(double realStart, double realEnd, double playStart, double playEnd, int sampleRate);
    AISingerPattern(const AISingerPattern&) = delete;
    AISingerPattern& operator=(const AISingerPattern&) = delete;

    int64_t id() const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(this)); }

    /// Returns the fragment's id, or -1 for an empty pointer.
    int64_t addFragment(std::shared_ptr<const Fragment> fragment);
    bool removeFragment(int64_t fragmentId);
    void clearFragments();
    /// The fragments it holds, by start. Control threads.
    std::vector<std::shared_ptr<const Fragment>> fragments() const;
    /// Equal lengths move the pattern (fragments move with it); otherwise both ranges are set anew.
    void setRange(double realStart, double realEnd, double playStart, double playEnd);
    /// Rescales the four positions; fragments keep their sample positions.
    void setSampleRate(int rate);
    /// Copies values into the curve from point `index` on, cut at the curve's end.
    void SetVolumeCurve(int index, const std::vector<float>& values);

    /// Control threads: frees fragment lists the audio thread has let go of.
    void releaseRetired() { fragments_.Collect(); }

    /// Audio thread. The block [position, position + numSamples) of the engine timeline; the
    /// first numSamples samples of both channels are valid. numSamples must not exceed kMaxBlock.
    const juce::AudioBuffer<float>& process(int position, int numSamples);
    /// Audio thread. Adds the same block, mono, into out[0, numSamples): what process() puts in
    /// each channel, without a block of its own.
    void mixInto(float* out, int position, int numSamples);

    int getRealStart() const { return realStart_.load(std::memory_order_relaxed); }
    int getRealEnd() const { return realEnd_.load(std::memory_order_relaxed); }
    int getPlayStart() const { return playStart_.load(std::memory_order_relaxed); }
    int getPlayEnd() const { return playEnd_.load(std::memory_order_relaxed); }
    int getSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    size_t getVolumeCurveSize() const { return curveSize_; }
    /// Point `index` of the volume curve; 1.0 outside it.
    float getVolumePoint(size_t index) const {
        return index < curveSize_ ? curve_[index].load(std::memory_order_relaxed) : 1.0f;
    }

private:
    using FragmentList = std::vector<std::shared_ptr<const Fragment>>;

    void publishLocked();
    void mixFragments(const FragmentList& fragments, int64_t start, int n);
    /// Fades render_[0, n), engine samples [from, from + n), in over the first kCutFadeMs from
    /// `cutStart` and out over the last kCutFadeMs before `cutEnd`.
    void FadeCutEdges(int64_t from, int n, int64_t cutStart, int64_t cutEnd, int rate);
    /// Adds in[0, to - from) into out, each sample times the volume curve's gain at samples
    /// [from, to) counted from the real start.
    void addWithVolume(const float* in, float* out, int64_t from, int64_t to, int rate) const;

    std::atomic<int> realStart_{0};
    std::atomic<int> realEnd_{0};
    std::atomic<int> playStart_{0};
    std::atomic<int> playEnd_{0};
    std::atomic<int> sampleRate_{44100};

    mutable std::mutex mutex_;
    FragmentList staged_;  // ordered by start, equal starts in order of arrival
    RealtimeExchange<FragmentList> fragments_;

    // One gain per 10 ms of the real range. Its size is fixed at construction, so control threads
    // write single points while the audio thread reads them.
    std::unique_ptr<std::atomic<float>[]> curve_;
    size_t curveSize_ = 0;

    juce::AudioBuffer<float> output_;
    std::vector<float> render_;
};

}  // namespace audio
