/*
 * Shows one pattern as a scene item and turns mouse gestures on it into pending edits. A left
 * press arms the selected pattern items, the first move past the drag distance picks moving or
 * resizing, and the helper objects then carry out the drag. The release passes control to
 * TrackState; CommitEdit is the step that compares the pending values with the model and creates
 * undo commands for the differences. Position, size and painting go through the same getters,
 * which is why a drag is visible before the model changes.
 */
#include "view/track/item/base_pattern_item.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QUndoCommand>

#include <cmath>

#include "audio/audio_control.h"
#include "document/document.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/theme/palette.h"
#include "view/track/item/pattern_move_op.h"
#include "view/track/item/pattern_resize_op.h"
#include "view/track/track_state.h"
#include "edit/command/pattern_changed_command.h"
#include "edit/command/pattern_geometry_command.h"
#include "edit/command/pattern_mute_command.h"
#include "edit/command/pattern_name_command.h"
#include "works/bean/pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {
namespace {

constexpr double kEdgePixels = 4.0;
const QColor kSilencedColor = theme::Colour(THEME_HANDLE);
const QColor kMisplacedColor = theme::Colour(THEME_ERROR);
const QColor kNameColor = theme::Colour(THEME_TEXT_LIGHT);

}  // namespace

BasePatternItem::BasePatternItem(TrackState* state, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                                 QGraphicsItem* parent)
    : QGraphicsItem(parent),
      state_(state),
      track_(std::move(track)),
      pattern_(std::move(pattern)),
      move_op_(new PatternMoveOp(state)),
      resize_op_(new PatternResizeOp(state)) {
    // Selectable only: moves are made here as pending edits, never by Qt.
    setFlags(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
}

BasePatternItem::~BasePatternItem() {
    delete move_op_;
    delete resize_op_;
}

int BasePatternItem::GetRealPos() const { return editing_ ? pending_real_pos_ : ModelRealPos(); }

int BasePatternItem::GetPlayPos() const { return editing_ ? pending_play_pos_ : ModelPlayPos(); }

int BasePatternItem::GetLength() const { return editing_ ? pending_play_length_ : ModelLength(); }

int BasePatternItem::GetStartTick() const {
    return editing_ ? pending_real_pos_ + pending_play_pos_ : ModelRealPos() + ModelPlayPos();
}

int BasePatternItem::GetTrackIndex() const { return editing_ ? pending_track_index_ : GetCurrentTrackIndex(); }

int BasePatternItem::GetCurrentTrackIndex() const {
    const auto work = state_->document().work();
    return work ? work->GetTrackIndex(track_) : -1;
}

double BasePatternItem::PixelsPerTick() const {
    const ScaledXAxis* scale = state_->GetTimeScale();
    return scale != nullptr ? scale->pixels_per_unit() : ScaledXAxis::kUnit;
}

int BasePatternItem::RowHeight() const {
    const TrackScaleYAxis* scale = state_->GetTrackHeightScale();
    return static_cast<int>(scale != nullptr ? scale->pixels_per_unit() : TrackScaleYAxis::kUnit);
}

void BasePatternItem::UpdatePosition() {
    const TrackScaleYAxis* scale = state_->GetTrackHeightScale();
    const double top = scale != nullptr ? scale->control_area_height() : 0.0;
    // Rows start below the control area: with rows of 60 px and an area of 30 px, track index 2
    // gives y = 60 * 2 + 30 = 150.
    setPos(GetStartTick() * PixelsPerTick(), RowHeight() * GetTrackIndex() + top);
}

void BasePatternItem::UpdateGeometry() {
    prepareGeometryChange();
    UpdatePosition();
    update();
}

QRectF BasePatternItem::boundingRect() const {
    const double width = GetLength() * PixelsPerTick();
    const double height = RowHeight() - 4;
    // The selection outline is drawn with a 2 px pen, half of which falls outside the frame, so a
    // selected item claims 1 px more on each side.
    if (isSelected()) {
        return {-1, -1, width + 2, height + 2};
    }
    return {0, 0, width, height};
}

void BasePatternItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    const QRectF frame(0, 4, GetLength() * PixelsPerTick(), RowHeight() - 8);
    const auto work = state_->document().work();
    const bool silenced = pattern_->is_mute() || (work && work->IsTrackSilenced(track_));

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setOpacity(0.8);
    painter->setBrush(silenced ? kSilencedColor : QColor(track_ ? track_->color() : QString()));
    painter->drawRoundedRect(frame, 1, 1);

    painter->setPen(QPen(Qt::white, 2));
    painter->setOpacity(1);
    if (isSelected()) {
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, 1, 1);
    }

    PaintContent(frame, painter, option, widget, silenced);

    QFont font;
    font.setPointSize(9);
    painter->setFont(font);
    painter->setPen(kNameColor);
    painter->drawText(QRectF(4, 8, GetLength() * PixelsPerTick() - 4, 12), Qt::AlignLeft | Qt::AlignVCenter,
                      pattern_->GetName());

    const bool misplaced = editing_ && !IsTargetTrackValid();
    if (!misplaced && !silenced) {
        return;
    }
    // Misplaced takes precedence over silenced. Both branches leave the opacity at 0.5, and the
    // icon below is drawn with it.
    if (misplaced) {
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(kMisplacedColor);
        painter->setOpacity(0.5);
        painter->drawRoundedRect(frame, 1, 1);
    } else {
        painter->setOpacity(0.5);
    }
    static const QString kMuteIcon = QStringLiteral(":/img/menu/mute");
    const QRectF icon(frame.center() - QPointF(12, 12), QSizeF(24, 24));
    painter->drawPixmap(icon, QPixmap(kMuteIcon), QRectF());
}

int BasePatternItem::EdgeAt(double x) const {
    // The left edge is tested first, so where the two zones overlap on a narrow item the head
    // wins: at a width of 6 px, x = 3 is within 4 px of both ends and gives -1.
    if (std::abs(x) < kEdgePixels) {
        return -1;
    }
    if (std::abs(x - GetLength() * PixelsPerTick()) < kEdgePixels) {
        return 1;
    }
    return 0;
}

void BasePatternItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsItem::hoverMoveEvent(event);
    setCursor(EdgeAt(event->pos().x()) != 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void BasePatternItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        // A right press on an unselected item makes it the whole selection, while one on a
        // selected item keeps the group; the menu itself waits for the release.
        if (!isSelected() && scene() != nullptr) {
            scene()->clearSelection();
            setSelected(true);
        }
        event->accept();
        return;
    }
    // Qt updates the selection in this call, so the loop below must come after it to see an item
    // that this press selected.
    QGraphicsItem::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || scene() == nullptr) {
        return;
    }
    // Each selected pattern item records its own start, because PatternMoveOp moves the group by
    // adding one shared shift to each press_real_pos.
    for (QGraphicsItem* selected : scene()->selectedItems()) {
        if (auto* item = dynamic_cast<BasePatternItem*>(selected)) {
            item->edit_state_ = kPressed;
            item->press_real_pos_ = item->pattern_->real_pos();
            item->press_point_ = event->scenePos();
        }
    }
}

void BasePatternItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
    if (edit_state_ == kPressed && scene() != nullptr && !scene()->selectedItems().isEmpty() &&
        (press_point_ - event->scenePos()).manhattanLength() > QApplication::startDragDistance()) {
        // The gesture is chosen by where the button went down, not by where the pointer is now: a
        // press at item x = 2 dragged to x = 30 is still a head resize. After this the state is no
        // longer kPressed, so the choice holds for the rest of the gesture.
        const int edge = EdgeAt(mapFromScene(press_point_).x());
        edit_state_ = edge < 0 ? kResizingHead : edge > 0 ? kResizingTail : kMoving;
    }
    switch (edit_state_) {
        case kMoving: move_op_->Move(event, this); break;
        case kResizingHead: resize_op_->ResizeHead(event, this); break;
        case kResizingTail: resize_op_->ResizeTail(event, this); break;
        default: break;
    }
    if (edit_state_ != kIdle && scene() != nullptr) {
        scene()->update();
    }
}

void BasePatternItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    AudioControl* transport = AudioControl::GetInstance();
    if (!transport->CanOperate()) {
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
    TrackState* state = state_;
    // A left release also seeks, at the end of a drag as well as after a plain click, but not
    // during playback.
    if (event->button() == Qt::LeftButton && !transport->IsPlaying()) {
        const ScaledXAxis* scale = state->GetTimeScale();
        const double s = scale != nullptr ? scale->pixels_per_unit() : ScaledXAxis::kUnit;
        const int tick = static_cast<int>(event->scenePos().x() / s);
        // SnapTick leaves the tick raw with Ctrl held or snapping off.
        transport->SeekToTick(scale != nullptr ? scale->SnapTick(tick, false) : tick);
    }
    edit_state_ = kIdle;
    const bool right = event->button() == Qt::RightButton;
    if (right) {
        event->accept();
    }
    // A move to another track replaces this item: nothing below may touch it.
    state->CommitPatternEdits(1, nullptr);
    if (right) {
        state->ShowPatternMenu();
    }
}

void BasePatternItem::BeginEdit() {
    if (editing_) {
        return;
    }
    editing_ = true;
    pending_real_pos_ = pattern_->real_pos();
    pending_play_pos_ = std::max(pattern_->play_pos(), 0);
    pending_play_length_ = pattern_->play_dur();
    pending_real_length_ = pattern_->real_dur();
    pending_name_ = pattern_->GetName();
    pending_mute_ = pattern_->is_mute();
    // GetTrackIndex would not do here: editing_ is already true, so it would answer the pending
    // index that is about to be replaced.
    pending_track_index_ = GetCurrentTrackIndex();
}

void BasePatternItem::CancelEdit() {
    // Cleared before UpdateGeometry, whose getters would otherwise still answer the pending
    // values.
    editing_ = false;
    edit_state_ = kIdle;
    UpdateGeometry();
}

bool BasePatternItem::IsTargetTrackValid() const {
    const auto work = state_->document().work();
    if (!work || pending_track_index_ < 0 || pending_track_index_ >= work->GetTrackCount() || !track_) {
        return false;
    }
    const auto target = work->GetTrack(pending_track_index_);
    if (!target || target->type() != track_->type()) {
        return false;
    }
    const auto own_sing = std::dynamic_pointer_cast<SingTrack>(track_);
    const auto target_sing = std::dynamic_pointer_cast<SingTrack>(target);
    // The rap flag matters only when both are singing tracks; for other kinds the equal type is
    // enough.
    return !own_sing || !target_sing || own_sing->is_rap_track() == target_sing->is_rap_track();
}

void BasePatternItem::CommitEdit(int kind, QUndoCommand* parent) {
    if (!editing_) {
        return;
    }
    const bool valid = IsTargetTrackValid();
    // Each call overwrites the parent's text, so with several changes the last one in the order
    // geometry, track, name, mute gives the undo entry its text. A kind other than 0 needs a
    // non-null parent as soon as something has changed.
    auto name_change = [kind, parent](const QString& text) {
        if (kind != 0) {
            parent->setText(text);
        }
    };
    if (valid) {
        // The content must reach at least to the end of the shown window: with a real length of
        // 1920, a play offset of 480 and a play length of 1600, the 1440 ticks left are too few,
        // so the real length becomes 2080. This runs before the comparison so that the longer
        // content counts as a change.
        if (pending_play_length_ > pending_real_length_ - pending_play_pos_) {
            pending_real_length_ = pending_play_pos_ + pending_play_length_;
        }
        const Pattern& model = *pattern_;
        const bool moved = pending_real_pos_ != model.real_pos() || pending_play_pos_ != model.play_pos() ||
                           pending_play_length_ != model.play_dur() || pending_real_length_ != model.real_dur();
        // A stretch past the work's bounds would save and never open again.
        const qint64 growth = model.type() == Pattern::kTypeSing ? pending_real_length_ - model.real_dur() : 0;
        if (moved && (state_->RefuseBrokenLimit(CheckPatternRange(pending_real_pos_, pending_real_length_,
                                                                  pending_play_pos_, pending_play_length_)) ||
                      (growth > 0 && state_->RefuseNewSingPatterns(growth, pending_real_length_, 0, 0)))) {
            state_->UpdatePatternGeometry(pattern_);
        } else if (moved) {
            // The command is handed over through the parent, which as a QUndoCommand owns its
            // children, so nothing is deleted here. The old geometry is read from the model, which
            // creating the command must not have changed yet.
            auto* geometry = new PatternGeometryCommand(state_->document(), pattern_, parent);
            geometry->SetOldGeometry(model.real_pos(), model.real_dur(), model.play_pos(), model.play_dur());
            geometry->SetNewGeometry(pending_real_pos_, pending_real_length_, pending_play_pos_, pending_play_length_);
            name_change(QObject::tr("分片位置、长度改变"));
        }
        const int current_index = GetCurrentTrackIndex();
        if (pending_track_index_ != current_index) {
            const auto work = state_->document().work();
            // Changing tracks is a removal and an insertion of the same pattern object. Qt runs
            // child commands in creation order on redo and in reverse on undo, so the pattern
            // leaves one track before it enters the other in both directions.
            auto* remove = new PatternChangedCommand(state_->document(), track_, pattern_, parent);
            remove->SetDelete(true);
            auto* add =
                new PatternChangedCommand(state_->document(), work->GetTrack(pending_track_index_), pattern_, parent);
            add->SetDelete(false);
            name_change(QObject::tr("移动分片到其他轨道"));
        }
        if (pending_name_ != pattern_->GetName()) {
            auto* rename = new PatternNameCommand(state_->document(), pattern_, parent);
            rename->old_name = pattern_->GetName();
            rename->new_name = pending_name_;
            name_change(QObject::tr("分片名称修改"));
        }
        if (pending_mute_ != pattern_->is_mute()) {
            auto* mute = new PatternMuteCommand(state_->document(), pattern_, parent);
            mute->SetOldMute(pattern_->is_mute());
            mute->SetNewMute(pending_mute_);
            name_change(QObject::tr("分片静音操作"));
        }
    }
    // Editing ends before the refresh, so UpdateGeometry puts a pattern dropped on an unsuitable
    // track back at its model position and row.
    editing_ = false;
    if (!valid) {
        UpdateGeometry();
    }
}

}  // namespace zerlin
