/*
 * Paints the pitch rows of the piano roll and turns mouse gestures into notes of the open pattern.
 * A press is offered first to lyric entry, then in pitch mode to a consonant edge or the pitch
 * line editor, and otherwise to the items before a pen stroke may start. The stroke works on a
 * temporary item that moves resize; release removes it and hands its note to an undoable command.
 * drawing_, drawn_item_ and forwarding_ carry the gesture from press to release. Shading of what
 * lies outside the pattern goes on top in the foreground.
 */
#include "view/piano/piano_scene.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

#include "audio/audio_bridge.h"
#include "audio/audio_control.h"
#include "center/sensor_center.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/note_changed_command.h"
#include "edit/command/pattern_span_command.h"
#include "view/editor/internal/row_bands.h"
#include "view/editor/piano_scale_y_axis.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/piano/edit_word_manager.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/pitch/pitch_line_editor.h"
#include "view/piano/sing_note_item.h"
#include "view/piano/text_edit_item.h"
#include "view/piano/tone_edit_item.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "view/widget/zl_toast.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/tone.h"
#include "works/bean/work.h"
#include "works/bean/work_limits.h"

namespace zerlin {

namespace {

constexpr int kPenTool = 1;
// The keys drawForeground leaves bright, 72 rows in all. PianoRollWidget::paintEvent shades its
// keyboard with the fixed row numbers 32 and 104, which match this range, so change them together.
constexpr int kLowestKey = 24;
constexpr int kHighestKey = 95;

bool IsBlackKey(int key) {
    switch (key % 12) {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}


}  // namespace

PianoScene::PianoScene(PianoState* controller, PianoWidget* view)
    : ZLGraphicsScene(controller->scale_x(), view), controller_(controller), scale_y_(controller->scale_y()) {
    controller_->SetScene(this);
    pitch_editor_ = new PitchLineEditor(controller_, this);
    // GetSceneHeight is derived from the vertical scale, so the scene rectangle has to follow its
    // changes.
    connect(scale_y_, &BaseScale::ScaleChanged, this, &ZLGraphicsScene::SyncSceneRect);
}

double PianoScene::GetSceneHeight() const { return PianoScaleYAxis::kRows * scale_y_->pixels_per_unit(); }

// Length of one grid step at a tick of the work; pen strokes use it as the shortest note. A track
// view steps by whole beats, other views by the snap setting. Without a work it is 1, so a note
// never gets zero width from here.
int PianoScene::GridTicksAt(const Document& document, const ScaledXAxis* scale_x, int tick) {
    const auto work = document.work();
    if (!work) {
        return 1;
    }
    const auto beat = work->GetBeatByTick(tick);
    if (scale_x != nullptr && scale_x->view() != nullptr && scale_x->view()->IsTrackView()) {
        return work->GetTicksPerBeat(beat);
    }
    return work->GetSnapTicks(beat);
}

int PianoScene::SceneXToTick(const Document& document, const ScaledXAxis* scale_x, double x) {
    const int tick = scale_x->SceneXToTick(x);
    const auto work = document.work();
    // Holding Ctrl turns snapping off for the moment, and without a work there is no snap switch
    // to read.
    if (ScaledXAxis::IsCtrlHeld() || !work || !work->is_open_adsorb()) {
        return tick;
    }
    return scale_x->SnapTick(tick, false);
}

// Goes straight to SnapEndTick, with no check here of Ctrl or of the work's snap switch.
int PianoScene::SceneXToEndTick(const ScaledXAxis* scale_x, double x) {
    return scale_x->SnapEndTick(scale_x->SceneXToTick(x));
}

bool PianoScene::IsInsidePatternX(QPointF scene_pos) const {
    const auto& pattern = controller_->pattern();
    if (!pattern) {
        return false;
    }
    const int tick = static_cast<int>(scene_pos.x() / controller_->PixelsPerTick());
    // Both ends count as inside: a pattern at 480 with length 960 accepts ticks 480 to 1440. The
    // full span is tested, so parts trimmed from playback count too.
    return pattern->real_pos() <= tick && tick <= pattern->real_pos() + pattern->real_dur();
}

bool PianoScene::IsNearConsonantEdge(const QGraphicsSceneMouseEvent* event) const {
    if (!controller_->phoneme_mode()) {
        return false;
    }
    const QList<QGraphicsItem*> found = items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder);
    // The list is ordered from the top, so a different item lying over the note hides its edge.
    // The type check is also what makes the cast below valid.
    if (found.isEmpty() || found.first()->type() != SingNoteItem::Type) {
        return false;
    }
    const auto* item = static_cast<const SingNoteItem*>(found.first());
    // Less than 4 scene units to either side: with the edge at 200, x = 197 hits and x = 196 does
    // not.
    return std::abs(event->scenePos().x() - (item->scenePos().x() + item->ConsonantRect().left())) < 4;
}

// Forgets the stroke without removing or deleting its item. A later release then finds no note to
// push and does not touch the pointer again.
void PianoScene::CancelDrawing() {
    drawing_ = false;
    drawn_item_ = nullptr;
    if (pitch_editor_ != nullptr) {
        pitch_editor_->CancelStroke();
    }
}

// ==== Mouse

bool PianoScene::LyricEntryPress(QGraphicsSceneMouseEvent* event) {
    // Returns true when the press is used up, which in edit mode is the case on every path, even
    // for a click on empty space. Such a click therefore ends the entry without drawing a note.
    EditWordManager* manager = EditWordManager::GetInstance();
    if (!manager->IsEditMode()) {
        return false;
    }
    QGraphicsItem* top = nullptr;
    // items() lists the topmost item first, so one step of the loop is enough.
    for (QGraphicsItem* item : items(event->scenePos())) {
        top = item;
        break;
    }
    TextEditItem* current = manager->current_item();
    if (top != nullptr && current != nullptr && current->proxy() != nullptr &&
        (top == static_cast<QGraphicsItem*>(current->proxy()) || current->proxy()->isAncestorOf(top))) {
        // Inside the editor itself: the click places the cursor.
        QGraphicsScene::mousePressEvent(event);
        return true;
    }
    if (top != nullptr && top->type() == TextEditItem::Type) {
        manager->SetEditItem(static_cast<TextEditItem*>(top));
    } else if (top != nullptr && top->type() == ToneEditItem::Type) {
        auto* tone = static_cast<ToneEditItem*>(top);
        // Read before SetEditItem, which could change the state. A tone is picked only if the list
        // was already open when the press came.
        const bool expanded = tone->expanded();
        QGraphicsItem* parent = tone->parentItem();
        if (parent != nullptr && parent->type() == SingNoteItem::Type) {
            manager->SetEditItem(static_cast<SingNoteItem*>(parent)->lyric_item());
        }
        if (expanded) {
            tone->PickTone(event->scenePos());
        }
    } else {
        manager->SetEditMode(false);
    }
    update();
    return true;
}

void PianoScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (!controller_->HasPattern()) {
        return;
    }
    // Lyric entry comes before the mode checks, so an open editor also gets its clicks in pitch
    // mode.
    if (LyricEntryPress(event)) {
        return;
    }
    if (controller_->pitch_mode()) {
        // Only the consonant handles take presses here; the pitch line takes the rest.
        if (IsInsidePatternX(event->scenePos())) {
            if (IsNearConsonantEdge(event)) {
                // Keeps the following moves going to the items even when the pointer leaves the
                // narrow edge zone; release clears it.
                forwarding_ = true;
                QGraphicsScene::mousePressEvent(event);
            } else {
                pitch_editor_->MousePress(event);
            }
        }
        return;
    }
    QGraphicsScene::mousePressEvent(event);
    if (controller_->RapType() == 1) {
        if (QGraphicsView* view = controller_->view()) {
            const double top = scale_y_->SceneYToPitch(ScaledXAxis::MapViewYToScene(view, 0));
            const double bottom = scale_y_->SceneYToPitch(ScaledXAxis::MapViewYToScene(view, view->viewport()->height()));
            // Scrolls pitch 60 to the middle unless it is in view with a margin of one row. A view
            // from 72 down to 50 stays put; one ending at 59.5 is moved, since 60.5 > 60. The
            // event keeps its scene position, so the stroke below still starts at the pressed
            // tick.
            if (top - 1 < 60 || bottom + 1 > 60) {
                controller_->AlignPitchToY(60, view->viewport()->height() * 0.5);
            }
        }
    }
    // A press on an item belongs to that item, which got it from the base class call above.
    if (event->button() != Qt::LeftButton || !items(event->scenePos()).isEmpty()) {
        return;
    }
    // Right of the pattern the stroke grows it on release; left of it there is nothing to grow
    // into, and the user is told so rather than left clicking at nothing.
    if (!IsBeforePatternX(event->scenePos())) {
        StartPenStroke(event->scenePos());
    } else if (MenuEditObj::GetInstance()->GetTool(MenuEditObj::kNotesArea) == kPenTool) {
        ZLToast::GetInstance()->ShowToast(1, tr("分片开始之前不能画音符：请在分片范围内绘制，或在编曲区把分片向左移动"));
    }
}

bool PianoScene::IsBeforePatternX(QPointF scene_pos) const {
    const auto& pattern = controller_->pattern();
    // Uses the same truncated tick as IsInsidePatternX, so the first tick of the pattern is not
    // before it.
    return pattern && static_cast<int>(scene_pos.x() / controller_->PixelsPerTick()) < pattern->real_pos();
}

void PianoScene::StartPenStroke(QPointF scene_pos) {
    // The current note is given up whatever tool is chosen; only the drawing below needs the pen.
    if (controller_->CurrentNote()) {
        controller_->SetCurrentNote(nullptr);
        update();
    }
    if (MenuEditObj::GetInstance()->GetTool(MenuEditObj::kNotesArea) != kPenTool) {
        return;
    }
    clearSelection();
    const int tick = SceneXToTick(controller_->document(), scale_x(), scene_pos.x());
    // Notes store positions relative to the pattern: in a pattern at 960, a start of 480 lies at
    // tick 1440 of the work. Grid lookups need the work's tick, hence the conversion back below.
    const int start = controller_->ToPatternTick(tick);
    // Rows count down from the top: at 20 pixels per row, y = 1010 gives 128 - 50.5 = 77.5, so key
    // 77.
    int key = static_cast<int>(PianoScaleYAxis::kRows - scene_pos.y() / scale_y_->pixels_per_unit());
    const auto work = controller_->document().work();
    if (controller_->RapType() == 1 && work) {
        const auto tone = work->GetToneByTick(tick);
        // Here the pointer's height is ignored and the note takes the tonic of the key signature
        // at its tick.
        key = KeyNameToTonic(tone ? tone->tone() : QStringLiteral("-"));
    }
    auto note = std::make_shared<Note>(start, GridTicksAt(controller_->document(), scale_x(), controller_->ToAbsoluteTick(start)), key);
    note->set_tonic(key);
    note->set_lyric(QStringLiteral("啦"));
    note->SetPronunciation(QStringLiteral("la"));
    // A preview only: the pattern does not hold this note until release pushes the command.
    drawn_item_ = new SingNoteItem(controller_, note);
    addItem(drawn_item_);
    drawn_item_->setSelected(true);
    drawn_item_->UpdatePosition();
    drawing_ = true;
    AudioBridge::GetInstance()->PlayPianoKey(key);
}

void PianoScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!controller_->HasPattern()) {
        return;
    }
    if (controller_->pitch_mode()) {
        // forwarding_ is tested as well as the edge, or a consonant drag would jump to the pitch
        // editor once the pointer got 4 units away.
        if (forwarding_ || IsNearConsonantEdge(event)) {
            QGraphicsScene::mouseMoveEvent(event);
        } else {
            pitch_editor_->MouseMove(event);
        }
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
    if (drawing_ && drawn_item_ != nullptr) {
        const std::shared_ptr<Note>& note = drawn_item_->GetNote();
        const int grid = GridTicksAt(controller_->document(), scale_x(), controller_->ToAbsoluteTick(note->start_pos()));
        const int end = controller_->ToPatternTick(SceneXToEndTick(scale_x(), event->scenePos().x()));
        // At least one grid step, even when the pointer is left of the start. With start 480 and
        // grid 120, an end of 720 gives 240, and an end of 500 gives 120 instead of 20.
        note->set_width_pos(std::max(grid, end - note->start_pos()));
        drawn_item_->UpdatePosition();
    }
}

void PianoScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseReleaseEvent(event);
    if (forwarding_) {
        forwarding_ = false;
        // The forwarded press may have selected the note, and that selection should not outlast
        // the drag.
        clearSelection();
    }
    std::shared_ptr<Note> drawn;
    // Done before the pattern and mode checks, so the preview disappears even if the pattern was
    // closed or the mode switched during the stroke.
    if (drawing_) {
        drawing_ = false;
        if (drawn_item_ != nullptr) {
            // The shared pointer is copied first because the item is deleted just below and the
            // note has to survive it.
            drawn = drawn_item_->GetNote();
            removeItem(drawn_item_);
            delete drawn_item_;
            drawn_item_ = nullptr;
        }
    }
    if (controller_->HasPattern() && controller_->pitch_mode()) {
        pitch_editor_->MouseRelease(event);
        return;
    }
    if (!controller_->HasPattern() || !drawn) {
        return;
    }
    // A refused note is neither counted nor jumped to.
    if (!PushDrawnNote(drawn)) {
        return;
    }
    SensorCenter::GetInstance()->TrackDrawNote();
    AudioControl::GetInstance()->SeekToTick(controller_->ToAbsoluteTick(drawn->start_pos()));
}

// Returns false if a limit of the work forbids the needed growth; nothing has been executed then,
// so pattern and undo history are unchanged.
bool PianoScene::PushDrawnNote(const std::shared_ptr<Note>& note) {
    const auto& pattern = controller_->pattern();
    const PatternSpanCommand::Span old_span = PatternSpanCommand::SpanOf(*pattern);
    const PatternSpanCommand::Span span =
        PatternSpanCommand::Covering(old_span, note->start_pos(), note->start_pos() + note->width_pos());
    // The note fits into what is already there and plays, so it needs no change of span.
    if (span == old_span) {
        controller_->document().Execute(new NoteChangedCommand(controller_->document(), controller_->opened(), note));
        return true;
    }
    // The note lies past the pattern's end or in a trimmed part: the pattern grows to sound it, in
    // the same undo step as the note.
    if (const auto work = controller_->document().work()) {
        // Computed in 64 bits so the difference of two int lengths cannot overflow.
        const qint64 growth = qint64{span.real_dur} - old_span.real_dur;
        WorkLimit broken = CheckPatternRange(pattern->real_pos(), span.real_dur, span.play_pos, span.play_dur);
        // The limit on added length matters only if the pattern gets longer, say from 1920 to
        // 3840. Reopening a trimmed part changes the play range with a growth of 0.
        if (broken == WorkLimit::kNone && growth > 0) {
            broken = CheckNewSingPatterns(*work, growth, span.real_dur, 0, 0);
        }
        if (broken != WorkLimit::kNone) {
            ZLToast::GetInstance()->ShowToast(1, WorkLimitText(broken));
            return false;
        }
    }
    // The parent owns its children and redoes them in the order they were created, undoing them in
    // reverse. The pattern is thus widened before the note goes in, and the note is taken out
    // before it shrinks.
    auto* parent = new QUndoCommand(tr("添加音符"));
    new PatternSpanCommand(controller_->document(), controller_->opened(), old_span, span, parent);
    new NoteChangedCommand(controller_->document(), controller_->opened(), note, parent);
    controller_->document().Execute(parent);
    return true;
}

// Qt reports the second press of a double click here and not in mousePressEvent, so lyric entry
// has to be asked again. In pitch mode the event is otherwise dropped.
void PianoScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (controller_->HasPattern() && LyricEntryPress(event)) {
        return;
    }
    if (controller_->HasPattern() && !controller_->pitch_mode()) {
        QGraphicsScene::mouseDoubleClickEvent(event);
    }
}

// ==== Painting

void PianoScene::drawBackground(QPainter* painter, const QRectF& exposed) {
    const double h = scale_y_->pixels_per_unit();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    for (int key = 0; key < PianoScaleYAxis::kRows; ++key) {
        const bool black = IsBlackKey(key);
        painter->setOpacity(black ? 0.5 : 1.0);
        painter->setBrush(black ? theme::Colour(THEME_PIANO_BLACK_ROW) : theme::Colour(THEME_PIANO_WHITE_ROW));
        painter->drawRect(QRectF(exposed.left(), (127 - key) * h, exposed.width(), h));
    }
    painter->setOpacity(0.36);
    painter->setBrush(Qt::black);
    const double width = sceneRect().width();
    for (int key = 0; key < PianoScaleYAxis::kRows; key += 12) {
        // Lines under each C and each F, where two white rows meet with no black row to part them.
        // Half a pixel up centres the line on the border.
        painter->drawRect(QRectF(0, (128 - key) * h - 0.5, width, 1));
        painter->drawRect(QRectF(0, (128 - (key + 5)) * h - 0.5, width, 1));
    }
    // Still inside save and restore, as it changes opacity, brush and antialiasing and relies on
    // the missing pen set above. The base class then paints with the painter's former state.
    DrawReferenceNotes(painter, exposed);
    painter->restore();
    ZLGraphicsScene::drawBackground(painter, exposed);
}

// Shows notes of the other singing patterns, on every singing track, as thin bars for orientation.
// The open pattern is skipped.
void PianoScene::DrawReferenceNotes(QPainter* painter, const QRectF& exposed) const {
    const auto work = controller_->document().work();
    if (!work) {
        return;
    }
    const double px = controller_->PixelsPerTick();
    const double h = scale_y_->pixels_per_unit();
    const int left = static_cast<int>(exposed.left() / px);
    const int right = static_cast<int>(exposed.right() / px);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setOpacity(0.38);
    for (int t = 0; t < work->GetTrackCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<SingTrack>(work->GetTrack(t));
        if (!track) {
            continue;
        }
        painter->setBrush(QColor(track->color()));
        for (int p = 0; p < track->GetPatternCount(); ++p) {
            const auto pattern = std::dynamic_pointer_cast<SingPattern>(track->GetPattern(p));
            if (!pattern || pattern == controller_->pattern()) {
                continue;
            }
            for (int n = 0; n < pattern->GetNoteCount(); ++n) {
                const Note& note = *pattern->GetNote(n);
                if (!note.IsValid()) {
                    continue;
                }
                const int s = pattern->real_pos() + note.start_pos();
                const int e = s + note.width_pos();
                // Draws a note if its span touches the exposed ticks, including one that starts
                // before them and ends after them.
                if (std::min(right, e) >= std::max(left, s)) {
                    // A bar 3 high in the middle of its row: key 60 is centred at 67.5 rows from
                    // the top.
                    painter->drawRect(QRectF(s * px, (128 - (note.key_index() + 0.5)) * h - 1.5, note.width_pos() * px, 3));
                }
            }
        }
    }
}

void PianoScene::drawForeground(QPainter* painter, const QRectF& exposed) {
    ZLGraphicsScene::drawForeground(painter, exposed);
    pitch_editor_->DrawForeground(painter, exposed);
    const double h = scale_y_->pixels_per_unit();
    const QRectF scene = sceneRect();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    painter->setOpacity(0.24);
    // From the upper edge of key 95 to the lower edge of key 24, that is rows 32 to 104. The two
    // side shades further down stay within this band, so they do not darken the outer rows twice.
    const double band_top = (127 - kHighestKey) * h;
    const double band_bottom = (128 - kLowestKey) * h;
    DrawRectInRowBands(painter, QRectF(exposed.left(), scene.top(), exposed.width(), band_top - scene.top()));
    DrawRectInRowBands(painter, QRectF(exposed.left(), band_bottom, exposed.width(), scene.bottom() - band_bottom));
    const auto& pattern = controller_->pattern();
    if (controller_->HasPattern()) {
        const double px = controller_->PixelsPerTick();
        const double ps = pattern->real_pos() * px;
        // Added as double, so a long pattern late in the work cannot overflow int.
        const double pe = (double(pattern->real_pos()) + pattern->real_dur()) * px;
        const double band_height = band_bottom - band_top;
        if (ps > exposed.left()) {
            DrawRectInRowBands(painter, QRectF(exposed.left(), band_top, ps - exposed.left(), band_height));
        }
        if (pe < exposed.right()) {
            DrawRectInRowBands(painter, QRectF(pe, band_top, exposed.right() - pe, band_height));
        }
        // The part that plays, inside the full span. With position 960, length 1920, play start
        // 480 and play length 960, the pattern covers 960 to 2880 and plays 1440 to 2400; the two
        // trimmed ends get the lighter shade.
        const double cs = (double(pattern->real_pos()) + pattern->play_pos()) * px;
        const double ce = (double(pattern->real_pos()) + pattern->play_pos() + pattern->play_dur()) * px;
        painter->setOpacity(0.12);
        if (cs > exposed.left() && cs > ps) {
            DrawRectInRowBands(painter, QRectF(ps, band_top, cs - ps, band_height));
        }
        if (ce < exposed.right() && pe > ce) {
            DrawRectInRowBands(painter, QRectF(ce, band_top, pe - ce, band_height));
        }
        painter->setOpacity(0.4);
        // The track is used unchecked, so an open pattern must come with its track.
        painter->setBrush(QColor(controller_->track()->color()));
        DrawRectInRowBands(painter, QRectF(cs - 0.5, scene.top(), 1, scene.height()));
        DrawRectInRowBands(painter, QRectF(ce - 0.5, scene.top(), 1, scene.height()));
    } else {
        // With no pattern open the whole exposed area is dimmed, on top of the shading already
        // laid over the outer rows.
        painter->setOpacity(0.3);
        DrawRectInRowBands(painter, exposed);
    }
    painter->restore();
}

}  // namespace zerlin
