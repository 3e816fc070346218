/*
 * Looks up the node behind each mixing control in the engine graph and passes the value on.
 * Nothing is stored here: when the node is missing the value is dropped, so the caller has to send
 * it again once the node exists. Track controls find their node by track id, while master volume
 * and limiter use the graph's single nodes.
 */
#include "audio/context/internal/mix_controls.h"

#include <glog/logging.h>

#include "audio/context/internal/engine_graph.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/gain_node.h"
#include "audio/nodes/panorama_node.h"
#include "audio/nodes/peak_limiter_node.h"
#include "audio/nodes/preset_reverb_node.h"

namespace audio {

void MixControls::setTrackMute(int trackId, bool mute) {
    LOG(INFO) << "audio::AudioContext::setTrackMute" << ", track ID " << trackId << ", mute " << mute;
    // The panorama node carries a track's mute, gain and pan. This lookup takes no track kind, so
    // it is not limited to singing tracks.
    if (auto* panorama = graph_.tracks().findPanorama(trackId)) {
        panorama->setMute(mute);
        return;
    }
    LOG(INFO) << "Could not found track";
}

void MixControls::setMasterVolume(float volume) {
    LOG(INFO) << "audio::AudioContext::setMasterVolume" << ", volume " << volume;
    // A graph without a master gain node ignores the call, with no log beyond the one above.
    if (auto* gain = graph_.masterGain()) {
        gain->setGain(volume);
    }
}

void MixControls::setPeakLimiterEnabled(bool enabled) {
    LOG(INFO) << "audio::AudioContext::setPeakLimiterEnabled" << ", enabled " << enabled;
    if (auto* limiter = graph_.limiter()) {
        limiter->setEnabled(enabled);
    }
}

void MixControls::setAISingerTrackVolume(int trackId, float volume) {
    LOG(INFO) << "Node id " << trackId << ", volume " << volume;
    if (auto* panorama = graph_.tracks().findPanorama(trackId)) {
        // This sets the gain on the track's panorama node. setAISingerSourceVolume instead sets a
        // volume on the singer node at the head of the chain, so the two are separate values and
        // neither call changes the other.
        panorama->setGain(volume);
        return;
    }
    LOG(ERROR) << "Could not found node " << trackId;
}

void MixControls::setAISingerSourceVolume(int trackId, float volume) {
    LOG(INFO) << "Track ID " << trackId << ", volume " << volume;
    const auto head = graph_.tracks().findHead(TrackChains::Kind::singing, trackId);
    // Does nothing when the id names no singing track.
    if (auto* singer = TrackChains::singerOf(head)) {
        singer->setSourceVolume(volume);
    }
}

void MixControls::setAISingerPanorama(int trackId, float pan) {
    if (auto* panorama = graph_.tracks().findPanorama(trackId)) {
        panorama->setPan(pan);
        return;
    }
    LOG(INFO) << "Could not find track " << trackId;
}

void MixControls::setPresetReverb(int trackId, int type, float db) {
    LOG(INFO) << "track_id " << trackId << ", type " << type << ", db " << db;
    // Negative ids leave before the lookup and so do not log a missing node.
    if (trackId < 0) {
        return;
    }
    if (auto* reverb = graph_.tracks().findReverb(trackId)) {
        reverb->setPreset(type, db);
        return;
    }
    LOG(INFO) << "Could not found node " << trackId;
}

void MixControls::SetPresetReverbSwitch(int trackId, bool on) {
    LOG(INFO) << "audio::AudioContext::SetPresetReverbSwitch" << ", track " << trackId << ", on " << on;
    if (trackId < 0) {
        return;
    }
    if (auto* reverb = graph_.tracks().findReverb(trackId)) {
        // Switching only calls setEnabled and passes no preset, just as setPresetReverb passes no
        // switch state. A caller that wants both has to make both calls.
        reverb->setEnabled(on);
        return;
    }
    LOG(INFO) << "Could not found node " << trackId;
}

}  // namespace audio
