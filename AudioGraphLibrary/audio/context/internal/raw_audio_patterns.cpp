/*
 * Adds, edits and queries clips on audio tracks by finding the raw audio node at the head of the
 * track's chain and handing the work to it. The id returned by addRawAudioPattern is what the
 * other pattern calls expect. Negative ids are turned away before any lookup, and an id that finds
 * no audio track ends in the method's failure value. Volume and pan do not touch the clips: they
 * go to the track's panorama node.
 */
#include "audio/context/internal/raw_audio_patterns.h"

#include <glog/logging.h>
#include <unistd.h>

#include "audio/context/internal/track_chains.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/raw_audio_node.h"
#include "media/codec/regular_file.h"

namespace audio {
namespace {

// Null both for a missing head and for a head whose processor is of another type, so callers need
// just one check.
RawAudioNode* RawNodeOf(const TrackChains::Node::Ptr& head) {
    return head != nullptr ? dynamic_cast<RawAudioNode*>(head->getProcessor()) : nullptr;
}

}  // namespace

int64_t RawAudioPatterns::addRawAudioPattern(int trackId, double realStart, double realEnd, double playStart,
                                             double playEnd, const std::string& path) {
    LOG(INFO) << "audio::AudioContext::addRawAudioPattern" << ", node " << trackId << ", realStart " << realStart
              << ", realEnd " << realEnd << ", playStart " << playStart << ", playEnd " << playEnd << ", path "
              << path;
    if (trackId < 0) {
        return -1;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    // raw is a bare pointer into the head's processor, so the head is kept in a local for as long
    // as raw is used.
    auto* raw = RawNodeOf(head);
    if (raw == nullptr) {
        LOG(ERROR) << "Raw audio node is nullptr";
        return -1;
    }
    // A FIFO, a device or a folder is no clip: refused here, so the caller shows it as unreadable
    // (the decoder would refuse it as well, but leave an empty clip behind).
    media::FileRefusal refusal = media::FileRefusal::none;
    // The file is opened only as a test and closed again below; the node gets the path, not the
    // descriptor. The track is checked first, so an unknown track returns -1 without touching the
    // file.
    const int fd = media::openRegularFile(path, &refusal);
    if (fd < 0) {
        LOG(ERROR) << "Clip file refused" << (refusal == media::FileRefusal::notRegular ? ", not a regular file: " : ": ")
                   << path;
        return -1;
    }
    ::close(fd);
    return raw->addPattern(realStart, realEnd, playStart, playEnd, path)->id();
}

bool RawAudioPatterns::removeRawAudioPattern(int trackId, int64_t patternId) {
    LOG(INFO) << "audio::AudioContext::removeRawAudioPattern" << ", track " << trackId << ", pattern " << patternId;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    auto* raw = RawNodeOf(head);
    // False covers a negative id, an unknown track and a refusal by the node, without telling them
    // apart.
    return raw != nullptr && raw->removePattern(patternId);
}

bool RawAudioPatterns::setRawAudioPatternRange(int trackId, int64_t patternId, double realStart, double realEnd,
                                               double playStart, double playEnd, bool apply) {
    LOG(INFO) << "audio::AudioContext::setRawAudioPatternRange" << ", track " << trackId << ", pattern "
              << patternId << ", realStart " << realStart << ", realEnd " << realEnd << ", playStart " << playStart
              << ", playEnd " << playEnd;
    if (trackId < 0 || patternId < 0) {
        return false;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    auto* raw = RawNodeOf(head);
    // apply is handed to the node unchanged and is the one argument missing from the log line
    // above.
    return raw != nullptr && raw->setPatternRange(patternId, realStart, realEnd, playStart, playEnd, apply);
}

void RawAudioPatterns::MuteRawAudioPattern(int trackId, int64_t patternId, bool mute) {
    LOG(INFO) << "audio::AudioContext::MuteRawAudioPattern" << ", track " << trackId << ", pattern " << patternId
              << ", mute" << mute;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    // With no return value, an unknown track leaves only the log line above as a trace.
    if (auto* raw = RawNodeOf(head)) {
        raw->mutePattern(patternId, mute);
    }
}

void RawAudioPatterns::SetRawAudioPatternPitch(int trackId, int64_t patternId, float semitones) {
    LOG(INFO) << "audio::AudioContext::SetRawAudioPatternPitch" << ", track " << trackId << ", pattern "
              << patternId << ", pitch " << semitones;
    if (trackId < 0 || patternId < 0) {
        return;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    if (auto* raw = RawNodeOf(head)) {
        raw->SetPitch(patternId, semitones);
    }
}

double RawAudioPatterns::getRawAudioPatternRealDuration(int trackId, int64_t patternId) {
    // 0.0 stands for an unknown track here, and these early returns log nothing; only a duration
    // obtained from the node is logged.
    if (trackId < 0 || patternId < 0) {
        return 0.0;
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    auto* raw = RawNodeOf(head);
    if (raw == nullptr) {
        return 0.0;
    }
    const double duration = raw->getRealDuration(patternId);
    LOG(INFO) << "audio::AudioContext::getRawAudioPatternRealDuration" << ", track " << trackId << ", pattern "
              << patternId << ", duration " << duration;
    return duration;
}

std::vector<std::vector<float>> RawAudioPatterns::getRawAudioPatternWaveform(int trackId, int64_t patternId,
                                                                             double& duration, int& sampleRate) {
    // On this return, and when the track is unknown, duration and sampleRate keep the values the
    // caller passed in. The caller should therefore test for an empty result before using them.
    if (trackId < 0 || patternId < 0) {
        return {};
    }
    const auto head = tracks_.findHead(TrackChains::Kind::audio, trackId);
    auto* raw = RawNodeOf(head);
    return raw != nullptr ? raw->getWaveform(patternId, duration, sampleRate) : std::vector<std::vector<float>>{};
}

void RawAudioPatterns::setRawAudioUserVolume(int trackId, float volume) {
    LOG(INFO) << "audio::AudioContext::setRawAudioUserVolume" << ", track ID " << trackId << ", volume " << volume;
    if (trackId < 0) {
        return;
    }
    if (auto* panorama = findPanorama(trackId)) {
        // The volume applies to the whole track, because the panorama node belongs to the track
        // and not to a pattern.
        panorama->setGain(volume);
        return;
    }
    LOG(ERROR) << "Could not found track " << trackId;
}

void RawAudioPatterns::setRawAudioPanorama(int trackId, float pan) {
    LOG(INFO) << "audio::AudioContext::setRawAudioPanorama" << ", track " << trackId << ", pan " << pan;
    if (trackId < 0) {
        return;
    }
    if (auto* panorama = findPanorama(trackId)) {
        panorama->setPan(pan);
        return;
    }
    LOG(ERROR) << "Could not find track " << trackId;
}

PanoramaNode* RawAudioPatterns::findPanorama(int trackId) const {
    // The panorama lookup takes only an id and would find a singing track's node as well, so the
    // audio head is checked first. If 5 is a singing track, setRawAudioUserVolume(5, 0.5) logs an
    // error and leaves that track's gain alone.
    return tracks_.findHead(TrackChains::Kind::audio, trackId) != nullptr ? tracks_.findPanorama(trackId) : nullptr;
}

}  // namespace audio
