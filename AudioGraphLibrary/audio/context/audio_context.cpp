#include "audio/context/audio_context.h"

#include <glog/logging.h>

#include <cassert>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "audio/ai/fragment.h"
#include "audio/context/internal/graph_player.h"
#include "audio/context/internal/null_audio_io_device_type.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/gain_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/sdk/engine_hooks.h"

namespace audio {
namespace {

using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
using NodeID = juce::AudioProcessorGraph::NodeID;

// Graph edits made inside one engine operation are batched; commitGraph() rebuilds once.
constexpr UpdateKind kBatched = UpdateKind::async;

void AssertMessageThread() {
    assert(juce::MessageManager::existsAndIsCurrentThread());
}

bool NullDeviceRequested() {
    const char* value = std::getenv(AudioContext::kNullDeviceSetting);
    return value != nullptr && juce::String(value).equalsIgnoreCase("null");
}

int IdOf(const AudioContext::Node::Ptr& node) { return static_cast<int>(node->nodeID.uid); }

}  // namespace

std::atomic<AudioContext*> AudioContext::instance{nullptr};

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
    deviceManager = std::make_unique<juce::AudioDeviceManager>();
    connectState.fill(false);
    deviceReady = initAudioDeviceManager(0, 2);
}

AudioContext::~AudioContext() {
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    LOG(INFO) << "release AudioContext, tid " << tid.str();
}

//==============================================================================
// Devices

// JUCE's Linux back end (ALSA) is used when it opens a device; otherwise, or when the setting
// ZERLIN_AUDIO_DEVICE=null asks for it, our null output device plays the graph in real time.
bool AudioContext::initAudioDeviceManager(int inputs, int outputs) {
    if (deviceManager == nullptr) {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
    }
    if (deviceManager->getCurrentAudioDevice() == nullptr) {
        // Creates JUCE's own device types first: once any type is registered it adds none.
        deviceManager->getAvailableDeviceTypes();
        deviceManager->addAudioDeviceType(std::make_unique<NullAudioIODeviceType>());
        juce::String error = "null device requested";
        if (!NullDeviceRequested()) {
            error = deviceManager->initialise(inputs, outputs, nullptr, true);
        }
        if (!error.isEmpty() || deviceManager->getCurrentAudioDevice() == nullptr) {
            LOG(INFO) << "No sound card device (" << error.toStdString() << "), using the null output device";
            deviceManager->closeAudioDevice();
            deviceManager->setCurrentAudioDeviceType(NullAudioIODeviceType::kTypeName, true);
            error = deviceManager->initialise(inputs, outputs, nullptr, true);
        }
        if (!error.isEmpty()) {
            LOG(ERROR) << "Init audio device manager failed: " << error.toStdString();
            return false;
        }
    }
    logDeviceInfo();
    return deviceManager->getCurrentAudioDevice() != nullptr;
}

void AudioContext::logDeviceInfo() const {
    auto* type = deviceManager->getCurrentDeviceTypeObject();
    LOG(INFO) << "Current audio device type: " << (type != nullptr ? type->getTypeName().toStdString() : "<NONE>");
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr) {
        LOG(ERROR) << "No audio device open";
        return;
    }
    LOG(INFO) << "Current audio device: \"" << device->getName().toStdString() << "\"";
    LOG(INFO) << "Sample rate: " << device->getCurrentSampleRate() << " Hz";
    LOG(INFO) << "Block size: " << device->getCurrentBufferSizeSamples() << " samples";
    LOG(INFO) << "Bit depth: " << device->getCurrentBitDepth();
    LOG(INFO) << "Output channel names: " << device->getOutputChannelNames().joinIntoString(", ").toStdString();
}

std::string AudioContext::getCurrentOutputAudioDeviceName() const {
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
    return device != nullptr ? device->getName().toStdString() : std::string();
}

bool AudioContext::create() {
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::create";
    if (!deviceReady) {
        return false;
    }
    graph->enableAllBuses();
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr) {
        LOG(ERROR) << "Init audio device failed";
        return false;
    }
    channelCount = 2;
    sampleRate = static_cast<int>(device->getCurrentSampleRate());
    sampleFormat = 8;
    deviceName = device->getName().toStdString();
    initialiseGraph();
    return true;
}

void AudioContext::destroy() {
    AssertMessageThread();
    SetEngineStopped(true);
    LOG(INFO) << "audio::AudioContext::destroy";
    // The audio thread goes first, before the exclusive lock: a hook it is running may still be
    // inside a flat call.
    player->setProcessor(nullptr);
    if (started) {
        deviceManager->removeAudioCallback(player.get());
        started = false;
    }
    deviceManager.reset();
    {
        // Calls from rendering threads that passed the stopped check finish first.
        std::unique_lock<std::shared_mutex> lock(lifetimeMutex());
        player.reset();
        {
            std::lock_guard<std::mutex> tracksLock(tracksMutex);
            aiSingerTracks.clear();
        }
        subMixers.clear();
        masterMixerNode = masterGainNode = limiterNode = audioOutputNode = nullptr;
        graph.reset();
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
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::start";
    SetEngineStopped(false);
    if (!started) {
        deviceManager->addAudioCallback(player.get());
        player->setProcessor(graph.get());
        started = true;
    }
    return true;
}

bool AudioContext::stop() {
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::stop";
    if (!started) {
        return false;
    }
    deviceManager->removeAudioCallback(player.get());
    player->setProcessor(nullptr);
    started = false;
    playing = false;
    return true;
}

//==============================================================================
// Transport

void AudioContext::startBeat() {
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::startBeat";
    for (const auto& [head, chain] : aiSingerTracks) {
        singerOf(chain.nodes.front())->start();
    }
    if (auto* limiter = limiterOf()) {
        limiter->start();
    }
    playing = true;
}

void AudioContext::stopBeat() {
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::stopBeat";
    for (const auto& [head, chain] : aiSingerTracks) {
        singerOf(chain.nodes.front())->stop();
    }
    if (auto* limiter = limiterOf()) {
        limiter->stop();
    }
    playing = false;
}

void AudioContext::seek(double seconds) {
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::seek " << seconds;
    for (const auto& [head, chain] : aiSingerTracks) {
        singerOf(chain.nodes.front())->seek(seconds);
    }
    if (auto* limiter = limiterOf()) {
        limiter->seek(seconds);
    }
}

double AudioContext::getCurrentTime() const {
    auto* limiter = limiterOf();
    return limiter != nullptr ? limiter->getPositionSeconds() : 0.0;
}

PeakLimiterNode* AudioContext::limiterOf() const {
    return limiterNode != nullptr ? static_cast<PeakLimiterNode*>(limiterNode->getProcessor()) : nullptr;
}

//==============================================================================
// Graph

void AudioContext::commitGraph() {
    // Always rebuilds (our connections are all legal): the one synchronous rebuild that makes
    // an operation's batched edits audible from the next block.
    graph->removeIllegalConnections(UpdateKind::sync);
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
    subMixers.push_back(graph->addNode(std::make_unique<Mixer>(), {}, kBatched));

    connect(subMixers[0], 0, masterMixerNode, 0);
    connect(subMixers[0], 1, masterMixerNode, 1);
    for (int j = 0; j < 2; ++j) {
        connect(masterMixerNode, j, masterGainNode, j);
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
    AssertMessageThread();
    LOG(INFO) << "audio::AudioContext::addTrack" << ", type " << type;
    // Audio tracks (type 1) join with their raw-audio node; until then only singing tracks.
    if (type != 0) {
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
    auto head = graph->addNode(std::make_unique<AISingerNode>(), {}, kBatched);
    auto panorama = graph->addNode(std::make_unique<PanoramaNode>(), {}, kBatched);
    chain.nodes = {head, panorama};
    const int trackId = IdOf(head);
    for (const auto& node : chain.nodes) {
        auto* processor = static_cast<ProcessorBase*>(node->getProcessor());
        processor->setNodeId(IdOf(node));
        processor->setTrackId(trackId);
    }
    LOG(INFO) << "AISingerTrack ID-" << trackId << ", Connection(" << left << ", " << right << ")";
    for (int j = 0; j < 2; ++j) {
        connect(head, j, panorama, j, &chain);
    }
    connect(panorama, 0, subMixers[static_cast<size_t>(left / kSlotsPerMixer)], left % kSlotsPerMixer, &chain);
    connect(panorama, 1, subMixers[static_cast<size_t>(right / kSlotsPerMixer)], right % kSlotsPerMixer, &chain);

    auto* singer = singerOf(head);
    if (playing) {
        // Joins the song where the transport is now.
        singer->setPosition(limiterOf()->getPosition());
        singer->start();
    }
    singer->setSampleRate(getSampleRate());
    {
        std::lock_guard<std::mutex> lock(tracksMutex);
        aiSingerTracks.emplace(head.get(), std::move(chain));
    }
    commitGraph();
    return trackId;
}

bool AudioContext::removeTrack(int trackId) {
    AssertMessageThread();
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
        const auto it = aiSingerTracks.find(node);
        if (it == aiSingerTracks.end()) {
            LOG(INFO) << "Remove track " << trackId << " failed";
            return false;
        }
        chain = std::move(it->second);
        aiSingerTracks.erase(it);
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
    AssertMessageThread();
    std::vector<int> ids;
    for (const auto& [head, chain] : aiSingerTracks) {
        ids.push_back(IdOf(chain.nodes.front()));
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

AISingerNode* AudioContext::singerOf(const Node::Ptr& head) const {
    return head != nullptr ? dynamic_cast<AISingerNode*>(head->getProcessor()) : nullptr;
}

template <typename T>
T* AudioContext::findChainNode(int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(tracksMutex);
    for (const auto& [head, chain] : aiSingerTracks) {
        if (IdOf(chain.nodes.front()) != trackId) {
            continue;
        }
        for (const auto& node : chain.nodes) {
            if (auto* typed = dynamic_cast<T*>(node->getProcessor())) {
                return typed;
            }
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

void AudioContext::clearFragments(int trackId, int64_t patternId) {
    std::vector<Node::Ptr> heads;
    if (trackId >= 0) {
        if (auto head = findSingerHead(trackId)) {
            heads.push_back(head);
        }
    } else {
        std::lock_guard<std::mutex> lock(tracksMutex);
        for (const auto& [head, chain] : aiSingerTracks) {
            heads.push_back(chain.nodes.front());
        }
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
