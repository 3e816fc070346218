#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace audio {

/// Root mean square of the first sample of each of the last 51 blocks, per side: the level the
/// client's meters show. Its cost does not depend on the block size. Used on the thread running
/// the graph only.
class LevelMeter {
public:
    /// int(44100 x 0.3 / 256): the window is fixed when the node is built, at the base rate.
    static constexpr int kWindow = 51;

    /// Takes the block's first samples and returns the levels (left, right); a one-channel block
    /// reports its level on both sides.
    std::pair<float, float> Measure(const juce::AudioBuffer<float>& block);

private:
    struct History {
        std::array<float, kWindow> values{};
        int next = 0;
        int size = 0;
        void Add(float v);
        float Level() const;
    };
    History left_;
    History right_;
};

}  // namespace audio
