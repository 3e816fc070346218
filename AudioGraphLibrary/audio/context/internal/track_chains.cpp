/*
 * Keeps the table of track chains in two maps, singing and audio, guarded by one mutex. Entries go
 * in through insert and come out through take or clear; the lookups scan the maps and compare a
 * track id with the graph id of each chain's first node. Walks copy handles, pointers or ids into
 * a vector under the lock, so callers work on a snapshot. The code relies on each chain having at
 * least one node.
 */
#include "audio/context/internal/track_chains.h"

#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/preset_reverb_node.h"
#include "audio/nodes/processor_base.h"

namespace audio {

// The key should be the chain's own first node: take searches by key, while the lookups read
// nodes.front(). If the head is already in the map, emplace leaves the old entry as it is.
void TrackChains::insert(Kind kind, Node* head, TrackChain chain) {
    std::lock_guard<std::mutex> lock(mutex_);
    (kind == Kind::singing ? singing_ : audio_).emplace(head, std::move(chain));
}

std::optional<TrackChain> TrackChains::take(Node* head) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto* map : {&singing_, &audio_}) {
        if (auto it = map->find(head); it != map->end()) {
            // The chain is moved out before erase destroys the entry, so its node handles pass to
            // the caller and the nodes are not freed under the lock.
            TrackChain chain = std::move(it->second);
            map->erase(it);
            return chain;
        }
    }
    return std::nullopt;
}

void TrackChains::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    singing_.clear();
    audio_.clear();
}

TrackChains::Node::Ptr TrackChains::findHead(Kind kind, int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The maps are keyed by node pointer, not by id, so finding an id takes a linear scan.
    for (const auto& [head, chain] : kind == Kind::singing ? singing_ : audio_) {
        if (IdOf(chain.nodes.front()) == trackId) {
            return chain.nodes.front();
        }
    }
    return nullptr;
}

// Searches both kinds of track and returns the first node of class T in signal order. The result
// is a bare pointer that holds no reference, so it is valid only while something else keeps the
// node.
template <typename T>
T* TrackChains::findNode(int trackId) const {
    if (trackId < 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto* map : {&singing_, &audio_}) {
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

PanoramaNode* TrackChains::findPanorama(int trackId) const { return findNode<PanoramaNode>(trackId); }

PresetReverbNode* TrackChains::findReverb(int trackId) const { return findNode<PresetReverbNode>(trackId); }

std::vector<TrackChains::Node::Ptr> TrackChains::ends(End end, Scope scope) const {
    std::vector<Node::Ptr> nodes;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto* map : {&singing_, &audio_}) {
        // Stopping here works because singing_ is walked first; the same order puts singing tracks
        // ahead in the result.
        if (map == &audio_ && scope == Scope::singing) {
            break;
        }
        for (const auto& [head, chain] : *map) {
            nodes.push_back(end == End::head ? chain.nodes.front() : chain.nodes.back());
        }
    }
    return nodes;
}

std::vector<ProcessorBase*> TrackChains::heads() const {
    std::vector<ProcessorBase*> heads;
    // ends takes the mutex itself, and std::mutex is not recursive, so this method must not hold
    // it when calling.
    for (const auto& head : ends(End::head, Scope::all)) {
        // The cast is unchecked: each chain's head must hold a processor derived from
        // ProcessorBase.
        heads.push_back(static_cast<ProcessorBase*>(head->getProcessor()));
    }
    return heads;
}

std::vector<PresetReverbNode*> TrackChains::reverbs() const {
    std::vector<PresetReverbNode*> nodes;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [head, chain] : singing_) {
        for (const auto& node : chain.nodes) {
            if (auto* reverb = dynamic_cast<PresetReverbNode*>(node->getProcessor())) {
                nodes.push_back(reverb);
            }
        }
    }
    return nodes;
}

std::vector<int> TrackChains::trackIds() const {
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto* map : {&singing_, &audio_}) {
        for (const auto& [head, chain] : *map) {
            // A track's id is its head's node id, so these values can be passed straight to
            // findHead or findPanorama.
            ids.push_back(IdOf(chain.nodes.front()));
        }
    }
    return ids;
}

AISingerNode* TrackChains::singerOf(const Node::Ptr& head) {
    return head != nullptr ? dynamic_cast<AISingerNode*>(head->getProcessor()) : nullptr;
}

}  // namespace audio
