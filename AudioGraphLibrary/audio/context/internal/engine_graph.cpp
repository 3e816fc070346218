/*
 * Builds the engine's processing graph and edits it as tracks come and go. initialise() lays the
 * fixed path: sub-mixers, metronome and piano feed the master mixer, then reverb bus, master gain,
 * limiter and output. addTrack() hangs a chain of nodes on a pair of sub-mixer slots and stores
 * its nodes, connections and slots in tracks_, from which removeTrack() undoes it. Each operation
 * queues its edits and ends in one commit(), which rebuilds the graph and informs the player.
 * initialise() must come before tracks are added, and release() ends the use of the graph.
 */
#include "audio/context/internal/engine_graph.h"

#include <glog/logging.h>

#include "audio/context/internal/engine_thread.h"
#include "audio/context/internal/graph_player.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/gain_node.h"
#include "audio/nodes/metronome_node.h"
#include "audio/nodes/mixer.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/piano_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/processor_base.h"
#include "audio/nodes/raw_audio_node.h"
#include "audio/nodes/reverb_bus_node.h"
#include "audio/reverb/reverb_bus.h"

namespace audio {
namespace {

using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

// Graph edits made inside one engine operation are batched; commit() rebuilds once.
constexpr UpdateKind kBatchedEdit = UpdateKind::async;

}  // namespace

// Creates an empty graph with all slots free. The node pointers stay null until initialise(),
// which is how addTrack() and the accessors recognise a graph that is not set up.
EngineGraph::EngineGraph()
    : graph_(std::make_unique<juce::AudioProcessorGraph>()), player_(std::make_unique<GraphPlayer>()) {
    connectState_.fill(false);
}

EngineGraph::~EngineGraph() = default;

void EngineGraph::commit() {
    // Always rebuilds (our connections are all legal): the one synchronous rebuild, which
    // prepares new nodes, and after it the player bakes its plan aside while the device keeps
    // playing the old one.
    graph_->removeIllegalConnections(UpdateKind::sync);
    // Comes after the rebuild, since the player has to plan from the finished topology.
    player_->graphChanged();
}

// Both nodes must be non-null, as they are dereferenced at once. JUCE refuses a link whose channel
// does not exist or which is already there. Only links that were made are recorded in the chain,
// so removeTrack() later removes exactly those; the fixed master links pass no chain.
bool EngineGraph::connect(Node::Ptr from, int fromChannel, Node::Ptr to, int toChannel, TrackChain* chain) {
    const Connection c{{from->nodeID, fromChannel}, {to->nodeID, toChannel}};
    if (!graph_->addConnection(c, kBatchedEdit)) {
        LOG(ERROR) << "Connect " << IdOf(from) << ":" << fromChannel << " to " << IdOf(to) << ":" << toChannel
                   << " failed";
        return false;
    }
    if (chain != nullptr) {
        chain->connections.push_back(c);
    }
    return true;
}

void EngineGraph::initialise(int sampleRate) {
    graph_->clear(kBatchedEdit);
    subMixers_.clear();
    audioOutputNode_ = graph_->addNode(std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor>(
                                           juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode),
                                       {}, kBatchedEdit);
    masterGainNode_ = graph_->addNode(std::make_unique<GainNode>(), {}, kBatchedEdit);
    limiterNode_ = graph_->addNode(std::make_unique<PeakLimiterNode>(), {}, kBatchedEdit);
    auto* limiterNode = static_cast<PeakLimiterNode*>(limiterNode_->getProcessor());
    limiterNode->setNodeId(IdOf(limiterNode_));
    limiterNode->setSampleRate(sampleRate);
    masterMixerNode_ = graph_->addNode(std::make_unique<Mixer>(), {}, kBatchedEdit);
    // Created before its node and before any track, because the bus node and the reverb of each
    // singing track share this one object.
    reverbBus_ = std::make_shared<ReverbBus>(sampleRate);
    reverbBusNode_ = graph_->addNode(std::make_unique<ReverbBusNode>(reverbBus_), {}, kBatchedEdit);
    subMixers_.push_back(graph_->addNode(std::make_unique<Mixer>(), {}, kBatchedEdit));
    metronomeNode_ = graph_->addNode(std::make_unique<MetronomeNode>(sampleRate), {}, kBatchedEdit);
    pianoNode_ = graph_->addNode(std::make_unique<PianoNode>(sampleRate), {}, kBatchedEdit);
    // The graph assigns the id in addNode(), so it can only be handed to the processor afterwards.
    // The cast needs both processors to derive from ProcessorBase.
    for (const auto& node : {metronomeNode_, pianoNode_}) {
        static_cast<ProcessorBase*>(node->getProcessor())->setNodeId(IdOf(node));
    }
    // The release store publishes a fully constructed piano: a thread that loads the pointer with
    // acquire order also sees everything written to the node before this line.
    pianoForWorkers_.store(static_cast<PianoNode*>(pianoNode_->getProcessor()), std::memory_order_release);

    // Sub-mixer k feeds master inputs 2k and 2k + 1, here 0 and 1. Piano and metronome hold inputs
    // 16 to 19, so k has to stay below 8: sub-mixer 8 would land on 16 and 17, which the piano
    // uses.
    connect(subMixers_[0], 0, masterMixerNode_, 0);
    connect(subMixers_[0], 1, masterMixerNode_, 1);
    connect(metronomeNode_, 0, masterMixerNode_, 19);
    connect(metronomeNode_, 1, masterMixerNode_, 18);
    connect(pianoNode_, 0, masterMixerNode_, 17);
    connect(pianoNode_, 1, masterMixerNode_, 16);
    for (int j = 0; j < 2; ++j) {
        connect(masterMixerNode_, j, reverbBusNode_, j);
        connect(reverbBusNode_, j, masterGainNode_, j);
        connect(masterGainNode_, j, limiterNode_, j);
        connect(limiterNode_, j, audioOutputNode_, j);
    }
    commit();
}

// Takes the lowest free pair: with slots 0 and 1 in use it returns {2, 3}. {-1, -1} means that all
// pairs are taken or a mixer could not be added, and then no slot is marked. A marked pair stays
// taken until removeTrack() clears it.
std::pair<int, int> EngineGraph::takeSlots() {
    LOG(INFO) << "audio::AudioContext::getConnectingChannels";
    LOG(INFO) << "Connect state size " << kSlotCount;
    std::pair<int, int> slots{-1, -1};
    // Free slots always come in pairs 2k, 2k + 1 on one sub-mixer, so the first free slot is
    // even and its partner is free too; nothing is marked unless both are.
    for (int s = 0; s + 1 < kSlotCount; s += 2) {
        if (connectState_[static_cast<size_t>(s)] || connectState_[static_cast<size_t>(s + 1)]) {
            continue;
        }
        LOG(INFO) << "Mixer size " << subMixers_.size();
        const size_t k = static_cast<size_t>(s / kSlotsPerMixer);
        // Sub-mixers are added on demand. When s reaches kSlotsPerMixer, k is 1 and the new mixer
        // feeds master inputs 2 and 3. It must land at index k of subMixers_, because addTrack()
        // finds a slot's mixer by dividing. Removing tracks leaves the mixer in place for later
        // ones.
        if (k >= subMixers_.size()) {
            LOG(INFO) << "Begin add mixer";
            auto mixer = graph_->addNode(std::make_unique<Mixer>(), {}, kBatchedEdit);
            if (mixer == nullptr) {
                LOG(ERROR) << "Add mixer node failed";
                break;
            }
            LOG(INFO) << "Add mixer node";
            subMixers_.push_back(mixer);
            connect(mixer, 0, masterMixerNode_, static_cast<int>(2 * k));
            connect(mixer, 1, masterMixerNode_, static_cast<int>(2 * k + 1));
        }
        connectState_[static_cast<size_t>(s)] = true;
        connectState_[static_cast<size_t>(s + 1)] = true;
        slots = {s, s + 1};
        break;
    }
    LOG(INFO) << "audio::AudioContext::getConnectingChannels" << " exit";
    return slots;
}

// Returns the head node's id as the track id, or -1 when refused. A singing chain runs head,
// reverb, panorama; an audio chain runs head, panorama.
int EngineGraph::addTrack(int type, int sampleRate, Playback playback) {
    if (!OnEngineThread("audio::AudioContext::addTrack")) {
        return -1;
    }
    LOG(INFO) << "audio::AudioContext::addTrack" << ", type " << type;
    if (type != 0 && type != 1) {
        LOG(ERROR) << "Unsupported track type " << type;
        return -1;
    }
    if (masterMixerNode_ == nullptr) {
        LOG(ERROR) << "Audio graph not created, add track failed";
        return -1;
    }
    // Slots are taken only after the type and the graph have been checked, since a return after
    // this point would leave the pair marked with no track to free it.
    const auto [left, right] = takeSlots();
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
    // The reverb node needs the panorama node's address before the graph owns that node. Moving
    // the unique_ptr does not move the object, so the pointer stays valid; it carries no
    // ownership, and both nodes leave the graph together in removeTrack().
    const PanoramaNode* panoramaOfChain = panoramaNode.get();
    if (singing) {
        head = graph_->addNode(std::make_unique<AISingerNode>(), {}, kBatchedEdit);
        auto reverb = std::make_unique<PresetReverbNode>(sampleRate, reverbBus_, panoramaOfChain);
        chain.nodes = {head, graph_->addNode(std::move(reverb), {}, kBatchedEdit)};
    } else {
        head = graph_->addNode(std::make_unique<RawAudioNode>(), {}, kBatchedEdit);
        chain.nodes = {head};
    }
    auto panorama = graph_->addNode(std::move(panoramaNode), {}, kBatchedEdit);
    // The nodes must be stored in signal order, because the loop below links each one to the next.
    chain.nodes.push_back(panorama);
    const int trackId = IdOf(head);
    // Every processor of the chain gets its own node id and the head's id as the track id, which
    // exists only once the head is in the graph.
    for (const auto& node : chain.nodes) {
        auto* processor = static_cast<ProcessorBase*>(node->getProcessor());
        processor->setNodeId(IdOf(node));
        processor->setTrackId(trackId);
    }
    LOG(INFO) << (singing ? "AISingerTrack ID-" : "RawAudioTrack ID-") << trackId << ", Connection(" << left
              << ", " << right << ")";
    // Links both channels of neighbouring nodes. A singing chain of three nodes gets 4 links here
    // and 2 to its sub-mixer, 6 in all; an audio chain of two nodes gets 2 and 2.
    for (int j = 0; j < 2; ++j) {
        for (size_t k = 0; k + 1 < chain.nodes.size(); ++k) {
            connect(chain.nodes[k], j, chain.nodes[k + 1], j, &chain);
        }
    }
    // The quotient picks the sub-mixer and the remainder its input: slot kSlotsPerMixer + 2 is
    // input 2 of sub-mixer 1.
    connect(panorama, 0, subMixers_[static_cast<size_t>(left / kSlotsPerMixer)], left % kSlotsPerMixer, &chain);
    connect(panorama, 1, subMixers_[static_cast<size_t>(right / kSlotsPerMixer)], right % kSlotsPerMixer, &chain);

    auto* headNode = static_cast<ProcessorBase*>(head->getProcessor());
    // Done before commit(), so the head already has its position and is started when the new plan
    // first includes it. The limiter's position serves as the song clock.
    if (playback == Playback::playing) {
        // Joins the song where the transport is now.
        headNode->setPosition(limiter()->getPosition());
        headNode->start();
    }
    headNode->setSampleRate(sampleRate);
    // Moves the chain away, so it has to follow the last connect() that records a link in it.
    tracks_.insert(singing ? TrackChains::Kind::singing : TrackChains::Kind::audio, head.get(), std::move(chain));
    commit();
    return trackId;
}

bool EngineGraph::removeTrack(int trackId) {
    if (!OnEngineThread("audio::AudioContext::removeTrack")) {
        return false;
    }
    LOG(INFO) << "audio::AudioContext::removeTrack" << ", track " << trackId;
    // Tested before the cast below, which would turn -1 into the large unsigned id 4294967295.
    if (trackId < 0) {
        return false;
    }
    Node* node = graph_->getNodeForId(juce::AudioProcessorGraph::NodeID{static_cast<juce::uint32>(trackId)});
    if (node == nullptr) {
        LOG(ERROR) << "Can not found node " << trackId << " in audio graph";
        return false;
    }
    // Looks the node up as a track head and takes its entry out of the table. An id that exists in
    // the graph but heads no track, such as the metronome's, ends here with nothing changed.
    auto chain = tracks_.take(node);
    if (!chain) {
        LOG(INFO) << "Remove track " << trackId << " failed";
        return false;
    }
    for (const auto& c : chain->connections) {
        graph_->removeConnection(c, kBatchedEdit);
    }
    for (const auto& n : chain->nodes) {
        graph_->removeNode(n->nodeID, kBatchedEdit);
    }
    // Both slots are freed together, which keeps the pairs that takeSlots() relies on.
    connectState_[static_cast<size_t>(chain->leftSlot)] = false;
    connectState_[static_cast<size_t>(chain->rightSlot)] = false;
    LOG(INFO) << "Track ID-" << trackId << ", Connection(" << chain->leftSlot << ", " << chain->rightSlot << ")";
    commit();
    return true;
}

void EngineGraph::removeAllTracks() {
    if (!OnEngineThread("audio::AudioContext::removeAllTracks")) {
        return;
    }
    // Each successful removal commits on its own, so three tracks cause three rebuilds.
    for (int id : tracks_.trackIds()) {
        removeTrack(id);
    }
}

void EngineGraph::releaseRetired() {
    if (player_ != nullptr) {
        // A plan the player still needs is made before anything retired is released. The null test
        // covers calls after release().
        if (player_->needsPlan()) {
            commit();
        }
        player_->releaseRetired();
    }
    for (const auto& head : tracks_.ends(TrackChains::End::head, TrackChains::Scope::singing)) {
        TrackChains::singerOf(head)->releaseRetired();
    }
    // This pass visits the heads of all tracks; the dynamic_cast gives null for singing heads,
    // which the loop above has already handled.
    for (const auto& head : tracks_.ends(TrackChains::End::head, TrackChains::Scope::all)) {
        if (auto* raw = dynamic_cast<RawAudioNode*>(head->getProcessor())) {
            raw->releaseRetired();
        }
    }
}

// Passes the rate to track heads, track reverbs, the shared bus, metronome and piano. The null
// tests allow a call while the graph is not set up. The limiter is not reached from here; its rate
// is set separately.
void EngineGraph::applySampleRate(int rate) {
    for (const auto& head : tracks_.ends(TrackChains::End::head, TrackChains::Scope::singing)) {
        TrackChains::singerOf(head)->resetSampleRate(rate);
    }
    for (const auto& head : tracks_.ends(TrackChains::End::head, TrackChains::Scope::all)) {
        if (auto* raw = dynamic_cast<RawAudioNode*>(head->getProcessor())) {
            raw->resetSampleRate(rate);
        }
    }
    for (auto* reverb : tracks_.reverbs()) {
        reverb->resetSampleRate(rate);
    }
    if (reverbBus_ != nullptr) {
        reverbBus_->setSampleRate(rate);
    }
    if (auto* metronomeNode = metronome()) {
        metronomeNode->setSampleRate(rate);
    }
    if (auto* pianoNode = piano()) {
        pianoNode->resetSampleRate(rate);
    }
}

// Switches the meters of the tracks present at the time of the call, at the panorama node that
// ends each chain, and the master meter in the limiter.
void EngineGraph::setMetering(bool on) {
    for (const auto& node : tracks_.ends(TrackChains::End::panorama, TrackChains::Scope::all)) {
        if (auto* panorama = dynamic_cast<PanoramaNode*>(node->getProcessor())) {
            panorama->setMetering(on);
        }
    }
    if (auto* limiterNode = limiter()) {
        limiterNode->setMetering(on);
    }
}

// The player goes first, since it plays the graph. The workers' piano pointer is cleared before
// the node is dropped, but the store does not wait for a thread that has already loaded it, so
// such calls must have ended before. Afterwards the accessors return null and addTrack() returns
// -1.
void EngineGraph::release() {
    player_.reset();
    tracks_.clear();
    subMixers_.clear();
    pianoForWorkers_.store(nullptr, std::memory_order_release);
    masterMixerNode_ = reverbBusNode_ = masterGainNode_ = limiterNode_ = audioOutputNode_ = metronomeNode_ =
        pianoNode_ = nullptr;
    graph_.reset();
    reverbBus_.reset();
}

// Gives 0 while there is no limiter, unlike addTrack(), which reports failure as -1.
int EngineGraph::masterNodeId() const { return limiterNode_ != nullptr ? IdOf(limiterNode_) : 0; }

// The cast relies on initialise() having put a PeakLimiterNode into this node; the accessors below
// rest on the same pairing. The pointers are not owned by the caller and must not be kept beyond
// release().
PeakLimiterNode* EngineGraph::limiter() const {
    return limiterNode_ != nullptr ? static_cast<PeakLimiterNode*>(limiterNode_->getProcessor()) : nullptr;
}

MetronomeNode* EngineGraph::metronome() const {
    return metronomeNode_ != nullptr ? static_cast<MetronomeNode*>(metronomeNode_->getProcessor()) : nullptr;
}

PianoNode* EngineGraph::piano() const {
    return pianoNode_ != nullptr ? static_cast<PianoNode*>(pianoNode_->getProcessor()) : nullptr;
}

GainNode* EngineGraph::masterGain() const {
    return masterGainNode_ != nullptr ? static_cast<GainNode*>(masterGainNode_->getProcessor()) : nullptr;
}

}  // namespace audio
