#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio {

/// Our own output device for machines without a sound card (or when asked for one): two output
/// channels at 44100 or 48000 Hz, and a thread that pulls blocks from the callback at real-time
/// pace and discards them. Made by NullAudioIODeviceType and owned by JUCE's device manager;
/// opened, started and stopped on the message thread.
class NullAudioIODevice : public juce::AudioIODevice {
public:
    static constexpr int kDefaultBlockSize = 512;

    explicit NullAudioIODevice(const juce::String& name);
    ~NullAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {128, 256, 512, 1024, 2048}; }
    int getDefaultBufferSize() override { return kDefaultBlockSize; }

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return open_; }
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback_ != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return blockSize_; }
    double getCurrentSampleRate() override { return sampleRate_; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs_; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run();

    bool open_ = false;
    double sampleRate_ = 44100.0;
    int blockSize_ = kDefaultBlockSize;
    juce::BigInteger activeOutputs_;
    juce::AudioBuffer<float> output_;

    juce::AudioIODeviceCallback* callback_ = nullptr;  // set before the thread starts, cleared after it ends
    std::thread thread_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool quit_ = false;
};

}  // namespace audio
