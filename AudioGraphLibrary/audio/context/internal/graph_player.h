#pragma once
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace audio {

/// Runs one processor (the engine graph) in a device callback. The audio side takes the
/// processor only through a try-lock, so the callback never waits. The graph always renders
/// blocks of the prepared size, whatever the device asks for (the rest waits for the next
/// callback), because JUCE's graph reallocates its output buffer whenever the block length
/// changes. setProcessor, the edit scope and the start/stop notices run on the message thread.
///
/// A graph edit holds the processor while JUCE rebuilds the graph and while one dry block runs
/// here (the first block of a new render sequence allocates, and must not do so on the device
/// thread). So that the device never plays silence meanwhile, an edit made while sound plays
/// first has the device thread render blocks ahead (one extra per callback, so no callback does
/// much more than its usual work), and the device plays those while the edit holds the
/// processor; afterwards it plays whatever is left of them before rendering again.
class GraphPlayer : public juce::AudioIODeviceCallback {
public:
    static constexpr int kChannels = 2;
    /// Blocks rendered ahead for an edit: how long the edit may hold the processor (about 140 ms
    /// at 512 frames and 44.1 kHz, room for a rebuild on a busy machine).
    static constexpr int kAheadBlocks = 12;

    /// Message thread, around every rebuild of the processor's graph. With `bridge` (sound is
    /// playing) construction first waits, only while a device thread is calling back and at most
    /// a few periods more than it takes, for the blocks ahead; then it holds the processor.
    /// Destruction runs the dry block and lets the device have the processor back.
    class EditScope {
    public:
        EditScope(GraphPlayer& player, bool bridge);
        ~EditScope();
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        GraphPlayer& player_;
    };

    /// Called with a starting device before the processor is prepared for it (message thread).
    std::function<void(juce::AudioIODevice*)> onDeviceStarting;

    /// Prepares the processor for the running device (if any) and releases the previous one.
    void setProcessor(juce::AudioProcessor* processor);
    juce::AudioProcessor* getCurrentProcessor() const { return processor_; }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    static constexpr int kRing = kAheadBlocks + 1;

    void beginEdit(bool bridge);
    void endEdit();
    /// Audio thread: next ring block into the output, rendering it first when none waits ahead.
    /// Without `mayRender` only blocks already rendered are played, and the rest is silence.
    void play(float* const* outputs, int numOutputs, int numSamples, bool mayRender);
    void renderInto(juce::AudioBuffer<float>& block);

    juce::SpinLock lock_;
    juce::AudioProcessor* processor_ = nullptr;
    double sampleRate_ = 0.0;
    int blockSize_ = 0;

    // The device thread's ring: blocks_[current_] is being handed out (ready_ samples of it
    // left), and ahead_ more blocks follow it. Only the device thread touches it while a device
    // runs; the message thread asks for a reset through discard_.
    std::array<juce::AudioBuffer<float>, kRing> blocks_;
    int current_ = 0;
    int ready_ = 0;
    int ahead_ = 0;
    std::atomic<bool> discard_{false};

    std::atomic<bool> aheadWanted_{false};
    std::atomic<uint64_t> aheadServed_{0};
    // Which thread called back last, and when: an edit waits for blocks ahead only from a device
    // thread that is really running, never from its own thread.
    std::atomic<juce::Thread::ThreadID> callbackThread_{nullptr};
    std::atomic<int64_t> lastCallbackMs_{0};

    juce::AudioBuffer<float> dryBuffer_;
    juce::MidiBuffer midi_;
};

}  // namespace audio
