/*
 * Keeps the arrangement's scene and header list in step with the open work and turns requests for
 * tracks and patterns into undoable commands. Creating methods check the work's limits, build a
 * command and run it through document_; they add no scene items themselves. Items follow from the
 * document's notices: OnModelNotice passes them to SyncTrackToScene and SyncPatternToScene, which
 * maintain pattern_items_, the map from pattern to its one item. SetScales has to come before the
 * first SetScene with a TrackScene, because the wiring done there happens once and skips scales
 * that are still null.
 */
#include "view/track/track_state.h"

#include <QGraphicsScene>
#include <QUndoCommand>

#include <algorithm>

#include "app/services/piano_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "audio/voice_outlines.h"
#include "common/log_line.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/track_changed_command.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/track/item/audio_pattern_item.h"
#include "view/track/item/sing_pattern_item.h"
#include "view/track/track_scene.h"
#include "view/track/track_widget.h"
#include "view/widget/locked_edit.h"
#include "view/widget/zl_toast.h"
#include "works/bean/audio_pattern.h"
#include "works/bean/audio_track.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/singer_list.h"
#include "works/bean/singer_metadata.h"
#include "works/bean/track_color_palette.h"
#include "works/bean/work.h"

namespace zerlin {

int TrackState::TrackCount() const {
    const auto work = document_.work();
    return work ? work->GetTrackCount() : 0;
}

// Notices are followed from construction on, before a scene exists; the scene methods called from
// OnModelNotice therefore tolerate a null scene_ and view_, while the header signals go out
// regardless.
TrackState::TrackState(Document& document, QObject* parent) : QObject(parent), document_(document) {
    connect(&document_, &Document::Changed, this, &TrackState::OnModelNotice);
}

// Only a pattern added on its own becomes selected; patterns arriving with a whole track do not. A
// singer change touches just the header, while the other track parameters and solo also repaint
// the items.
void TrackState::OnModelNotice(const ModelNotice& notice) {
    using What = ModelNotice::What;
    switch (notice.what) {
        case What::kTrackChanged:
        case What::kTrackSoloChanged:
            emit SnTrackParamsUpdate(notice.track);
            UpdateScene();
            break;
        case What::kTrackSingerChanged: emit SnTrackParamsUpdate(notice.track); break;
        case What::kTrackAdded:
            emit AddSingerToList(notice.index, notice.track);
            SyncTrackToScene(notice.track, false);
            break;
        case What::kTrackRemoved:
            emit RemoveSingerToList(notice.index, notice.track);
            SyncTrackToScene(notice.track, true);
            break;
        case What::kTrackMoved: emit SnChangeTrackSingerIndex(notice.index, notice.to_index); break;
        case What::kPatternAdded: SyncPatternToScene(notice.track, notice.pattern, false, true); break;
        case What::kPatternRemoved: SyncPatternToScene(notice.track, notice.pattern, true, false); break;
        case What::kPatternMoved: UpdatePatternGeometry(notice.pattern); break;
        case What::kPatternChanged: UpdateScene(); break;
        default: break;
    }
}

// Qt drops this object's signal connections by itself, but the callbacks stored in the singletons
// capture this and would be called on a dead object. A state that was never wired has set none,
// and clearing them then could wipe those of another state. HasInstance keeps the teardown from
// creating a singleton.
TrackState::~TrackState() {
    if (!scene_wired_) {
        return;
    }
    if (Singleton<ZLClipBoard>::HasInstance()) {
        ZLClipBoard::GetInstance()->SetTrackSelectionCheck({});
        ZLClipBoard::GetInstance()->SetPatternSelectionCheck({});
    }
    // The chooser reads this state; it must not outlive it.
    if (Singleton<AudioControl>::HasInstance()) {
        AudioControl::GetInstance()->SetTrackRecordTargetCallback({});
    }
}

void TrackState::SetScales(ScaledXAxis* time_scale, TrackScaleYAxis* track_height_scale) {
    time_scale_ = time_scale;
    track_height_scale_ = track_height_scale;
}

TrackScene* TrackState::GetScene() const { return qobject_cast<TrackScene*>(scene_); }

// Wires up on the first TrackScene only. A later scene needs no second wiring, since the handlers
// read scene_ when they run.
void TrackState::SetScene(QGraphicsScene* scene) {
    scene_ = scene;
    if (GetScene() != nullptr && !scene_wired_) {
        WireTrackScene();
    }
}

// Must run once: a second pass would double the connections, so that one clipboard command would
// be carried out twice.
void TrackState::WireTrackScene() {
    scene_wired_ = true;
    connect(AudioBridge::GetInstance(), &AudioBridge::RefreshAudioPatternResult, this,
            [this](std::shared_ptr<Pattern> pattern) {
                BasePatternItem* item = FindPatternItem(pattern);
                if (item == nullptr) {
                    return;
                }
                // Re-decoded samples keep the geometry, so the cache key alone would not notice them.
                if (auto* audio = dynamic_cast<AudioPatternItem*>(item)) {
                    audio->InvalidateWaveform();
                }
                item->UpdateGeometry();
            });
    if (time_scale_ != nullptr) {
        connect(time_scale_, &BaseScale::ScaleChanged, this, &TrackState::UpdateAllPatternGeometry);
    }
    if (track_height_scale_ != nullptr) {
        connect(track_height_scale_, &BaseScale::ScaleChanged, this, &TrackState::UpdateAllPatternGeometry);
        connect(track_height_scale_, &TrackScaleYAxis::TrackHeightChanged, this, [this] {
            UpdateAllPatternGeometry();
            if (view_ != nullptr) {
                // A view that caches its background would otherwise keep painting the one drawn
                // for the old track height.
                view_->resetCachedContent();
                view_->viewport()->update();
            }
        });
    }
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    clipboard->SetPatternSelectionCheck([this] { return scene_ != nullptr && !scene_->selectedItems().isEmpty(); });
    clipboard->SetTrackSelectionCheck([this] {
        const int count = TrackCount();
        for (int i = 0; i < count; ++i) {
            if (IsTrackSelected(i)) {
                return true;
            }
        }
        return false;
    });
    AudioControl* transport = AudioControl::GetInstance();
    // The first selected sing track in track order becomes the record target; selected tracks of
    // other kinds are passed over. With track 0 audio and tracks 1 and 2 sing, all selected, track
    // 1 is taken. False means no target was set.
    transport->SetTrackRecordTargetCallback([this] {
        const auto work = document_.work();
        if (!work) {
            return false;
        }
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            if (!IsTrackSelected(i)) {
                continue;
            }
            if (auto sing = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(i))) {
                AudioControl::GetInstance()->SetRecordTarget(sing);
                return true;
            }
        }
        return false;
    });
    // Both handlers receive every operation, the track handler first, as slots run in the order
    // they were connected.
    connect(clipboard, &ZLClipBoard::ExcuteOperate, this, &TrackState::ExecuteTrackOperation);
    connect(clipboard, &ZLClipBoard::ExcuteOperate, this, &TrackState::ExecutePatternOperation);
    connect(transport, &AudioControl::ImportAudio, this,
            [this] { ImportAudioForFileSelectDialog(SelectedEmptyAudioTrack()); });
    connect(transport, &AudioControl::ImportMidi, this, [this] { ImportMidiForFileSelectDialog(); });
    connect(TrackModuleService::GetInstance(), &TrackModuleService::SnPatternSpanChanged, this,
            [this](const std::shared_ptr<SingPattern>& pattern) {
                UpdatePatternGeometry(pattern);
                ExpandWorksDuration(pattern->real_pos() + pattern->real_dur());
            });
    // The command is only attached to parent and not executed here, so the sender has to pass a
    // parent and run it. The index is taken while the track is still in the work; a track that is
    // not found adds nothing to parent.
    connect(TrackModuleService::GetInstance(), &TrackModuleService::SnRemoveTrack, this,
            [this](QUndoCommand* parent, const std::shared_ptr<Track>& track) {
                const auto work = document_.work();
                const int index = work ? work->GetTrackIndex(track) : -1;
                if (index < 0) {
                    return;
                }
                RemoveSelectedTrack(index);
                (new TrackChangedCommand(document_, track, parent))->SetChange(true, index);
            });
    // Fragments arriving, a request ending or failing: items show the new rendering state and
    // the voice drawn inside them.
    connect(RenderProgress::GetInstance(), &RenderProgress::SnChanged, this, &TrackState::UpdateScene);
    connect(VoiceOutlines::GetInstance(), &VoiceOutlines::SnChanged, this, &TrackState::UpdateScene);
}

void TrackState::UpdateScene() const {
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// Matches by pointer identity: a copy of a pattern with equal content finds no item. Null means
// the pattern is not shown.
BasePatternItem* TrackState::FindPatternItem(const std::shared_ptr<Pattern>& pattern) const {
    return pattern_items_.value(pattern, nullptr);
}

QList<BasePatternItem*> TrackState::SelectedPatternItems() const {
    QList<BasePatternItem*> selected;
    for (BasePatternItem* item : pattern_items_) {
        if (item->isSelected()) {
            selected.append(item);
        }
    }
    return selected;
}

// One muted pattern is enough: with three selected and one muted the result is true. An empty
// selection gives false.
bool TrackState::AnySelectedPatternMuted() const {
    for (BasePatternItem* item : SelectedPatternItems()) {
        if (item->GetPattern()->is_mute()) {
            return true;
        }
    }
    return false;
}

void TrackState::UpdateAllPatternGeometry() {
    for (BasePatternItem* item : std::as_const(pattern_items_)) {
        item->UpdateGeometry();
    }
}

void TrackState::SelectPatternItem(std::shared_ptr<Pattern> pattern) {
    BasePatternItem* item = FindPatternItem(pattern);
    if (item == nullptr || scene_ == nullptr) {
        return;
    }
    // Every edit in the piano roll selects its pattern again; when it already is the one selection,
    // going through clear-and-select would repaint the arrangement and its track headers for nothing.
    const auto work = document_.work();
    // The track stays -1 without a work.
    const int track = work ? work->GetTrackIndex(work->FindTrack(pattern->owner())) : -1;
    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    // The track selection has to match too; if the pattern is selected but the header selection
    // differs, the full reselect below still runs.
    if (selected.size() == 1 && selected.first() == item && selected_tracks_ == QList<int>{track}) {
        return;
    }
    // The scene reports selection changes synchronously, so the flag is down for both the moment
    // with nothing selected and the new selection. It must be raised again on the way out.
    selection_sync_ = false;
    scene_->clearSelection();
    item->setSelected(true);
    selection_sync_ = true;
}

// Gathers the pending edits of the scene's pattern items under one parent, so that a single undo
// reverts them together. The method takes parent over in either case: it is executed if it has
// children, including ones the caller added before, and deleted if it has none. Callers must not
// use it afterwards.
void TrackState::CommitPatternEdits(int kind, QUndoCommand* parent) {
    if (parent == nullptr) {
        parent = new QUndoCommand();
    }
    if (scene_ != nullptr) {
        for (QGraphicsItem* item : scene_->items()) {
            if (auto* pattern_item = dynamic_cast<BasePatternItem*>(item)) {
                pattern_item->CommitEdit(kind, parent);
            }
        }
    }
    if (parent->childCount() > 0) {
        document_.Execute(parent);
    } else {
        delete parent;
    }
}

// True means the caller must stop. Without a work it refuses silently; with kMaxTrackCount - 1
// tracks one more is let through, and from kMaxTrackCount on the toast appears.
bool TrackState::RefuseAtTrackLimit() {
    if (!document_.work()) {
        return true;
    }
    if (TrackCount() < kMaxTrackCount) {
        return false;
    }
    ZLToast::GetInstance()->ShowToast(1, tr("达到轨道上限，无法继续添加"));
    return true;
}

bool TrackState::RefuseBrokenLimit(WorkLimit limit) const {
    if (limit == WorkLimit::kNone) {
        return false;
    }
    ZLToast::GetInstance()->ShowToast(1, WorkLimitText(limit));
    return true;
}

// A missing work refuses without a toast, and the short circuit also keeps *work from
// dereferencing null.
bool TrackState::RefuseNewSingPatterns(qint64 ticks, qint64 longest, int patterns, int notes) const {
    const auto work = document_.work();
    return !work || RefuseBrokenLimit(CheckNewSingPatterns(*work, ticks, longest, patterns, notes));
}

// Sums up what the given tracks would add and checks it in one go, so a set is refused as a whole.
// Sing patterns of 1920 and 3840 ticks with 5 and 7 notes plus one audio pattern give sing_ticks
// 5760, longest 3840, patterns 3 and notes 12. The tick sums are 64-bit so that many long patterns
// cannot overflow them.
bool TrackState::RefuseTrackContent(const QList<std::shared_ptr<Track>>& tracks) const {
    qint64 sing_ticks = 0;
    qint64 longest = 0;
    int patterns = 0;
    int notes = 0;
    for (const auto& track : tracks) {
        const auto holder = std::dynamic_pointer_cast<PatternTrack>(track);
        // A track that holds no patterns leaves holder null, which ends the loop before its first
        // pass.
        for (int i = 0; holder && i < holder->GetPatternCount(); ++i) {
            ++patterns;
            if (const auto sing = std::dynamic_pointer_cast<SingPattern>(holder->GetPattern(i))) {
                sing_ticks += sing->real_dur();
                longest = std::max<qint64>(longest, sing->real_dur());
                notes += sing->GetNoteCount();
            }
        }
    }
    return RefuseNewSingPatterns(sing_ticks, longest, patterns, notes);
}

// The limits are checked here because CreateNewSingTrack checks none. The figures describe the one
// empty pattern a new sing track starts with. The track limit comes first, and when it refuses,
// the second check is skipped, so only one toast appears.
bool TrackState::AddNewSingTrack(bool rap, QString singerId) {
    if (RefuseAtTrackLimit() || RefuseNewSingPatterns(kNewSingPatternTicks, kNewSingPatternTicks, 1, 0)) {
        return false;
    }
    CreateNewSingTrack(rap, std::move(singerId), nullptr, -1);
    return true;
}

// A new audio track starts without patterns, so the track count is the only limit that applies.
bool TrackState::AddNewAudioTrack() {
    if (RefuseAtTrackLimit()) {
        return false;
    }
    CreateNewAudioTrack(nullptr, -1);
    return true;
}

// With a null parent the track gets a first pattern and its command runs at once. With a parent
// the track stays empty for the caller to fill, and it enters the work only when the caller
// executes the parent. An id that finds no singer falls back to the default id for the requested
// kind, a palette colour and a placeholder name.
std::shared_ptr<Track> TrackState::CreateNewSingTrack(bool rap, QString singerId, QUndoCommand* parent, int index) {
    auto default_id = [](bool as_rap) {
        return QString::fromLatin1(as_rap ? kDefaultRapSingerId : kDefaultSingSingerId);
    };
    const auto singer = SingerList::GetInstance()->FindSinger(singerId.isEmpty() ? default_id(rap) : singerId);
    QString color = TrackColorPalette::GetInstance()->NextColor(-1);
    QString singer_id = default_id(rap);
    if (singer) {
        // A singer with just one ability overrides the requested kind: rap == false with a
        // rap-only singer yields a rap track. A singer with both abilities, or neither, keeps the
        // caller's choice.
        if (singer->is_rap() && !singer->is_singing()) {
            rap = true;
        } else if (singer->is_singing() && !singer->is_rap()) {
            rap = false;
        }
        if (singer->metadata() && !singer->metadata()->track_color().isEmpty()) {
            color = singer->metadata()->track_color();
        }
        singer_id = singer->id();
    }
    auto track = std::make_shared<SingTrack>(color, singer_id);
    track->set_is_rap_track(rap);
    track->set_name(singer ? singer->name() : tr("未命名"));
    if (parent == nullptr) {
        auto pattern = std::make_shared<SingPattern>(0, kNewSingPatternTicks);
        if (rap) {
            pattern->set_rap_type(1);
        }
        track->AddPattern(pattern);
    }
    auto* command = new TrackChangedCommand(document_, track, parent);
    // Index -1 appends: with three tracks, at 0 to 2, the new one goes to 3. The count is read
    // now, not when the command runs.
    command->SetChange(false, index == -1 ? TrackCount() : index);
    PushOrKeep(command, parent);
    return track;
}

// Parent and index work as in CreateNewSingTrack, but no first pattern is added in either case.
std::shared_ptr<Track> TrackState::CreateNewAudioTrack(QUndoCommand* parent, int index) {
    auto track = std::make_shared<AudioTrack>();
    track->set_name(tr("音频轨"));
    auto* command = new TrackChangedCommand(document_, track, parent);
    command->SetChange(false, index == -1 ? TrackCount() : index);
    PushOrKeep(command, parent);
    return track;
}

// A command with a parent is owned by it and runs as part of it; executing it here as well would
// apply it twice.
void TrackState::PushOrKeep(QUndoCommand* command, QUndoCommand* parent) {
    if (parent == nullptr) {
        document_.Execute(command);
    }
}

void TrackState::ExpandWorksDuration(int tick) {
    if (TrackScene* scene = GetScene()) {
        scene->ExpandWorksDurationWhenNeed(tick);
    }
}

void TrackState::RelayoutView() {
    if (view_ != nullptr) {
        TrackWidget::SendResizeEvent(view_);
    }
}

// Rebuilds all items from the work. With isNewWorks it also resets zoom and scroll position, has
// the header list refilled and opens the first pattern; otherwise zoom and scroll stay as they
// were.
void TrackState::SyncAllTrackToScene(bool isNewWorks) {
    // Goes before scene_->clear(), which deletes the items: the map must not hold dangling
    // pointers while the scene reports the lost selection.
    pattern_items_.clear();
    if (scene_ != nullptr) {
        scene_->clear();
    }
    const auto work = document_.work();
    if (work) {
        for (int i = 0; i < work->GetTrackCount(); ++i) {
            SyncTrackToScene(work->GetTrack(i), false);
        }
    }
    if (isNewWorks) {
        if (time_scale_ != nullptr) {
            time_scale_->set_scale_factor(1.0);
        }
        if (view_ != nullptr) {
            view_->ScrollTickToViewX(0, 0);
        }
        emit SnSyncTracksToSingerList();
        const QList<QGraphicsItem*> items =
            scene_ != nullptr ? scene_->items(Qt::AscendingOrder) : QList<QGraphicsItem*>();
        // The first item in ascending order is the lowest in the stacking order. If it is not a
        // sing pattern on a sing track, nothing is selected and the piano roll is not switched.
        auto* first = items.isEmpty() ? nullptr : dynamic_cast<BasePatternItem*>(items.first());
        if (first != nullptr) {
            auto track = std::dynamic_pointer_cast<SingTrack>(first->GetTrack());
            auto pattern = std::dynamic_pointer_cast<SingPattern>(first->GetPattern());
            if (track && pattern) {
                first->setSelected(true);
                emit PianoModuleService::GetInstance()->SwitchPattern(track, pattern);
            }
        }
    }
    RelayoutView();
}

// Checks both conditions, so an item whose edit state has left idle is reset even if IsEditing()
// is false.
void TrackState::CancelPatternEdits() {
    for (BasePatternItem* item : std::as_const(pattern_items_)) {
        if (item->IsEditing() || item->edit_state() != BasePatternItem::kIdle) {
            item->CancelEdit();
        }
    }
}

// Tracks that hold no patterns have no items, but the view is still laid out again for the changed
// row.
void TrackState::SyncTrackToScene(std::shared_ptr<Track> track, bool isDelete) {
    if (isDelete) {
        // The rows below shift up: pending track indices of a drag in progress are stale, and the
        // next release must commit none of them.
        CancelPatternEdits();
    }
    if (auto holder = std::dynamic_pointer_cast<PatternTrack>(track)) {
        for (int i = 0; i < holder->GetPatternCount(); ++i) {
            SyncPatternToScene(track, holder->GetPattern(i), isDelete, false);
        }
    }
    RelayoutView();
}

// Adding a pattern that is already shown rebuilds its item, while deleting one that is not shown
// only repaints. pattern is the map key, so a null one is turned away at the start.
void TrackState::SyncPatternToScene(std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern, bool isDelete,
                                    bool needSelect) {
    if (scene_ == nullptr || !pattern) {
        return;
    }
    // An item already shown for the pattern goes first, so no pattern ever has two.
    if (BasePatternItem* old = pattern_items_.take(pattern)) {
        // take() has already removed the old item from the map, so CancelPatternEdits no longer
        // reaches it and it has to be cancelled separately. A mere rebuild leaves the other items'
        // gestures alone.
        if (isDelete && (old->IsEditing() || old->edit_state() != BasePatternItem::kIdle)) {
            // The gesture loses an item it moves: the others' pending places no longer hold.
            old->CancelEdit();
            CancelPatternEdits();
        }
        old->setSelected(false);
        // removeItem hands ownership back to the caller, hence the delete that follows.
        scene_->removeItem(old);
        delete old;
    }
    if (!isDelete) {
        BasePatternItem* item = nullptr;
        if (pattern->type() == Pattern::kTypeSing) {
            item = new SingPatternItem(this, track, pattern);
        } else {
            item = new AudioPatternItem(this, track, pattern);
        }
        // Registered before the item joins the scene and is selected, so that whatever reacts to
        // the selection can already find it by its pattern.
        pattern_items_.insert(pattern, item);
        scene_->addItem(item);
        item->UpdateGeometry();
        if (needSelect) {
            item->setSelected(true);
        }
    }
    UpdateScene();
}

// For a sing pattern the notes are checked against the new span before the piano roll is told, so
// it redraws from the checked notes. A pattern without an item returns early and gets neither
// step.
void TrackState::UpdatePatternGeometry(std::shared_ptr<Pattern> pattern) {
    BasePatternItem* item = FindPatternItem(pattern);
    if (item == nullptr) {
        return;
    }
    item->UpdateGeometry();
    if (auto sing = std::dynamic_pointer_cast<SingPattern>(pattern)) {
        if (const auto work = document_.work()) {
            LockedEdit(document_, [&] { work->CheckPatternNotes(sing); });
        }
        emit PianoModuleService::GetInstance()->UpdatePattern(sing);
    }
}

// The new pattern is played in full: its play window starts at 0 and is as long as the pattern. A
// tick the range check rejects creates nothing and shows the limit's toast.
void TrackState::CreateNewSingPattern(std::shared_ptr<SingTrack> track, int tick) {
    if (!track || RefuseNewSingPatterns(kNewSingPatternTicks, kNewSingPatternTicks, 1, 0) ||
        RefuseBrokenLimit(CheckPatternRange(tick, kNewSingPatternTicks, 0, kNewSingPatternTicks))) {
        return;
    }
    auto pattern = std::make_shared<SingPattern>(tick, kNewSingPatternTicks);
    if (track->is_rap_track()) {
        pattern->set_rap_type(1);
    }
    auto* command = new PatternChangedCommand(document_, track, pattern);
    command->SetDelete(false);
    command->setText(tr("添加分片"));
    ExpandWorksDuration(tick + kNewSingPatternTicks);
    document_.Execute(command);
}

// The pattern arrives already recorded, so its own length and note count are checked. If a limit
// refuses it, it is not added to the track.
void TrackState::CreatePatternByMidiRecord(std::shared_ptr<SingTrack> track, std::shared_ptr<SingPattern> pattern) {
    if (!track || !pattern ||
        RefuseNewSingPatterns(pattern->real_dur(), pattern->real_dur(), 1, pattern->GetNoteCount()) ||
        RefuseBrokenLimit(CheckPatternRange(pattern->real_pos(), pattern->real_dur(), pattern->play_pos(),
                                            pattern->play_dur()))) {
        return;
    }
    auto* command = new PatternChangedCommand(document_, track, pattern);
    command->SetDelete(false);
    document_.Execute(command);
    ExpandWorksDuration(pattern->real_pos() + pattern->real_dur());
}

// Fits a pattern to a recording that starts before its audible part or runs past its end. real_pos
// is a position in the work, while play_pos counts from real_pos, so the audible part spans p + o
// to p + o + d. A start at or before p moves nothing, since the window cannot open ahead of the
// pattern.
void TrackState::ChangePatternGeometryByMidiRecord(QUndoCommand* parent, std::shared_ptr<SingPattern> pattern,
                                                   int recordStart, int recordEnd) {
    if (!pattern) {
        return;
    }
    const int p = pattern->real_pos();
    const int l = pattern->real_dur();
    const int o = pattern->play_pos();
    const int d = pattern->play_dur();
    int new_l = l;
    int new_o = o;
    int new_d = d;
    if (p < recordStart && recordStart < p + o) {
        // Opens the window to the left while its end stays put. With p 0, o 960, d 1920 and
        // recordStart 480, new_o is 480 and new_d is 2880 - 480 = 2400, so the end remains at
        // 2880.
        new_o = recordStart - p;
        new_d = (p + o + d) - recordStart;
    }
    if (recordEnd > p + o + d) {
        new_l = l + kNewSingPatternTicks;
        new_d = d + kNewSingPatternTicks;  // from the old play length, also when the start moved
    }
    // Leaving early keeps an edit without effect out of the undo history.
    if (new_l == l && new_o == o && new_d == d) {
        return;
    }
    // Only growth is checked against the limits, as moving the window adds no ticks. The total
    // rises by new_l - l, the longest length is the full new_l, and no pattern or note is added.
    if (new_l > l && (RefuseNewSingPatterns(new_l - l, new_l, 0, 0) ||
                      RefuseBrokenLimit(CheckPatternRange(p, new_l, new_o, new_d)))) {
        return;
    }
    auto* command = new PatternGeometryCommand(document_, pattern, parent);
    command->SetOldGeometry(p, l, o, d);
    command->SetNewGeometry(p, new_l, new_o, new_d);
    if (parent == nullptr) {
        document_.Execute(command);  // nothing else would own it
    }
    ExpandWorksDuration(p + new_l);
}

}  // namespace zerlin
