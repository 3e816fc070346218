/*
 * Opens an output device through JUCE's AudioDeviceManager, tries to keep one open when a switch
 * fails, and follows the name and sample rate of the device in use. open() has to succeed before
 * adoptOpenDevice(), which records rate, name and device list and then registers for change
 * notices. From then on changeListenerCallback() compares the manager's state with that record and
 * fires the hooks on a difference. The null output device is the last resort both at opening and
 * in setOutputDevice(). close() destroys the manager, so methods that dereference it need a new
 * open() first.
 */
#include "audio/context/internal/audio_devices.h"

#include <glog/logging.h>

#include <cstdlib>

#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/null_audio_io_device_type.h"
#include "audio/sdk/engine_hooks.h"

namespace audio {
namespace {

// An unset variable gives a null pointer, which is tested before the string is built. Case is
// ignored, so "NULL" counts too, while another value such as "1" has no effect.
bool NullDeviceRequested() {
    const char* value = std::getenv(AudioDevices::kNullDeviceSetting);
    return value != nullptr && juce::String(value).equalsIgnoreCase("null");
}

// The static is built at the first call, so useDeviceType() works even during another file's
// static initialisation. Returning a reference lets that assignment change the stored function
// itself. An empty function tests false and sends initAudioDeviceManager() on to its other
// branches.
std::function<std::unique_ptr<juce::AudioIODeviceType>()>& DeviceTypeFactory() {
    static std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory;
    return factory;
}

}  // namespace

void AudioDevices::useDeviceType(std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory) {
    DeviceTypeFactory() = std::move(factory);
}

AudioDevices::AudioDevices() : deviceManager_(std::make_unique<juce::AudioDeviceManager>()) {}

AudioDevices::~AudioDevices() = default;

// Asks for no inputs and two outputs. ready_ is overwritten on each call, so a failed reopening
// also clears an earlier success.
bool AudioDevices::open() {
    ready_ = initAudioDeviceManager(0, 2);
    return ready_;
}

// JUCE's Linux back end (ALSA) is used when it opens a device; otherwise, or when the setting
// ZERLIN_AUDIO_DEVICE=null asks for it, our null output device plays the graph in real time.
bool AudioDevices::initAudioDeviceManager(int inputs, int outputs) {
    // close() leaves the pointer null; opening again then starts from a fresh manager with no
    // device open.
    if (deviceManager_ == nullptr) {
        deviceManager_ = std::make_unique<juce::AudioDeviceManager>();
    }
    juce::String error;
    auto* device = deviceManager_->getCurrentAudioDevice();
    if (device == nullptr) {
        // An installed factory wins over the environment setting. Below, the first pair of
        // parentheses fetches the stored function and the second calls it; the manager takes
        // ownership of the result.
        if (DeviceTypeFactory()) {
            // Once any type is registered JUCE adds none of its own.
            deviceManager_->addAudioDeviceType(DeviceTypeFactory()());
            error = deviceManager_->initialise(inputs, outputs, nullptr, true);
        } else if (NullDeviceRequested()) {
            // The sound cards are not probed at all: listing ALSA's devices opens each one and
            // loads its plug-ins, seconds on a loaded machine, for devices that would go unused.
            deviceManager_->addAudioDeviceType(std::make_unique<NullAudioIODeviceType>());
            error = deviceManager_->initialise(inputs, outputs, nullptr, true);
        } else {
            // Creates JUCE's own device types first: once any type is registered it adds none.
            deviceManager_->getAvailableDeviceTypes();
            deviceManager_->addAudioDeviceType(std::make_unique<NullAudioIODeviceType>());
            error = deviceManager_->initialise(inputs, outputs, nullptr, true);
            // initialise() can return no error and still leave no device open, so both are tested.
            // The retry overwrites error, so a missing sound card does not count as a failure once
            // the null device opens.
            if (!error.isEmpty() || deviceManager_->getCurrentAudioDevice() == nullptr) {
                LOG(INFO) << "No sound card device (" << error.toStdString() << "), using the null output device";
                deviceManager_->closeAudioDevice();
                deviceManager_->setCurrentAudioDeviceType(NullAudioIODeviceType::kTypeName, true);
                error = deviceManager_->initialise(inputs, outputs, nullptr, true);
            }
        }
    } else {
        const int activeInputs = device->getActiveInputChannels().countNumberOfSetBits();
        const int activeOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
        // A device that is already open is only ever widened. With 2 inputs and 1 output active
        // and a request for 0 and 2, the maxima are 2 and 2: the inputs stay and the device is set
        // up again for the second output. When nothing grows, it is left running untouched.
        inputs = std::max(inputs, activeInputs);
        outputs = std::max(outputs, activeOutputs);
        if (inputs != activeInputs || outputs != activeOutputs) {
            if (activeInputs + activeOutputs == 0) {
                error = deviceManager_->initialise(inputs, outputs, nullptr, true);
            } else {
                auto setup = deviceManager_->getAudioDeviceSetup();
                // While these flags are set JUCE replaces the channel masks with its own defaults,
                // so they must be off for the ranges below to count. setRange(0, 2, true) sets
                // bits 0 and 1, the first two channels.
                setup.useDefaultInputChannels = false;
                setup.useDefaultOutputChannels = false;
                setup.inputChannels.clear();
                setup.inputChannels.setRange(0, inputs, true);
                setup.outputChannels.clear();
                setup.outputChannels.setRange(0, outputs, true);
                if (auto* type = deviceManager_->getCurrentDeviceTypeObject()) {
                    // A side without active channels may have no device name yet, so the type's
                    // default is filled in. An index out of range, such as -1 for no default,
                    // gives an empty name.
                    auto defaultName = [type](bool input) {
                        const auto names = type->getDeviceNames(input);
                        const int index = type->getDefaultDeviceIndex(input);
                        return index >= 0 && index < names.size() ? names[index] : juce::String();
                    };
                    if (activeInputs == 0 && setup.inputDeviceName.isEmpty()) {
                        setup.inputDeviceName = defaultName(true);
                    }
                    if (activeOutputs == 0 && setup.outputDeviceName.isEmpty()) {
                        setup.outputDeviceName = defaultName(false);
                    }
                }
                error = deviceManager_->setAudioDeviceSetup(setup, true);
            }
        }
    }
    if (!error.isEmpty()) {
        LOG(ERROR) << "Init audio device manager failed: " << error.toStdString();
        return false;
    }
    logDeviceInfo();
    return deviceManager_->getCurrentAudioDevice() != nullptr;
}

void AudioDevices::logDeviceInfo() const {
    auto* type = deviceManager_->getCurrentDeviceTypeObject();
    LOG(INFO) << "Current audio device type: " << (type != nullptr ? type->getTypeName().toStdString() : "<NONE>");
    auto* device = deviceManager_->getCurrentAudioDevice();
    if (device == nullptr) {
        LOG(ERROR) << "No audio device open";
        return;
    }
    auto active = [](const juce::BigInteger& bits) {
        juce::StringArray numbers;
        // findNextSetBit() returns -1 past the last set bit, which ends the loop. Bits 0 and 1
        // give "0, 1"; an empty mask gives an empty string.
        for (int i = bits.findNextSetBit(0); i >= 0; i = bits.findNextSetBit(i + 1)) {
            numbers.add(juce::String(i));
        }
        return numbers.joinIntoString(", ").toStdString();
    };
    LOG(INFO) << "Current audio device: \"" << device->getName().toStdString() << "\"";
    LOG(INFO) << "Sample rate: " << device->getCurrentSampleRate() << " Hz";
    LOG(INFO) << "Block size: " << device->getCurrentBufferSizeSamples() << " samples";
    LOG(INFO) << "Bit depth: " << device->getCurrentBitDepth();
    LOG(INFO) << "Input channel names: " << device->getInputChannelNames().joinIntoString(", ").toStdString();
    LOG(INFO) << "Active input channels: " << active(device->getActiveInputChannels());
    LOG(INFO) << "Output channel names: " << device->getOutputChannelNames().joinIntoString(", ").toStdString();
    LOG(INFO) << "Active output channels: " << active(device->getActiveOutputChannels());
}

// The order matters: the name is recorded first because checkSampleRate() ignores devices while
// deviceName_ is empty, and the list is filled before the listener is added, so the first notice
// has something to compare with. The lock is there because JUCE requires listener changes to be
// made with the message manager locked.
bool AudioDevices::adoptOpenDevice() {
    auto* device = deviceManager_->getCurrentAudioDevice();
    if (device == nullptr) {
        LOG(ERROR) << "Init audio device failed";
        return false;
    }
    channelCount_ = 2;
    sampleRate_ = static_cast<int>(device->getCurrentSampleRate());
    sampleFormat_ = 8;
    deviceName_ = device->getName().toStdString();
    outputDeviceNames_ = outputDeviceNames();
    {
        const juce::MessageManagerLock lock;
        deviceManager_->addChangeListener(this);
    }
    return true;
}

// The listener is removed while the manager still exists. currentOutputDeviceName() tests for the
// null pointer left here and returns an empty name; outputDeviceNames() does not test for it.
void AudioDevices::close() {
    {
        const juce::MessageManagerLock lock;
        deviceManager_->removeChangeListener(this);
    }
    deviceManager_.reset();
}

std::vector<std::string> AudioDevices::outputDeviceNames() {
    std::vector<std::string> names;
    const auto& types = deviceManager_->getAvailableDeviceTypes();
    if (!types.isEmpty()) {
        // The first type stands in when no type matches the manager's current one.
        juce::AudioIODeviceType* type = types.getFirst();
        for (auto* candidate : types) {
            if (candidate->getTypeName() == deviceManager_->getCurrentAudioDeviceType()) {
                type = candidate;
            }
        }
        // JUCE requires a scan before a type's names or default index are read.
        type->scanForDevices();
        const auto all = type->getDeviceNames(false);
        const int defaultIndex = type->getDefaultDeviceIndex(false);
        // The first entry is reserved for the default device and is an empty string when there is
        // none. For devices A, B, C with default index 1 the result is B, A, C; with index -1 it
        // is an empty string, then A, B, C.
        names.push_back(defaultIndex >= 0 && defaultIndex < all.size() ? all[defaultIndex].toStdString() : "");
        for (int i = 0; i < all.size(); ++i) {
            if (i != defaultIndex && !all[i].contains(kHiddenDeviceMark)) {
                names.push_back(all[i].toStdString());
            }
        }
    }
    std::string line = "audio::AudioContext::getOutputAudioDeviceNames";
    line += ", size " + std::to_string(names.size()) + ", ";
    for (const auto& name : names) {
        line += name + ", ";
    }
    LOG(INFO) << line;
    return names;
}

std::string AudioDevices::currentOutputDeviceName() const {
    auto* device = deviceManager_ != nullptr ? deviceManager_->getCurrentAudioDevice() : nullptr;
    return device != nullptr ? device->getName().toStdString() : std::string();
}

void AudioDevices::setOutputDevice(const std::string& name) {
    if (name.empty() || !OnEngineThread("audio::AudioContext::setOutputAudioDevice")) {
        return;
    }
    LOG(INFO) << "Output audio device name: " << name;
    auto setup = deviceManager_->getAudioDeviceSetup();
    if (setup.outputDeviceName.toStdString() == name) {
        return;
    }
    // Copied before the name is changed, because the fallback below needs the complete old setup.
    const auto previous = setup;
    const juce::String previousType = deviceManager_->getCurrentAudioDeviceType();
    setup.outputDeviceName = juce::String::fromUTF8(name.c_str());
    deviceManager_->closeAudioDevice();
    const juce::String error = deviceManager_->setAudioDeviceSetup(setup, true);
    if (error.isEmpty() && deviceManager_->getCurrentAudioDevice() != nullptr) {
        return;
    }
    // Never left without output: back to the device that played until now, else the null device.
    LOG(ERROR) << "Open output audio device " << name << " failed: " << error.toStdString();
    deviceManager_->closeAudioDevice();
    // A setup names devices of the current type, so the old type has to be selected before the old
    // setup is applied.
    if (deviceManager_->getCurrentAudioDeviceType() != previousType) {
        deviceManager_->setCurrentAudioDeviceType(previousType, true);
    }
    if (!deviceManager_->setAudioDeviceSetup(previous, true).isEmpty() ||
        deviceManager_->getCurrentAudioDevice() == nullptr) {
        useNullDevice();
    }
    // Read after the fallback, so the hook reports the device really in use, or an empty name if
    // even the null device did not open.
    const std::string inUse = currentOutputDeviceName();
    LOG(WARNING) << "Output audio device falls back to \"" << inUse << "\"";
    HookOutputDeviceFailed(name, inUse);
}

void AudioDevices::useNullDevice() {
    bool known = false;
    for (auto* type : deviceManager_->getAvailableDeviceTypes()) {
        known = known || type->getTypeName() == NullAudioIODeviceType::kTypeName;
    }
    if (!known) {
        deviceManager_->addAudioDeviceType(std::make_unique<NullAudioIODeviceType>());
    }
    deviceManager_->closeAudioDevice();
    deviceManager_->setCurrentAudioDeviceType(NullAudioIODeviceType::kTypeName, true);
    // Selecting a type that is already current opens nothing in JUCE, so the device is then opened
    // through initialise().
    if (deviceManager_->getCurrentAudioDevice() == nullptr) {
        const juce::String error = deviceManager_->initialise(0, channelCount_, nullptr, true);
        if (!error.isEmpty()) {
            LOG(ERROR) << "Open the null output device failed: " << error.toStdString();
        }
    }
}

// The list hook fires when the number of names differs from the recorded one. The rate check runs
// on every notice that finds a device open, whether or not the list changed.
void AudioDevices::changeListenerCallback(juce::ChangeBroadcaster*) {
    const auto names = outputDeviceNames();
    if (names.size() != outputDeviceNames_.size()) {
        outputDeviceNames_ = names;
        LOG(INFO) << "Audio device callback";
        HookDeviceListChanged();
    }
    if (auto* device = deviceManager_->getCurrentAudioDevice()) {
        LOG(INFO) << "Current device sample rate " << device->getCurrentSampleRate();
        checkSampleRate(device);
    }
}

// The device name is the trigger. If the engine runs at 44100 and a device with another name opens
// at 48000, the hook fires first, then sampleRate_ becomes 48000 and onSampleRateReset(48000)
// follows. A new device at the same rate only updates the name.
void AudioDevices::checkSampleRate(juce::AudioIODevice* device) {
    if (device == nullptr || deviceName_.empty() || device->getName().toStdString() == deviceName_) {
        return;
    }
    deviceName_ = device->getName().toStdString();
    const int rate = static_cast<int>(device->getCurrentSampleRate());
    if (rate == sampleRate() || rate <= 0) {
        return;
    }
    LOG(INFO) << "Reset sample rate " << rate;
    HookSampleRateReset();
    sampleRate_ = rate;
    // Calling an empty std::function throws, so an unset callback is skipped.
    if (onSampleRateReset) {
        onSampleRateReset(rate);
    }
}

}  // namespace audio
