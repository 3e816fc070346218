/*
 * Presents a single output-only device to JUCE by name, and creates it on request.
 */
#include "audio/context/internal/null_audio_io_device_type.h"

#include "audio/context/internal/null_audio_io_device.h"

namespace audio {

juce::StringArray NullAudioIODeviceType::getDeviceNames(bool wantInputNames) const {
    if (wantInputNames) {
        return {};
    }
    return {kDeviceName};
}

int NullAudioIODeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const {
    return !asInput && device != nullptr && device->getName() == kDeviceName ? 0 : -1;
}

juce::AudioIODevice* NullAudioIODeviceType::createDevice(const juce::String& outputDeviceName,
                                                        const juce::String& inputDeviceName) {
    // Any input name is refused, while an empty output name means the default device. The caller
    // takes ownership of the returned device.
    if (inputDeviceName.isNotEmpty() || (outputDeviceName.isNotEmpty() && outputDeviceName != kDeviceName)) {
        return nullptr;
    }
    return new NullAudioIODevice(kDeviceName);
}

}  // namespace audio
