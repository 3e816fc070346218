/*
 * Routes keyboard notes either to a singing track's node or to the shared piano, depending on
 * whether the track id finds a singer. Note-on and note-off make the same choice, so a release
 * goes where its press went as long as the track stays. Calls for sample data reach the piano
 * through pianoForWorkers instead of piano, because they may come from other threads.
 */
#include "audio/context/internal/piano_keys.h"

#include <utility>

#include "audio/context/internal/engine_graph.h"
#include "audio/nodes/ai_singer_node.h"
#include "audio/nodes/piano_node.h"

namespace audio {

void PianoKeys::noteOn(int trackId, int note) {
    const auto head = graph_.tracks().findHead(TrackChains::Kind::singing, trackId);
    if (auto* singer = TrackChains::singerOf(head)) {
        // A singing track in piano mode plays the piano's samples too.
        if (auto* piano = graph_.piano()) {
            piano->RequestPitch(note);
        }
        // The piano only gets a pitch request on this path, not a noteOn, which is why noteOff
        // tells the singer alone.
        singer->noteOn(note);
    } else if (auto* piano = graph_.piano()) {
        piano->noteOn(note);
    }
}

void PianoKeys::noteOff(int trackId, int note) {
    const auto head = graph_.tracks().findHead(TrackChains::Kind::singing, trackId);
    if (auto* singer = TrackChains::singerOf(head)) {
        singer->noteOff(note);
    } else if (auto* piano = graph_.piano()) {
        piano->noteOff(note);
    }
}

// Releases singers and piano alike, since held notes may be on either side and no track id is
// given.
void PianoKeys::allNotesOff() {
    for (const auto& head : graph_.tracks().ends(TrackChains::End::head, TrackChains::Scope::singing)) {
        // The result is used directly, which relies on the singing scope yielding only heads that
        // carry a singer.
        TrackChains::singerOf(head)->allNotesOff();
    }
    if (auto* piano = graph_.piano()) {
        piano->allNotesOff();
    }
}

int PianoKeys::playPianoKey(int key) {
    auto* piano = graph_.piano();
    // Returns 0 when there is no piano.
    return piano != nullptr ? piano->playKey(key) : 0;
}

bool PianoKeys::loadPianoPitch(const std::vector<char>& bytes, int note) {
    auto* piano = graph_.pianoForWorkers();
    return piano != nullptr && piano->LoadPitch(bytes, note);
}

bool PianoKeys::setPianoPitchSource(std::vector<char> bytes, int note) {
    auto* piano = graph_.pianoForWorkers();
    return piano != nullptr && piano->SetPitchSource(std::move(bytes), note);
}

void PianoKeys::warmPianoPitches() {
    if (auto* piano = graph_.pianoForWorkers()) {
        piano->WarmPitches();
    }
}

void PianoKeys::setAISingerPianoMode(int mode) {
    for (const auto& head : graph_.tracks().ends(TrackChains::End::head, TrackChains::Scope::singing)) {
        TrackChains::singerOf(head)->setPianoMode(mode);
    }
}

}  // namespace audio
