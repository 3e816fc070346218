/*
 * Draws the rendered and the hand-drawn pitch of the open pattern and sends mouse input to the
 * tool chosen in the menu. Pen and eraser are handled here: a press copies the curve, moves write
 * straight into the live curve under the document lock, and the release records the touched span
 * as one command. Cancelling copies the touched ticks back from the press copy instead. The
 * anchor, vibrato and brush tools get their events and their paint call forwarded. DrawForeground
 * samples both curves once per pixel column and hands the rows to PaintRows.
 */
#include "view/piano/pitch/pitch_line_editor.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/params/curve_edit_command.h"
#include "view/piano/params/row_smoothing.h"
#include "view/piano/piano_scene.h"
#include "view/piano/piano_state.h"
#include "view/piano/pitch/anchor_layer.h"
#include "view/piano/pitch/brush_layer.h"
#include "view/piano/pitch/vibrato_layer.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {
constexpr int kPitchCurve = 0;
// PaintRows takes rows at or below 0 as gaps, so this value breaks the line at a column without
// pitch.
constexpr float kNoRow = -1.0f;
}  // namespace

bool CanEditPitch(const PianoState& owner) {
    if (!owner.HasPattern()) {
        return false;
    }
    return !owner.pattern()->is_range_changed() || AudioControl::GetInstance()->CanOperate();
}

void RequestPitchRendering() {
    AudioControl* audio = AudioControl::GetInstance();
    if (audio->IsPlaying()) {
        audio->Play();
    } else {
        audio->RequestParams(false);
    }
}

// scene_ is null when the scene is not a PianoScene, so the repaints below test it.
PitchLineEditor::PitchLineEditor(PianoState* owner, QGraphicsScene* scene)
    : QObject(scene), time_axis_(owner->scale_x()), pitch_axis_(owner->scale_y()),
      scene_(qobject_cast<PianoScene*>(scene)), owner_(owner),
      anchor_layer_(new AnchorLayer(scene, owner, owner->scale_x(), owner->scale_y())),
      vibrato_layer_(new VibratoLayer(scene, owner)), brush_layer_(new BrushLayer(scene, owner)) {}

// Needs an open pattern. With 0.5 pixels per tick and a pattern at 480, x = 300 gives tick 120 and
// x = 200 gives -80.
int PitchLineEditor::TickAt(double x) const {
    return static_cast<int>(x / owner_->PixelsPerTick()) - owner_->pattern()->real_pos();
}

// ==== Mouse

void PitchLineEditor::MousePress(QGraphicsSceneMouseEvent* event) {
    // Read before the edit check, so painting and the release follow the chosen tool even when the
    // press is refused.
    tool_ = MenuEditObj::GetInstance()->GetTool(kPitchArea);
    if (!CanEditPitch(*owner_)) {
        return;
    }
    switch (tool_) {
        case kPitchPen:
        case kPitchEraser: {
            const auto& pattern = owner_->pattern();
            pressed_ = true;
            stroke_pattern_ = pattern;
            last_position_ = event->scenePos();
            // Moves overwrite the live curve, so this copy is the only source of the old values
            // for undo and for CancelStroke.
            press_curve_ = pattern->CopyCurve(kPitchCurve);
            press_tick_ = std::clamp(TickAt(event->scenePos().x()), 0, pattern->real_dur());
            touched_min_ = press_tick_;
            touched_max_ = press_tick_;
            break;
        }
        case kPitchAnchor: anchor_layer_->Press(event); break;
        case kPitchVibrato: vibrato_layer_->Press(event); break;
        case kPitchBrush: brush_layer_->Press(event); break;
        default: break;
    }
}

void PitchLineEditor::MouseMove(QGraphicsSceneMouseEvent* event) {
    tool_ = MenuEditObj::GetInstance()->GetTool(kPitchArea);
    switch (tool_) {
        case kPitchPen:
        case kPitchEraser:
            // TickAt measures from the open pattern, so a stroke must not go on once another one
            // is open.
            if (pressed_ && owner_->pattern() == stroke_pattern_) {
                MoveStroke(event->scenePos());
            }
            break;
        case kPitchAnchor: anchor_layer_->Move(event); break;
        case kPitchVibrato: vibrato_layer_->Move(event); break;
        case kPitchBrush: brush_layer_->Move(event); break;
        default: break;
    }
}

void PitchLineEditor::MoveStroke(QPointF pos) {
    const auto& pattern = owner_->pattern();
    const int real_dur = pattern->real_dur();
    const int a = std::clamp(TickAt(last_position_.x()), 0, real_dur);
    const int b = std::min(real_dur, TickAt(pos.x()));
    // Left of the pattern the segment is dropped and last_position_ stays, so the next one starts
    // from the last accepted point.
    if (b < 0) {
        return;
    }
    const double row = owner_->RowHeight();
    // The top of the scene is pitch 128 and each row is one semitone: with rows of 10, y = 680
    // gives 128 - 68 = 60.
    const double pa = 128.0 - last_position_.y() / row;
    const double pb = 128.0 - pos.y() / row;
    {
        // The stroke writes the live curve, which the rendering threads read; its command comes
        // at the release.
        const DocumentLock lock = owner_->document().Lock();
        QList<float>& curve = pattern->GetCurve(kPitchCurve);
        const int last = static_cast<int>(curve.size()) - 1;
        const int step = b >= a ? 1 : -1;
        // Runs in either direction and tests for the end after writing, so both end ticks are
        // covered and a segment within one tick is written once.
        for (int i = a;; i += step) {
            // b may equal the pattern's length, which can lie past the last curve entry.
            if (i <= last) {
                if (tool_ == kPitchEraser) {
                    curve[i] = -1.0f;
                } else {
                    // Straight line between the two pointer positions: from tick 10 at 60 to tick
                    // 14 at 62, tick 11 gets 60.5. A segment within one tick would divide by zero,
                    // so it takes the earlier pitch.
                    curve[i] = static_cast<float>(a == b ? pa : pa + (pb - pa) * (i - a) / static_cast<double>(b - a));
                }
            }
            if (i == b) {
                break;
            }
        }
    }
    touched_min_ = std::min({touched_min_, a, b});
    touched_max_ = std::max({touched_max_, a, b});
    last_position_ = pos;
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void PitchLineEditor::MouseRelease(QGraphicsSceneMouseEvent* event) {
    switch (tool_) {
        case kPitchPen:
        case kPitchEraser:
            if (pressed_) {
                ReleaseStroke();
            }
            break;
        case kPitchAnchor: anchor_layer_->Release(event); break;
        case kPitchVibrato: vibrato_layer_->Release(event); break;
        case kPitchBrush: brush_layer_->Release(event); break;
        default: break;
    }
}

void PitchLineEditor::CancelStroke() {
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    const std::shared_ptr<SingPattern> pattern = std::move(stroke_pattern_);
    stroke_pattern_.reset();
    if (!pattern) {
        return;
    }
    {
        const DocumentLock lock = owner_->document().Lock();
        QList<float>& curve = pattern->GetCurve(kPitchCurve);
        // touched_max_ is inclusive and may lie past the data, so the copy stops at the end of the
        // shorter list.
        const int end = std::min<int>(touched_max_, static_cast<int>(std::min(curve.size(), press_curve_.size())) - 1);
        for (int i = std::max(touched_min_, 0); i <= end; ++i) {
            curve[i] = press_curve_[i];
        }
    }
    if (scene_ != nullptr) {
        scene_->update();
    }
}

void PitchLineEditor::ReleaseStroke() {
    pressed_ = false;
    const std::shared_ptr<SingPattern> pattern = std::move(stroke_pattern_);
    stroke_pattern_.reset();
    if (!pattern || pattern != owner_->pattern()) {
        return;
    }
    // Uses the last accepted move rather than the release event, since nothing was drawn beyond
    // that point.
    release_tick_ = std::max(0, std::min(pattern->real_dur(), TickAt(last_position_.x())));
    // The whole span the stroke wrote, so that undo restores every tick it changed.
    const int start = std::min({press_tick_, release_tick_, touched_min_});
    const int end = std::max({press_tick_, release_tick_, touched_max_});
    // Both ends are included: ticks 5 to 9 make 5 values. mid() cuts the old and new lists at the
    // end of their curves.
    const int n = end - start + 1;
    old_values_ = press_curve_.mid(start, n);
    new_values_ = pattern->GetCurve(kPitchCurve).mid(start, n);
    // A click or a double-click draws nothing new: no undo step, nothing to render.
    if (old_values_ == new_values_) {
        return;
    }
    owner_->document().Execute(
        new CurveEditCommand(owner_->document(), pattern, start, kPitchCurve, old_values_, new_values_));
    RequestPitchRendering();
}

// ==== Painting

void PitchLineEditor::DrawForeground(QPainter* painter, const QRectF& exposed) {
    // The curves are hidden, not just locked, while CanEditPitch refuses edits.
    if (!owner_->HasPattern() || !owner_->pitch_mode() || exposed.width() <= 6 || !CanEditPitch(*owner_)) {
        return;
    }
    const SingPattern& pattern = *owner_->pattern();
    const double px = owner_->PixelsPerTick();
    const double row = owner_->RowHeight();
    // Only the played part is painted. With a pattern at 100, play_pos 20, play_dur 400 and 0.5
    // pixels per tick, it runs from x = 60 to x = 260.
    const double span_start = (double(pattern.real_pos()) + pattern.play_pos()) * px;
    const double span_end = (double(pattern.real_pos()) + pattern.play_pos() + pattern.play_dur()) * px;
    const int left = static_cast<int>(std::lround(std::max(exposed.left(), span_start)));
    const int right = static_cast<int>(std::lround(std::min(exposed.right(), span_end)));
    if (left >= right) {
        return;
    }
    const int count = right - left;
    // One entry per pixel column from left; index j stands for x = left + j in both lists.
    rendered_rows_.fill(kNoRow, count);
    edited_rows_.fill(kNoRow, count);
    const auto work = owner_->document().work();
    const QList<float>& curve = pattern.GetCurve(kPitchCurve);
    int previous_tick = -1;
    float predicted = -1.0f;
    for (int j = 0; j < count; ++j) {
        const int raw = static_cast<int>((left + j) / px) - pattern.real_pos();
        // The rendered pitch is looked up at the clamped tick, while the drawn curve below uses
        // the raw tick with its own bounds check, so it is not extended past its data.
        const int tick = std::clamp(raw, 0, pattern.real_dur());
        // Several columns share a tick when zoomed in; the lookup takes a lock.
        if (tick != previous_tick) {
            predicted = work ? work->GetRenderedCurveValue(pattern.pattern_id(), kPitchCurve, tick) : -1.0f;
            previous_tick = tick;
        }
        if (predicted > 0) {
            rendered_rows_[j] = static_cast<float>((128.0 - predicted) * row);
        }
        if (raw >= 0 && raw < curve.size() && curve[raw] > 0) {
            edited_rows_[j] = static_cast<float>((128.0 - curve[raw]) * row);
        }
    }
    SmoothRows(rendered_rows_, count);
    SmoothRows(edited_rows_, count);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // The rendered line goes first so that the drawn one lies on top where they meet.
    painter->setPen(QPen(theme::Colour(THEME_CURVE_RENDERED), 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    PaintRows(painter, rendered_rows_, left);
    painter->setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    PaintRows(painter, edited_rows_, left);
    switch (tool_) {
        case kPitchAnchor: anchor_layer_->Paint(painter); break;
        case kPitchVibrato: vibrato_layer_->Paint(painter); break;
        // The band sets no pen of its own and is outlined with the white one still set here.
        case kPitchBrush: brush_layer_->Paint(painter, exposed); break;
        default: break;
    }
    painter->restore();
}

void PitchLineEditor::PaintRows(QPainter* painter, const QList<float>& rows, int left) const {
    QPainterPath path;
    bool open = false;
    for (int j = 0; j + 1 < rows.size(); ++j) {
        // A segment needs a pitch at both ends. Rows 5, 6, -1, 7, 8 give two pieces, columns 0 to
        // 1 and 3 to 4; a single column between gaps is not drawn. moveTo at the next valid pair
        // keeps the gap from being bridged.
        if (rows[j] <= 0 || rows[j + 1] <= 0) {
            open = false;
            continue;
        }
        if (!open) {
            path.moveTo(left + j, rows[j]);
            open = true;
        }
        path.lineTo(left + j + 1, rows[j + 1]);
    }
    painter->drawPath(path);
}

}  // namespace zerlin
