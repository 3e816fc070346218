#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

namespace audio {

/// The device type that offers NullAudioIODevice to JUCE's device manager: one output device,
/// no inputs. Owned by the device manager.
class NullAudioIODeviceType : public juce::AudioIODeviceType {
public:
    static constexpr const char* kTypeName = "Null";
    static constexpr const char* kDeviceName = "Null output";

    NullAudioIODeviceType() : juce::AudioIODeviceType(kTypeName) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;
};

}  // namespace audio
