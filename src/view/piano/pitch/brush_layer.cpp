/*
 * Fills gaps in the drawn pitch of the open pattern with the rendered pitch along a horizontal
 * mouse sweep. Press stores where the sweep began, Move only updates its far end for the band
 * shown by Paint, and Release does the edit. Release turns both ends into ticks, writes the live
 * curve under the document lock and then records a command with the values from before and after,
 * so the command meets a curve that already holds its new values.
 */
#include "view/piano/pitch/brush_layer.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/params/curve_edit_command.h"
#include "view/piano/piano_state.h"
#include "view/piano/pitch/pitch_line_editor.h"
#include "view/theme/palette.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {
bool IsDrawnPitch(float value) { return value >= 0 && value <= 127; }
}  // namespace

BrushLayer::BrushLayer(QGraphicsScene* scene, PianoState* owner) : QObject(scene), owner_(owner), scene_(scene) {
    // The curve is written only at the release, so dropping an unfinished sweep needs no
    // restoring.
    connect(owner_, &PianoState::SnClearState, this, [this] { pressed_ = false; });
}

void BrushLayer::Press(QGraphicsSceneMouseEvent* event) {
    if (!owner_->HasPattern()) {
        return;
    }
    press_position_ = event->scenePos();
    paint_press_position_ = event->scenePos();
    current_position_ = event->scenePos();
    pressed_ = true;
}

void BrushLayer::Move(QGraphicsSceneMouseEvent* event) {
    current_position_ = event->scenePos();
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void BrushLayer::Release(QGraphicsSceneMouseEvent* event) {
    // A release whose press never reached us (outside the pattern) has no sweep.
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    current_position_ = event->scenePos();
    const auto pattern = owner_->pattern();
    const auto work = owner_->document().work();
    if (!pattern || !work) {
        return;
    }
    const double px = owner_->PixelsPerTick();
    const auto tick_of = [&](double x) {
        // With 0.5 pixels per tick and a pattern at 480, x = 300 gives 600 - 480 = 120. Clamping
        // lets a sweep begin or end outside the pattern.
        return std::clamp(static_cast<int>(x / px) - pattern->real_pos(), 0, pattern->real_dur());
    };
    const int a = tick_of(press_position_.x());
    const int b = tick_of(current_position_.x());
    const int start = std::min(a, b);
    const int end = std::max(a, b);  // not filled
    QList<float>& curve = pattern->GetCurve(0);
    const QList<float> old_values = curve.mid(start, end - start);
    bool changed = false;
    {
        // Written before its command: the rendering threads read the live curve.
        const DocumentLock lock = owner_->document().Lock();
        // The curve may be shorter than the pattern, hence the second bound.
        for (int i = start; i < end && i < curve.size(); ++i) {
            if (IsDrawnPitch(curve[i])) {
                continue;
            }
            const float predicted = work->GetRenderedCurveValue(pattern->pattern_id(), 0, i);
            if (predicted >= 0 && predicted <= 127) {
                curve[i] = predicted;
                changed = true;
            }
        }
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
    // Nothing was filled: each swept tick was already drawn or had no usable prediction.
    if (!changed) {
        return;
    }
    // Recorded so the fill can be undone and is sent to rendering like any stroke.
    owner_->document().Execute(
        new CurveEditCommand(owner_->document(), pattern, start, 0, old_values, curve.mid(start, end - start)));
    RequestPitchRendering();
}

void BrushLayer::Paint(QPainter* painter, const QRectF& exposed) const {
    // Only x counts, so a purely vertical movement shows no band.
    if (!pressed_ || paint_press_position_.x() == current_position_.x()) {
        return;
    }
    const double left = std::min(paint_press_position_.x(), current_position_.x());
    const double right = std::max(paint_press_position_.x(), current_position_.x());
    painter->save();
    painter->setBrush(theme::Colour(THEME_BRUSH_WASH));
    painter->drawRect(QRectF(left, exposed.top(), right - left, exposed.height()));
    painter->restore();
}

}  // namespace zerlin
