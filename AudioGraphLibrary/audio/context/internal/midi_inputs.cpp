/*
 * Keeps a list of MIDI inputs that mirrors the system's list, opens chosen ones and turns their
 * messages into engine hook calls. Opening refreshes the list, picks an index and goes through
 * SetMIDIInput to openMidiDevice. Messages then arrive at handleIncomingMidiMessage, and the
 * shared keyboard state calls back into the note handlers. Both the refresh and the index checks
 * read availableMidiInputs, so an index means a position in the system's current order.
 */
#include "audio/context/internal/midi_inputs.h"

#include <glog/logging.h>

#include "audio/sdk/engine_hooks.h"

namespace audio {
namespace {

// One lister for the whole process, shared by every MidiInputs. It starts empty, which makes
// availableMidiInputs ask JUCE. Passing an empty function to useMidiInputs brings that default
// back.
std::function<juce::Array<juce::MidiDeviceInfo>()>& MidiInputLister() {
    static std::function<juce::Array<juce::MidiDeviceInfo>()> lister;
    return lister;
}

}  // namespace

void MidiInputs::useMidiInputs(std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs) {
    MidiInputLister() = std::move(midiInputs);
}

MidiInputs::~MidiInputs() = default;

MidiInputs::MidiDeviceListEntry::~MidiDeviceListEntry() {
    // An entry exists for each listed device, opened or not, so inDevice may still be null here.
    if (inDevice != nullptr) {
        inDevice->stop();
    }
}

juce::Array<juce::MidiDeviceInfo> MidiInputs::availableMidiInputs() {
    return MidiInputLister() ? MidiInputLister()() : juce::MidiInput::getAvailableDevices();
}

void MidiInputs::open(const juce::AudioDeviceManager& devices) {
    updateMidiDeviceList();
    const auto inputs = availableMidiInputs();
    for (const auto& info : inputs) {
        LOG(INFO) << "MIDI " << info.name.toStdString();
    }
    if (inputs.isEmpty()) {
        LOG(INFO) << "MIDI inputs is empty";
    }
    // Index 0 is the fallback when no input is enabled. With inputs A, B, C and only C enabled, A
    // and B are logged and index 2 is opened. With an empty list, 0 fails the range check in
    // SetMIDIInput and nothing opens.
    int midiIndex = 0;
    for (int i = 0; i < inputs.size(); ++i) {
        if (devices.isMidiInputDeviceEnabled(inputs[i].identifier)) {
            midiIndex = i;
            break;
        }
        LOG(INFO) << inputs[i].name.toStdString() << " is not enabled";
    }
    SetMIDIInput(midiIndex);
    keyboardState_.addListener(this);
}

void MidiInputs::close() {
    // Dropping the entries stops their inputs through the entry destructor, before the listener is
    // removed. The list is then empty, so a later open builds it anew.
    midiInputs_.clear();
    keyboardState_.removeListener(this);
}

void MidiInputs::updateMidiDeviceList() {
    const auto available = availableMidiInputs();
    bool changed = available.size() != midiInputs_.size();
    // A changed order counts as a change too, since entries are matched by position. The size test
    // comes first, which keeps index i valid in both lists.
    for (int i = 0; !changed && i < available.size(); ++i) {
        changed = available[i] != midiInputs_[i]->deviceInfo;
    }
    if (!changed) {
        return;
    }
    // Runs backwards because remove shifts the later entries down.
    for (int i = midiInputs_.size(); --i >= 0;) {
        if (!available.contains(midiInputs_[i]->deviceInfo)) {
            midiInputs_.remove(i);
        }
    }
    juce::ReferenceCountedArray<MidiDeviceListEntry> next;
    for (const auto& info : available) {
        MidiDeviceListEntry::Ptr entry;
        // Reusing the known entry keeps its opened input running across a refresh. If the list
        // holds A and B and the system now reports C and A, B is dropped, C gets a fresh unopened
        // entry and A moves to index 1 still open.
        for (auto* known : midiInputs_) {
            if (known->deviceInfo == info) {
                entry = known;
            }
        }
        next.add(entry != nullptr ? entry : MidiDeviceListEntry::Ptr(new MidiDeviceListEntry(info)));
    }
    midiInputs_ = next;
}

std::vector<std::string> MidiInputs::deviceNames() const {
    std::vector<std::string> names;
    for (const auto& info : availableMidiInputs()) {
        names.push_back(info.name.toStdString());
    }
    return names;
}

void MidiInputs::SetMIDIInput(int index) {
    LOG(INFO) << "audio::AudioContext::SetMIDIInput" << ", index " << index;
    // A device plugged in after create has no entry yet: the list is refreshed first.
    if (index >= 0 && index < availableMidiInputs().size()) {
        if (index >= midiInputs_.size()) {
            updateMidiDeviceList();
        }
        openMidiDevice(index);
    }
}

void MidiInputs::openMidiDevice(int index) {
    if (index < 0 || index >= midiInputs_.size()) {
        return;
    }
    MidiDeviceListEntry* entry = midiInputs_.getObjectPointer(index);
    // An input opened earlier is reused and only started again. After a failed open inDevice stays
    // null, so the next call for this index tries once more.
    if (entry->inDevice == nullptr) {
        entry->inDevice = juce::MidiInput::openDevice(entry->deviceInfo.identifier, this);
    }
    if (entry->inDevice == nullptr) {
        LOG(ERROR) << "Open MIDI input " << entry->deviceInfo.name.toStdString() << " failed";
        return;
    }
    entry->inDevice->start();
}

void MidiInputs::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) {
    // Note messages reach handleNoteOn and handleNoteOff from within this call, but only while
    // this object is registered as a listener, between open and close. Notes from all opened
    // inputs share one keyboard state, as the source is ignored.
    keyboardState_.processNextMidiEvent(message);
    if (message.isMidiMachineControlMessage()) {
        const int command = message.getMidiMachineControlCommand();
        LOG(INFO) << "Midi machine control " << command;
        HookMidiControl(command);
    }
}

void MidiInputs::handleNoteOn(juce::MidiKeyboardState*, int, int note, float) { HookMidiNote(note, true); }

void MidiInputs::handleNoteOff(juce::MidiKeyboardState*, int, int note, float) { HookMidiNote(note, false); }

}  // namespace audio
