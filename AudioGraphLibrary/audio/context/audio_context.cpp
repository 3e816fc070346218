#include "audio/context/audio_context.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <thread>

#include "audio/ai/fragment.h"
#include "audio/context/internal/audio_devices.h"
#include "audio/context/internal/engine_graph.h"
#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/graph_player.h"
#include "audio/context/internal/midi_inputs.h"
#include "audio/context/internal/mix_controls.h"
#include "audio/context/internal/piano_keys.h"
#include "audio/context/internal/raw_audio_patterns.h"
#include "audio/context/internal/singing_patterns.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/processor_base.h"
#include "audio/prepend/audio_prepend.h"
#include "audio/sdk/engine_hooks.h"
#include "media/codec/ffmpeg_audio_encoder.h"

namespace juce {
// JUCE's own one-message step of its Linux loop; its public loop helpers are compiled out here
// (no modal loops), and this is what they call.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace audio {
namespace {

// Enough for a burst of device notices; the rest waits for the next pump.
constexpr int kMaxMessagesPerDispatch = 64;
constexpr double kMaxExportSeconds = 3600.0;

static_assert(std::string_view(AudioContext::kNullDeviceSetting) == AudioDevices::kNullDeviceSetting);

}  // namespace

std::atomic<AudioContext*> AudioContext::instance{nullptr};

void AudioContext::useDeviceType(std::function<std::unique_ptr<juce::AudioIODeviceType>()> factory) {
    AudioDevices::useDeviceType(std::move(factory));
}

void AudioContext::useMidiInputs(std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs) {
    MidiInputs::useMidiInputs(std::move(midiInputs));
}

std::shared_mutex& AudioContext::lifetimeMutex() {
    static std::shared_mutex mutex;
    return mutex;
}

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
    instance.store(context, std::memory_order_release);
    return context;
}

bool AudioContext::exists() { return instance.load(std::memory_order_acquire) != nullptr; }

AudioContext::AudioContext() {
    // JUCE's graph rebuilds at once only on its message thread, and no JUCE loop runs in this
    // process: the thread that builds the engine (the GUI thread) becomes that thread.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    LOG(INFO) << "Construct " << "audio::AudioContext::AudioContext";
    graph_ = std::make_unique<EngineGraph>();
    devices_ = std::make_unique<AudioDevices>();
    fileWriter_ = std::make_unique<FileWriterNode>();
    midi_ = std::make_unique<MidiInputs>();
    singing_ = std::make_unique<SingingPatterns>(graph_->tracks());
    rawAudio_ = std::make_unique<RawAudioPatterns>(graph_->tracks());
    mixing_ = std::make_unique<MixControls>(*graph_);
    piano_ = std::make_unique<PianoKeys>(*graph_);
    graph_->player().onDeviceStarting = [this](juce::AudioIODevice* device) { devices_->checkSampleRate(device); };
    devices_->onSampleRateReset = [this](int rate) { applySampleRate(rate); };
    devices_->open();
}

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
    fileWriter_->setInputSpec(devices_->channelCount(), devices_->sampleRate(), devices_->sampleFormat());
    graph_->initialise(devices_->sampleRate());
    return true;
}

void AudioContext::destroy() {
    if (!OnEngineThread("audio::AudioContext::destroy")) {
        return;
    }
    // The export thread renders the graph that is about to go.
    cancelExport();
    midi_->close();
    SetEngineStopped(true);
    LOG(INFO) << "audio::AudioContext::destroy";
    // The audio thread goes first, before the exclusive lock: a hook it is running may still be
    // inside a flat call.
    graph_->player().setGraph(nullptr);
    if (started) {
        devices_->manager().removeAudioCallback(&graph_->player());
        started = false;
    }
    graph_->graph().removeAllChangeListeners();
    devices_->close();
    {
        // Calls from rendering threads that passed the stopped check finish first.
        std::unique_lock<std::shared_mutex> lock(lifetimeMutex());
        graph_->release();
        instance.store(nullptr, std::memory_order_release);
    }
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating()) {
        mm->stopDispatchLoop();
    }
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    delete this;
}

void AudioContext::applySampleRate(int rate) {
    graph_->applySampleRate(rate);
    fileWriter_->setSampleRate(rate);
    // The limiter keeps the transport clock: without the new rate every position, loop and
    // count-in would drift by the ratio of the two rates.
    if (auto* limiter = graph_->limiter()) {
        const int old = limiter->getNodeSampleRate();
        if (old > 0) {
            limiter->setPosition(static_cast<int>(static_cast<int64_t>(limiter->getPosition()) * rate / old));
        }
        limiter->setSampleRate(rate);
    }
}

//==============================================================================
// Message pump

void AudioContext::dispatchMessages() {
    if (!OnEngineThread("audio::AudioContext::dispatchMessages")) {
        return;
    }
    for (int i = 0; i < kMaxMessagesPerDispatch && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
    graph_->releaseRetired();
}

//==============================================================================
// Export

void AudioContext::notifyExportEnd(bool ok) {
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        if (exporting) {
            ok = exportEnd() && ok;
        }
        HookExportEnd(ok);
        return;
    }
    // The writer's thread must not re-attach the device or rebuild the graph: the end runs on
    // the engine thread, unless a cancel or a newer export got there first.
    const uint64_t serial = exportSerial.load();
    juce::MessageManager::callAsync([serial, ok] {
        std::shared_lock<std::shared_mutex> lock(lifetimeMutex());
        if (!exists()) {
            return;
        }
        AudioContext* context = getInstance();
        if (!context->exporting || context->exportSerial.load() != serial) {
            return;
        }
        const bool written = context->exportEnd() && ok;
        HookExportEnd(written);
    });
}

bool AudioContext::exportTracks(std::vector<int> trackIds, std::vector<std::string> paths,
                                std::map<std::string, std::string> metadata, int channels, int sampleRate, int bits,
                                double start, double duration) {
    LOG(INFO) << "Export audio " << "Channel count " << channels << ", sample rate " << sampleRate << ", bits "
              << bits << ", start " << start << ", duration " << duration;
    if (duration < 0.0 || duration > kMaxExportSeconds || start < 0.0 || start > kMaxExportSeconds ||
        paths.empty()) {
        return false;
    }
    // Refused before anything is opened: the running export's files stay untouched.
    if (exporting) {
        LOG(ERROR) << "Export audio failed";
        return false;
    }
    if (trackIds.size() == 1 && trackIds.front() == getMasterNodeId()) {
        return exportAudio(paths.front(), metadata, channels, sampleRate, bits, start, duration, true);
    }
    trackExports.clear();
    for (size_t i = 0; i < trackIds.size() && i < paths.size(); ++i) {
        trackExports.emplace_back(trackIds[i], paths[i]);
    }
    trackExportMetadata = metadata;
    const std::string first = paths.front();
    return exportAudio(first, metadata, channels, sampleRate, bits, start, duration, false);
}

bool AudioContext::exportAudio(const std::string& path, const std::map<std::string, std::string>& metadata,
                               int channels, int sampleRate, int bits, double start, double duration,
                               bool writeMix) {
    const double from = std::max(start, 0.0);
    if (duration <= 0.0) {
        trackExports.clear();
        return false;
    }
    LOG(INFO) << "audio::AudioContext::exportAudio" << ", path " << path << ", channel count " << channels
              << ", sample rate " << sampleRate << ", sample format " << bits << ", start " << from
              << ", duration " << duration;
    if (!OnEngineThread("audio::AudioContext::exportAudio")) {
        trackExports.clear();
        return false;
    }
    if (exporting) {
        LOG(ERROR) << "Export audio failed";
        trackExports.clear();
        return false;
    }
    exporting = true;
    ++exportSerial;
    resumePlaying = playing;
    resumeStarted = started;
    resumePosition = getCurrentTime();
    resumeMetronome = graph_->metronome() != nullptr && graph_->metronome()->isEnabled();
    if (playing) {
        stopBeat();
    }
    stop();
    if (auto* limiter = graph_->limiter()) {
        limiter->resetLimiters();
    }
    graph_->setMetering(false);
    fileWriter_->setSource(&graph_->graph());
    fileWriter_->setEncoderEnabled(writeMix);

    bool opened = false;
    if (writeMix) {
        if (media::FFmpegAudioEncoder::UsesBitRate(path)) {
            fileWriter_->setBitRate(bits);
        }
        fileWriter_->setBitsPerSample(media::FFmpegAudioEncoder::UsesBitRate(path) ? 0 : bits);
        fileWriter_->setOutputSpec(channels, sampleRate, media::FFmpegAudioEncoder::SampleFormatFor(path, channels, bits));
        fileWriter_->setOptions(metadata);
        opened = fileWriter_->open(path);
    } else {
        // Opened only now that the device no longer runs the graph, so no device block reaches
        // a track's file. A file that cannot be opened fails the export: the others would be
        // reported done without it.
        for (const auto& [trackId, trackPath] : trackExports) {
            // A track's own file carries its own reverb, which the shared bus cannot give apart.
            if (auto* reverb = graph_->tracks().findReverb(trackId)) {
                reverb->useOwnReverb(true);
            }
            auto* panorama = graph_->tracks().findPanorama(trackId);
            if (panorama == nullptr) {
                continue;  // a track removed meanwhile has nothing to write
            }
            if (!panorama->openEncoder(trackPath, trackExportMetadata, channels, sampleRate, bits,
                                       getSampleRate())) {
                cancelTrackEncoders();
                opened = false;
                break;
            }
            opened = true;
        }
        trackExports.clear();
    }
    if (!opened) {
        LOG(ERROR) << "Export audio failed";
        exportEnd();
        return false;
    }
    seek(from);
    fileWriter_->setEnd(from + duration);
    startBeat();
    stopMetronome();
    fileWriter_->start();
    return true;
}

bool AudioContext::exportEnd() {
    LOG(INFO) << "audio::AudioContext::exportEnd";
    exporting = false;
    stopBeat();
    fileWriter_->stop();
    bool written = !fileWriter_->failed();
    for (const auto& node : graph_->tracks().ends(TrackChains::End::panorama, TrackChains::Scope::all)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            written = panorama->closeEncoder() && written;
        }
    }
    for (auto* reverb : graph_->tracks().reverbs()) {
        reverb->useOwnReverb(false);
    }
    graph_->setMetering(true);
    if (auto* limiter = graph_->limiter()) {
        limiter->resetLimiters();
    }
    // Back on the device only when it was there before (an engine rendered offline stays so).
    if (resumeStarted) {
        start();
    }
    if (resumeMetronome) {
        startMetronome();
    }
    if (resumePlaying) {
        seek(resumePosition);
        startBeat();
    }
    return written;
}

void AudioContext::cancelExport() {
    LOG(INFO) << "audio::AudioContext::cancelExport";
    if (!exporting) {
        return;
    }
    fileWriter_->cancel(true);
    cancelTrackEncoders();
    exportEnd();
}

void AudioContext::cancelTrackEncoders() {
    for (const auto& node : graph_->tracks().ends(TrackChains::End::panorama, TrackChains::Scope::all)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            panorama->cancelEncoder();
        }
    }
}

bool AudioContext::prependAudio(const std::string& clipPath, const std::vector<std::string>& paths) {
    return audio::prependAudio(clipPath, paths);
}

//==============================================================================
// Transport

bool AudioContext::start() {
    if (!OnEngineThread("audio::AudioContext::start")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::start";
    SetEngineStopped(false);
    if (!started) {
        devices_->manager().addAudioCallback(&graph_->player());
        graph_->player().setGraph(&graph_->graph());
        started = true;
    }
    return true;
}

bool AudioContext::stop() {
    if (!OnEngineThread("audio::AudioContext::stop")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::stop";
    if (!started) {
        return false;
    }
    devices_->manager().removeAudioCallback(&graph_->player());
    graph_->player().setGraph(nullptr);
    started = false;
    playing = false;
    return true;
}

void AudioContext::startBeat() {
    if (!OnEngineThread("audio::AudioContext::startBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::startBeat";
    for (auto* head : graph_->tracks().heads()) {
        head->start();
    }
    // During an export the writer keeps the position, and no position reaches the client.
    if (auto* limiter = graph_->limiter(); limiter != nullptr && !exporting) {
        limiter->start();
    }
    if (auto* metronome = graph_->metronome()) {
        metronome->start();
    }
    playing = true;
}

void AudioContext::stopBeat() {
    if (!OnEngineThread("audio::AudioContext::stopBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::stopBeat";
    for (auto* head : graph_->tracks().heads()) {
        head->stop();
    }
    if (auto* limiter = graph_->limiter()) {
        limiter->stop();
    }
    if (auto* metronome = graph_->metronome()) {
        metronome->stop();
    }
    playing = false;
}

void AudioContext::seek(double seconds) {
    if (!OnEngineThread("audio::AudioContext::seek")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::seek " << seconds;
    for (auto* head : graph_->tracks().heads()) {
        head->seek(seconds);
    }
    if (exporting) {
        fileWriter_->setPosition(seconds);
    } else if (auto* limiter = graph_->limiter()) {
        limiter->seek(seconds);
    }
    if (auto* metronome = graph_->metronome()) {
        metronome->seek(seconds);
    }
}

double AudioContext::getCurrentTime() const {
    auto* limiter = graph_->limiter();
    return limiter != nullptr ? limiter->getPositionSeconds() : 0.0;
}

void AudioContext::startMetronome() {
    LOG(INFO) << "audio::AudioContext::startMetronome";
    if (auto* metronome = graph_->metronome()) {
        metronome->seek(getCurrentTime());
        metronome->setEnabled(true);
    }
}

void AudioContext::stopMetronome() {
    LOG(INFO) << "audio::AudioContext::stopMetronome";
    if (auto* metronome = graph_->metronome()) {
        metronome->setEnabled(false);
    }
}

void AudioContext::SetSongTempos(TempoList tempos) {
    std::string line = "audio::AudioContext::SetSongTempos";
    line += ": ";
    char number[64];
    for (const auto& [start, bpm] : tempos) {
        std::snprintf(number, sizeof number, "[%f, %f], ", start, bpm);
        line += number;
    }
    line.resize(line.size() - 2);
    LOG(INFO) << line;
    if (auto* metronome = graph_->metronome()) {
        metronome->SetSongTempos(std::move(tempos));
    }
}

void AudioContext::SetSongBeats(TimeSignatureList beats) {
    if (auto* metronome = graph_->metronome()) {
        metronome->SetSongBeats(std::move(beats));
    }
}

//==============================================================================
// The parts' operations, as the flat interface calls them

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
    return graph_->addTrack(type, getSampleRate(),
                            playing ? EngineGraph::Playback::playing : EngineGraph::Playback::stopped);
}
bool AudioContext::removeTrack(int trackId) { return graph_->removeTrack(trackId); }
void AudioContext::removeAllTracks() { graph_->removeAllTracks(); }
int AudioContext::getMasterNodeId() const { return graph_->masterNodeId(); }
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
int64_t AudioContext::addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment) {
    return singing_->addFragment(trackId, patternId, std::move(fragment));
}
bool AudioContext::removeFragment(int trackId, int64_t patternId, int64_t fragmentId) {
    return singing_->removeFragment(trackId, patternId, fragmentId);
}
void AudioContext::clearFragments(int trackId, int64_t patternId) { singing_->clearFragments(trackId, patternId); }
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
    return rawAudio_->getRawAudioPatternWaveform(trackId, patternId, duration, sampleRate);
}
void AudioContext::setRawAudioUserVolume(int trackId, float volume) { rawAudio_->setRawAudioUserVolume(trackId, volume); }
void AudioContext::setRawAudioPanorama(int trackId, float pan) { rawAudio_->setRawAudioPanorama(trackId, pan); }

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
