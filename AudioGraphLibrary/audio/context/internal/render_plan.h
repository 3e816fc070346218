#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace audio {

/// One topology of the engine graph baked for the device thread: its processors in dependency
/// order, each with a buffer of its own and the output channels it sums from. Built on the
/// message thread right after the graph's synchronous rebuild (so every node is prepared), then
/// rendered by the device thread alone, and freed on the message thread again.
///
/// JUCE's own render sequence cannot be handed over like this: its first block resizes a buffer,
/// so it allocates and frees on whichever thread renders it first. A plan has everything sized
/// when it is built, and it holds its nodes, so a node removed meanwhile lives until the plan is
/// freed.
class RenderPlan {
public:
    /// An empty plan plays silence.
    RenderPlan() = default;
    RenderPlan(const RenderPlan&) = delete;
    RenderPlan& operator=(const RenderPlan&) = delete;

    /// Message thread, with every node of `graph` prepared for `blockSize`. The graph's audio
    /// output node's inputs become `outputChannels` channels of the rendered block.
    static std::unique_ptr<RenderPlan> build(const juce::AudioProcessorGraph& graph, int blockSize,
                                             int outputChannels);

    /// Device thread: renders one block of the size the plan was built for into `block`.
    /// Allocates nothing and takes no lock.
    void render(juce::AudioBuffer<float>& block);

    int getBlockSize() const { return blockSize_; }
    int getNumSteps() const { return static_cast<int>(steps_.size()); }

private:
    struct Source {
        int step = 0;
        int channel = 0;
    };
    struct Step {
        juce::AudioProcessorGraph::Node::Ptr node;
        // Null for the graph's IO nodes other than the audio output, which play nothing here.
        juce::AudioProcessor* processor = nullptr;
        juce::AudioBuffer<float> buffer;
        std::vector<std::vector<Source>> inputs;
    };

    int blockSize_ = 0;
    std::vector<Step> steps_;
    std::vector<std::vector<Source>> output_;
    juce::MidiBuffer midi_;
};

}  // namespace audio
