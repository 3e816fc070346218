/*
 * Adds or removes a whole pattern as is_delete_ says, with undo doing the opposite, and keeps
 * track, audio bridge and scene in step. The command shares ownership of the pattern, so a removed
 * one comes back as the same object.
 */
#include "view/undo/command/pattern_changed_cmd.h"

#include "audio/audio_bridge.h"
#include "common/log_line.h"
#include "view/track/track_state.h"
#include "works/bean/pattern_track.h"

namespace zerlin {

PatternChangedCmd::PatternChangedCmd(TrackState* controller, std::shared_ptr<Track> track,
                                     std::shared_ptr<Pattern> pattern, QUndoCommand* parent)
    : PatternCmd(controller, std::move(pattern), parent, true), track_(std::move(track)) {}

void PatternChangedCmd::ApplyRedo() {
    is_delete_ ? Remove() : Add();
}

void PatternChangedCmd::ApplyUndo() {
    is_delete_ ? Add() : Remove();
}

void PatternChangedCmd::Add() {
    auto pattern_track = std::dynamic_pointer_cast<PatternTrack>(track_);
    // The cast also gives null for a null track; nothing has been changed yet, so track, audio and
    // scene still agree.
    if (!pattern_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "pattern change on a track without patterns, ignored";
        return;
    }
    pattern_track->AddPattern(pattern());
    AudioBridge::GetInstance()->AddPattern(pattern());
    controller()->SyncPatternToScene(track_, pattern(), false, true);
}

void PatternChangedCmd::Remove() {
    auto pattern_track = std::dynamic_pointer_cast<PatternTrack>(track_);
    if (!pattern_track) {
        ZL_LOG_WARNING("LOG_CAT_WORK") << "pattern change on a track without patterns, ignored";
        return;
    }
    // Runs the other way round from Add: audio and scene let go of the pattern while the track
    // still holds it, and the track drops it last.
    AudioBridge::GetInstance()->RemovePattern(pattern());
    controller()->SyncPatternToScene(track_, pattern(), true, false);
    pattern_track->RemovePattern(pattern());
}

}  // namespace zerlin
