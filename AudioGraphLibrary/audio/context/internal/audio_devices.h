#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

/// The sound card side of the engine: the device manager with its output device (JUCE's own back
/// end, else our null device), the list of output devices and the switch between them, and the
/// engine's sample rate, which follows the open device. Owned by AudioContext; engine thread, where
/// the device manager's notices also arrive. The rate may be read from any thread.
class AudioDevices : private juce::ChangeListener {
public:
    static constexpr const char* kNullDeviceSetting = "ZERLIN_AUDIO_DEVICE";
    static constexpr const char* kHiddenDeviceMark = "WeMeet";

    /// See AudioContext::useDeviceType.
    static void useDeviceType(std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory);

    AudioDevices();
    ~AudioDevices() override;
    AudioDevices(const AudioDevices&) = delete;
    AudioDevices& operator=(const AudioDevices&) = delete;

    /// Opens the output device; false (and isReady() false) when none could be opened.
    bool open();
    bool isReady() const { return ready_; }
    /// Takes the open device's format and name and starts following the device manager's
    /// notices; false, logged, when no device is open.
    bool adoptOpenDevice();
    /// Stops following the notices and closes the device manager.
    void close();

    /// The default device first, then the others, leaving out "WeMeet" devices unless default.
    std::vector<std::string> outputDeviceNames();
    std::string currentOutputDeviceName() const;
    /// Falls back to the device that played until now, else the null device, when `name` fails.
    void setOutputDevice(const std::string& name);
    /// Acts when the open device is another one than the last seen, before the graph is prepared
    /// for it: the reset hook fires while every node still has the old rate, then onSampleRateReset.
    void checkSampleRate(juce::AudioIODevice* device);
    /// Hands a new device rate to the rest of the engine.
    std::function<void(int)> onSampleRateReset;

    int sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    int channelCount() const { return channelCount_; }
    int sampleFormat() const { return sampleFormat_; }
    juce::AudioDeviceManager& manager() { return *deviceManager_; }

private:
    /// Device-manager notices: list changes and the sample-rate check.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    bool initAudioDeviceManager(int inputs, int outputs);
    /// Opens our null output device, registering its type first when needed.
    void useNullDevice();
    void logDeviceInfo() const;

    std::unique_ptr<juce::AudioDeviceManager> deviceManager_;
    bool ready_ = false;
    int channelCount_ = 2;
    std::atomic<int> sampleRate_{44100};  // read by rendering threads
    int sampleFormat_ = 3;
    std::string deviceName_;
    std::vector<std::string> outputDeviceNames_;
};

}  // namespace audio
