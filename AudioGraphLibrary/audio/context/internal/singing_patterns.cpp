/*
 * Reaches patterns and fragments in two steps: the track id is looked up in the shared TrackChains
 * table, then the call is passed to the AISingerNode found at the head of that chain. No pattern
 * state is kept here, so each call repeats the lookup and a track removed in between simply stops
 * being found. Ids are checked before the lookup, and a missing track or a head of another class
 * becomes a failure value or a silent return. The lookup's table lock is released before the node
 * is called.
 */
#include "audio/context/internal/singing_patterns.h"

#include <glog/logging.h>

#include "audio/ai/fragment.h"
#include "audio/context/internal/track_chains.h"
#include "audio/nodes/ai_singer_node.h"

namespace audio {

int64_t SingingPatterns::addAISingerPattern(int trackId, double realStart, double realEnd, double playStart,
                                            double playEnd) {
    LOG(INFO) << "audio::AudioContext::addAISingerPattern" << ", track id " << trackId << ", real_start " << realStart
              << ", real_end " << realEnd << ", play_start " << playStart << ", play_end " << playEnd;
    // A negative track id gives 0, while an id that matches no singing track gives -1 below, so a
    // caller testing for success must rule out both values.
    if (trackId < 0) {
        return 0;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    // singerOf accepts a null head and returns a raw pointer, so the one null test below covers
    // both an unknown track and a head of another class. The local head has to outlive each use of
    // singer.
    auto* singer = TrackChains::singerOf(head);
    if (singer == nullptr) {
        LOG(ERROR) << "Add pattern failed";
        return -1;
    }
    return singer->addPattern(realStart, realEnd, playStart, playEnd)->id();
}

bool SingingPatterns::removeAISingerPattern(int trackId, int64_t patternId) {
    LOG(INFO) << "audio::AudioContext::removeAISingerPattern" << ", track ID " << trackId << ", pattern ID "
              << patternId;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    auto* singer = TrackChains::singerOf(head);
    // The null test must come first: && then skips the node call, and an unknown track reads the
    // same as a failed removal.
    return singer != nullptr && singer->removePattern(patternId);
}

bool SingingPatterns::setAISingerPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                              double playStart, double playEnd) {
    LOG(INFO) << "audio::AudioContext::setAISingerPatternRange" << ", track " << trackId << ", pattern " << patternId
              << ", realStart " << realStart << ", realEnd " << realEnd << ", playStart " << playStart
              << ", playEnd " << playEnd;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    auto* singer = TrackChains::singerOf(head);
    return singer != nullptr && singer->setPatternRange(patternId, realStart, realEnd, playStart, playEnd);
}

// Nothing is returned, so a bad id or an unknown track leaves only the log line above as a trace.
void SingingPatterns::MuteAISingerPattern(int trackId, int64_t patternId, bool mute) {
    LOG(INFO) << "audio::AudioContext::MuteAISingerPattern" << ", track ID" << trackId << ", pattern ID "
              << patternId << ", mute " << mute;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    if (auto* singer = TrackChains::singerOf(head)) {
        singer->mutePattern(patternId, mute);
    }
}

void SingingPatterns::SetVolumeCurve(int trackId, int64_t patternId, int index, const std::vector<float>& curve) {
    LOG(INFO) << "audio::AudioContext::SetVolumeCurve" << ", track id " << trackId << ", pattern id " << patternId
              << ", index " << index << ", curve size " << curve.size();
    if (trackId < 0 || patternId < 0) {
        return;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    if (auto* singer = TrackChains::singerOf(head)) {
        singer->SetVolumeCurve(patternId, index, curve);
    }
}

int64_t SingingPatterns::addFragment(int trackId, int64_t patternId, std::shared_ptr<const Fragment> fragment) {
    if (fragment == nullptr || trackId < 0 || patternId < 0) {
        return -1;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);  // keeps the node alive while used
    auto* singer = TrackChains::singerOf(head);
    // The fragment is moved only once a singer is found; otherwise this returns -1, the same value
    // as for a null fragment or a negative id.
    return singer != nullptr ? singer->addFragment(patternId, std::move(fragment)) : -1;
}

bool SingingPatterns::removeFragment(int trackId, int64_t patternId, int64_t fragmentId) {
    if (trackId < 0 || patternId < 0 || fragmentId < 0) {
        return false;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    auto* singer = TrackChains::singerOf(head);
    return singer != nullptr && singer->removeFragment(patternId, fragmentId);
}

// The head handle is dropped on return, but the returned shared pointer holds the pattern itself,
// so the caller may go on using it after the track has gone.
std::shared_ptr<AISingerPattern> SingingPatterns::findAISingerPattern(int trackId, int64_t patternId) const {
    if (trackId < 0 || patternId < 0) {
        return nullptr;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::singing, trackId);
    auto* singer = TrackChains::singerOf(head);
    return singer != nullptr ? singer->getPattern(patternId) : nullptr;
}

void SingingPatterns::clearFragments(int trackId, int64_t patternId) {
    // Holding node handles rather than raw pointers keeps each singer alive through the loop
    // below, even if its track is taken out of the table meanwhile.
    std::vector<TrackChains::Node::Ptr> heads;
    if (trackId >= 0) {
        if (auto head = tracks_.findHead(TrackChains::Kind::singing, trackId)) {
            heads.push_back(head);
        }
    } else {
        // The handles are copied under the table's lock and walked after it is released, so
        // clearing fragments does not hold up other lookups.
        heads = tracks_.ends(TrackChains::End::head, TrackChains::Scope::singing);
    }
    for (const auto& head : heads) {
        // The pattern id goes through unchecked because a negative one has a meaning here, unlike
        // in the calls above. The singer is used without a null test, which relies on each chain
        // filed as singing being headed by an AISingerNode.
        TrackChains::singerOf(head)->clearFragments(patternId);
    }
}

}  // namespace audio
