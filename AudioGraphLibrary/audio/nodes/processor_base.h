#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace audio {

/// Base of every engine node: a JUCE processor with a stereo "Input" and "Output" bus and the
/// transport fields the audio context moves together (playing flag, position in samples on the
/// engine timeline, node id, track id, sample rate). Owned by the graph. Control threads write the
/// fields, the thread running the graph reads them; each is atomic, so a change shows at the next
/// block.
class ProcessorBase : public juce::AudioProcessor {
public:
    ProcessorBase();
    explicit ProcessorBase(const BusesProperties& buses);

    const juce::String getName() const override { return {}; }
    /// Stores the rate, truncated.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    /// position = trunc(sample rate x seconds).
    virtual void seek(double seconds);
    virtual int getPosition() const;
    virtual void setPosition(int samples);
    virtual void start();
    virtual void stop();
    virtual void setNodeId(int id);
    virtual void setTrackId(int id);
    virtual void setSampleRate(int rate);

    /// While one lives, every node's processBlock on this thread only clears its block: the
    /// graph can install and size a new render sequence without moving the transport or firing
    /// hooks.
    class DryRunScope {
    public:
        DryRunScope();
        ~DryRunScope();
        DryRunScope(const DryRunScope&) = delete;
        DryRunScope& operator=(const DryRunScope&) = delete;
    };
    static bool IsDryRun();

    bool isPlaying() const { return playing_.load(std::memory_order_relaxed); }
    int getNodeId() const { return nodeId_.load(std::memory_order_relaxed); }
    int getTrackId() const { return trackId_.load(std::memory_order_relaxed); }
    int getNodeSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

protected:
    /// Clears the block and returns true during a dry run.
    static bool SkipDryRun(juce::AudioBuffer<float>& buffer);

    /// Audio thread: moves the position from `from` on by n samples, unless a control thread has
    /// moved it meanwhile (a seek made during the block wins).
    void advancePosition(int from, int n);

private:
    std::atomic<int> position_{0};
    std::atomic<bool> playing_{false};
    std::atomic<int> nodeId_{0};
    std::atomic<int> trackId_{0};
    std::atomic<int> sampleRate_{44100};
};

}  // namespace audio
