#pragma once
#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace audio {

/// MIDI input: the devices the system lists, the ones opened, and the keyboard state that turns
/// their note messages into the note hook; machine control goes to its own hook. MIDI input sounds
/// nothing by itself: the client decides what a note does. Owned by AudioContext; engine thread,
/// except the device callbacks, which come on the MIDI input thread.
class MidiInputs : private juce::MidiInputCallback, private juce::MidiKeyboardState::Listener {
public:
    /// See AudioContext::useMidiInputs.
    static void useMidiInputs(std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs);

    MidiInputs() = default;
    ~MidiInputs() override;
    MidiInputs(const MidiInputs&) = delete;
    MidiInputs& operator=(const MidiInputs&) = delete;

    /// Refreshes the device list, opens the first input the device manager enables (else the
    /// first one) and starts listening to the keyboard state.
    void open(const juce::AudioDeviceManager& devices);
    /// Closes every opened input and stops listening.
    void close();

    std::vector<std::string> deviceNames() const;
    /// Opens one more input; inputs opened earlier stay open and feed the same hooks.
    void SetMIDIInput(int index);
    /// MIDI input thread: note messages go to the note hook, machine control to its hook.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    struct MidiDeviceListEntry : juce::ReferenceCountedObject {
        explicit MidiDeviceListEntry(juce::MidiDeviceInfo info) : deviceInfo(std::move(info)) {}
        ~MidiDeviceListEntry() override;
        juce::MidiDeviceInfo deviceInfo;
        std::unique_ptr<juce::MidiInput> inDevice;
        std::unique_ptr<juce::MidiOutput> outDevice;
        using Ptr = juce::ReferenceCountedObjectPtr<MidiDeviceListEntry>;
    };

    void handleNoteOn(juce::MidiKeyboardState* state, int channel, int note, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* state, int channel, int note, float velocity) override;
    static juce::Array<juce::MidiDeviceInfo> availableMidiInputs();
    void updateMidiDeviceList();
    void openMidiDevice(int index);

    juce::MidiKeyboardState keyboardState_;
    juce::ReferenceCountedArray<MidiDeviceListEntry> midiInputs_;
};

}  // namespace audio
