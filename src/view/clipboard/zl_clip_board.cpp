/*
 * Decides which edit actions are possible, announces the accepted ones, and does the copying,
 * pasting and splitting of tracks, patterns and notes. A request such as Paste() goes through a
 * check on transport, focus and selection or content, and leaves as the ExcuteOperate signal;
 * whoever handles it calls back into the content operations further down. Those read content_
 * together with content_type_, which have to agree. A paste or split first runs its refusals, then
 * collects its changes as children of one parent QUndoCommand, so that the user takes them back in
 * a single undo.
 */
#include "view/clipboard/zl_clip_board.h"

#include <QGraphicsScene>
#include <QUndoCommand>

#include <algorithm>
#include <numeric>

#include "audio/audio_control.h"
#include "common/log_line.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/params/segment_command.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/track_changed_command.h"
#include "util/singleton.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/piano_state.h"
#include "view/piano/sing_note_item.h"
#include "view/track/item/base_pattern_item.h"
#include "view/track/track_scene.h"
#include "view/track/track_state.h"
#include "view/widget/locked_edit.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/pattern.h"
#include "works/bean/pattern_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/track.h"
#include "works/bean/work.h"
#include "works/bean/work_clone.h"

namespace zerlin {

namespace {

// A split leaves at least a quarter note on each side of the cut.
constexpr int kMinSplitPartTicks = 480;

// Whether the transport lets the user edit now.
bool TransportAllowsEdits() {
    return AudioControl::GetInstance()->CanOperate();
}


// Counted in ticks of the whole work. Note positions count from the start of their pattern, so the
// note operations pass this through ToPatternTick before comparing.
int PlayTick() { return AudioControl::GetInstance()->GetPosTick(); }

// Where a paste begins: the play position, on the grid of the screen it lands in when the work
// snaps. Ctrl is down for Ctrl+V, so it cannot mean "no snap" here.
int PasteTick(const ScaledXAxis* axis) {
    const int tick = PlayTick();
    const auto work = axis != nullptr ? axis->work() : nullptr;
    // Without an axis, without a work, or with snapping off, the play position comes back
    // unchanged. A snapped tick may lie before the play position, which PasteNotes has to allow
    // for.
    return axis != nullptr && work && work->is_open_adsorb() ? axis->SnapTick(tick, true) : tick;
}

// The list is taken by value, so the caller's order stays as it was; only the pointers are copied,
// not the notes. std::sort is not stable, so notes with the same start come out in no promised
// order.
QList<std::shared_ptr<Note>> SortedByStart(QList<std::shared_ptr<Note>> notes) {
    std::sort(notes.begin(), notes.end(),
              [](const std::shared_ptr<Note>& a, const std::shared_ptr<Note>& b) { return a->start_pos() < b->start_pos(); });
    return notes;
}

// Whether a pattern of this kind may go onto the existing track.
bool TrackTakesPattern(const Track& track, const Pattern& pattern) {
    // The casts below rely on the type() tests made before them. Only the pairing of a rap track
    // with a pattern whose rap_type is -1 is turned away among singing patterns; a rap pattern may
    // go onto a plain singing track.
    if (track.type() == Track::kTypeSing) {
        if (pattern.type() != Pattern::kTypeSing) {
            return false;
        }
        // A plain singing pattern cannot be sung by a rap track.
        return !(static_cast<const SingTrack&>(track).is_rap_track() &&
                 static_cast<const SingPattern&>(pattern).rap_type() == -1);
    }
    if (track.type() == Track::kTypeAudio) {
        return pattern.type() == Pattern::kTypeAudio;
    }
    return true;
}

// An audio clip keeps its length in seconds: its played part starts at tick `play_start` and every
// tick field follows from the seconds under the work's tempo.
void PlaceAudioClip(const Work& work, AudioPattern& clip, int play_start) {
    // Worked example with 960 ticks to the second throughout: play_start 1920 is second 2.0, and
    // with 0.5 s cut off the front the whole clip starts at 1.5 s. That gives real_pos 1440 and
    // play_pos 480. A played part of 1 s ends at tick 2880, so play_dur is 960; a whole length of
    // 2 s ends at 3360, so real_dur is 1920.
    const double real_start = work.TickToSecond(play_start) - clip.play_pos_seconds();
    const double play_start_seconds = real_start + clip.play_pos_seconds();
    const int real_pos = work.SecondToTick(real_start);
    // Lengths are differences between two converted positions, never a converted duration: under a
    // changing tempo the same number of seconds spans a different number of ticks depending on
    // where it lies.
    const int play_pos = work.SecondToTick(play_start_seconds) - real_pos;
    clip.set_real_pos(real_pos);
    clip.set_play_pos(play_pos);
    clip.set_play_dur(work.SecondToTick(play_start_seconds + clip.play_dur_seconds()) - real_pos - play_pos);
    clip.set_real_dur(work.SecondToTick(real_start + clip.real_dur_seconds()) - real_pos);
}

}  // namespace

ZLClipBoard::ZLClipBoard(QObject* parent) : QObject(parent) {}

ZLClipBoard* ZLClipBoard::GetInstance() {
    return Singleton<ZLClipBoard>::GetInstance();
}

void ZLClipBoard::set_focus_type(int type) {
    // Stored before the signals go out, so that a slot asking CanOperate() or CanPaste() already
    // gets the answer for the new focus.
    focus_type_ = type;
    emit FocusChanged(static_cast<FocusType>(type));
    emit RefreshOperateCanUse();
    ZL_LOG_DEBUG("LOG_CAT_WORK") << "zl clip change focus: " << type;
}

bool ZLClipBoard::CanOperate() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    // Calling an empty std::function throws, and all three are called below, so a missing check of
    // an unfocused area is enough to refuse.
    if (!track_selected_ || !pattern_selected_ || !note_selected_) {
        return false;
    }
    // All three checks run, in this order, whatever the focus.
    const bool tracks = track_selected_() && focus_type_ == kFocusTracks;
    const bool patterns = pattern_selected_() && focus_type_ == kFocusPatterns;
    const bool notes = note_selected_() && focus_type_ == kFocusNotes;
    return tracks || patterns || notes;
}

bool ZLClipBoard::CanPaste() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    // The range test matters when both types are 0: no content and no focus are equal, yet there
    // is nothing to paste. An empty list of the right kind still passes here and is turned away by
    // the paste methods.
    return content_type_ == focus_type_ && content_type_ >= kFocusTracks && content_type_ <= kFocusNotes;
}

bool ZLClipBoard::CanOperateOnPatternsOrNotes() const {
    if (!TransportAllowsEdits()) {
        return false;
    }
    // Before both areas registered their checks, refuse rather than call an empty function.
    if (!pattern_selected_ || !note_selected_) {
        return false;
    }
    const bool patterns = pattern_selected_() && focus_type_ == kFocusPatterns;
    const bool notes = note_selected_() && focus_type_ == kFocusNotes;
    return patterns || notes;
}

// Type and alternative are not compared here, so the caller must pass a matching pair; the paste
// methods test both and refuse a mismatch. A fresh clipboard holds an empty track list, the
// variant's first alternative, and it is the type 0 that says there is nothing.
void ZLClipBoard::SetContent(int content_type, Content content) {
    content_type_ = content_type;
    content_ = std::move(content);
}

void ZLClipBoard::SaveContent() {
    // Saved entries form a stack, so each SaveContent() needs its own RestoreContent(), and nested
    // pairs unwind from the innermost. The current content stays in place until a copy replaces
    // it.
    saved_contents_.append({content_type_, content_});
}

void ZLClipBoard::RestoreContent() {
    if (saved_contents_.isEmpty()) {
        return;
    }
    auto [type, content] = saved_contents_.takeLast();
    content_type_ = type;
    content_ = std::move(content);
}

void ZLClipBoard::Emit(OperateType operate) {
    emit ExcuteOperate(static_cast<FocusType>(focus_type_), operate);
}

void ZLClipBoard::Cut() {
    if (CanOperate()) {
        Emit(kCut);
    }
}

void ZLClipBoard::Copy() {
    if (CanOperate()) {
        Emit(kCopy);
        // What was copied may have changed the content's type, and with it the answer of
        // CanPaste(). The refresh follows the operation because slots connected directly have
        // stored their content by then.
        emit RefreshOperateCanUse();
    }
}

void ZLClipBoard::Paste() {
    if (CanPaste()) {
        Emit(kPaste);
    }
}

void ZLClipBoard::Clone() {
    if (CanOperate()) {
        Emit(kClone);
    }
}

void ZLClipBoard::Delete() {
    if (CanOperate()) {
        Emit(kDelete);
    }
}

void ZLClipBoard::Split() {
    if (CanOperateOnPatternsOrNotes()) {
        Emit(kSplit);
    }
}

void ZLClipBoard::SelectAll() {
    // Changing the selection edits nothing, so the transport is not asked; a focused area is
    // enough. DeSelect() follows the same rule.
    if (focus_type_ != kFocusNone) {
        Emit(kSelectAll);
    }
}

void ZLClipBoard::DeSelect() {
    if (focus_type_ != kFocusNone) {
        Emit(kDeSelect);
    }
}

// ==== Content operations

void ZLClipBoard::CopyNotes(const QList<std::shared_ptr<Note>>& notes, PianoState* controller) {
    // Leaving here keeps the earlier content, so a copy with nothing to take does not empty the
    // clipboard.
    if (notes.isEmpty() || controller == nullptr || !controller->HasPattern()) {
        return;
    }
    NoteContent content;
    for (const auto& note : notes) {
        content.notes.append(CloneNote(note));
    }
    // Has to come before first() and last() are read, since the curve span is measured from them.
    // Notes at 480 and 960, the second 240 long, give a segment starting at 480 with a length of
    // 1200 - 480 = 720.
    content.notes = SortedByStart(content.notes);
    const auto& first = content.notes.first();
    const auto& last = content.notes.last();
    content.curves = controller->pattern()->GetCurveSegment(
        first->start_pos(), last->start_pos() + last->width_pos() - first->start_pos());
    SetContent(kFocusNotes, std::move(content));
}

void ZLClipBoard::CopyPatterns(const Document& document, const QList<std::shared_ptr<Pattern>>& patterns) {
    const auto work = document.work();
    PatternContent content;
    for (const auto& pattern : patterns) {
        auto copy = ClonePattern(pattern);
        // A pattern that yields no clone is left out of both lists. They are read by the same
        // index in PastePatterns, so an entry must go into both or neither.
        if (!copy) {
            continue;
        }
        // Stays -1 when there is no work or the pattern has no owner.
        int track_index = -1;
        if (work && pattern->owner() != nullptr) {
            track_index = work->GetTrackIndex(work->FindTrack(pattern->owner()));
        }
        content.patterns.append(std::move(copy));
        content.source_tracks.append(track_index);
    }
    SetContent(kFocusPatterns, std::move(content));
}

void ZLClipBoard::CopyTracks(const QList<std::shared_ptr<Track>>& tracks) {
    QList<std::shared_ptr<Track>> content;
    for (const auto& track : tracks) {
        if (auto copy = CloneTrack(track)) {
            content.append(std::move(copy));
        }
    }
    SetContent(kFocusTracks, std::move(content));
}

bool ZLClipBoard::PasteNotes(PianoState* controller, bool clone) {
    // Points into content_ and is null when the variant holds another alternative. Nothing may
    // call SetContent() or RestoreContent() while it is in use.
    const auto* content = std::get_if<NoteContent>(&content_);
    if (content_type_ != kFocusNotes || content == nullptr || content->notes.isEmpty() || controller == nullptr ||
        !controller->HasPattern()) {
        return false;
    }
    const auto& pattern = controller->pattern();
    // The unsnapped play position decides whether the paste is allowed, so snapping cannot turn a
    // position inside the pattern into a refusal. The pattern's end itself still counts as inside.
    if (const int at = controller->ToPatternTick(PlayTick()); at < 0 || at > pattern->real_dur()) {
        return false;
    }
    // A grid line before a pattern that starts off the grid is not in it.
    const int play_tick = std::max(0, controller->ToPatternTick(PasteTick(controller->scale_x())));
    const auto notes = SortedByStart(content->notes);
    if (QGraphicsScene* scene = controller->scene()) {
        scene->clearSelection();
    }
    // One shift serves all notes and keeps their spacing. For notes at 480 and 960, each 480 long,
    // a clone shifts by 1440 - 480 = 960, to 1440 and 1920; a paste at tick 2400 shifts by 1920,
    // to 2400 and 2880.
    const int first_start = notes.first()->start_pos();
    const int shift = clone ? notes.last()->start_pos() + notes.last()->width_pos() - first_start
                            : play_tick - first_start;
    // Each command built with this parent attaches itself to it and is owned by it, which is why
    // the results of the new expressions below are not kept.
    auto* parent = new QUndoCommand(clone ? tr("克隆音符") : tr("粘贴音符"));
    for (const auto& note : notes) {
        auto copy = CloneNote(note);
        copy->set_start_pos(copy->start_pos() + shift);
        new NoteChangedCommand(controller->document(), controller->opened(), std::move(copy), parent);
    }
    // Notes copied past the pattern's end carry no curves; they paste without them.
    if (content->curves) {
        const int target = first_start + shift;
        const int length = content->curves->GetLength();
        std::shared_ptr<CurveContainer> before = pattern->curves()->GetSegment(target, length);
        if (!before || before->GetLength() < length) {
            // The pasted notes lengthen the pattern first: past its old end undo must bring
            // back the blank ticks a longer pattern starts with.
            auto padded = std::make_shared<CurveContainer>(length);
            padded->CopyFrom(before);
            before = std::move(padded);
        }
        // Children are redone in the order they were added and undone in reverse. The curves
        // therefore go in after the notes have made room for them, and come out before the notes
        // do.
        new SegmentCommand(controller->document(), pattern, std::move(before),
                           std::make_shared<CurveContainer>(content->curves), target, parent);
    }
    controller->document().Execute(parent);
    return true;
}

bool ZLClipBoard::PastePatterns(TrackState* controller, bool clone) {
    const auto* content = std::get_if<PatternContent>(&content_);
    const auto work = controller != nullptr ? controller->document().work() : nullptr;
    if (content_type_ != kFocusPatterns || content == nullptr || content->patterns.isEmpty() || controller == nullptr ||
        !work) {
        return false;
    }
    const int track_count = work->GetTrackCount();
    // With no track selected the base stays at the track count, so every copied pattern is aimed
    // past the last track.
    int base = track_count;
    for (int index : controller->SelectedTracks()) {
        base = std::min(base, index);
    }
    QList<int> order(content->patterns.size());
    std::iota(order.begin(), order.end(), 0);
    auto played_start = [content](int i) {
        const auto& pattern = content->patterns[i];
        return pattern->real_pos() + pattern->play_pos();
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return played_start(a) < played_start(b); });
    // Must be read before the second sort, which reorders the list by source track. It is the tick
    // that a paste moves to the play position.
    const int earliest = played_start(order.first());
    std::sort(order.begin(), order.end(),
              [content](int a, int b) { return content->source_tracks[a] < content->source_tracks[b]; });
    // Moves the lowest source track onto the base. With 3 tracks in the work, base 1 and source
    // tracks 0 and 2, the offset is 1 and the targets are 1 and 3; 3 is past the last index, so
    // that pattern needs a new track.
    const int offset = base - content->source_tracks[order.first()];

    // Everything is checked before anything changes.
    int new_tracks = 0;
    for (int i : order) {
        const int target = content->source_tracks[i] + offset;
        if (target < track_count) {
            if (!TrackTakesPattern(*work->GetTrack(target), *content->patterns[i])) {
                return false;
            }
        } else {
            ++new_tracks;
        }
    }
    if (track_count + new_tracks > TrackState::kMaxTrackCount) {
        return false;
    }
    // Only singing patterns count towards the ticks and notes, summed in 64 bits, while the number
    // passed on covers all the copied patterns. A true result from RefuseNewSingPatterns means
    // refused.
    qint64 sing_ticks = 0;
    qint64 longest = 0;
    int notes = 0;
    for (const auto& pattern : content->patterns) {
        if (const auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
            sing_ticks += sing->real_dur();
            longest = std::max<qint64>(longest, sing->real_dur());
            notes += sing->GetNoteCount();
        }
    }
    if (controller->RefuseNewSingPatterns(sing_ticks, longest, static_cast<int>(content->patterns.size()), notes)) {
        return false;
    }

    auto* parent = new QUndoCommand(clone ? tr("克隆分片") : tr("粘贴分片"));
    const int play_tick = PasteTick(controller->GetTimeScale());
    int next_new_track = track_count;
    for (int i : order) {
        auto copy = ClonePattern(content->patterns[i]);
        // The same sum as in the check above, so the tracks created here are exactly those counted
        // against the limit.
        const int target_index = content->source_tracks[i] + offset;
        std::shared_ptr<Track> target;
        if (target_index < track_count) {
            target = work->GetTrack(target_index);
        } else {
            // The work only grows when the parent is pushed, so each such pattern gets its own track.
            target = copy->type() == Pattern::kTypeSing
                         ? controller->CreateNewSingTrack(std::static_pointer_cast<SingPattern>(copy)->rap_type() != -1,
                                                          QString(), parent, next_new_track)
                         : controller->CreateNewAudioTrack(parent, next_new_track);
            ++next_new_track;
        }
        if (copy->type() == Pattern::kTypeSing) {
            auto sing = std::static_pointer_cast<SingPattern>(copy);
            // A paste shifts by the distance from the earliest played start to the play position:
            // from 960 to 1920, a pattern with real_pos 480 and play_pos 480 moves to real_pos
            // 1440 and is heard from 1920. A clone shifts by its own played length, so it begins
            // where the original stops.
            sing->set_real_pos(sing->real_pos() + (clone ? sing->play_dur() : play_tick - earliest));
            work->UpdatePatternTonics(sing, true);
        } else {
            auto& clip = static_cast<AudioPattern&>(*copy);
            PlaceAudioClip(*work, clip, clone ? clip.real_pos() + clip.play_pos() + clip.play_dur() : play_tick);
        }
        new PatternChangedCommand(controller->document(), target, copy, parent);
        if (TrackScene* scene = controller->GetScene()) {
            // Uses the whole length, not just the played part, so the scene also has room for
            // content trimmed off the end.
            scene->ExpandWorksDurationWhenNeed(copy->real_pos() + copy->real_dur());
        }
    }
    controller->document().Execute(parent);
    return true;
}

bool ZLClipBoard::PasteTracks(TrackState* controller) {
    const auto* tracks = std::get_if<QList<std::shared_ptr<Track>>>(&content_);
    const auto work = controller != nullptr ? controller->document().work() : nullptr;
    if (content_type_ != kFocusTracks || tracks == nullptr || tracks->isEmpty() || controller == nullptr || !work ||
        work->GetTrackCount() + tracks->size() > TrackState::kMaxTrackCount) {
        return false;
    }
    // The last refusal; from here on the selection changes, so a check added later belongs above
    // this point.
    if (controller->RefuseTrackContent(*tracks)) {
        return false;
    }
    auto* parent = new QUndoCommand(tr("粘贴轨道"));
    controller->ClearSelectedTracks();
    // New tracks are numbered from the current count: two tracks pasted into a work of four become
    // 4 and 5. These indices are selected before the tracks exist.
    int index = work->GetTrackCount();
    for (const auto& track : *tracks) {
        auto* command = new TrackChangedCommand(controller->document(), CloneTrack(track), parent);
        command->SetChange(false, index);
        controller->AddSelectedTrack(index);
        ++index;
    }
    controller->document().Execute(parent);
    // Sent only after Execute, so that a slot looking up the selected indices finds the pasted
    // tracks in the work. The tonics are updated after it for the same reason.
    emit controller->SnSelectedTrackIndexChanged();
    LockedEdit(controller->document(), [&] { work->UpdateAllTonics(); });
    return true;
}

bool ZLClipBoard::SplitNotes(PianoState* controller) {
    if (controller == nullptr || !controller->HasPattern() || controller->scene() == nullptr) {
        return false;
    }
    const int cut = controller->ToPatternTick(PlayTick());
    SingNoteItem* target = nullptr;
    for (QGraphicsItem* item : controller->scene()->selectedItems()) {
        auto* note_item = dynamic_cast<SingNoteItem*>(item);
        if (note_item == nullptr) {
            continue;
        }
        const auto& note = note_item->GetNote();
        // Strict on both sides, so each part keeps at least one tick; a cut exactly on a note's
        // edge leaves that note alone.
        if (note->start_pos() < cut && cut < note->start_pos() + note->width_pos()) {
            target = note_item;
            break;
        }
    }
    if (target == nullptr) {
        return false;
    }
    controller->scene()->clearSelection();
    const auto note = target->GetNote();
    auto* parent = new QUndoCommand(tr("分割音符"));
    target->BeginEdit();
    // The left part is the existing item shortened, the right part a new note. For a note at 960
    // with length 960 and a cut at 1200, the left keeps 240 and the right starts at 1200 with 720.
    // Both changes share the parent handed to CommitItemEdits.
    target->SetPendingLength(cut - note->start_pos());
    // The right part continues the syllable as a slur.
    auto right = CloneNote(note);
    right->set_start_pos(cut);
    right->set_width_pos(note->start_pos() + note->width_pos() - cut);
    right->set_lyric(QStringLiteral("-"));
    right->SetPronunciation(QStringLiteral("-"));
    new NoteChangedCommand(controller->document(), controller->opened(), std::move(right), parent);
    controller->CommitItemEdits(false, false, parent, true);
    return true;
}

bool ZLClipBoard::SplitPatterns(TrackState* controller) {
    if (controller == nullptr || controller->scene() == nullptr) {
        return false;
    }
    const int cut = PlayTick();
    QList<BasePatternItem*> targets;
    for (QGraphicsItem* item : controller->scene()->selectedItems()) {
        auto* pattern_item = dynamic_cast<BasePatternItem*>(item);
        // With a played part from 0 to 1920, cuts from 481 to 1439 are accepted. Selected patterns
        // that fail the test are passed over without stopping the others.
        if (pattern_item != nullptr && pattern_item->GetStartTick() + kMinSplitPartTicks < cut &&
            cut < pattern_item->GetEndTick() - kMinSplitPartTicks) {
            targets.append(pattern_item);
        }
    }
    if (targets.isEmpty()) {
        return false;
    }
    // The targets were gathered from the selection, so it can be cleared only after the loop.
    controller->scene()->clearSelection();
    auto* parent = new QUndoCommand(tr("分割分片"));
    for (BasePatternItem* item : targets) {
        item->BeginEdit();
        // Both halves keep the whole content; only their played parts differ.
        auto right = ClonePattern(item->GetPattern());
        // For real_pos 0 and a played part from 480 to 2400, a cut at 1200 gives the right half
        // play_pos 1200 and play_dur 1200. The left half keeps its start and gets 1200 - 0 - 480 =
        // 720, and the two add up to the old 1920.
        right->set_play_pos(cut - right->real_pos());
        right->set_play_dur(item->GetEndTick() - cut);
        item->SetPendingPlayLength(cut - item->GetRealPos() - item->GetPlayPos());
        new PatternChangedCommand(controller->document(), item->GetTrack(), std::move(right), parent);
    }
    // One parent carries the changes of all the cut patterns, so a single undo joins every one of
    // them again.
    controller->CommitPatternEdits(0, parent);
    return true;
}

}  // namespace zerlin
