/*
 * Keeps the piano roll's note items, view and tool state in step with the one pattern that is
 * open. Opening a pattern rebuilds the scene from its notes. After that, model notices add, drop
 * or refresh single items, looked up in a map keyed by the raw note pointer. Edits travel the
 * other way: items hold pending values until a commit gathers them, with the curves they carry,
 * under one undo command. A history of weak pointers supplies the pattern to fall back on when the
 * open one is removed. Scene and axes are attached separately, so many methods check for null and
 * do nothing or use unit scales.
 */
#include "view/piano/piano_state.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QUndoCommand>

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "audio/render_progress.h"
#include "audio/voice_outlines.h"
#include "common/log_line.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/params/curve_move_command.h"
#include "models/model_provider.h"
#include "models/rendering/work_rendering_response_event.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/midi_input_op.h"
#include "view/piano/note_drag_op.h"
#include "view/piano/note_guide_op.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_widget.h"
#include "view/piano/sing_note_item.h"
#include "view/piano/voice_outline_item.h"
#include "works/bean/curve_container.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr int kRepaintResponseType = 5;

// Orders by the start stored in the document, not by a pending drag, so the order holds still
// while notes are being moved. std::sort is not stable, so notes with equal starts may come out in
// either order.
bool ByCommittedStart(const SingNoteItem* a, const SingNoteItem* b) {
    return a->GetNote()->start_pos() < b->GetNote()->start_pos();
}

}  // namespace

PianoState::PianoState(Document& document, QObject* parent)
    : QObject(parent), document_(document), keyboard_move_op_(new NoteDragOp(this)) {
    midi_input_op_ = new MidiInputOp(this);
    note_guide_op_ = new NoteGuideOp(this);
    connect(EditWordManager::GetInstance(), &EditWordManager::EditModeChanged, this, &PianoState::ApplyLyricEditMode);
    connect(&document_, &Document::Changed, this, &PianoState::OnModelNotice);
    AudioControl* transport = AudioControl::GetInstance();
    // Asked by the transport for a record target; answering false with no open pattern leaves the
    // current target untouched.
    transport->SetPianoRecordTargetCallback([this] {
        if (!HasPattern()) {
            return false;
        }
        AudioControl::GetInstance()->SetRecordTarget(track_);
        return true;
    });
    connect(ModelProvider::GetInstance(), &ModelProvider::SnRepRenderingByWorkRendering, this,
            [this](const WorkRenderingResponseEvent& event) {
                if (event.type() == kRepaintResponseType) {
                    RepaintViewport();
                }
            });
    // Fragments arriving, a request ending or failing: the notes show their new rendering state
    // and the voice drawn under them.
    connect(RenderProgress::GetInstance(), &RenderProgress::SnChanged, this, &PianoState::RepaintViewport);
    connect(VoiceOutlines::GetInstance(), &VoiceOutlines::SnChanged, this, &PianoState::RepaintViewport);
    connect(transport, &AudioControl::PlayStateChanged, this, [this] { ClearState(true); });
    connect(transport, &AudioControl::StateChanged, this, [this] { ClearState(true); });
    // When focus leaves the notes, lyric entry and the current note are dropped but the selection
    // stays, unlike on the transport changes above.
    connect(ZLClipBoard::GetInstance(), &ZLClipBoard::FocusChanged, this, [this](ZLClipBoard::FocusType focus) {
        if (focus != ZLClipBoard::kFocusNotes) {
            ClearState(false);
        }
    });
    // Connected after the ClearState connection on the same signal, and Qt calls slots in
    // connection order, so the relayout sees the cleared state.
    connect(transport, &AudioControl::StateChanged, this, &PianoState::RelayoutNoteItems);
}

PianoState::~PianoState() {
    // The transport outlives the roll; it must not call back into a deleted controller.
    AudioControl::GetInstance()->SetPianoRecordTargetCallback({});
    ZLClipBoard::GetInstance()->SetNoteSelectionCheck({});
    delete keyboard_move_op_;
}

// The scene may be set again or be null; shortcuts are set up once, on the first scene that is not
// null.
void PianoState::SetScene(QGraphicsScene* scene) {
    scene_ = scene;
    if (scene_ != nullptr && !shortcuts_ready_) {
        shortcuts_ready_ = true;
        InitShortcuts();
    }
}

// Null when there is no scene or it is of another type, so callers test the result.
PianoScene* PianoState::piano_scene() const { return qobject_cast<PianoScene*>(scene_); }

// Item geometry depends on both scales, so a zoom on either axis lays the items out again. Each
// call adds new connections.
void PianoState::SetAxes(ScaledXAxis* scale_x, PianoScaleYAxis* scale_y) {
    scale_x_ = scale_x;
    scale_y_ = scale_y;
    connect(scale_x_, &BaseScale::ScaleChanged, this, &PianoState::RelayoutNoteItems);
    connect(scale_y_, &BaseScale::ScaleChanged, this, &PianoState::RelayoutNoteItems);
}

ZLGraphicsWidget* PianoState::GetPianoView() const { return view_; }

void PianoState::AlignPitchToY(double pitch, double y) {
    if (view_ != nullptr) {
        view_->AlignPitchToY(pitch, y);
    }
}

// Before the axes are set this falls back to the plain unit, as does RowHeight, so geometry can be
// computed without them.
double PianoState::PixelsPerTick() const {
    return scale_x_ != nullptr ? scale_x_->pixels_per_unit() : ScaledXAxis::kUnit;
}

double PianoState::RowHeight() const {
    return scale_y_ != nullptr ? scale_y_->pixels_per_unit() : PianoScaleYAxis::kUnit;
}

// Ticks inside a pattern count from its real_pos: with real_pos 1920, absolute tick 2400 becomes
// 480, and ToAbsoluteTick turns 480 back into 2400. Without a pattern this gives 0, while
// ToAbsoluteTick returns its input unchanged.
int PianoState::ToPatternTick(int tick) const { return HasPattern() ? tick - pattern_->real_pos() : 0; }

int PianoState::ToAbsoluteTick(int tick) const { return HasPattern() ? tick + pattern_->real_pos() : tick; }

int PianoState::RapType() const { return pattern_ ? pattern_->rap_type() : -1; }

// Does the actual switch; OpenPattern is the entry that honours the route. A null pattern closes
// the roll. The order matters: edit mode and listeners are settled while the old pattern is still
// the open one, then the members change, then the old items go and new ones are built from the new
// members.
void PianoState::SwitchPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern) {
    const bool changed = track != track_ || pattern != pattern_;
    if (changed && EditWordManager::GetInstance()->IsEditMode()) {
        // The typed text belongs to the pattern being left.
        EditWordManager::GetInstance()->SetEditMode(false);
    }
    if (changed) {
        // A held vibrato note, anchors or a sweep belong to the pattern being left too.
        emit SnClearState();
        // The history records the pattern being left, but not when the roll is merely closed. An
        // older entry for it is erased first, so each pattern appears once: opening A, B, A, C
        // leaves B, A, with A the next to return to.
        if (HasPattern() && pattern != nullptr) {
            std::erase_if(opened_before_, [this](const Opened& o) { return o.pattern.lock() == pattern_; });
            opened_before_.push_back({track_, pattern_});
        }
    }
    track_ = track;
    pattern_ = pattern;
    if (!changed) {
        return;
    }
    if (scene_ != nullptr) {
        scene_->clearSelection();
    }
    ZL_LOG_DEBUG("LOG_CAT_CREATE") << "piano state switch pattern track: " << static_cast<const void*>(track.get())
                                   << " pattern: " << static_cast<const void*>(pattern.get());
    // The map holds raw pointers to items the scene owns. It is emptied before scene_->clear()
    // deletes them, so nothing can reach a dead item through it.
    items_.clear();
    current_note_.reset();
    if (PianoScene* piano = piano_scene()) {
        // Has to precede the scene's clear(), because a stroke in progress refers to an item that
        // clear() deletes.
        piano->CancelDrawing();
    }
    // The voice item belongs to the scene as well; the pointer is reset before the scene deletes
    // it, since RelayoutNoteItems uses it whenever it is not null.
    voice_item_ = nullptr;
    if (scene_ != nullptr) {
        scene_->clear();
    }
    if (HasPattern()) {
        for (int i = 0; i < pattern_->GetNoteCount(); ++i) {
            AddNoteItem(pattern_->GetNote(i), false);
        }
        if (scene_ != nullptr) {
            voice_item_ = new VoiceOutlineItem(this);
            scene_->addItem(voice_item_);
        }
        FitViewToPattern();
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// Goes through the installed route when there is one, otherwise switches directly. Reopening the
// same pair returns at once, so repeated notices for the open pattern neither rebuild the scene
// nor disturb the selection.
void PianoState::OpenPattern(const std::shared_ptr<SingTrack>& track, const std::shared_ptr<SingPattern>& pattern) {
    if (track == track_ && pattern == pattern_) {
        return;
    }
    if (open_pattern_route_) {
        open_pattern_route_(track, pattern);
    } else {
        SwitchPattern(track, pattern);
    }
}

// A note gets at most one item: a null note, a missing scene or a note already in the map is
// ignored, so a repeated notice does no harm.
void PianoState::AddNoteItem(const std::shared_ptr<Note>& note, bool select) {
    if (!note || scene_ == nullptr || items_.contains(note.get())) {
        return;
    }
    auto* item = new SingNoteItem(this, note);
    items_.insert(note.get(), item);
    scene_->addItem(item);
    item->UpdatePosition();
    if (select) {
        item->setSelected(true);
    }
}

// Notes without an item are skipped. take() removes the map entry before the item dies, and
// current_note_ is released if it was this note.
void PianoState::RemoveNoteItem(const std::shared_ptr<Note>& note) {
    SingNoteItem* item = items_.take(note.get());
    if (item == nullptr) {
        return;
    }
    if (current_note_ == note) {
        current_note_.reset();
    }
    if (scene_ != nullptr) {
        // removeItem hands ownership back from the scene, which is what makes the delete below
        // ours to do.
        scene_->removeItem(item);
    }
    delete item;
}

void PianoState::UpdateNoteItem(const std::shared_ptr<Note>& note) {
    if (SingNoteItem* item = items_.value(note.get())) {
        item->UpdatePosition();
        item->RefreshTexts();
    }
}

void PianoState::UpdatePatternItems(const std::shared_ptr<SingPattern>& pattern) {
    if (pattern == nullptr || pattern != pattern_) {
        return;
    }
    RelayoutNoteItems();
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// The voice outline is placed by the same axes as the notes, so it is updated along with them.
void PianoState::RelayoutNoteItems() {
    for (SingNoteItem* item : std::as_const(items_)) {
        item->UpdatePosition();
    }
    if (voice_item_ != nullptr) {
        voice_item_->UpdateGeometry();
    }
}

SingNoteItem* PianoState::GetNoteItem(const std::shared_ptr<Note>& note) const { return items_.value(note.get()); }

QList<SingNoteItem*> PianoState::ItemsSorted() const {
    QList<SingNoteItem*> items = items_.values();
    std::sort(items.begin(), items.end(), ByCommittedStart);
    return items;
}

QList<SingNoteItem*> PianoState::SelectedItemsSorted() const {
    QList<SingNoteItem*> items;
    for (SingNoteItem* item : std::as_const(items_)) {
        if (item->isSelected()) {
            items.append(item);
        }
    }
    std::sort(items.begin(), items.end(), ByCommittedStart);
    return items;
}

// Turns the items' pending edits into child commands of parent. With push set, parent is used up
// here: executed if it gained children, deleted otherwise, even if the caller supplied it. Without
// push the caller keeps its parent and executes it later.
void PianoState::CommitItemEdits(bool moved, bool with_text, QUndoCommand* parent, bool push) {
    if (parent == nullptr) {
        parent = new QUndoCommand;
    }
    int old_start = -1;
    int old_end = -1;
    int new_start = -1;
    int new_end = -1;
    int key_delta = 0;
    if (moved) {
        QList<SingNoteItem*> editing;
        for (SingNoteItem* item : SelectedItemsSorted()) {
            if (item->IsEditing()) {
                editing.append(item);
            }
        }
        // A move with no selected item in editing ends here, so nothing is committed, text
        // included.
        if (editing.isEmpty()) {
            if (push) {
                delete parent;
            }
            return;
        }
        // The span runs from the start of the earliest edited note to the end of the one that
        // starts last. It is read before any item commits, while the document still holds the old
        // positions.
        const SingNoteItem* first = editing.first();
        const SingNoteItem* last = editing.last();
        old_start = first->GetNote()->start_pos();
        old_end = last->GetNote()->start_pos() + last->GetNote()->width_pos();
        new_start = first->EffectiveStart();
        new_end = last->EffectiveEnd();
        // The first note's key change stands for the whole group when the curves are moved.
        key_delta = first->pending_key() - first->GetNote()->key_index();
    }
    // Goes over all items, not just the selected ones that defined the span.
    for (SingNoteItem* item : ItemsSorted()) {
        item->CommitEdit(with_text, parent);
    }
    // Stretching one edge keeps the curves in place; a move carries them along.
    if (moved && ((old_start != new_start && old_end != new_end) || key_delta != 0)) {
        // With a span of 480 to 960, a move to 720 to 1200 shifts both edges and lands here, while
        // stretching the end to 1200 leaves the start equal and does not. A pure key change of 2
        // gets here too, with equal old and new spans.
        CommitMoveParams(old_start, old_end, new_start, new_end, key_delta, parent);
    }
    if (!push) {
        return;
    }
    // An edit that changed nothing produces no children and must not leave an empty undo step.
    if (parent->childCount() > 0) {
        document_.Execute(parent);
    } else {
        delete parent;
    }
}

void PianoState::CommitMoveParams(int old_start, int old_end, int new_start, int new_end, int key_delta,
                                  QUndoCommand* parent) {
    LOG(INFO) << "zerlin::PianoState::CommitMoveParams";
    CommitCurveMoves({CurveMove{old_start, old_end, new_start, new_end, key_delta}}, parent);
}

void PianoState::CommitCurveMoves(const std::vector<CurveMove>& moves, QUndoCommand* parent) {
    if (!HasPattern()) {
        return;
    }
    // Each move carries its old ticks up to the pattern's end.
    const int64_t real_dur = pattern_->real_dur();
    std::vector<CurveMoveCommand::Move> carried;
    carried.reserve(moves.size());
    for (const CurveMove& m : moves) {
        // Empty or reversed spans and negative starts are dropped; the remaining moves go into one
        // command.
        if (m.old_end > m.old_start && m.new_end > m.new_start && m.old_start >= 0 && m.new_start >= 0) {
            // With real_dur 1920, a move from 1680 to 2160 carries 240 ticks instead of 480. A
            // start beyond the pattern's end makes the difference negative, which the clamp turns
            // into 0.
            const int count = static_cast<int>(std::clamp<int64_t>(real_dur - m.old_start, 0, m.old_end - m.old_start));
            carried.push_back({m.old_start, m.old_end, m.new_start, count, m.key_delta});
        }
    }
    CurveMoveCommand::Add(document_, pattern_, carried, parent);
}

// Ends lyric entry, forgets the current note and tells listeners to drop their own transient
// state. The selection goes only on request.
void PianoState::ClearState(bool clear_selection) {
    if (EditWordManager::GetInstance()->IsEditMode()) {
        EditWordManager::GetInstance()->SetEditMode(false);
    }
    current_note_.reset();
    if (clear_selection && scene_ != nullptr) {
        scene_->clearSelection();
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
    emit SnClearState();
}

void PianoState::ApplyLyricEditMode() {
    const bool on = EditWordManager::GetInstance()->IsEditMode();
    for (SingNoteItem* item : std::as_const(items_)) {
        item->ApplyLyricEditMode(on);
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void PianoState::SetPitchMode(bool on) {
    pitch_mode_ = on;
    emit SnPianoToolChanged();
}

void PianoState::SetPhonemeMode(bool on) {
    phoneme_mode_ = on;
    emit SnPianoToolChanged();
}

// Repaints the scene directly and, unlike the two modes above, does not announce a tool change.
void PianoState::SetVibratoOverlay(bool on) {
    vibrato_overlay_ = on;
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void PianoState::AddParamsWidget() {
    // The count changes before the signals go out, so a listener that reads it sees the new
    // number; RemoveParamsWidget keeps the same order.
    ++panel_count_;
    emit SnAddNewParamsWidget();
    emit SnParamsWidgetChanged();
}

void PianoState::RemoveParamsWidget(QWidget* widget) {
    --panel_count_;
    emit SnRemoveParamsWidget(widget);
    emit SnParamsWidgetChanged();
}

void PianoState::SetParamsAreaOpen(bool open) {
    params_area_open_ = open;
    // Opening the area with no panels creates the first one, so it never opens empty. Closing
    // leaves the count alone, and the panels are still counted at the next opening.
    if (open && panel_count_ == 0) {
        AddParamsWidget();
    }
    emit SnOpenParamsArea(open);
    emit SnParamsWidgetChanged();
}

// Stores the visible ticks and pitches in the pattern so that FitViewToPattern can bring them
// back. It does nothing while a restore is running, since half-restored values would overwrite the
// stored range.
void PianoState::SaveViewRange() {
    if (!HasPattern() || view_ == nullptr || restoring_view_) {
        return;
    }
    const QRect area = view_->viewport()->rect();
    const double px = PixelsPerTick();
    const double h = RowHeight();
    // Uses left plus width because QRect::right() is one pixel short of the true edge.
    const int start = static_cast<int>(ScaledXAxis::MapViewXToScene(view_, area.left()) / px);
    const int end = static_cast<int>(ScaledXAxis::MapViewXToScene(view_, area.left() + area.width()) / px);
    // Scene y grows downwards while pitch grows upwards, hence the subtraction: at 20 px a row,
    // scene y 1000 lies 50 rows below the top, giving kRows - 50.
    const double low = PianoScaleYAxis::kRows - ScaledXAxis::MapViewYToScene(view_, area.top() + area.height()) / h;
    const double high = PianoScaleYAxis::kRows - ScaledXAxis::MapViewYToScene(view_, area.top()) / h;
    pattern_->SetViewRange(start, end, low, high);
}

void PianoState::FitViewToPattern() {
    if (!HasPattern() || view_ == nullptr || scale_x_ == nullptr || scale_y_ == nullptr) {
        return;
    }
    // The earlier value is put back at the end instead of plain false, so a call made during
    // another restore does not lift the guard early.
    const bool was_restoring = restoring_view_;
    restoring_view_ = true;
    const SingPattern::ViewRange range = pattern_->view_range();
    const QSize area = view_->viewport()->size();
    // A range with a negative value, a pitch above 127 or no extent is not used; the last two
    // tests also keep the divisions below from dividing by zero.
    const bool valid = range.start_tick >= 0 && range.end_tick >= 0 && range.low_pitch >= 0 &&
                       range.high_pitch >= 0 && range.low_pitch <= 127 && range.high_pitch <= 127 &&
                       range.end_tick > range.start_tick && range.low_pitch < range.high_pitch;
    if (valid) {
        // Showing 4800 ticks in 1200 px takes 0.25 px per tick; dividing by unit() turns that into
        // a factor. The scale is set before scrolling because the scroll position of a tick
        // depends on it.
        scale_x_->set_scale_factor(area.width() / double(std::abs(range.end_tick - range.start_tick)) /
                                   scale_x_->unit());
        view_->ScrollTickToViewX(range.start_tick, 0);
        // The same for rows: 600 px for pitches 60 to 80 makes 30 px a row.
        scale_y_->set_scale_factor(area.height() / scale_y_->unit() / (range.high_pitch - range.low_pitch));
        view_->AlignPitchToY(range.high_pitch, 0);
    } else {
        scale_x_->set_scale_factor(1);
        scale_y_->set_scale_factor(1);
        view_->ScrollTickToViewX(pattern_->real_pos() + pattern_->play_pos(), 0);
        // The middle of the pitch range 0 to 127, used when the pattern has no notes.
        double centre = 63.5;
        if (pattern_->GetNoteCount() > 0) {
            int low = 127;
            int high = 0;
            for (int i = 0; i < pattern_->GetNoteCount(); ++i) {
                low = std::min(low, pattern_->GetNote(i)->key_index());
                high = std::max(high, pattern_->GetNote(i)->key_index());
            }
            // Midway between the lowest and highest note, truncated to a whole key: 60 and 67 give
            // 63.
            centre = static_cast<int>(low + (high - low) * 0.5);
        }
        view_->AlignPitchToY(centre, area.height() * 0.5);
    }
    restoring_view_ = was_restoring;
}

void PianoState::RepaintViewport() const {
    if (view_ != nullptr) {
        view_->viewport()->update();
    }
}

// Walks the history from the newest entry back, discarding those it cannot use. If none is left,
// the roll is closed.
void PianoState::OpenPreviousPattern() {
    const auto work = document_.work();
    while (!opened_before_.empty()) {
        // Copied, not referenced, because pop_back destroys the entry.
        const Opened last = opened_before_.back();
        opened_before_.pop_back();
        auto track = last.track.lock();
        auto pattern = last.pattern.lock();
        // A successful lock is not enough: something else may keep a removed pattern alive, so
        // track and pattern must also still be found in the work.
        if (work && track && pattern && pattern != pattern_ && work->GetTrackIndex(track) >= 0 &&
            track->GetPatternIndex(pattern) >= 0) {
            OpenPattern(track, pattern);
            emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern);
            return;
        }
    }
    OpenPattern(nullptr, nullptr);
}

// Closes the roll as its work goes away. The history is cleared so that no pattern of the old work
// can be reopened, and closing adds no entry. The signal is sent here because OpenPattern returns
// early, without sending it, when nothing is open.
void PianoState::LeaveWork() {
    if (EditWordManager::GetInstance()->IsEditMode()) {
        EditWordManager::GetInstance()->DropEditMode();
    }
    emit SnClearState();
    opened_before_.clear();
    OpenPattern(nullptr, nullptr);
}

void PianoState::OnModelNotice(const ModelNotice& notice) {
    using What = ModelNotice::What;
    switch (notice.what) {
        case What::kPatternRemoved:
            // The null test matters: with no pattern open, a notice without a pattern would
            // otherwise compare equal.
            if (notice.pattern != nullptr && notice.pattern == pattern_) {
                OpenPreviousPattern();
            }
            break;
        case What::kTrackRemoved:
            if (notice.track != nullptr && notice.track == track_) {
                OpenPreviousPattern();
            }
            break;
        case What::kWorkLeaving: LeaveWork(); break;
        case What::kNotesEditing: {
            // An undo or redo in another pattern brings it back the way a user's switch does, so
            // the tool bars follow too.
            auto pattern = std::dynamic_pointer_cast<SingPattern>(notice.pattern);
            OpenPattern(std::dynamic_pointer_cast<SingTrack>(notice.track), pattern);
            // Sent even when the pattern was already open and OpenPattern did nothing.
            emit TrackModuleService::GetInstance()->SnSwitchPatternSelectedByPianoUndoCmd(pattern);
            break;
        }
        // Added notes arrive selected, unlike those built when a pattern is opened.
        case What::kNoteAdded: AddNoteItem(notice.note, true); break;
        case What::kNoteRemoved: RemoveNoteItem(notice.note); break;
        case What::kNoteChanged: UpdateNoteItem(notice.note); break;
        case What::kNotesSettled:
            if (scene_ != nullptr) {
                scene_->update();
            }
            break;
        case What::kCurvesChanged:
            if (scene_ != nullptr) {
                scene_->update();
            }
            RepaintViewport();
            break;
        default: break;
    }
}

// ==== First-use tour

void PianoState::StartGuide() { note_guide_op_->StartGuide(); }

void PianoState::InsertGuideNote() { note_guide_op_->InsertGuideNote(); }

void PianoState::RemoveGuideLesson() { note_guide_op_->RemoveLesson(); }

// Does nothing until the guide note has an item in the open pattern. Edit mode is switched on
// before the lyric item is handed over, and the note is refreshed last so that it shows the
// result.
void PianoState::EditGuideNoteLyric() {
    const std::shared_ptr<Note>& note = note_guide_op_->guide_note();
    SingNoteItem* item = note != nullptr ? GetNoteItem(note) : nullptr;
    if (item == nullptr) {
        return;
    }
    EditWordManager* manager = EditWordManager::GetInstance();
    manager->SetEditMode(true);
    manager->SetEditItem(item->lyric_item());
    UpdateNoteItem(note);
}

}  // namespace zerlin
