/*
 * Routes key events by transport state: outside a recording they just sound, while in one a press
 * creates a growing note item and its release commits the note as an undo step. The record status
 * drives the order: prepare opens a pattern and connects the play position, position changes then
 * stretch the held note and play back existing notes, and finish commits what is still held and
 * resets the state. At most one item is held at a time, so a new press first commits the previous
 * one. Note positions are relative to their pattern, while the transport counts absolute ticks, so
 * most steps convert between the two.
 */
#include "view/piano/midi_input_op.h"

#include <QGraphicsScene>
#include <QUndoCommand>

#include "app/services/track_module_service.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "view/piano/piano_state.h"
#include "view/piano/sing_note_item.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {


int AbsoluteStart(const Note& note, const Pattern& pattern) { return pattern.real_pos() + note.start_pos(); }
int AbsoluteEnd(const Note& note, const Pattern& pattern) { return AbsoluteStart(note, pattern) + note.width_pos(); }

// Finds the pattern of the track that contains the note, or null when none does, for example after
// the note was removed while it was still marked as sounding.
std::shared_ptr<SingPattern> HoldingPattern(const SingTrack& track, const std::shared_ptr<Note>& note) {
    for (int p = 0; p < track.GetPatternCount(); ++p) {
        auto pattern = std::dynamic_pointer_cast<SingPattern>(track.GetPattern(p));
        if (pattern && pattern->GetNoteIndex(note) >= 0) {
            return pattern;
        }
    }
    return nullptr;
}

}  // namespace

MidiInputOp::MidiInputOp(PianoState* controller) : QObject(controller), controller_(controller) {
    AudioControl* transport = AudioControl::GetInstance();
    connect(transport, &AudioControl::MidiInput, this, &MidiInputOp::MidiInput);
    connect(transport, &AudioControl::MidiRecordStatus, this, &MidiInputOp::OnRecordStatus);
}

void MidiInputOp::OnRecordStatus(AudioControl::MidiRecordType status) {
    switch (status) {
        case AudioControl::kCountInStarted: RecordPrepare(); break;
        case AudioControl::kRecordStarted: RecordStart(); break;
        case AudioControl::kRecordStopped: RecordFinish(); break;
        default: break;
    }
}

// Returns -1 without an open track, the same id that monitoring uses for the piano.
int MidiInputOp::OpenTrackEngineId() const {
    return controller_->track() ? controller_->track()->engine_track_id() : -1;
}

void MidiInputOp::MidiInput(int key, bool on) {
    AudioControl* transport = AudioControl::GetInstance();
    if (!transport->IsMidiRecordRunning()) {
        // Monitoring: the key only sounds on the piano.
        if (on) {
            transport->NoteOn(-1, key);
        } else {
            transport->NoteOff(-1, key);
        }
        return;
    }
    // Ticks before the pattern would give a negative note start, so keys are ignored until the
    // play position reaches it.
    if (!controller_->HasPattern() || transport->GetPosTick() < controller_->pattern()->real_pos()) {
        return;
    }
    if (on) {
        MidiPress(key);
    } else {
        MidiRelease(key);
    }
}

void MidiInputOp::MidiPress(int key) {
    AudioControl* transport = AudioControl::GetInstance();
    last_key_ = key;
    transport->NoteOn(OpenTrackEngineId(), key);
    if (held_item_ != nullptr) {
        // Legato: the held note ends here; its commit may have stopped keys.
        CommitNote();
        last_key_ = key;
        transport->NoteOn(OpenTrackEngineId(), key);
    }
    // The first press of a take fixes where overwriting begins; CommitNote compares existing notes
    // with this tick.
    if (first_note_) {
        first_note_ = false;
        record_start_ = transport->GetPosTick();
    }
    if (!controller_->HasPattern() || controller_->scene() == nullptr) {
        return;
    }
    // The note starts with length 0 at the play position, relative to the pattern; MidiMove widens
    // it as the position advances.
    auto note = std::make_shared<Note>(transport->GetPosTick() - controller_->pattern()->real_pos(), 0, key);
    note->set_lyric(QStringLiteral("啦"));
    note->SetPronunciation(QStringLiteral("la"));
    held_item_ = new SingNoteItem(controller_, note);
    controller_->scene()->addItem(held_item_);
    held_item_->setSelected(true);
    held_item_->UpdatePosition();
}

// Runs on each position change during a recording. The width is recomputed from the note's start
// rather than added up, so skipped or uneven position updates cause no drift.
void MidiInputOp::MidiMove() {
    if (controller_->HasPattern() && held_item_ != nullptr) {
        const auto& note = held_item_->GetNote();
        note->set_width_pos(AudioControl::GetInstance()->GetPosTick() - controller_->pattern()->real_pos() -
                            note->start_pos());
        held_item_->UpdatePosition();
    }
    PlayBackTime();
}

void MidiInputOp::MidiRelease(int key) {
    if (controller_ == nullptr || controller_->track() == nullptr) {
        return;
    }
    AudioControl::GetInstance()->NoteOff(OpenTrackEngineId(), key);
    // Releasing an older key after a legato change just silences it; the held note belongs to the
    // last key pressed.
    if (held_item_ != nullptr && key == last_key_) {
        CommitNote();
    }
}

void MidiInputOp::CommitNote() {
    if (held_item_ == nullptr) {
        return;
    }
    // The copied pointer keeps the note alive after its item is deleted on the next line.
    const std::shared_ptr<Note> note = held_item_->GetNote();
    delete held_item_;  // also leaves the scene
    held_item_ = nullptr;
    const auto work = controller_->document().work();
    const std::shared_ptr<SingPattern> pattern = controller_->pattern();
    if (!work || !pattern) {
        return;
    }
    const int start = pattern->real_pos() + note->start_pos();
    const int end = note->start_pos() + note->width_pos() + pattern->real_pos();
    // The limit is in seconds, so its tick length depends on the tempo: at 120 bpm with 480 ticks
    // a beat, 0.06 s is 57.6 ticks, so a 57-tick note is dropped and a 58-tick one kept.
    if (work->TickToSecond(end) - work->TickToSecond(start) < kShortestNoteSeconds) {
        return;
    }
    recorded_notes_.append(note);
    auto* parent = new QUndoCommand(tr("录制音符"));
    // The parent command goes along so that a change of the pattern's geometry can join the same
    // undo step. The pattern's position is read again afterwards, as it may have moved.
    emit TrackModuleService::GetInstance()->SnChangePatternGeometryByMidiRecord(parent, pattern, start, end);
    if (start < 0 || start < pattern->real_pos()) {
        note->set_start_pos(0);
    }
    AudioControl* transport = AudioControl::GetInstance();
    const int now = transport->GetPosTick();
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const std::shared_ptr<Note>& existing = pattern->GetNote(i);
        // Notes of this take are exempt, otherwise each commit would delete the ones recorded
        // before it. The new note is already in the list.
        if (recorded_notes_.contains(existing)) {
            continue;
        }
        // The overwritten span runs from the take's first press to the current position, so notes
        // in the rests between recorded notes go too. With a span of 1920 to 2880, a note ending
        // at 1920 or starting at 2880 stays, while one from 1440 to 2000 is removed.
        if (now > AbsoluteStart(*existing, *pattern) && record_start_ < AbsoluteEnd(*existing, *pattern)) {
            auto* remove = new NoteChangedCommand(controller_->document(), controller_->opened(), existing, parent);
            remove->SetDelete(true);
            // A removed note may be sounding from PlayBackTime, so its key is stopped here.
            transport->NoteOff(OpenTrackEngineId(), existing->key_index());
        }
    }
    // Created last, because child commands are redone in creation order: the removals come before
    // the recorded note's own command. The parent owns them all.
    new NoteChangedCommand(controller_->document(), controller_->opened(), note, parent);
    controller_->document().Execute(parent);
}

// Each track has one sounding note at most. With notes at 0 to 480 and 480 to 960 and the position
// at 500, the loop passes the first note, sees that it has ended and stops it, then reaches the
// second and starts it.
void MidiInputOp::PlayBackTime() {
    const auto work = controller_->document().work();
    if (!work) {
        return;
    }
    AudioControl* transport = AudioControl::GetInstance();
    const int pos = transport->GetPosTick();
    for (const auto& base : work->GetSingTracks()) {
        auto track = std::dynamic_pointer_cast<SingTrack>(base);
        if (!track) {
            continue;
        }
        for (int p = 0; p < track->GetPatternCount(); ++p) {
            auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(p));
            if (!pattern) {
                continue;
            }
            for (int n = 0; n < pattern->GetNoteCount(); ++n) {
                const std::shared_ptr<Note>& note = pattern->GetNote(n);
                if (!note->IsValid()) {
                    continue;
                }
                if (AbsoluteStart(*note, *pattern) < pos && pos < AbsoluteEnd(*note, *pattern)) {
                    if (!track->sounding_note()) {
                        transport->NoteOn(track->engine_track_id(), note->key_index());
                        track->set_sounding_note(note);
                    }
                    break;
                }
                const auto& sounding = track->sounding_note();
                if (sounding) {
                    // The sounding note may come from another pattern than the one being scanned,
                    // and its end must be measured from its own pattern's position. The scanned
                    // pattern stands in when no owner is found.
                    const auto owner = HoldingPattern(*track, sounding);
                    const int owner_pos = owner ? owner->real_pos() : pattern->real_pos();
                    if (owner_pos + sounding->start_pos() + sounding->width_pos() < pos) {
                        transport->NoteOff(track->engine_track_id(), sounding->key_index());
                        track->set_sounding_note(nullptr);
                    }
                }
            }
        }
    }
}

void MidiInputOp::RecordPrepare() {
    first_note_ = true;
    prepared_ = true;
    recorded_notes_.clear();
    AudioControl* transport = AudioControl::GetInstance();
    const std::shared_ptr<SingTrack> target = transport->GetRecordTarget();
    // Recording goes into the target track, so an open pattern of another track is replaced by a
    // new one that starts at the play position.
    if ((!controller_->HasPattern() || controller_->track() != target) && target) {
        auto pattern = std::make_shared<SingPattern>(transport->GetPosTick(), kNewPatternTicks);
        if (target->is_rap_track()) {
            pattern->set_rap_type(1);
        }
        emit TrackModuleService::GetInstance()->SnCreatePatternByMidiRecord(target, pattern);
        controller_->OpenPattern(target, pattern);
    }
    // Guards against a second connection, which would run MidiMove twice per position change.
    if (!pos_connection_) {
        pos_connection_ = connect(transport, &AudioControl::PosChanged, this, &MidiInputOp::MidiMove);
    }
}

void MidiInputOp::RecordStart() {
    AudioControl::GetInstance()->AllNotesOff();
    // Without a count-in nothing has been prepared yet, so it happens here; after one, preparing
    // again could create another pattern.
    if (!prepared_) {
        RecordPrepare();
    }
}

void MidiInputOp::RecordFinish() {
    // Disconnecting comes first so that the held note stops growing. Releasing the last key then
    // commits it, which must happen before the list of recorded notes is cleared because
    // CommitNote consults it.
    disconnect(pos_connection_);
    pos_connection_ = {};
    MidiRelease(last_key_);
    first_note_ = false;
    prepared_ = false;
    recorded_notes_.clear();
    ClearNoteState();
    AudioControl::GetInstance()->AllNotesOff();
}

// A leftover sounding note would keep PlayBackTime from starting new notes on that track in the
// next take.
void MidiInputOp::ClearNoteState() {
    const auto work = controller_->document().work();
    if (!work) {
        return;
    }
    for (const auto& base : work->GetSingTracks()) {
        if (auto track = std::dynamic_pointer_cast<PatternTrack>(base)) {
            track->set_sounding_note(nullptr);
        }
    }
}

}  // namespace zerlin
