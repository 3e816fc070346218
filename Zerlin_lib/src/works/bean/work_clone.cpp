/*
 * Builds an independent copy of a song work from the top down: a work clones its tracks, a track
 * its patterns, and a singing pattern its notes. Where only a base pointer is known, the type()
 * tag picks the concrete routine. That routine constructs a new object and carries the remaining
 * state over through setters, so a field that no line here passes on keeps the value its
 * constructor gave it. A field added to the model therefore needs a line here too if copies are to
 * keep it. The source is only read, and nothing is remembered between calls.
 */
#include "works/bean/work_clone.h"

#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/beat.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/song_mark.h"
#include "works/bean/tempo.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

// Works on the base class so that both kinds of track share it. Colour is left to the callers: a
// singing track takes it in its constructor, an audio track through a setter.
void CopyTrackSettings(const Track& from, Track& to) {
    to.set_solo(from.solo());
    to.set_mute(from.mute());
    to.set_pan(from.pan());
    to.set_volume(from.volume());
    to.set_name(from.name());
}

void ClonePatternsInto(const PatternTrack& from, PatternTrack& to) {
    for (int i = 0; i < from.GetPatternCount(); ++i) {
        to.AddPattern(ClonePattern(from.GetPattern(i)));
    }
}

}  // namespace

// State, tonic, sp_len and the computed pitches are left out, because other passes derive them:
// CheckPatternNotes, UpdateNoteTonic, ApplyAutoBreath and UpdateNoteRapPitches. The start position
// is relative to the pattern, so it stays right when the copied pattern is placed elsewhere.
std::shared_ptr<Note> CloneNote(const std::shared_ptr<Note>& note) {
    if (!note) {
        return nullptr;
    }
    auto copy = std::make_shared<Note>(note->start_pos(), note->width_pos(), note->key_index());
    copy->set_lyric(note->lyric());
    copy->SetPronunciation(note->pronouncing());
    copy->set_user_consonant_len(note->user_consonant_len());
    // The work stores predicted consonant lengths by note address, so a lookup with the new note
    // does not find the source's entry. The value has to come from the source note itself.
    copy->set_consonant_len(note->consonant_len());
    copy->set_user_sp_len(note->user_sp_len());
    copy->CopyVibrato(note);
    copy->set_tone(note->tone());
    copy->set_left_pitch(note->left_pitch());
    copy->set_right_pitch(note->right_pitch());
    return copy;
}

std::shared_ptr<SingPattern> CloneSingPattern(const std::shared_ptr<SingPattern>& pattern) {
    if (!pattern) {
        return nullptr;
    }
    // Built with no length so the constructor allocates no curves; the source's lists are then
    // shared copy-on-write, which keeps a copy of a long pattern free of per-tick work.
    auto copy = std::make_shared<SingPattern>(pattern->name(), pattern->real_pos(), 0, pattern->play_pos(),
                                              pattern->play_dur());
    // The constructor was told 0, so the true length is set here. The qualified name runs the base
    // class setter even if SingPattern has its own.
    copy->Pattern::set_real_dur(pattern->real_dur());
    // GetCurve gives a reference into the copy's container, so each assignment replaces a whole
    // list. A new kind of curve is covered as long as its id stays below kCurveCount.
    for (int id = 0; id < CurveContainer::kCurveCount; ++id) {
        copy->GetCurve(id) = pattern->GetCurve(id);
    }
    copy->set_singer_id(pattern->singer_id());
    copy->set_is_mute(pattern->is_mute());
    copy->set_rap_type(pattern->rap_type());
    copy->set_sing_method_id(pattern->sing_method_id());
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        copy->AddNote(CloneNote(pattern->GetNote(i)));
    }
    return copy;
}

std::shared_ptr<AudioPattern> CloneAudioPattern(const std::shared_ptr<AudioPattern>& pattern) {
    if (!pattern) {
        return nullptr;
    }
    auto copy = std::make_shared<AudioPattern>(pattern->audio_file_path(), pattern->name(), pattern->real_pos(),
                                               pattern->real_dur(), pattern->play_pos(), pattern->play_dur());
    copy->set_is_fragments_loaded(pattern->is_fragments_loaded());
    copy->set_is_added_to_engine(pattern->is_added_to_engine());
    // The constructor took the range in ticks; these four hold it in seconds.
    // CheckAudioClipsAtTempo derives ticks from them and skips a clip whose length in seconds is
    // not above 0.
    copy->set_real_pos_seconds(pattern->real_pos_seconds());
    copy->set_real_dur_seconds(pattern->real_dur_seconds());
    copy->set_play_pos_seconds(pattern->play_pos_seconds());
    copy->set_play_dur_seconds(pattern->play_dur_seconds());
    auto fragments = pattern->GetFragments();
    copy->SetFragments(fragments);
    copy->set_sample_rate(pattern->sample_rate());
    copy->set_rising_falling_tone(pattern->rising_falling_tone());
    copy->set_is_mute(pattern->is_mute());
    return copy;
}

// The static casts rely on type() matching the real class, since nothing checks them at run time.
// A new pattern type needs its own case, or its copies come out null.
std::shared_ptr<Pattern> ClonePattern(const std::shared_ptr<Pattern>& pattern) {
    if (!pattern) {
        return nullptr;
    }
    switch (pattern->type()) {
        case Pattern::kTypeSing:
            return CloneSingPattern(std::static_pointer_cast<SingPattern>(pattern));
        case Pattern::kTypeAudio:
            return CloneAudioPattern(std::static_pointer_cast<AudioPattern>(pattern));
        default:
            return nullptr;
    }
}

std::shared_ptr<SingTrack> CloneSingTrack(const std::shared_ptr<SingTrack>& track) {
    if (!track) {
        return nullptr;
    }
    auto copy = std::make_shared<SingTrack>(track->color(), track->singer_id());
    copy->set_reverb_db(track->reverb_db());
    copy->set_reverb_type(track->reverb_type());
    copy->set_is_reverb_open(track->is_reverb_open());
    CopyTrackSettings(*track, *copy);
    // Every track setting is in place before the first pattern is added.
    copy->set_is_rap_track(track->is_rap_track());
    ClonePatternsInto(*track, *copy);
    return copy;
}

std::shared_ptr<AudioTrack> CloneAudioTrack(const std::shared_ptr<AudioTrack>& track) {
    if (!track) {
        return nullptr;
    }
    auto copy = std::make_shared<AudioTrack>();
    copy->set_color(track->color());
    CopyTrackSettings(*track, *copy);
    ClonePatternsInto(*track, *copy);
    return copy;
}

// Follows the same scheme as ClonePattern, with the same demand that type() tells the real class.
std::shared_ptr<Track> CloneTrack(const std::shared_ptr<Track>& track) {
    if (!track) {
        return nullptr;
    }
    switch (track->type()) {
        case Track::kTypeSing:
            return CloneSingTrack(std::static_pointer_cast<SingTrack>(track));
        case Track::kTypeAudio:
            return CloneAudioTrack(std::static_pointer_cast<AudioTrack>(track));
        default:
            return nullptr;
    }
}

std::shared_ptr<Tempo> CloneTempo(const std::shared_ptr<Tempo>& tempo) {
    return tempo ? std::make_shared<Tempo>(tempo->pos(), tempo->bpm()) : nullptr;
}

// The position counts bars, not ticks, as the sum in CheckTimeline shows.
std::shared_ptr<Beat> CloneBeat(const std::shared_ptr<Beat>& beat) {
    return beat ? std::make_shared<Beat>(beat->pos(), beat->numerator(), beat->denominator()) : nullptr;
}

std::shared_ptr<Tone> CloneTone(const std::shared_ptr<Tone>& tone) {
    return tone ? std::make_shared<Tone>(tone->pos(), tone->tone()) : nullptr;
}

std::shared_ptr<Work> CloneWork(const std::shared_ptr<Work>& work) {
    if (!work) {
        return nullptr;
    }
    auto copy = std::make_shared<Work>();
    copy->set_piano_cells(work->piano_cells());
    copy->set_is_triplets(work->is_triplets());
    copy->set_is_open_adsorb(work->is_open_adsorb());
    copy->set_duration(work->duration());
    copy->set_is_loop(work->is_loop());
    copy->set_loop_start(work->loop_start());
    copy->set_loop_end(work->loop_end());
    copy->set_is_last_play(work->is_last_play());
    copy->master().set_volume(work->master().volume());
    copy->set_project_file_path(work->project_file_path());
    copy->set_version(work->version());
    // The copy answers to the same id as its source, so the id alone cannot tell the two apart.
    copy->set_work_id(work->work_id());
    for (int i = 0; i < work->GetTrackCount(); ++i) {
        copy->AddTrack(CloneTrack(work->GetTrack(i)));
    }
    // Whole, so that start times are computed once rather than after every point.
    QList<std::shared_ptr<Tempo>> tempos;
    tempos.reserve(work->GetTempoCount());
    for (int i = 0; i < work->GetTempoCount(); ++i) {
        tempos.append(CloneTempo(work->GetTempo(i)));
    }
    copy->SetTempoList(std::move(tempos));
    for (int i = 0; i < work->GetBeatCount(); ++i) {
        copy->InsertBeat(CloneBeat(work->GetBeat(i)));
    }
    for (int i = 0; i < work->GetToneCount(); ++i) {
        copy->InsertTone(CloneTone(work->GetTone(i)));
    }
    // Backups are written from this copy, so it keeps the markers too.
    for (int i = 0; i < work->GetMarkCount(); ++i) {
        // Markers have no clone function of their own and no null test here, so the list must hold
        // real objects.
        const auto mark = work->GetMark(i);
        copy->InsertMark(std::make_shared<SongMark>(mark->pos(), mark->mark()));
    }
    return copy;
}

}  // namespace zerlin
