#include "audio/context/audio_context.h"

#include <glog/logging.h>

#include <cstdio>
#include <sstream>
#include <string_view>
#include <thread>

#include "audio/ai/fragment.h"
#include "audio/context/internal/audio_devices.h"
#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/graph_player.h"
#include "audio/context/internal/midi_inputs.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/file_writer_node.h"
#include "audio/nodes/gain_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/piano_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/raw_audio_node.h"
#include "audio/nodes/reverb_bus_node.h"
#include "audio/prepend/audio_prepend.h"
#include "audio/reverb/reverb_bus.h"
#include "audio/sdk/engine_hooks.h"
#include "media/codec/ffmpeg_audio_encoder.h"

namespace juce {
// JUCE's own one-message step of its Linux loop; its public loop helpers are compiled out here
// (no modal loops), and this is what they call.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace audio {
namespace {

using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
using NodeID = juce::AudioProcessorGraph::NodeID;

// Graph edits made inside one engine operation are batched; commitGraph() rebuilds once.
constexpr UpdateKind kBatched = UpdateKind::async;

// Enough for a burst of device notices; the rest waits for the next pump.
constexpr int kMaxMessagesPerDispatch = 64;
constexpr double kMaxExportSeconds = 3600.0;

int IdOf(const AudioContext::Node::Ptr& node) { return static_cast<int>(node->nodeID.uid); }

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
    graph = std::make_unique<juce::AudioProcessorGraph>();
    player = std::make_unique<GraphPlayer>();
    devices_ = std::make_unique<AudioDevices>();
    fileWriter = std::make_unique<FileWriterNode>();
    midi_ = std::make_unique<MidiInputs>();
    player->onDeviceStarting = [this](juce::AudioIODevice* device) { devices_->checkSampleRate(device); };
    devices_->onSampleRateReset = [this](int rate) { applySampleRate(rate); };
    connectState.fill(false);
    devices_->open();
}

AudioContext::~AudioContext() {
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    LOG(INFO) << "release AudioContext, tid " << tid.str();
}

//==============================================================================
// Devices

int AudioContext::getSampleRate() const { return devices_->sampleRate(); }
std::string AudioContext::getCurrentOutputAudioDeviceName() const { return devices_->currentOutputDeviceName(); }
std::vector<std::string> AudioContext::getOutputAudioDeviceNames() { return devices_->outputDeviceNames(); }
void AudioContext::setOutputAudioDevice(const std::string& name) { devices_->setOutputDevice(name); }

//==============================================================================
// MIDI input and keyboard

std::vector<std::string> AudioContext::getMidiInputDeviceNames() const { return midi_->deviceNames(); }
void AudioContext::SetMIDIInput(int index) { midi_->SetMIDIInput(index); }
void AudioContext::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) {
    midi_->handleIncomingMidiMessage(source, message);
}

void AudioContext::noteOn(int trackId, int note) {
    if (auto* singer = singerOf(findSingerHead(trackId))) {
        // A singing track in piano mode plays the piano's samples too.
        if (auto* piano = getPiano()) {
            piano->RequestPitch(note);
        }
        singer->noteOn(note);
    } else if (auto* piano = getPiano()) {
        piano->noteOn(note);
    }
}

void AudioContext::noteOff(int trackId, int note) {
    if (auto* singer = singerOf(findSingerHead(trackId))) {
        singer->noteOff(note);
    } else if (auto* piano = getPiano()) {
        piano->noteOff(note);
    }
}

void AudioContext::allNotesOff() {
    for (const auto& head : singingChainEnds(true)) {
        singerOf(head)->allNotesOff();
    }
    if (auto* piano = getPiano()) {
        piano->allNotesOff();
    }
}

int AudioContext::playPianoKey(int key) {
    auto* piano = getPiano();
    return piano != nullptr ? piano->playKey(key) : 0;
}

bool AudioContext::loadPianoPitch(const std::vector<char>& bytes, int note) {
    auto* piano = pianoForWorkers.load(std::memory_order_acquire);
    return piano != nullptr && piano->LoadPitch(bytes, note);
}

bool AudioContext::setPianoPitchSource(std::vector<char> bytes, int note) {
    auto* piano = pianoForWorkers.load(std::memory_order_acquire);
    return piano != nullptr && piano->SetPitchSource(std::move(bytes), note);
}

void AudioContext::warmPianoPitches() {
    if (auto* piano = pianoForWorkers.load(std::memory_order_acquire)) {
        piano->WarmPitches();
    }
}

void AudioContext::setAISingerPianoMode(int mode) {
    for (const auto& head : singingChainEnds(true)) {
        singerOf(head)->setPianoMode(mode);
    }
}

bool AudioContext::create() {
    if (!OnEngineThread("audio::AudioContext::create")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::create";
    if (!devices_->isReady()) {
        return false;
    }
    midi_->open(devices_->manager());
    graph->enableAllBuses();
    if (!devices_->adoptOpenDevice()) {
        return false;
    }
    fileWriter->setInputSpec(devices_->channelCount(), devices_->sampleRate(), devices_->sampleFormat());
    initialiseGraph();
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
    player->setGraph(nullptr);
    if (started) {
        devices_->manager().removeAudioCallback(player.get());
        started = false;
    }
    graph->removeAllChangeListeners();
    devices_->close();
    {
        // Calls from rendering threads that passed the stopped check finish first.
        std::unique_lock<std::shared_mutex> lock(lifetimeMutex());
        player.reset();
        {
            std::lock_guard<std::mutex> tracksLock(tracksMutex);
            aiSingerTracks.clear();
            rawAudioTracks.clear();
        }
        subMixers.clear();
        pianoForWorkers.store(nullptr, std::memory_order_release);
        masterMixerNode = reverbBusNode = masterGainNode = limiterNode = audioOutputNode = metronomeNode = pianoNode =
            nullptr;
        graph.reset();
        reverbBus.reset();
        instance.store(nullptr, std::memory_order_release);
    }
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating()) {
        mm->stopDispatchLoop();
    }
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    delete this;
}

bool AudioContext::start() {
    if (!OnEngineThread("audio::AudioContext::start")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::start";
    SetEngineStopped(false);
    if (!started) {
        devices_->manager().addAudioCallback(player.get());
        player->setGraph(graph.get());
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
    devices_->manager().removeAudioCallback(player.get());
    player->setGraph(nullptr);
    started = false;
    playing = false;
    return true;
}

//==============================================================================
// Transport

void AudioContext::startBeat() {
    if (!OnEngineThread("audio::AudioContext::startBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::startBeat";
    for (auto* head : trackHeads()) {
        head->start();
    }
    // During an export the writer keeps the position, and no position reaches the client.
    if (auto* limiter = limiterOf(); limiter != nullptr && !exporting) {
        limiter->start();
    }
    if (auto* metronome = getMetronome()) {
        metronome->start();
    }
    playing = true;
}

void AudioContext::stopBeat() {
    if (!OnEngineThread("audio::AudioContext::stopBeat")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::stopBeat";
    for (auto* head : trackHeads()) {
        head->stop();
    }
    if (auto* limiter = limiterOf()) {
        limiter->stop();
    }
    if (auto* metronome = getMetronome()) {
        metronome->stop();
    }
    playing = false;
}

void AudioContext::seek(double seconds) {
    if (!OnEngineThread("audio::AudioContext::seek")) {
        return;
    }
    LOG(INFO) << "audio::AudioContext::seek " << seconds;
    for (auto* head : trackHeads()) {
        head->seek(seconds);
    }
    if (exporting) {
        fileWriter->setPosition(seconds);
    } else if (auto* limiter = limiterOf()) {
        limiter->seek(seconds);
    }
    if (auto* metronome = getMetronome()) {
        metronome->seek(seconds);
    }
}

double AudioContext::getCurrentTime() const {
    auto* limiter = limiterOf();
    return limiter != nullptr ? limiter->getPositionSeconds() : 0.0;
}

void AudioContext::startMetronome() {
    LOG(INFO) << "audio::AudioContext::startMetronome";
    if (auto* metronome = getMetronome()) {
        metronome->seek(getCurrentTime());
        metronome->setEnabled(true);
    }
}

void AudioContext::stopMetronome() {
    LOG(INFO) << "audio::AudioContext::stopMetronome";
    if (auto* metronome = getMetronome()) {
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
    if (auto* metronome = getMetronome()) {
        metronome->SetSongTempos(std::move(tempos));
    }
}

void AudioContext::SetSongBeats(TimeSignatureList beats) {
    if (auto* metronome = getMetronome()) {
        metronome->SetSongBeats(std::move(beats));
    }
}

MetronomeNode* AudioContext::getMetronome() const {
    return metronomeNode != nullptr ? static_cast<MetronomeNode*>(metronomeNode->getProcessor()) : nullptr;
}

PianoNode* AudioContext::getPiano() const {
    return pianoNode != nullptr ? static_cast<PianoNode*>(pianoNode->getProcessor()) : nullptr;
}

void AudioContext::applySampleRate(int rate) {
    for (const auto& head : singingChainEnds(true)) {
        singerOf(head)->resetSampleRate(rate);
    }
    for (const auto& head : chainEnds(true, true)) {
        if (auto* raw = dynamic_cast<RawAudioNode*>(head->getProcessor())) {
            raw->resetSampleRate(rate);
        }
    }
    for (auto* reverb : reverbNodes()) {
        reverb->resetSampleRate(rate);
    }
    if (reverbBus != nullptr) {
        reverbBus->setSampleRate(rate);
    }
    if (auto* metronome = getMetronome()) {
        metronome->setSampleRate(rate);
    }
    if (auto* piano = getPiano()) {
        piano->resetSampleRate(rate);
    }
    fileWriter->setSampleRate(rate);
    // The limiter keeps the transport clock: without the new rate every position, loop and
    // count-in would drift by the ratio of the two rates.
    if (auto* limiter = limiterOf()) {
        const int old = limiter->getNodeSampleRate();
        if (old > 0) {
            limiter->setPosition(static_cast<int>(static_cast<int64_t>(limiter->getPosition()) * rate / old));
        }
        limiter->setSampleRate(rate);
    }
}

//==============================================================================
// Export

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
    resumeMetronome = getMetronome() != nullptr && getMetronome()->isEnabled();
    if (playing) {
        stopBeat();
    }
    stop();
    if (auto* limiter = limiterOf()) {
        limiter->resetLimiters();
    }
    setMetering(false);
    fileWriter->setSource(graph.get());
    fileWriter->setEncoderEnabled(writeMix);

    bool opened = false;
    if (writeMix) {
        if (media::FFmpegAudioEncoder::UsesBitRate(path)) {
            fileWriter->setBitRate(bits);
        }
        fileWriter->setBitsPerSample(media::FFmpegAudioEncoder::UsesBitRate(path) ? 0 : bits);
        fileWriter->setOutputSpec(channels, sampleRate, media::FFmpegAudioEncoder::SampleFormatFor(path, channels, bits));
        fileWriter->setOptions(metadata);
        opened = fileWriter->open(path);
    } else {
        // Opened only now that the device no longer runs the graph, so no device block reaches
        // a track's file. A file that cannot be opened fails the export: the others would be
        // reported done without it.
        for (const auto& [trackId, trackPath] : trackExports) {
            // A track's own file carries its own reverb, which the shared bus cannot give apart.
            if (auto* reverb = findChainNode<PresetReverbNode>(trackId)) {
                reverb->useOwnReverb(true);
            }
            auto* panorama = findChainNode<PanoramaNode>(trackId);
            if (panorama == nullptr) {
                continue;  // a track removed meanwhile has nothing to write
            }
            if (!panorama->openEncoder(trackPath, trackExportMetadata, channels, sampleRate, bits, getSampleRate())) {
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
    fileWriter->setEnd(from + duration);
    startBeat();
    stopMetronome();
    fileWriter->start();
    return true;
}

bool AudioContext::exportEnd() {
    LOG(INFO) << "audio::AudioContext::exportEnd";
    exporting = false;
    stopBeat();
    fileWriter->stop();
    bool written = !fileWriter->failed();
    for (const auto& node : chainEnds(false, true)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            written = panorama->closeEncoder() && written;
        }
    }
    for (auto* reverb : reverbNodes()) {
        reverb->useOwnReverb(false);
    }
    setMetering(true);
    if (auto* limiter = limiterOf()) {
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
    fileWriter->cancel(true);
    cancelTrackEncoders();
    exportEnd();
}

void AudioContext::cancelTrackEncoders() {
    for (const auto& node : chainEnds(false, true)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            panorama->cancelEncoder();
        }
    }
}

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

//==============================================================================
// Message pump

void AudioContext::dispatchMessages() {
    if (!OnEngineThread("audio::AudioContext::dispatchMessages")) {
        return;
    }
    for (int i = 0; i < kMaxMessagesPerDispatch && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
    releaseRetired();
}

void AudioContext::releaseRetired() {
    if (player != nullptr) {
        if (player->needsPlan()) {
            commitGraph();
        }
        player->releaseRetired();
    }
    for (const auto& head : singingChainEnds(true)) {
        singerOf(head)->releaseRetired();
    }
    for (const auto& head : chainEnds(true, true)) {
        if (auto* raw = dynamic_cast<RawAudioNode*>(head->getProcessor())) {
            raw->releaseRetired();
        }
    }
}

void AudioContext::setMetering(bool on) {
    for (const auto& node : chainEnds(false, true)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            panorama->setMetering(on);
        }
    }
    if (auto* limiter = limiterOf()) {
        limiter->setMetering(on);
    }
}

PeakLimiterNode* AudioContext::limiterOf() const {
    return limiterNode != nullptr ? static_cast<PeakLimiterNode*>(limiterNode->getProcessor()) : nullptr;
}

//==============================================================================
// Graph

void AudioContext::commitGraph() {
    // Always rebuilds (our connections are all legal): the one synchronous rebuild, which
    // prepares new nodes, and after it the player bakes its plan aside while the device keeps
    // playing the old one.
    graph->removeIllegalConnections(UpdateKind::sync);
    player->graphChanged();
}

bool AudioContext::connect(Node::Ptr from, int fromChannel, Node::Ptr to, int toChannel, TrackChain* chain) {
    const Connection c{{from->nodeID, fromChannel}, {to->nodeID, toChannel}};
    if (!graph->addConnection(c, kBatched)) {
        LOG(ERROR) << "Connect " << IdOf(from) << ":" << fromChannel << " to " << IdOf(to) << ":" << toChannel
                   << " failed";
        return false;
    }
    if (chain != nullptr) {
        chain->connections.push_back(c);
    }
    return true;
}

void AudioContext::initialiseGraph() {
    graph->clear(kBatched);
    subMixers.clear();
    audioOutputNode = graph->addNode(std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor>(
                                         juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode),
                                     {}, kBatched);
    masterGainNode = graph->addNode(std::make_unique<GainNode>(), {}, kBatched);
    limiterNode = graph->addNode(std::make_unique<PeakLimiterNode>(), {}, kBatched);
    auto* limiter = static_cast<PeakLimiterNode*>(limiterNode->getProcessor());
    limiter->setNodeId(IdOf(limiterNode));
    limiter->setSampleRate(getSampleRate());
    masterMixerNode = graph->addNode(std::make_unique<Mixer>(), {}, kBatched);
    reverbBus = std::make_shared<ReverbBus>(getSampleRate());
    reverbBusNode = graph->addNode(std::make_unique<ReverbBusNode>(reverbBus), {}, kBatched);
    subMixers.push_back(graph->addNode(std::make_unique<Mixer>(), {}, kBatched));
    metronomeNode = graph->addNode(std::make_unique<MetronomeNode>(getSampleRate()), {}, kBatched);
    pianoNode = graph->addNode(std::make_unique<PianoNode>(getSampleRate()), {}, kBatched);
    for (const auto& node : {metronomeNode, pianoNode}) {
        static_cast<ProcessorBase*>(node->getProcessor())->setNodeId(IdOf(node));
    }
    pianoForWorkers.store(static_cast<PianoNode*>(pianoNode->getProcessor()), std::memory_order_release);

    connect(subMixers[0], 0, masterMixerNode, 0);
    connect(subMixers[0], 1, masterMixerNode, 1);
    connect(metronomeNode, 0, masterMixerNode, 19);
    connect(metronomeNode, 1, masterMixerNode, 18);
    connect(pianoNode, 0, masterMixerNode, 17);
    connect(pianoNode, 1, masterMixerNode, 16);
    for (int j = 0; j < 2; ++j) {
        connect(masterMixerNode, j, reverbBusNode, j);
        connect(reverbBusNode, j, masterGainNode, j);
        connect(masterGainNode, j, limiterNode, j);
        connect(limiterNode, j, audioOutputNode, j);
    }
    commitGraph();
}

std::pair<int, int> AudioContext::getConnectingChannels() {
    LOG(INFO) << "audio::AudioContext::getConnectingChannels";
    LOG(INFO) << "Connect state size " << kSlotCount;
    std::pair<int, int> slots{-1, -1};
    // Free slots always come in pairs 2k, 2k + 1 on one sub-mixer, so the first free slot is
    // even and its partner is free too; nothing is marked unless both are.
    for (int s = 0; s + 1 < kSlotCount; s += 2) {
        if (connectState[static_cast<size_t>(s)] || connectState[static_cast<size_t>(s + 1)]) {
            continue;
        }
        LOG(INFO) << "Mixer size " << subMixers.size();
        const size_t k = static_cast<size_t>(s / kSlotsPerMixer);
        if (k >= subMixers.size()) {
            LOG(INFO) << "Begin add mixer";
            auto mixer = graph->addNode(std::make_unique<Mixer>(), {}, kBatched);
            if (mixer == nullptr) {
                LOG(ERROR) << "Add mixer node failed";
                break;
            }
            LOG(INFO) << "Add mixer node";
            subMixers.push_back(mixer);
            connect(mixer, 0, masterMixerNode, static_cast<int>(2 * k));
            connect(mixer, 1, masterMixerNode, static_cast<int>(2 * k + 1));
        }
        connectState[static_cast<size_t>(s)] = true;
        connectState[static_cast<size_t>(s + 1)] = true;
        slots = {s, s + 1};
        break;
    }
    LOG(INFO) << "audio::AudioContext::getConnectingChannels" << " exit";
    return slots;
}

int AudioContext::addTrack(int type) {
    if (!OnEngineThread("audio::AudioContext::addTrack")) {
        return -1;
    }
    LOG(INFO) << "audio::AudioContext::addTrack" << ", type " << type;
    if (type != 0 && type != 1) {
        LOG(ERROR) << "Unsupported track type " << type;
        return -1;
    }
    if (masterMixerNode == nullptr) {
        LOG(ERROR) << "Audio graph not created, add track failed";
        return -1;
    }
    const auto [left, right] = getConnectingChannels();
    if (left == -1 || right == -1) {
        LOG(ERROR) << "Can not get mixer channels, add track failed";
        return -1;
    }

    TrackChain chain;
    chain.leftSlot = left;
    chain.rightSlot = right;
    const bool singing = type == 0;
    Node::Ptr head;
    auto panoramaNode = std::make_unique<PanoramaNode>();
    const PanoramaNode* panoramaOfChain = panoramaNode.get();
    if (singing) {
        head = graph->addNode(std::make_unique<AISingerNode>(), {}, kBatched);
        auto reverb = std::make_unique<PresetReverbNode>(getSampleRate(), reverbBus, panoramaOfChain);
        chain.nodes = {head, graph->addNode(std::move(reverb), {}, kBatched)};
    } else {
        head = graph->addNode(std::make_unique<RawAudioNode>(), {}, kBatched);
        chain.nodes = {head};
    }
    auto panorama = graph->addNode(std::move(panoramaNode), {}, kBatched);
    chain.nodes.push_back(panorama);
    const int trackId = IdOf(head);
    for (const auto& node : chain.nodes) {
        auto* processor = static_cast<ProcessorBase*>(node->getProcessor());
        processor->setNodeId(IdOf(node));
        processor->setTrackId(trackId);
    }
    LOG(INFO) << (singing ? "AISingerTrack ID-" : "RawAudioTrack ID-") << trackId << ", Connection(" << left
              << ", " << right << ")";
    for (int j = 0; j < 2; ++j) {
        for (size_t k = 0; k + 1 < chain.nodes.size(); ++k) {
            connect(chain.nodes[k], j, chain.nodes[k + 1], j, &chain);
        }
    }
    connect(panorama, 0, subMixers[static_cast<size_t>(left / kSlotsPerMixer)], left % kSlotsPerMixer, &chain);
    connect(panorama, 1, subMixers[static_cast<size_t>(right / kSlotsPerMixer)], right % kSlotsPerMixer, &chain);

    auto* headNode = static_cast<ProcessorBase*>(head->getProcessor());
    if (playing) {
        // Joins the song where the transport is now.
        headNode->setPosition(limiterOf()->getPosition());
        headNode->start();
    }
    headNode->setSampleRate(getSampleRate());
    {
        std::lock_guard<std::mutex> lock(tracksMutex);
        (singing ? aiSingerTracks : rawAudioTracks).emplace(head.get(), std::move(chain));
    }
    commitGraph();
    return trackId;
}

bool AudioContext::removeTrack(int trackId) {
    if (!OnEngineThread("audio::AudioContext::removeTrack")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::removeTrack" << ", track " << trackId;
    if (trackId < 0) {
        return false;
    }
    Node* node = graph->getNodeForId(NodeID{static_cast<juce::uint32>(trackId)});
    if (node == nullptr) {
        LOG(ERROR) << "Can not found node " << trackId << " in audio graph";
        return false;
    }
    TrackChain chain;
    {
        std::lock_guard<std::mutex> lock(tracksMutex);
        auto* map = &aiSingerTracks;
        auto it = map->find(node);
        if (it == map->end()) {
            map = &rawAudioTracks;
            it = map->find(node);
        }
        if (it == map->end()) {
            LOG(INFO) << "Remove track " << trackId << " failed";
            return false;
        }
        chain = std::move(it->second);
        map->erase(it);
    }
    for (const auto& c : chain.connections) {
        graph->removeConnection(c, kBatched);
    }
    for (const auto& n : chain.nodes) {
        graph->removeNode(n->nodeID, kBatched);
    }
    connectState[static_cast<size_t>(chain.leftSlot)] = false;
    connectState[static_cast<size_t>(chain.rightSlot)] = false;
    LOG(INFO) << "Track ID-" << trackId << ", Connection(" << chain.leftSlot << ", " << chain.rightSlot << ")";
    commitGraph();
    return true;
}

void AudioContext::removeAllTracks() {
    if (!OnEngineThread("audio::AudioContext::removeAllTracks")) {
        return;
    }
    std::vector<int> ids;
    for (const auto* map : {&aiSingerTracks, &rawAudioTracks}) {
        for (const auto& [head, chain] : *map) {
            ids.push_back(IdOf(chain.nodes.front()));
        }
    }
    for (int id : ids) {
        removeTrack(id);
    }
}

int AudioContext::getMasterNodeId() const { return limiterNode != nullptr ? IdOf(limiterNode) : 0; }

juce::ReferenceCountedObjectPtr<AudioContext::Node> AudioContext::findSingerHead(int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto& [head, chain] : aiSingerTracks) {
        if (IdOf(chain.nodes.front()) == trackId) {
            return chain.nodes.front();
        }
    }
    return nullptr;
}

std::vector<AudioContext::Node::Ptr> AudioContext::singingChainEnds(bool heads) const {
    return chainEnds(heads, false);
}

std::vector<AudioContext::Node::Ptr> AudioContext::chainEnds(bool heads, bool withAudioTracks) const {
    std::vector<Node::Ptr> nodes;
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto* map : {&aiSingerTracks, &rawAudioTracks}) {
        if (map == &rawAudioTracks && !withAudioTracks) {
            break;
        }
        for (const auto& [head, chain] : *map) {
            nodes.push_back(heads ? chain.nodes.front() : chain.nodes.back());
        }
    }
    return nodes;
}

std::vector<ProcessorBase*> AudioContext::trackHeads() const {
    std::vector<ProcessorBase*> heads;
    for (const auto& head : chainEnds(true, true)) {
        heads.push_back(static_cast<ProcessorBase*>(head->getProcessor()));
    }
    return heads;
}

std::vector<PresetReverbNode*> AudioContext::reverbNodes() const {
    std::vector<PresetReverbNode*> nodes;
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto& [head, chain] : aiSingerTracks) {
        for (const auto& node : chain.nodes) {
            if (auto* reverb = dynamic_cast<PresetReverbNode*>(node->getProcessor())) {
                nodes.push_back(reverb);
            }
        }
    }
    return nodes;
}

AISingerNode* AudioContext::singerOf(const Node::Ptr& head) const {
    return head != nullptr ? dynamic_cast<AISingerNode*>(head->getProcessor()) : nullptr;
}

template <typename T>
T* AudioContext::findChainNode(int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto* map : {&aiSingerTracks, &rawAudioTracks}) {
        for (const auto& [head, chain] : *map) {
            if (IdOf(chain.nodes.front()) != trackId) {
                continue;
            }
            for (const auto& node : chain.nodes) {
                if (auto* typed = dynamic_cast<T*>(node->getProcessor())) {
                    return typed;
                }
            }
        }
    }
    return nullptr;
}

juce::ReferenceCountedObjectPtr<AudioContext::Node> AudioContext::findRawHead(int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto& [head, chain] : rawAudioTracks) {
        if (IdOf(chain.nodes.front()) == trackId) {
            return chain.nodes.front();
        }
    }
    return nullptr;
}

void AudioContext::setTrackMute(int trackId, bool mute) {
    LOG(INFO) << "audio::AudioContext::setTrackMute" << ", track ID " << trackId << ", mute " << mute;
    if (auto* panorama = findChainNode<PanoramaNode>(trackId)) {
        panorama->setMute(mute);
        return;
    }
    LOG(INFO) << "Could not found track";
}

//==============================================================================
// Singing patterns and fragments

int64_t AudioContext::addAISingerPattern(int trackId, double realStart, double realEnd, double playStart,
                                         double playEnd) {
    LOG(INFO) << "audio::AudioContext::addAISingerPattern" << ", track id " << trackId << ", real_start " << realStart
              << ", real_end " << realEnd << ", play_start " << playStart << ", play_end " << playEnd;
    if (trackId < 0) {
        return 0;
    }
    const auto head = findSingerHead(trackId);
    auto* singer = singerOf(head);
    if (singer == nullptr) {
        LOG(ERROR) << "Add pattern failed";
        return -1;
    }
    return singer->addPattern(realStart, realEnd, playStart, playEnd)->id();
}

bool AudioContext::removeAISingerPattern(int trackId, int64_t patternId) {
    LOG(INFO) << "audio::AudioContext::removeAISingerPattern" << ", track ID " << trackId << ", pattern ID "
              << patternId;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    auto* singer = singerOf(findSingerHead(trackId));
    return singer != nullptr && singer->removePattern(patternId);
}

bool AudioContext::setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                           double playStart, double playEnd) {
    LOG(INFO) << "audio::AudioContext::setAISingerPatternRange" << ", track " << trackId << ", pattern " << patternId
              << ", realStart " << realStart << ", realEnd " << realEnd << ", playStart " << playStart
              << ", playEnd " << playEnd;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    auto* singer = singerOf(findSingerHead(trackId));
    return singer != nullptr && singer->setPatternRange(patternId, realStart, realEnd, playStart, playEnd);
}

void AudioContext::MuteAISingerPattern(int trackId, int64_t patternId, bool mute) {
    LOG(INFO) << "audio::AudioContext::MuteAISingerPattern" << ", track ID" << trackId << ", pattern ID "
              << patternId << ", mute " << mute;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    if (auto* singer = singerOf(findSingerHead(trackId))) {
        singer->mutePattern(patternId, mute);
    }
}

void AudioContext::SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve) {
    LOG(INFO) << "audio::AudioContext::SetVolumeCurve" << ", track id " << trackId << ", pattern id " << patternId
              << ", index " << index << ", curve size " << curve.size();
    if (trackId < 0 || patternId < 0) {
        return;
    }
    if (auto* singer = singerOf(findSingerHead(trackId))) {
        singer->SetVolumeCurve(patternId, index, curve);
    }
}

int64_t AudioContext::addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment) {
    if (fragment == nullptr || trackId < 0 || patternId < 0) {
        return -1;
    }
    const auto head = findSingerHead(trackId);  // keeps the node alive while it is used
    auto* singer = singerOf(head);
    return singer != nullptr ? singer->addFragment(patternId, std::move(fragment)) : -1;
}

bool AudioContext::removeFragment(int trackId, int64_t patternId, int64_t fragmentId) {
    if (trackId < 0 || patternId < 0 || fragmentId < 0) {
        return false;
    }
    const auto head = findSingerHead(trackId);
    auto* singer = singerOf(head);
    return singer != nullptr && singer->removeFragment(patternId, fragmentId);
}

std::shared_ptr<AISingerPattern> AudioContext::findAISingerPattern(int trackId, int64_t patternId) const {
    if (trackId < 0 || patternId < 0) {
        return nullptr;
    }
    const auto head = findSingerHead(trackId);
    auto* singer = singerOf(head);
    return singer != nullptr ? singer->getPattern(patternId) : nullptr;
}

void AudioContext::clearFragments(int trackId, int64_t patternId) {
    std::vector<Node::Ptr> heads;
    if (trackId >= 0) {
        if (auto head = findSingerHead(trackId)) {
            heads.push_back(head);
        }
    } else {
        heads = singingChainEnds(true);
    }
    for (const auto& head : heads) {
        singerOf(head)->clearFragments(patternId);
    }
}

//==============================================================================
// Mixing

void AudioContext::setMasterVolume(float volume) {
    LOG(INFO) << "audio::AudioContext::setMasterVolume" << ", volume " << volume;
    if (masterGainNode != nullptr) {
        static_cast<GainNode*>(masterGainNode->getProcessor())->setGain(volume);
    }
}

void AudioContext::setPeakLimiterEnabled(bool enabled) {
    LOG(INFO) << "audio::AudioContext::setPeakLimiterEnabled" << ", enabled " << enabled;
    if (auto* limiter = limiterOf()) {
        limiter->setEnabled(enabled);
    }
}

void AudioContext::setAISingerTrackVolume(int trackId, float volume) {
    LOG(INFO) << "Node id " << trackId << ", volume " << volume;
    if (auto* panorama = findChainNode<PanoramaNode>(trackId)) {
        panorama->setGain(volume);
        return;
    }
    LOG(ERROR) << "Could not found node " << trackId;
}

void AudioContext::setAISingerSourceVolume(int trackId, float volume) {
    LOG(INFO) << "Track ID " << trackId << ", volume " << volume;
    if (auto* singer = singerOf(findSingerHead(trackId))) {
        singer->setSourceVolume(volume);
    }
}

void AudioContext::setAISingerPanorama(int trackId, float pan) {
    if (auto* panorama = findChainNode<PanoramaNode>(trackId)) {
        panorama->setPan(pan);
        return;
    }
    LOG(INFO) << "Could not find track " << trackId;
}

}  // namespace audio

namespace audio {

//==============================================================================
// Audio-track patterns

namespace {
RawAudioNode* RawOf(const AudioContext::Node::Ptr& head) {
    return head != nullptr ? dynamic_cast<RawAudioNode*>(head->getProcessor()) : nullptr;
}
}  // namespace

int64_t AudioContext::addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart,
                                         double playEnd, const std::string& path) {
    LOG(INFO) << "audio::AudioContext::addRawAudioPattern" << ", node " << trackId << ", realStart " << realStart
              << ", realEnd " << realEnd << ", playStart " << playStart << ", playEnd " << playEnd << ", path "
              << path;
    if (trackId < 0) {
        return -1;
    }
    const auto head = findRawHead(trackId);
    auto* raw = RawOf(head);
    if (raw == nullptr) {
        LOG(ERROR) << "Raw audio node is nullptr";
        return -1;
    }
    return raw->addPattern(realStart, realEnd, playStart, playEnd, path)->id();
}

bool AudioContext::removeRawAudioPattern(int trackId, int64_t patternId) {
    LOG(INFO) << "audio::AudioContext::removeRawAudioPattern" << ", track " << trackId << ", pattern " << patternId;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    auto* raw = RawOf(findRawHead(trackId));
    return raw != nullptr && raw->removePattern(patternId);
}

bool AudioContext::setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                           double playStart, double playEnd, bool apply) {
    LOG(INFO) << "audio::AudioContext::setRawAudioPatternRange" << ", track " << trackId << ", pattern "
              << patternId << ", realStart " << realStart << ", realEnd " << realEnd << ", playStart " << playStart
              << ", playEnd " << playEnd;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    auto* raw = RawOf(findRawHead(trackId));
    return raw != nullptr && raw->setPatternRange(patternId, realStart, realEnd, playStart, playEnd, apply);
}

void AudioContext::MuteRawAudioPattern(int trackId, int64_t patternId, bool mute) {
    LOG(INFO) << "audio::AudioContext::MuteRawAudioPattern" << ", track " << trackId << ", pattern " << patternId
              << ", mute" << mute;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    if (auto* raw = RawOf(findRawHead(trackId))) {
        raw->mutePattern(patternId, mute);
    }
}

void AudioContext::SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones) {
    LOG(INFO) << "audio::AudioContext::SetRawAudioPatternPitch" << ", track " << trackId << ", pattern "
              << patternId << ", pitch " << semitones;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    if (auto* raw = RawOf(findRawHead(trackId))) {
        raw->SetPitch(patternId, semitones);
    }
}

double AudioContext::getRawAudioPatternRealDuration(int trackId, int64_t patternId) {
    if (trackId < 0 || patternId < 0) {
        return 0.0;
    }
    auto* raw = RawOf(findRawHead(trackId));
    if (raw == nullptr) {
        return 0.0;
    }
    const double duration = raw->getRealDuration(patternId);
    LOG(INFO) << "audio::AudioContext::getRawAudioPatternRealDuration" << ", track " << trackId << ", pattern "
              << patternId << ", duration " << duration;
    return duration;
}

std::vector<std::vector<float>> AudioContext::getRawAudioPatternWaveform(int trackId, int64_t patternId,
                                                                         double& duration, int& sampleRate) {
    if (trackId < 0 || patternId < 0) {
        return {};
    }
    auto* raw = RawOf(findRawHead(trackId));
    return raw != nullptr ? raw->getWaveform(patternId, duration, sampleRate) : std::vector<std::vector<float>>{};
}

void AudioContext::setRawAudioUserVolume(int trackId, float volume) {
    LOG(INFO) << "audio::AudioContext::setRawAudioUserVolume" << ", track ID " << trackId << ", volume " << volume;
    if (trackId < 0) {
        return;
    }
    if (auto* panorama = findRawChainPanorama(trackId)) {
        panorama->setGain(volume);
        return;
    }
    LOG(ERROR) << "Could not found track " << trackId;
}

void AudioContext::setRawAudioPanorama(int trackId, float pan) {
    LOG(INFO) << "audio::AudioContext::setRawAudioPanorama" << ", track " << trackId << ", pan " << pan;
    if (trackId < 0) {
        return;
    }
    if (auto* panorama = findRawChainPanorama(trackId)) {
        panorama->setPan(pan);
        return;
    }
    LOG(ERROR) << "Could not find track " << trackId;
}

PanoramaNode* AudioContext::findRawChainPanorama(int trackId) const {
    return findRawHead(trackId) != nullptr ? findChainNode<PanoramaNode>(trackId) : nullptr;
}

//==============================================================================
// Reverb

void AudioContext::setPresetReverb(int trackId, int type, float db) {
    LOG(INFO) << "track_id " << trackId << ", type " << type << ", db " << db;
    if (trackId < 0) {
        return;
    }
    if (auto* reverb = findChainNode<PresetReverbNode>(trackId)) {
        reverb->setPreset(type, db);
        return;
    }
    LOG(INFO) << "Could not found node " << trackId;
}

void AudioContext::SetPresetReverbSwitch(int trackId, bool on) {
    LOG(INFO) << "audio::AudioContext::SetPresetReverbSwitch" << ", track " << trackId << ", on " << on;
    if (trackId < 0) {
        return;
    }
    if (auto* reverb = findChainNode<PresetReverbNode>(trackId)) {
        reverb->setEnabled(on);
        return;
    }
    LOG(INFO) << "Could not found node " << trackId;
}

bool AudioContext::prependAudio(const std::string& clipPath, const std::vector<std::string>& paths) {
    return audio::prependAudio(clipPath, paths);
}

}  // namespace audio
