#include "view/track/item/base_pattern_item.h"

#include <QObject>
#include <QPainter>
#include <QUndoCommand>

#include "center/user_work_center.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/track_scale_y_axis.h"
#include "view/track/track_state.h"
#include "view/undo/command/pattern_changed_cmd.h"
#include "view/undo/command/pattern_geometry_cmd.h"
#include "view/undo/command/pattern_mute_cmd.h"
#include "view/undo/command/pattern_name_cmd.h"
#include "works/bean/pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

BasePatternItem::BasePatternItem(TrackState* state, std::shared_ptr<Track> track, std::shared_ptr<Pattern> pattern,
                                 QGraphicsItem* parent)
    : QGraphicsItem(parent), state_(state), track_(std::move(track)), pattern_(std::move(pattern)) {
    // Selectable only: moves are made here as pending edits, never by Qt.
    setFlags(QGraphicsItem::ItemIsSelectable);
    setAcceptHoverEvents(true);
}

BasePatternItem::~BasePatternItem() = default;

int BasePatternItem::GetRealPos() const { return editing_ ? pending_real_pos_ : ModelRealPos(); }

int BasePatternItem::GetPlayPos() const { return editing_ ? pending_play_pos_ : ModelPlayPos(); }

int BasePatternItem::GetLength() const { return editing_ ? pending_play_length_ : ModelLength(); }

int BasePatternItem::GetStartTick() const {
    return editing_ ? pending_real_pos_ + pending_play_pos_ : ModelRealPos() + ModelPlayPos();
}

int BasePatternItem::GetTrackIndex() const { return editing_ ? pending_track_index_ : GetCurrentTrackIndex(); }

int BasePatternItem::GetCurrentTrackIndex() const {
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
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
    if (isSelected()) {
        return {-1, -1, width + 2, height + 2};
    }
    return {0, 0, width, height};
}

// The plain frame in the track colour with the name; the full painting comes with the items' looks.
void BasePatternItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/) {
    const QRectF frame(0, 0, GetLength() * PixelsPerTick(), RowHeight() - 4);
    QColor color(track_ ? track_->color() : QString());
    if (!color.isValid()) {
        color = QColor(0x50, 0xB9, 0xFA);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(isSelected() ? QPen(Qt::white, 1) : Qt::NoPen);
    color.setAlphaF(pattern_->is_mute() ? 0.3 : 0.6);
    painter->setBrush(color);
    painter->drawRoundedRect(frame, 4, 4);
    painter->setPen(Qt::white);
    painter->drawText(frame.adjusted(6, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, pattern_->GetName());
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
    pending_track_index_ = GetCurrentTrackIndex();
}

bool BasePatternItem::IsTargetTrackValid() const {
    const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
    if (!work || pending_track_index_ < 0 || pending_track_index_ >= work->GetTrackCount() || !track_) {
        return false;
    }
    const auto target = work->GetTrack(pending_track_index_);
    if (!target || target->type() != track_->type()) {
        return false;
    }
    const auto own_sing = std::dynamic_pointer_cast<SingTrack>(track_);
    const auto target_sing = std::dynamic_pointer_cast<SingTrack>(target);
    return !own_sing || !target_sing || own_sing->is_rap_track() == target_sing->is_rap_track();
}

void BasePatternItem::CommitEdit(int kind, QUndoCommand* parent) {
    if (!editing_) {
        return;
    }
    const bool valid = IsTargetTrackValid();
    auto name_change = [kind, parent](const QString& text) {
        if (kind != 0) {
            parent->setText(text);
        }
    };
    if (valid) {
        if (pending_play_length_ > pending_real_length_ - pending_play_pos_) {
            pending_real_length_ = pending_play_pos_ + pending_play_length_;
        }
        const Pattern& model = *pattern_;
        if (pending_real_pos_ != model.real_pos() || pending_play_pos_ != model.play_pos() ||
            pending_play_length_ != model.play_dur() || pending_real_length_ != model.real_dur()) {
            auto* geometry = new PatternGeometryCmd(state_, pattern_, parent);
            geometry->SetOldGeometry(model.real_pos(), model.real_dur(), model.play_pos(), model.play_dur());
            geometry->SetNewGeometry(pending_real_pos_, pending_real_length_, pending_play_pos_, pending_play_length_);
            name_change(QObject::tr("分片位置、长度改变"));
        }
        const int current_index = GetCurrentTrackIndex();
        if (pending_track_index_ != current_index) {
            const auto work = UserWorkCenter::GetInstance()->GetCurrentWork();
            auto* remove = new PatternChangedCmd(state_, track_, pattern_, parent);
            remove->SetDelete(true);
            auto* add = new PatternChangedCmd(state_, work->GetTrack(pending_track_index_), pattern_, parent);
            add->SetDelete(false);
            name_change(QObject::tr("移动分片到其他轨道"));
        }
        if (pending_name_ != pattern_->GetName()) {
            auto* rename = new PatternNameCmd(state_, pattern_, parent);
            rename->old_name = pattern_->GetName();
            rename->new_name = pending_name_;
            name_change(QObject::tr("分片名称修改"));
        }
        if (pending_mute_ != pattern_->is_mute()) {
            auto* mute = new PatternMuteCmd(state_, pattern_, parent);
            mute->SetOldMute(pattern_->is_mute());
            mute->SetNewMute(pending_mute_);
            name_change(QObject::tr("分片静音操作"));
        }
    }
    editing_ = false;
    if (!valid) {
        UpdateGeometry();
    }
}

}  // namespace zerlin
