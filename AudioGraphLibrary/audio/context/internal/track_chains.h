#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace audio {

class AISingerNode;
class PanoramaNode;
class PresetReverbNode;
class ProcessorBase;

/// A node's id in the graph; a track's id is its head node's.
inline int IdOf(const juce::AudioProcessorGraph::Node::Ptr& node) { return static_cast<int>(node->nodeID.uid); }

/// One engine track in the graph: its nodes, the connections made for it and its two mixer slots.
struct TrackChain {
    std::vector<juce::AudioProcessorGraph::Node::Ptr> nodes;  // signal order; the head first
    std::vector<juce::AudioProcessorGraph::Connection> connections;
    int leftSlot = -1;
    int rightSlot = -1;
};

/// The engine's singing tracks and audio tracks, each keyed by its head node. Changed on the
/// engine thread only; any thread may look up (rendering threads do), under the table's lock. A
/// node handle handed out keeps its node alive while the caller uses it.
class TrackChains {
public:
    using Node = juce::AudioProcessorGraph::Node;
    enum class Kind { singing, audio };
    /// Which node of each chain: the head (the track's source) or the panorama node at its end.
    enum class End { head, panorama };
    /// Which tracks a walk reaches; always singing tracks first.
    enum class Scope { singing, all };

    void insert(Kind kind, Node* head, TrackChain chain);
    /// Takes out the chain headed by `head`, looking among the singing tracks first.
    std::optional<TrackChain> take(Node* head);
    void clear();

    /// The head node of the track of that kind with that id; null for any other id, whatever node has it.
    /// Keep the pointer while using its processor: the node owns it, and a track removed on the
    /// GUI thread frees it as soon as the last pointer goes (rendering and pool threads call in).
    Node::Ptr findHead(Kind kind, int trackId) const;
    /// The node of that class in the chain of the track with that id (either kind), or null.
    PanoramaNode* findPanorama(int trackId) const;
    PresetReverbNode* findReverb(int trackId) const;

    std::vector<Node::Ptr> ends(End end, Scope scope) const;
    std::vector<ProcessorBase*> heads() const;
    /// Every singing track's own reverb node.
    std::vector<PresetReverbNode*> reverbs() const;
    /// Head ids of every track, singing tracks first.
    std::vector<int> trackIds() const;

    /// The singing node a head handle holds, or null (no node, or an audio track's).
    static AISingerNode* singerOf(const Node::Ptr& head);

private:
    template <typename T>
    T* findNode(int trackId) const;

    mutable std::mutex mutex_;
    std::map<Node*, TrackChain> singing_;
    std::map<Node*, TrackChain> audio_;
};

}  // namespace audio
