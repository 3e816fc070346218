/*
 * Owns the audio engine's parts and passes calls on to the part that does the work. The instance
 * is built by the first getInstance(), made ready by create(), and torn down by destroy(), which
 * deletes it. What this code does itself is lifetime and threading: create(), destroy() and
 * dispatchMessages() refuse to run off the engine thread, and the end of an export reported from
 * another thread is posted there. The plain forwarding calls check no thread and take no lock
 * here.
 */
#include "audio/context/audio_context.h"

#include <glog/logging.h>

#include <sstream>
#include <string_view>
#include <thread>

#include "audio/ai/fragment.h"
#include "audio/context/internal/audio_devices.h"
#include "audio/context/internal/engine_graph.h"
#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/export_runner.h"
#include "audio/context/internal/graph_player.h"
#include "audio/context/internal/midi_inputs.h"
#include "audio/context/internal/mix_controls.h"
#include "audio/context/internal/piano_keys.h"
#include "audio/context/internal/raw_audio_patterns.h"
#include "audio/context/internal/singing_patterns.h"
#include "audio/context/internal/transport.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/prepend/audio_prepend.h"
#include "audio/sdk/engine_hooks.h"

namespace juce {
// JUCE's own one-message step of its Linux loop; its public loop helpers are compiled out here
// (no modal loops), and this is what they call.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace audio {
namespace {

// Enough for a burst of device notices; the rest waits for the next pump.
constexpr int kMaxMessagesPerDispatch = 64;

// string_view compares the characters, not the addresses, so the build stops if the two constants
// ever differ.
static_assert(std::string_view(AudioContext::kNullDeviceSetting) == AudioDevices::kNullDeviceSetting);

}  // namespace

std::atomic<AudioContext*> AudioContext::instance{nullptr};

void AudioContext::useDeviceType(std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory) {
    AudioDevices::useDeviceType(std::move(factory));
}

void AudioContext::useMidiInputs(std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs) {
    MidiInputs::useMidiInputs(std::move(midiInputs));
}

// Lives outside the context, because a caller has to lock it before it can ask whether the context
// exists, and it has to outlive the deletion in destroy(). Users of the engine hold it shared;
// destroy() takes it exclusively.
std::shared_mutex& AudioContext::lifetimeMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

// The first call has to come from the thread meant to run the engine, because the constructor
// makes its caller the JUCE message thread. After destroy() has cleared the pointer, another call
// builds a new engine, so code that must not do that asks exists() first.
AudioContext* AudioContext::getInstance() {
    AudioContext* context = instance.load(std::memory_order_acquire);
    if (context != nullptr) {
        return context;
    }
    context = new (std::nothrow) AudioContext();
    if (context == nullptr) {
        LOG(ERROR) << "AudioContext is nullptr";
        return nullptr;
    }
    // Stored only after the constructor has finished; release here and acquire in the load mean
    // that another thread that sees the pointer also sees a fully built engine.
    instance.store(context, std::memory_order_release);
    return context;
}

bool AudioContext::exists() { return instance.load(std::memory_order_acquire) != nullptr; }

AudioContext::AudioContext() {
    // JUCE's graph rebuilds at once only on its message thread, and no JUCE loop runs in this
    // process: the thread that builds the engine (the GUI thread) becomes that thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    LOG(INFO) << "Construct " << "audio::AudioContext::AudioContext";
    // Built in order of need: the transport takes the graph, the devices and the writer, and the
    // export takes the transport as well.
    graph_ = std::make_unique<EngineGraph>();
    devices_ = std::make_unique<AudioDevices>();
    fileWriter_ = std::make_unique<FileWriterNode>();
    midi_ = std::make_unique<MidiInputs>();
    transport_ = std::make_unique<Transport>(*graph_, *devices_, *fileWriter_);
    export_ = std::make_unique<ExportRunner>(*graph_, *transport_, *devices_, *fileWriter_);
    singing_ = std::make_unique<SingingPatterns>(graph_->tracks());
    rawAudio_ = std::make_unique<RawAudioPatterns>(graph_->tracks());
    mixing_ = std::make_unique<MixControls>(*graph_);
    piano_ = std::make_unique<PianoKeys>(*graph_);
    // Both callbacks are set before open(), so a device that starts while being opened already
    // finds them.
    graph_->player().onDeviceStarting = [this](juce::AudioIODevice* device) { devices_->checkSampleRate(device); };
    devices_->onSampleRateReset = [this](int rate) { applySampleRate(rate); };
    devices_->open();
}

// Only logs: the parts have been stopped and closed in destroy(), in an order that plain member
// destruction would not ensure.
AudioContext::~AudioContext() {
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    LOG(INFO) << "release AudioContext, tid " << tid.str();
}

//==============================================================================
// Lifetime

bool AudioContext::create() {
    if (!OnEngineThread("audio::AudioContext::create")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::create";
    if (!devices_->isReady()) {
        return false;
    }
    midi_->open(devices_->manager());
    graph_->graph().enableAllBuses();
    if (!devices_->adoptOpenDevice()) {
        return false;
    }
    // The writer and the graph take their settings from the device adopted just above, so both
    // steps have to follow it.
    fileWriter_->setInputSpec(devices_->channelCount(), devices_->sampleRate(), devices_->sampleFormat());
    graph_->initialise(devices_->sampleRate());
    return true;
}

// Stops the sources of work before freeing what they use: export, MIDI, new outside calls, audio
// thread, devices, and only then the graph. The object deletes itself at the end, so it must have
// come from new and no pointer to it may be used afterwards.
void AudioContext::destroy() {
    if (!OnEngineThread("audio::AudioContext::destroy")) {
        return;
    }
    // The export thread renders the graph that is about to go.
    export_->cancelExport();
    midi_->close();
    // Set before waiting for the lock, so rendering threads arriving later are turned away and the
    // wait ends once those already inside have left.
    SetEngineStopped(true);
    LOG(INFO) << "audio::AudioContext::destroy";
    // The audio thread goes first, before the exclusive lock: a hook it is running may still be
    // inside a flat call.
    transport_->release();
    graph_->graph().removeAllChangeListeners();
    devices_->close();
    {
        // Calls from rendering threads that passed the stopped check finish first.
        std::unique_lock<std::shared_mutex> lock(lifetimeMutex());
        // Graph and pointer go under one exclusive lock: a thread holding it shared finds either a
        // whole engine or exists() false.
        graph_->release();
        instance.store(nullptr, std::memory_order_release);
    }
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating()) {
        mm->stopDispatchLoop();
    }
    // JUCE's shutdown objects go while the message manager still exists, since their destructors
    // may use it.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    delete this;
}

void AudioContext::applySampleRate(int rate) {
    graph_->applySampleRate(rate);
    fileWriter_->setSampleRate(rate);
    transport_->applySampleRate(rate);
}

//==============================================================================
// Message pump

void AudioContext::dispatchMessages() {
    if (!OnEngineThread("audio::AudioContext::dispatchMessages")) {
        return;
    }
    // The body is empty because the condition does the work: it handles one message and turns
    // false when none is pending. With 100 waiting, 64 are handled now and 36 are left for the
    // next call.
    for (int i = 0; i < kMaxMessagesPerDispatch && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
    // Runs on every pump, messages or not, so what the audio thread has let go of is freed on this
    // thread; without regular pumping it would pile up.
    graph_->releaseRetired();
}

//==============================================================================
// Export

void AudioContext::notifyExportEnd(bool ok) {
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        // An export already ended is not ended twice; the hook then gets ok as it came.
        if (export_->isExporting()) {
            // exportEnd() stands first so it runs even when ok is false; the other way round &&
            // would skip it and leave the export open.
            ok = export_->exportEnd() && ok;
        }
        HookExportEnd(ok);
        return;
    }
    // The writer's thread must not re-attach the device or rebuild the graph: the end runs on
    // the engine thread, unless a cancel or a newer export got there first.
    const uint64_t serial = export_->serial();
    // Captures only values and not this, since destroy() may have deleted the context by the time
    // the message runs.
    juce::MessageManager::callAsync([serial, ok] {
        std::shared_lock<std::shared_mutex> lock(lifetimeMutex());
        // Checked first, because getInstance() would otherwise build a new engine just to finish
        // an old export.
        if (!exists()) {
            return;
        }
        // An empty result means there is no longer an end to report for this serial, so the hook
        // is not called; otherwise the hook gets the result of finish(), not the ok passed in.
        if (const auto written = getInstance()->export_->finish(serial, ok)) {
            HookExportEnd(*written);
        }
    });
}

bool AudioContext::exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                                std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits,
                                double start, double duration) {
    return export_->exportTracks(std::move(trackIds), std::move(paths), std::move(metadata), channels, sampleRate,
                                 bits, start, duration);
}

bool AudioContext::exportAudio(const std::string& path, const std::map<std::string, std::string>& metadata,
                               int channels, int sampleRate, int bits, double start, double duration,
                               bool writeMix) {
    return export_->exportAudio(path, metadata, channels, sampleRate, bits, start, duration, writeMix);
}

bool AudioContext::exportEnd() { return export_->exportEnd(); }
void AudioContext::cancelExport() { export_->cancelExport(); }
bool AudioContext::isExporting() const { return export_->isExporting(); }

bool AudioContext::prependAudio(const std::string& clipPath, const std::vector<std::string>& paths) {
    // The namespace has to be spelled out: the plain name would find this member function and call
    // itself without end.
    return audio::prependAudio(clipPath, paths);
}

//==============================================================================
// The parts' operations, as the flat interface calls them

bool AudioContext::start() { return transport_->start(); }
bool AudioContext::stop() { return transport_->stop(); }
void AudioContext::startBeat() { transport_->startBeat(); }
void AudioContext::stopBeat() { transport_->stopBeat(); }
bool AudioContext::isPlaying() const { return transport_->isPlaying(); }
void AudioContext::seek(double seconds) { transport_->seek(seconds); }
double AudioContext::getCurrentTime() const { return transport_->getCurrentTime(); }
void AudioContext::startMetronome() { transport_->startMetronome(); }
void AudioContext::stopMetronome() { transport_->stopMetronome(); }
void AudioContext::SetSongTempos(TempoList tempos) { transport_->SetSongTempos(std::move(tempos)); }
void AudioContext::SetSongBeats(TimeSignatureList beats) { transport_->SetSongBeats(std::move(beats)); }

int AudioContext::getSampleRate() const { return devices_->sampleRate(); }
std::string AudioContext::getCurrentOutputAudioDeviceName() const { return devices_->currentOutputDeviceName(); }
std::vector<std::string> AudioContext::getOutputAudioDeviceNames() { return devices_->outputDeviceNames(); }
void AudioContext::setOutputAudioDevice(const std::string& name) { devices_->setOutputDevice(name); }

std::vector<std::string> AudioContext::getMidiInputDeviceNames() const { return midi_->deviceNames(); }
void AudioContext::SetMIDIInput(int index) { midi_->SetMIDIInput(index); }
void AudioContext::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) {
    midi_->handleIncomingMidiMessage(source, message);
}

void AudioContext::noteOn(int trackId, int note) { piano_->noteOn(trackId, note); }
void AudioContext::noteOff(int trackId, int note) { piano_->noteOff(trackId, note); }
void AudioContext::allNotesOff() { piano_->allNotesOff(); }
int AudioContext::playPianoKey(int key) { return piano_->playPianoKey(key); }
bool AudioContext::loadPianoPitch(const std::vector<char>& bytes, int note) {
    return piano_->loadPianoPitch(bytes, note);
}
bool AudioContext::setPianoPitchSource(std::vector<char> bytes, int note) {
    return piano_->setPianoPitchSource(std::move(bytes), note);
}
void AudioContext::warmPianoPitches() { piano_->warmPianoPitches(); }
void AudioContext::setAISingerPianoMode(int mode) { piano_->setAISingerPianoMode(mode); }

int AudioContext::addTrack(int type) {
    // A new track is told the current rate and whether the transport is playing, so one added
    // during playback joins in the playing state.
    return graph_->addTrack(type, getSampleRate(),
                            isPlaying() ? EngineGraph::Playback::playing : EngineGraph::Playback::stopped);
}
bool AudioContext::removeTrack(int trackId) { return graph_->removeTrack(trackId); }
void AudioContext::removeAllTracks() { graph_->removeAllTracks(); }
int AudioContext::getMasterNodeId() const { return graph_->masterNodeId(); }
// This and the two getters below give direct access to objects inside the graph part, so nothing
// obtained here may be used after destroy().
juce::AudioProcessorGraph& AudioContext::getGraph() { return graph_->graph(); }
MetronomeNode* AudioContext::getMetronome() const { return graph_->metronome(); }
PianoNode* AudioContext::getPiano() const { return graph_->piano(); }

int64_t AudioContext::addAISingerPattern(int trackId, double realStart, double realEnd, double playStart,
                                         double playEnd) {
    return singing_->addAISingerPattern(trackId, realStart, realEnd, playStart, playEnd);
}
bool AudioContext::removeAISingerPattern(int trackId, int64_t patternId) {
    return singing_->removeAISingerPattern(trackId, patternId);
}
bool AudioContext::setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                           double playStart, double playEnd) {
    return singing_->setAISingerPatternRange(trackId, patternId, realStart, realEnd, playStart, playEnd);
}
void AudioContext::MuteAISingerPattern(int trackId, int64_t patternId, bool mute) {
    singing_->MuteAISingerPattern(trackId, patternId, mute);
}
void AudioContext::SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve) {
    singing_->SetVolumeCurve(trackId, patternId, index, curve);
}
// The fragment arrives already decoded, since its constructor does that work; here only the
// pointer is moved on.
int64_t AudioContext::addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment) {
    return singing_->addFragment(trackId, patternId, std::move(fragment));
}
bool AudioContext::removeFragment(int trackId, int64_t patternId, int64_t fragmentId) {
    return singing_->removeFragment(trackId, patternId, fragmentId);
}
void AudioContext::clearFragments(int trackId, int64_t patternId) { singing_->clearFragments(trackId, patternId); }
// Returns a shared pointer, so the pattern stays valid for the caller even if its track drops it
// meanwhile.
std::shared_ptr<AISingerPattern> AudioContext::findAISingerPattern(int trackId, int64_t patternId) const {
    return singing_->findAISingerPattern(trackId, patternId);
}

int64_t AudioContext::addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart,
                                         double playEnd, const std::string& path) {
    return rawAudio_->addRawAudioPattern(trackId, realStart, realEnd, playStart, playEnd, path);
}
bool AudioContext::removeRawAudioPattern(int trackId, int64_t patternId) {
    return rawAudio_->removeRawAudioPattern(trackId, patternId);
}
bool AudioContext::setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                           double playStart, double playEnd, bool apply) {
    return rawAudio_->setRawAudioPatternRange(trackId, patternId, realStart, realEnd, playStart, playEnd, apply);
}
void AudioContext::MuteRawAudioPattern(int trackId, int64_t patternId, bool mute) {
    rawAudio_->MuteRawAudioPattern(trackId, patternId, mute);
}
void AudioContext::SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones) {
    rawAudio_->SetRawAudioPatternPitch(trackId, patternId, semitones);
}
double AudioContext::getRawAudioPatternRealDuration(int trackId, int64_t patternId) {
    return rawAudio_->getRawAudioPatternRealDuration(trackId, patternId);
}
std::vector<std::vector<float>> AudioContext::getRawAudioPatternWaveform(int trackId, int64_t patternId,
                                                                         double& duration, int& sampleRate) {
    // duration and sampleRate refer to the caller's own variables, so whatever the part writes to
    // them reaches the caller beside the returned samples.
    return rawAudio_->getRawAudioPatternWaveform(trackId, patternId, duration, sampleRate);
}
void AudioContext::setRawAudioUserVolume(int trackId, float volume) { rawAudio_->setRawAudioUserVolume(trackId, volume); }
void AudioContext::setRawAudioPanorama(int trackId, float pan) { rawAudio_->setRawAudioPanorama(trackId, pan); }

// Volumes, pans and decibel values go on as given; no range is checked at this level.
void AudioContext::setTrackMute(int trackId, bool mute) { mixing_->setTrackMute(trackId, mute); }
void AudioContext::setPresetReverb(int trackId, int type, float db) { mixing_->setPresetReverb(trackId, type, db); }
void AudioContext::SetPresetReverbSwitch(int trackId, bool on) { mixing_->SetPresetReverbSwitch(trackId, on); }
void AudioContext::setMasterVolume(float volume) { mixing_->setMasterVolume(volume); }
void AudioContext::setPeakLimiterEnabled(bool enabled) { mixing_->setPeakLimiterEnabled(enabled); }
void AudioContext::setAISingerTrackVolume(int trackId, float volume) {
    mixing_->setAISingerTrackVolume(trackId, volume);
}
void AudioContext::setAISingerSourceVolume(int trackId, float volume) {
    mixing_->setAISingerSourceVolume(trackId, volume);
}
void AudioContext::setAISingerPanorama(int trackId, float pan) { mixing_->setAISingerPanorama(trackId, pan); }

}  // namespace audio
