/*
 * Replaces the audio hardware so that a test decides when the engine gets a block and what devices
 * it finds. ScriptedDeviceScope gives AudioContext a factory; the type it makes answers name,
 * default and creation queries from one shared ScriptedDevices, which the devices it creates hold
 * too. The type and the started device register themselves in that script by raw pointer, which is
 * how Change reaches the listeners and Process reaches the callback. A block is complete, with its
 * samples in left and right, by the time Process returns.
 */
#pragma once
// A device type whose devices, default and rates a test scripts, and whose open device plays
// blocks only when the test asks (Process), on the test's own thread.
#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/context/audio_context.h"

namespace audio::test {

struct ScriptedDeviceInfo {
    std::string name;
    double rate = 48000.0;
    bool failsToOpen = false;  // read when the device is made
};

class ScriptedDevice;
class ScriptedDeviceType;

/// What the test changes; shared with the type the engine owns.
struct ScriptedDevices {
    std::vector<ScriptedDeviceInfo> devices;
    int defaultIndex = 0;
    int blockSize = 512;
    // Not owned: the type sets this in its constructor and clears it in its destructor, so the
    // script and the type that shares it form no ownership cycle.
    ScriptedDeviceType* type = nullptr;  // while the engine owns it
    ScriptedDevice* open = nullptr;      // the started device

    /// New device list, announced as a system notice would.
    void Change(std::vector<ScriptedDeviceInfo> next, int nextDefault);
    /// Plays one device callback of n samples (at most 8192) on this thread.
    void Process(int n);
    // Handed to the callback without being cleared first, so on entry they still hold the samples
    // of the block before.
    std::vector<float> left = std::vector<float>(8192), right = std::vector<float>(8192);
};

// Name, rate and failsToOpen are copied when the device is made, so editing the script's list does
// not alter an existing device. The block size is read from the script at each query and can
// change under it.
class ScriptedDevice : public juce::AudioIODevice {
public:
    ScriptedDevice(std::shared_ptr<ScriptedDevices> script, const ScriptedDeviceInfo& info)
        : juce::AudioIODevice(info.name, "Scripted"),
          script_(std::move(script)),
          rate_(info.rate),
          failsToOpen_(info.failsToOpen) {}
    ~ScriptedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {rate_}; }
    juce::Array<int> getAvailableBufferSizes() override { return {script_->blockSize}; }
    int getDefaultBufferSize() override { return script_->blockSize; }
    // A non-empty string is JUCE's sign of failure, and open_ then stays false. The requested rate
    // and buffer size are ignored; the getters go on reporting rate_ and the script's blockSize.
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override {
        if (failsToOpen_) {
            return "device busy";
        }
        outputs_ = outputs;
        open_ = true;
        return {};
    }
    void close() override {
        stop();
        open_ = false;
    }
    bool isOpen() override { return open_; }
    void start(juce::AudioIODeviceCallback* callback) override {
        if (callback == nullptr || callback_ != nullptr) {
            return;
        }
        // The callback prepares itself before callback_ and script_->open are set, so no Process
        // call can deliver a block to it unprepared.
        callback->audioDeviceAboutToStart(this);
        callback_ = callback;
        script_->open = this;
    }
    void stop() override {
        if (callback_ != nullptr) {
            auto* callback = callback_;
            // Cleared before the callback is told, so a stop or Process made from inside
            // audioDeviceStopped finds no callback and does not notify it twice.
            callback_ = nullptr;
            callback->audioDeviceStopped();
        }
        // If another device has started since, the script already points to that one and must keep
        // doing so.
        if (script_->open == this) {
            script_->open = nullptr;
        }
    }
    bool isPlaying() override { return callback_ != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return script_->blockSize; }
    double getCurrentSampleRate() override { return rate_; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    void Process(int n) {
        if (callback_ == nullptr) {
            return;
        }
        float* outputs[2] = {script_->left.data(), script_->right.data()};
        callback_->audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, n, {});
    }

private:
    std::shared_ptr<ScriptedDevices> script_;
    double rate_;
    bool failsToOpen_;
    juce::BigInteger outputs_;
    bool open_ = false;
    juce::AudioIODeviceCallback* callback_ = nullptr;
};

class ScriptedDeviceType : public juce::AudioIODeviceType {
public:
    explicit ScriptedDeviceType(std::shared_ptr<ScriptedDevices> script)
        : juce::AudioIODeviceType("Scripted"), script_(std::move(script)) {
        script_->type = this;
    }
    ~ScriptedDeviceType() override { script_->type = nullptr; }

    // Nothing to gather: the names are read from the script at each query.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override {
        juce::StringArray names;
        if (!wantInputNames) {
            for (const auto& d : script_->devices) {
                names.add(juce::String::fromUTF8(d.name.c_str()));
            }
        }
        return names;
    }
    int getDefaultDeviceIndex(bool forInput) const override { return forInput ? -1 : script_->defaultIndex; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override {
        // Devices are matched by name, so with duplicate names the first entry's index is
        // returned.
        return device == nullptr || asInput ? -1 : getDeviceNames(false).indexOf(device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override {
        for (const auto& d : script_->devices) {
            if (juce::String::fromUTF8(d.name.c_str()) == outputName) {
                return new ScriptedDevice(script_, d);
            }
        }
        // An unlisted name, such as one dropped by Change, yields no device.
        return nullptr;
    }

    void Announce() { callDeviceChangeListeners(); }

private:
    std::shared_ptr<ScriptedDevices> script_;
};

inline void ScriptedDevices::Change(std::vector<ScriptedDeviceInfo> next, int nextDefault) {
    // List and default are replaced before the announcement, so a listener that queries the type
    // at once sees the new state. With no type alive the change waits silently for the next one.
    devices = std::move(next);
    defaultIndex = nextDefault;
    if (type != nullptr) {
        type->Announce();
    }
}

inline void ScriptedDevices::Process(int n) {
    if (open != nullptr) {
        open->Process(n);
    }
}

/// Makes engines constructed from now on use `script` (and no MIDI input) until it goes.
class ScriptedDeviceScope {
public:
    explicit ScriptedDeviceScope(std::shared_ptr<ScriptedDevices> script) {
        // The factory holds its own reference to the script, and each type made from it registers
        // as the script's current one.
        AudioContext::useDeviceType([script] { return std::make_unique<ScriptedDeviceType>(script); });
        AudioContext::useMidiInputs([] { return juce::Array<juce::MidiDeviceInfo>(); });
    }
    ~ScriptedDeviceScope() {
        AudioContext::useDeviceType(nullptr);
        AudioContext::useMidiInputs(nullptr);
    }
    // A copy's destructor would reset both hooks while the first scope still relied on them.
    ScriptedDeviceScope(const ScriptedDeviceScope&) = delete;
    ScriptedDeviceScope& operator=(const ScriptedDeviceScope&) = delete;
};

}  // namespace audio::test
