#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/context/internal/track_chains.h"

namespace audio {

class GainNode;
class GraphPlayer;
class MetronomeNode;
class PeakLimiterNode;
class PianoNode;
class ReverbBus;

/// The engine's processing graph and the player that plays it: the master chain (sub-mixers,
/// master mixer, shared reverbs, gain, limiter, output), the metronome and the piano, the mixer
/// slots and the track chains. Every edit is batched and rebuilt once, after which the player
/// bakes the new plan aside and hands it to the device thread without a lock. Owned by
/// AudioContext; engine thread, except where a member says otherwise. Its log lines keep the
/// engine operations' names (audio::AudioContext::…), which is what the engine's callers read.
class EngineGraph {
public:
    using Node = juce::AudioProcessorGraph::Node;

    static constexpr int kSlotCount = 180;
    static constexpr int kSlotsPerMixer = 20;
    /// Whether the transport plays while a track is added: a playing one joins it.
    enum class Playback { stopped, playing };

    EngineGraph();
    ~EngineGraph();
    EngineGraph(const EngineGraph&) = delete;
    EngineGraph& operator=(const EngineGraph&) = delete;

    /// Clears the graph and builds the master chain, metronome and piano at `sampleRate`.
    void initialise(int sampleRate);
    /// Type 0: a singing track (singer, reverb, panorama), type 1 an audio track (raw audio,
    /// panorama). Returns the track id (the head node's id) or -1.
    int addTrack(int type, int sampleRate, Playback playback);
    bool removeTrack(int trackId);
    void removeAllTracks();

    /// Runs what the player asks for (a plan for a device started off this thread) and frees
    /// what the audio thread has let go of: old plans, fragments, audio patterns.
    void releaseRetired();
    /// Hands a new device rate to every node that renders at it; the limiter's clock excepted.
    void applySampleRate(int rate);
    /// The level meters of every track and of the master.
    void setMetering(bool on);
    /// Drops the tracks, the nodes, the player and the graph. The caller holds the lifetime lock
    /// exclusively, so no other thread is inside a lookup.
    void release();

    juce::AudioProcessorGraph& graph() { return *graph_; }
    GraphPlayer& player() { return *player_; }
    const TrackChains& tracks() const { return tracks_; }
    /// The limiter's node id; 0 before the graph is built.
    int masterNodeId() const;
    PeakLimiterNode* limiter() const;
    MetronomeNode* metronome() const;
    PianoNode* piano() const;
    GainNode* masterGain() const;
    /// Any thread holding the lifetime lock shared: the piano node, null before the graph is
    /// built and after release.
    PianoNode* pianoForWorkers() const { return pianoForWorkers_.load(std::memory_order_acquire); }

private:
    using Connection = juce::AudioProcessorGraph::Connection;

    void commit();
    bool connect(Node::Ptr from, int fromChannel, Node::Ptr to, int toChannel, TrackChain* chain = nullptr);
    /// The two lowest free mixer slots, adding the sub-mixer they need; (-1, -1) when all are taken.
    std::pair<int, int> takeSlots();

    std::unique_ptr<juce::AudioProcessorGraph> graph_;
    std::unique_ptr<GraphPlayer> player_;

    Node::Ptr masterMixerNode_;
    Node::Ptr reverbBusNode_;  // the shared preset reverbs, between the master mixer and gain
    std::shared_ptr<ReverbBus> reverbBus_;
    Node::Ptr masterGainNode_;
    Node::Ptr limiterNode_;
    Node::Ptr audioOutputNode_;
    Node::Ptr metronomeNode_;
    Node::Ptr pianoNode_;
    // Set once the graph is built, cleared under the exclusive lifetime lock before it goes.
    std::atomic<PianoNode*> pianoForWorkers_{nullptr};
    std::vector<Node::Ptr> subMixers_;
    std::array<bool, kSlotCount> connectState_{};

    TrackChains tracks_;
};

}  // namespace audio
