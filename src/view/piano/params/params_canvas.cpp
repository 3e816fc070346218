/*
 * Paints parameter curves or rap pitch trends and turns mouse drags into edits of them. A press
 * records the old state, moves write into the live curve or note under the document lock, and the
 * release hands old and new values to the document as one undo command; the trend eraser only
 * marks a span until its release. IsTrendMode chooses between the curve and the trend handlers.
 * TickToX and XToTick link pattern ticks to view pixels for editing and painting alike.
 * PaintCurves fills row buffers with one entry per pixel column, and PaintFaderDots reads the
 * edited rows it leaves behind.
 */
#include "view/piano/params/params_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QUndoCommand>

#include <glog/logging.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_control.h"
#include "center/user_work_center.h"
#include "document/document.h"
#include "document/model_notice.h"
#include "edit/command/params/curve_edit_command.h"
#include "edit/command/params/rap_ctrl_command.h"
#include "view/editor/scaled_x_axis.h"
#include "view/editor/zl_graphics_widget.h"
#include "view/piano/params/row_smoothing.h"
#include "view/piano/piano_state.h"
#include "view/piano/tool_cursor.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/note.h"
#include "works/bean/sing_pattern.h"
#include "works/bean/sing_track.h"
#include "works/bean/work.h"

namespace zerlin {

namespace {

constexpr float kEmptyRow = -1.0f;
constexpr float kBoundEpsilon = 1.0f / (1 << 23);
constexpr int kTrendGrip = 10;
const QColor kEditedColor = theme::Colour(THEME_CURVE_EDITED);
const QColor kRenderedColor = theme::Colour(THEME_CURVE_RENDERED);

// The index is held to 0 to 2, so a type outside that span takes entry 0 or 2 instead of reading
// past the table.
const CurveRange& RangeOf(CurveType type) { return kCurveRanges[std::clamp(type, 0, 2)]; }

// Pixel row of an edited value; volume values outside [0, 2] give the neutral middle row.
float EditedRow(CurveType type, float value, int height) {
    // Volume runs from 0 at the bottom to 2 at the top: at height 100 the value 1 sits on row 50
    // and 1.5 on row 25.
    if (type == kCurveVolume) {
        if (value < 0.0f || value > 2.0f) {
            return 0.5f * static_cast<float>(height);
        }
        return static_cast<float>(height) * (1.0f - value / 2.0f);
    }
    // There is no range check here. At height 100 a value of 0.25 gives row 75, while -1 gives row
    // 200, which InRows rejects, so the caller keeps the row it had.
    return static_cast<float>(height) * (1.0f - value);
}

bool InRows(float row, int height) { return row >= 0.0f && row <= static_cast<float>(height); }

struct Trend {
    float left;
    float right;
    bool user;
};

// The user's pair when both are set, else the service's.
Trend TrendInForce(const Note& note, float set_from) {
    // Both sides have to reach set_from; a note with one side still at -1 falls back to the
    // computed pair as a whole.
    if (note.left_pitch() >= set_from && note.right_pitch() >= set_from) {
        return {note.left_pitch(), note.right_pitch(), true};
    }
    return {note.computed_left_pitch(), note.computed_right_pitch(), false};
}

std::pair<float, float> TrendRange(const SingPattern& pattern, const Note& note) {
    // Type 1 centres the window on the note, so a tonic of 62 gives 52 to 72. Either way the
    // window is 20 wide, and a drag of a given length shifts the pitch by the same amount.
    if (pattern.rap_type() == 1) {
        return {static_cast<float>(note.tonic() - 10), static_cast<float>(note.tonic() + 10)};
    }
    return {50.0f, 70.0f};
}


}  // namespace

ParamsCanvas::ParamsCanvas(QWidget* parent, PianoState* owner, ScaledXAxis* time_axis)
    : QWidget(parent), owner_(owner), time_axis_(time_axis) {
    setAttribute(Qt::WA_MouseTracking);
    RefreshCursor();
    // Changed emits this signal on the shared owner, so an edit in one canvas repaints each canvas
    // built on that owner, this one included.
    connect(owner_, &PianoState::SnParamsWidgetChanged, this, qOverload<>(&QWidget::update));
    const ToolType initial = ToolOfAreaTool(MenuEditObj::GetInstance()->GetTool(kParamsArea), true);
    // A negative result means that the menu's tool has no counterpart here; tool_type_ then keeps
    // its initial value.
    if (initial >= 0) {
        tool_type_ = initial;
    }
    setStyleSheet(QStringLiteral("border: 1px solid " THEME_BORDER));
}

void ParamsCanvas::set_edit_type(CurveType type) {
    // Choosing a curve ends rap editing. IsTrendMode and paintEvent both test rap_edit_, so a
    // leftover true would keep the trend view in place of the chosen curve.
    rap_edit_ = false;
    edit_type_ = type;
}

void ParamsCanvas::set_preview_type(CurveType type) {
    rap_preview_ = false;
    preview_type_ = type;
}

void ParamsCanvas::set_rap_preview_type(bool on) {
    LOG(INFO) << "zerlin::ParamsCanvas::set_rap_preview_type " << on;
    rap_preview_ = on;
}

void ParamsCanvas::set_tool_type(ToolType type) {
    tool_type_ = type;
    RefreshCursor();
}

void ParamsCanvas::RefreshCursor() {
    const qreal ratio = devicePixelRatioF();
    // The shape follows the tool stored in the shared menu object, not tool_type_, so the menu
    // must already hold the new tool for the cursor to match. A tool without a case leaves the
    // cursor as it was.
    switch (MenuEditObj::GetInstance()->GetTool(kParamsArea)) {
        case kAreaToolPen: setCursor(ToolCursor(QStringLiteral(":/cursor/cursor_pen"), ratio)); break;
        case kAreaToolEraser: setCursor(ToolCursor(QStringLiteral(":/cursor/cursor_eraser"), ratio)); break;
        case kAreaToolFader:
        case kAreaToolRap: setCursor(ToolCursor(QStringLiteral(":/cursor/cursor_move_vertical"), ratio)); break;
        default: break;
    }
    update();
}

double ParamsCanvas::TickToX(int tick) const {
    // Ticks count from the pattern, so real_pos is added to reach the timeline. At real_pos 480
    // and 0.5 pixels per unit, tick 20 has scene x 250, which the view then maps to its own
    // coordinates.
    const int real_pos = owner_->pattern() ? owner_->pattern()->real_pos() : 0;
    if (time_axis_ == nullptr) {
        return (real_pos + tick) * ScaledXAxis::kUnit;
    }
    const double scene_x = (real_pos + static_cast<double>(tick)) * time_axis_->pixels_per_unit();
    return time_axis_->view() != nullptr ? ScaledXAxis::MapSceneXToView(time_axis_->view(), scene_x) : scene_x;
}

int ParamsCanvas::XToTick(double x) const {
    const int real_pos = owner_->pattern() ? owner_->pattern()->real_pos() : 0;
    if (time_axis_ == nullptr) {
        return static_cast<int>(x / ScaledXAxis::kUnit) - real_pos;
    }
    const double scene_x =
        time_axis_->view() != nullptr ? ScaledXAxis::MapViewXToScene(time_axis_->view(), x) : x;
    // The quotient is cut to a whole tick before real_pos is taken off: at 2 pixels per unit and
    // real_pos 0, scene x 100 and 101 both give tick 50. Left of the pattern the result is
    // negative, so code that indexes a curve has to clamp or test it.
    return static_cast<int>(scene_x / time_axis_->pixels_per_unit()) - real_pos;
}

bool ParamsCanvas::CanEdit() const {
    if (edit_type_ == kCurveNone || !owner_->HasPattern()) {
        return false;
    }
    // A pattern whose range has changed can be edited only while the audio control permits
    // operation. paintEvent applies the same test before it draws any curve.
    return !owner_->pattern()->is_range_changed() || AudioControl::GetInstance()->CanOperate();
}

bool ParamsCanvas::IsTrendMode() const {
    const int rap = owner_->RapType();
    return rap_edit_ && (rap == 1 || rap == 3);
}

void ParamsCanvas::Changed() { emit owner_->SnParamsWidgetChanged(); }

//==============================================================================
// Mouse

void ParamsCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        MenuEditObj::GetInstance()->ShowToolMenu(rap_edit_ ? kRapArea : kParamsArea, event->globalPosition());
        // While this is set, mouseMoveEvent passes positions to the menu's hover and the drawing
        // tools see none of them; the right button's release clears it.
        picker_open_ = true;
        return;
    }
    if (event->button() != Qt::LeftButton || !CanEdit()) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (IsTrendMode()) {
        PressTrend(event->position().toPoint());
    } else {
        PressCurve(event->position().toPoint());
    }
}

void ParamsCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (picker_open_) {
        MenuEditObj::GetInstance()->UpdateHover(event->globalPosition());
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Positions beyond the left or right edge are skipped and last_pos_ stays put, so a pen stroke
    // that leaves and comes back is joined by a straight line from its last point inside.
    if (!pressed_ || !CanEdit() || pos.x() < 0 || pos.x() > width()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (IsTrendMode()) {
        MoveTrend(pos);
    } else {
        MoveCurve(pos);
    }
}

void ParamsCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        auto* tools = MenuEditObj::GetInstance();
        if (tools->CommitHoverTool({})) {
            const ToolType picked = ToolOfAreaTool(tools->GetTool(rap_edit_ ? kRapArea : kParamsArea), false);
            if (picked >= 0 && picked != tool_type_) {
                // The pick goes out as a signal only; tool_type_ does not change until
                // set_tool_type is called.
                emit ToolTypeChanged(picked);
            }
        }
        picker_open_ = false;
        return;
    }
    if (event->button() != Qt::LeftButton || !pressed_ || !CanEdit()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (IsTrendMode()) {
        ReleaseTrend();
    } else {
        ReleaseCurve();
    }
    pressed_ = false;
}

//==============================================================================
// Curve tools

void ParamsCanvas::PressCurve(const QPoint& pos) {
    // Leaving before pressed_ is set means that the following moves and the release start nothing
    // for a tool that cannot edit curves.
    if (tool_type_ != kToolPen && tool_type_ != kToolEraser && tool_type_ != kToolFader) {
        return;
    }
    const auto& pattern = owner_->pattern();
    if (tool_type_ == kToolFader) {
        // Chosen before the copy so that the fill below lands in the command's new values.
        UpdateFaderRangeFromSelection();
        // Selected notes take priority; only without a selection does the note under the pointer
        // supply the range.
        if (!range_from_selection_) {
            TakeFaderRangeAt(std::clamp(XToTick(pos.x()), 0, pattern->real_dur()));
        }
        if (fader_end_ - fader_start_ + 1 != fader_shadow_.size()) {
            fader_shadow_.clear();
        }
        // One slot per tick with both ends counted, so 480 to 960 needs 481 slots. A new slot
        // holds 0, which MoveFader reads as no remembered value and starts from the curve instead.
        fader_shadow_.resize(fader_end_ - fader_start_ + 1, 0.0f);
    }
    // Copied before the blanks below are filled, so it holds the curve as it was before the press
    // and CommitCurve can cut the old values from it.
    press_curve_ = pattern->CopyCurve(edit_type_);
    pressed_ = true;
    last_pos_ = pos;
    press_position_ = std::clamp(XToTick(pos.x()), 0, pattern->real_dur());
    touched_min_ = press_position_;
    touched_max_ = press_position_;
    if (tool_type_ != kToolFader) {
        return;
    }
    const auto work = owner_->document().work();
    // The drag writes the live curve, which the rendering threads read; its command comes at the release.
    const DocumentLock lock = owner_->document().Lock();
    QList<float>& curve = pattern->GetCurve(edit_type_);
    const CurveRange& range = RangeOf(edit_type_);
    const int end = std::min<int>(fader_end_, static_cast<int>(curve.size()));
    for (int i = std::max(0, fader_start_); i < end; ++i) {
        // A tick outside the range has no height to drag from, so it first gets a starting value:
        // 1 for volume, otherwise the rendered value when there is a work.
        if (curve[i] >= range.lowest && curve[i] <= range.highest) {
            continue;
        }
        if (edit_type_ == kCurveVolume) {
            curve[i] = 1.0f;
        } else if (work) {
            curve[i] = work->GetRenderedCurveValue(pattern->pattern_id(), edit_type_, i);
        }
    }
}

void ParamsCanvas::UpdateFaderRangeFromSelection() {
    range_from_selection_ = false;
    const auto& pattern = owner_->pattern();
    if (!pattern) {
        return;
    }
    int start = 0;
    int end = 0;
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const auto& note = pattern->GetNote(i);
        if (!note->is_selected()) {
            continue;
        }
        const int note_end = note->start_pos() + note->width_pos();
        // range_from_selection_ also marks whether a note has been found yet, so the initial zeros
        // do not enter the minimum. Selected notes at 480 to 960 and 1440 to 1920 give 480 to
        // 1920; MoveFader leaves out the space between them.
        start = range_from_selection_ ? std::min(start, note->start_pos()) : note->start_pos();
        end = range_from_selection_ ? std::max(end, note_end) : note_end;
        range_from_selection_ = true;
    }
    if (range_from_selection_) {
        fader_start_ = std::max(0, start);
        fader_end_ = end;
    }
}

void ParamsCanvas::TakeFaderRangeAt(int tick) {
    const auto note = owner_->pattern()->GetNoteAtTick(tick);
    if (note) {
        fader_start_ = std::max(0, note->start_pos());
        fader_end_ = note->start_pos() + note->width_pos();
    }
}

void ParamsCanvas::MoveCurve(const QPoint& pos) {
    if (tool_type_ == kToolPen || tool_type_ == kToolEraser) {
        MovePenOrEraser(pos);
    } else if (tool_type_ == kToolFader) {
        MoveFader(pos);
    }
}

void ParamsCanvas::MovePenOrEraser(const QPoint& pos) {
    const auto& pattern = owner_->pattern();
    const int real_dur = pattern->real_dur();
    const int a = std::clamp(XToTick(last_pos_.x()), 0, real_dur);
    const int b = std::min(real_dur, XToTick(pos.x()));
    // A point left of the pattern is dropped without moving last_pos_, so the next usable point is
    // joined to the one before it.
    if (b < 0) {
        return;
    }
    const DocumentLock lock = owner_->document().Lock();
    QList<float>& curve = pattern->GetCurve(edit_type_);
    const CurveRange& range = RangeOf(edit_type_);
    const double h = height();
    const double fa = (h - last_pos_.y()) / h;
    const double fb = (h - pos.y()) / h;
    const double scale = edit_type_ == kCurveVolume ? 2.0 : 1.0;
    const int step = b >= a ? 1 : -1;
    // Keeps writes inside the list, whatever real_dur says; ticks past the last entry are walked
    // over but not written.
    const int last = std::min<int>(std::max(a, b), static_cast<int>(curve.size()) - 1);
    // The loop has no condition because it may run in either direction. It stops after b has been
    // handled, so both end ticks are visited and a single tick still gets one pass.
    for (int i = a;; i += step) {
        if (i >= 0 && i <= last) {
            if (tool_type_ == kToolEraser) {
                curve[i] = kBlankValue;
            } else {
                // Mouse moves arrive further apart than ticks, so the ticks between are
                // interpolated. At height 100, going from y 80 at tick 100 to y 40 at tick 104
                // gives 0.2 and 0.6, hence 0.4 at tick 102; volume doubles that to 0.8.
                const double f = a == b ? fa : fa + (fb - fa) * (i - a) / static_cast<double>(b - a);
                const float v = static_cast<float>(f) * static_cast<float>(scale);
                // A value beyond the range is dropped, not clamped, so the tick keeps what it had.
                if (v >= range.lowest && v <= range.highest) {
                    curve[i] = v;
                }
            }
        }
        if (i == b) {
            break;
        }
    }
    // The stroke may turn back past its start, so the outermost ticks are collected here for the
    // undo span.
    touched_min_ = std::min({touched_min_, a, b});
    touched_max_ = std::max({touched_max_, a, b});
    last_pos_ = pos;
    Changed();
}

void ParamsCanvas::MoveFader(const QPoint& pos) {
    const auto& pattern = owner_->pattern();
    const DocumentLock lock = owner_->document().Lock();
    QList<float>& curve = pattern->GetCurve(edit_type_);
    const CurveRange& range = RangeOf(edit_type_);
    // Downward movement is positive and lowers the curve: at height 100, 10 pixels up give -0.1
    // and lift 0.5 to 0.6. last_pos_ is advanced at the end, so a call applies only the newest
    // step.
    const float u = static_cast<float>(pos.y() - last_pos_.y()) / static_cast<float>(height());

    QList<std::pair<int, int>> gaps;
    std::shared_ptr<Note> previous;
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const auto& note = pattern->GetNote(i);
        if (!note->is_selected()) {
            continue;
        }
        if (previous) {
            // Each gap runs from the end of one selected note to the start of the next selected
            // one. For notes at 0 to 480 and 960 to 1440, ticks 481 to 959 stay unchanged while
            // 480 and 960 still move, because the test below excludes both ends.
            gaps.append({previous->start_pos() + previous->width_pos(), note->start_pos()});
        }
        previous = note;
    }
    const int end = std::min<int>(fader_end_, static_cast<int>(curve.size()));
    for (int i = std::max(0, fader_start_); i < end; ++i) {
        const bool in_gap = std::any_of(gaps.begin(), gaps.end(),
                                        [i](const auto& gap) { return gap.first < i && i < gap.second; });
        const int k = i - fader_start_;
        if (in_gap || k >= fader_shadow_.size()) {
            continue;
        }
        float& shadow = fader_shadow_[k];
        float& c = curve[i];
        // Suppose the highest value is 1 and a tick stands at 0.95. A step up of 0.1 stores 1.05
        // in the shadow and 1 in the curve. A step down of 0.03 brings the shadow to 1.02 and the
        // curve stays at 1; a further 0.05 down gives 0.97 for both. This keeps the curve's shape
        // when a drag goes past a bound and returns.
        if (shadow == 0.0f || (range.lowest + kBoundEpsilon < c && c < range.highest - kBoundEpsilon)) {
            const float w = c - u;
            shadow = w;
            c = std::clamp(w, range.lowest, range.highest);
        } else {
            // At a bound: the shadow remembers how far past it the drag went.
            shadow -= u;
            if (shadow >= range.lowest && shadow <= range.highest) {
                c = shadow;
            }
        }
    }
    last_pos_ = pos;
    Changed();
}

void ParamsCanvas::ReleaseCurve() {
    const auto& pattern = owner_->pattern();
    if (tool_type_ == kToolPen || tool_type_ == kToolEraser) {
        // Taken from the last position a move handled, since moves outside the canvas were ignored
        // and wrote nothing.
        release_position_ = std::clamp(XToTick(last_pos_.x()), 0, pattern->real_dur());
        // The whole span the stroke touched, not only press to release, so that undo restores
        // every tick the stroke wrote.
        CommitCurve(std::min({press_position_, release_position_, touched_min_}),
                    std::max({press_position_, release_position_, touched_max_}));
    } else if (tool_type_ == kToolFader) {
        // A press that found no note has no range: nothing to record.
        if (!press_curve_.isEmpty() && fader_end_ > fader_start_) {
            CommitCurve(fader_start_, fader_end_);
        }
        // Cleared only after CommitCurve has used it. An empty range also switches off the
        // highlight in PaintCurves.
        fader_start_ = 0;
        fader_end_ = 0;
    }
}

void ParamsCanvas::CommitCurve(int start, int end) {
    const auto& pattern = owner_->pattern();
    // Both ends count, so 100 to 104 is five values. mid stops at the end of the list, so a span
    // reaching past it gives shorter lists; entry k in either list belongs to tick start + k.
    const int n = end - start + 1;
    old_values_ = press_curve_.mid(start, n);
    new_values_ = pattern->GetCurve(edit_type_).mid(start, n);
    owner_->document().Execute(
        new CurveEditCommand(owner_->document(), pattern, start, edit_type_, old_values_, new_values_));
}

//==============================================================================
// Pitch trend

void ParamsCanvas::PressTrend(const QPoint& pos) {
    const auto& pattern = owner_->pattern();
    if (tool_type_ == kToolEraser) {
        // In trend mode these two members hold view pixels, not ticks as in the curve tools.
        // ReleaseTrend and PaintTrend compare them with pixel positions.
        press_position_ = pos.x();
        release_position_ = pos.x();
        pressed_ = true;
        return;
    }
    if (tool_type_ != kToolPen && tool_type_ != kToolFader) {
        return;
    }
    LOG(INFO) << "zerlin::ParamsCanvas::mousePressEvent";
    rap_note_.reset();
    const double x = pos.x();
    for (int i = 0; i < pattern->GetNoteCount(); ++i) {
        const auto& note = pattern->GetNote(i);
        const double sx = TickToX(note->start_pos());
        const double ex = TickToX(note->start_pos() + note->width_pos());
        bool left = false;
        bool right = false;
        // For a note drawn from 100 to 200, x 100 to 110 grabs the left end, 190 to 200 the right
        // end, and the part between moves both. On a note too narrow for two grips the left one
        // wins, and where two notes touch, the first in the pattern's order is taken.
        if (sx <= x && x <= sx + kTrendGrip) {
            left = true;
        } else if (ex - kTrendGrip <= x && x <= ex) {
            right = true;
        } else if (!(sx + kTrendGrip < x && x <= ex - kTrendGrip)) {
            continue;
        }
        rap_note_ = note;
        left_only_ = left;
        right_only_ = right;
        // The user's own pair (-1 when unset), so that undo leaves an untouched note untouched
        // instead of pinning the service's values as the user's.
        press_left_pitch_ = note->left_pitch();
        press_right_pitch_ = note->right_pitch();
        break;
    }
    // Set even when no note was hit; MoveTrend and ReleaseTrend test rap_note_ and leave the notes
    // alone when it is null.
    pressed_ = true;
    last_pos_ = pos;
}

void ParamsCanvas::MoveTrend(const QPoint& pos) {
    if (tool_type_ == kToolEraser) {
        release_position_ = pos.x();
        update();
        return;
    }
    if ((tool_type_ != kToolPen && tool_type_ != kToolFader) || !rap_note_) {
        return;
    }
    const auto& pattern = owner_->pattern();
    Note& note = *rap_note_;
    const auto [lo, hi] = TrendRange(*pattern, note);
    // The full height stands for the whole window: with a window of 20 and a height of 100, 5
    // pixels up raise the pitch by 1.
    const float d = (hi - lo) * (-static_cast<float>(pos.y() - last_pos_.y()) / static_cast<float>(height()));
    // The rap pitches are sung from the live note; its command comes at the release.
    const DocumentLock lock = owner_->document().Lock();
    // Both sides are filled in even when only one is dragged, because TrendInForce uses the user's
    // pair only when both are set; otherwise the dragged side would not show.
    if (note.left_pitch() < 0.0f) {
        note.set_left_pitch(note.computed_left_pitch());
    }
    if (note.right_pitch() < 0.0f) {
        note.set_right_pitch(note.computed_right_pitch());
    }
    // The init-captures copy the structured bindings, which C++17 does not let a lambda capture by
    // plain name. The limits are exclusive, and a step that would reach one is dropped for that
    // side only, so the other side can still move.
    const auto inside = [lo = lo, hi = hi](float v) { return lo < v && v < hi; };
    if (!right_only_ && inside(note.left_pitch() + d)) {
        note.set_left_pitch(note.left_pitch() + d);
    }
    if (!left_only_ && inside(note.right_pitch() + d)) {
        note.set_right_pitch(note.right_pitch() + d);
    }
    // Sung from the live values until the release's command.
    owner_->document().Tell({ModelNotice::What::kCurvesChanged, nullptr, pattern, rap_note_});
    last_pos_ = pos;
    update();
}

void ParamsCanvas::ReleaseTrend() {
    const auto& pattern = owner_->pattern();
    if (tool_type_ == kToolEraser) {
        const double from = std::min(press_position_, release_position_);
        const double to = std::max(press_position_, release_position_);
        auto* group = new QUndoCommand(tr("清除音高趋势"));
        for (int i = 0; i < pattern->GetNoteCount(); ++i) {
            const auto& note = pattern->GetNote(i);
            const double sx = TickToX(note->start_pos());
            const double ex = TickToX(note->start_pos() + note->width_pos());
            // Touching is enough: a stroke from 180 to 250 clears a note drawn from 100 to 200. A
            // click without movement has from equal to to and clears the note beneath it.
            if (sx <= to && ex >= from) {
                // The group is passed as parent and owns the new command, so the whole stroke is
                // undone in one step. The pair of -1 marks the note as unset, which brings back
                // the computed trend.
                new RapCtrlCommand(owner_->document(), owner_->pattern(), note, note->left_pitch(), note->right_pitch(),
                                   -1.0f, -1.0f, group);
            }
        }
        // A stroke over no note would leave an empty row in the history.
        if (group->childCount() == 0) {
            delete group;
            return;
        }
        owner_->document().Execute(group);
        return;
    }
    if ((tool_type_ == kToolPen || tool_type_ == kToolFader) && rap_note_) {
        // The old pair comes from the press and the new one from the live note, which MoveTrend
        // has already changed.
        owner_->document().Execute(new RapCtrlCommand(owner_->document(), owner_->pattern(), rap_note_,
                                                      press_left_pitch_, press_right_pitch_, rap_note_->left_pitch(),
                                                      rap_note_->right_pitch()));
    }
}

//==============================================================================
// Painting

void ParamsCanvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    // Guides.
    if (!(edit_type_ == kCurveVolume && !rap_edit_)) {
        QPen centre(theme::Colour(THEME_TEXT_LIGHT, 102), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(centre);
        painter.drawLine(QPointF(0, h / 2.0), QPointF(width(), h / 2.0));
    }
    if (!rap_edit_) {
        QPen dashed(kEditedColor, 1, Qt::CustomDashLine);
        dashed.setDashPattern({4, 4});
        painter.save();
        painter.setOpacity(0.4);
        painter.setPen(dashed);
        painter.drawLine(QPointF(0, h * 0.15), QPointF(width(), h * 0.15));
        painter.drawLine(QPointF(0, h * 0.85), QPointF(width(), h * 0.85));
        painter.restore();
    }

    // The guides are already painted by now, so a canvas without a pattern still shows them.
    if (!owner_->HasPattern()) {
        return;
    }
    const SingPattern& pattern = *owner_->pattern();
    if (pattern.is_range_changed() && !AudioControl::GetInstance()->CanOperate()) {
        return;
    }
    // The drawn columns are the played part of the pattern cut to the widget. A part from 50 to
    // 900 in a widget 600 wide leaves 50 to 600; one scrolled fully out of sight leaves nothing,
    // and painting ends.
    const int x0 = std::max(0, static_cast<int>(TickToX(pattern.play_pos())));
    const int x1 = std::min(width(), static_cast<int>(TickToX(pattern.play_pos() + pattern.play_dur())));
    if (x0 >= x1) {
        return;
    }
    if (rap_edit_) {
        PaintTrend(painter, pattern, x0, x1);
    } else {
        PaintCurves(painter, pattern, x0, x1);
    }
}

void ParamsCanvas::Smooth(QList<float>& rows, int count) const { SmoothRows(rows, count); }

void ParamsCanvas::DrawRows(QPainter& painter, const QList<float>& rows, int x0, int count, const QColor& color,
                           int highlight_from, int highlight_to) const {
    QPainterPath normal;
    QPainterPath highlighted;
    for (int j = 0; j + 1 < count; ++j) {
        // A negative row means no value, so the line breaks there instead of running through the
        // empty columns.
        if (rows[j] < 0.0f || rows[j + 1] < 0.0f) {
            continue;
        }
        const int x = x0 + j;
        QPainterPath& path = x >= highlight_from && x + 1 <= highlight_to ? highlighted : normal;
        path.moveTo(x, rows[j]);
        path.lineTo(x + 1, rows[j + 1]);
    }
    // With a highlight present, the remainder takes the rendered colour and the passed colour is
    // not used, which makes the white part stand out.
    painter.setPen(QPen(highlight_from < highlight_to ? kRenderedColor : color, 1));
    painter.drawPath(normal);
    if (!highlighted.isEmpty()) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPath(highlighted);
    }
}

void ParamsCanvas::PaintCurves(QPainter& painter, const SingPattern& pattern, int x0, int x1) {
    const int w = width();
    const int h = height();
    const int count = x1 - x0;
    const auto work = owner_->document().work();
    const PatternID& id = pattern.pattern_id();

    // Note starts.
    if (owner_->track()) {
        painter.save();
        painter.setOpacity(0.5);
        // The 1-px lines as one filled path: stroked one by one, each line is its own full-height
        // rasterisation pass, which dominated the repaint.
        QPainterPath starts;
        starts.setFillRule(Qt::WindingFill);  // lines a pixel apart overlap and must not cancel
        for (int i = 0; i < pattern.GetNoteCount(); ++i) {
            const double x = TickToX(pattern.GetNote(i)->start_pos());
            if (x >= x0 && x <= x1) {
                starts.addRect(QRectF(x - 0.5, 0, 1, h));
            }
        }
        painter.fillPath(starts, QColor(owner_->track()->color()));
        painter.restore();
    }

    // The size covers the loop's count + 1 entries because x0 and x1 both lie within 0 to w. The
    // passes below read their ticks from here instead of mapping every column again.
    column_ticks_.resize(static_cast<size_t>(w) + 1);
    for (int j = 0; j <= count; ++j) {
        column_ticks_[static_cast<size_t>(j)] = XToTick(x0 + j);
    }
    const auto reset = [w](QList<float>& rows, float value) {
        rows.resize(w + 1);
        std::fill(rows.begin(), rows.end(), value);
    };
    const auto edited_value = [](const QList<float>& curve, int tick) {
        // An empty list reads as -1, and a tick outside the list takes the value at the nearer
        // end.
        return curve.isEmpty() ? -1.0f : curve[std::clamp<qsizetype>(tick, 0, curve.size() - 1)];
    };

    // Preview area.
    if (preview_type_ == kCurveEnergy || preview_type_ == kCurveVolume) {
        reset(preview_rows_, kEmptyRow);
        const QList<float>& curve = pattern.GetCurve(preview_type_);
        for (int j = 0; j < count; ++j) {
            const int tick = column_ticks_[static_cast<size_t>(j)];
            const float v = work ? work->GetRenderedCurveValue(id, preview_type_, std::max(0, tick)) : -1.0f;
            if (v >= 0.0f) {
                preview_rows_[j] = (1.0f - v) * static_cast<float>(h);
            }
            // The edited value wins wherever its row can be drawn. For volume, -1 becomes the
            // middle row and replaces the rendered one; for energy, -1 lands below the canvas and
            // the rendered row remains.
            const float row = EditedRow(preview_type_, edited_value(curve, tick), h);
            if (InRows(row, h)) {
                preview_rows_[j] = row;
            }
        }
        Smooth(preview_rows_, count);
        // Premultiplied so the raster engine blits it directly instead of converting span by span.
        if (preview_image_.size() != QSize(w + 1, h)) {
            preview_image_ = QImage(w + 1, h, QImage::Format_ARGB32_Premultiplied);
        }
        // The image is kept between paints while its size is unchanged, so the previous columns
        // have to be wiped first.
        preview_image_.fill(Qt::transparent);
        uchar* const bits = preview_image_.bits();
        const qsizetype stride = preview_image_.bytesPerLine();
        // The alpha 0x1A is 26 of 255, about a tenth. Premultiplying scales white's channels to 26
        // as well, as the image format expects.
        const QRgb fill = qPremultiply(0x1AFFFFFF);
        for (int j = 0; j < count; ++j) {
            if (preview_rows_[j] < 0.0f) {
                continue;
            }
            const int x = x0 + j;
            for (int y = static_cast<int>(preview_rows_[j]); y < h; ++y) {
                reinterpret_cast<QRgb*>(bits + y * stride)[x] = fill;
            }
        }
        painter.drawImage(0, 0, preview_image_);
    }

    if (edit_type_ != kCurveEnergy && edit_type_ != kCurveVolume) {
        return;
    }
    // Rendered line, which also seeds the edited one.
    const CurveRange& range = RangeOf(edit_type_);
    // Volume starts from the neutral middle row, so its line has no breaks where no rendered value
    // is in range; other curves start empty and are left open there.
    reset(rendered_rows_, edit_type_ == kCurveVolume ? 0.5f * static_cast<float>(h) : kEmptyRow);
    for (int j = 0; j < count; ++j) {
        const float v =
            work ? work->GetRenderedCurveValue(id, edit_type_, std::max(0, column_ticks_[static_cast<size_t>(j)]))
                 : -1.0f;
        if (v >= range.lowest && v <= range.highest) {
            rendered_rows_[j] = (1.0f - v) * static_cast<float>(h);
        }
    }
    // Copied before the smoothing, so that columns without an edited value follow the rendered
    // line and the combined rows are smoothed only once.
    edited_rows_ = rendered_rows_;
    Smooth(rendered_rows_, count);
    DrawRows(painter, rendered_rows_, x0, count, kRenderedColor, 0, 0);

    const QList<float>& curve = pattern.GetCurve(edit_type_);
    for (int j = 0; j < count; ++j) {
        const float row = EditedRow(edit_type_, edited_value(curve, column_ticks_[static_cast<size_t>(j)]), h);
        if (InRows(row, h)) {
            edited_rows_[j] = row;
        }
    }
    Smooth(edited_rows_, count);
    int from = 0;
    int to = 0;
    if (pressed_ && tool_type_ == kToolFader && fader_end_ > fader_start_) {
        // Clamping can make both ends equal when the range is out of sight; DrawRows then draws
        // the whole line in its usual colour.
        from = std::clamp(static_cast<int>(TickToX(fader_start_)), 0, w);
        to = std::clamp(static_cast<int>(TickToX(fader_end_)), 0, w);
    }
    DrawRows(painter, edited_rows_, x0, count, kEditedColor, from, to);

    if (tool_type_ == kToolFader) {
        PaintFaderDots(painter, pattern, x0);
    }
}

void ParamsCanvas::PaintFaderDots(QPainter& painter, const SingPattern& pattern, int x0) {
    // Painting with the fader tool also refreshes the range members, so fader_start_ and
    // fader_end_ follow the selection before a press.
    UpdateFaderRangeFromSelection();
    QList<std::shared_ptr<Note>> notes;
    for (int i = 0; i < pattern.GetNoteCount(); ++i) {
        if (pattern.GetNote(i)->is_selected()) {
            notes.append(pattern.GetNote(i));
        }
    }
    if (notes.isEmpty()) {
        // Without a selection the dot goes to the note under the last handled pointer position,
        // the one a drag there is moving.
        if (auto note = pattern.GetNoteAtTick(XToTick(last_pos_.x()))) {
            notes.append(note);
        }
    }
    painter.setPen(QPen(kEditedColor, 1));
    painter.setBrush(pressed_ ? QBrush(kEditedColor) : QBrush(Qt::black));
    for (const auto& note : notes) {
        const double x = TickToX(note->start_pos());
        // The rows are indexed from x0, so a note start at x 130 with x0 at 50 reads entry 80. The
        // checks below reject starts outside the widget or the buffer.
        const int j = static_cast<int>(x) - x0;
        if (x < 0 || x > width() || j < 0 || j >= edited_rows_.size()) {
            continue;
        }
        painter.drawEllipse(QPointF(x, edited_rows_[j]), 4.0, 4.0);
    }
}

void ParamsCanvas::PaintTrend(QPainter& painter, const SingPattern& pattern, int x0, int x1) {
    const double h = height();
    const double m = h / 2.0;
    for (int i = 0; i < pattern.GetNoteCount(); ++i) {
        const auto& note = pattern.GetNote(i);
        const double sx = TickToX(note->start_pos());
        const double ex = TickToX(note->start_pos() + note->width_pos());
        // The tiny threshold makes a pitch of exactly 0 count as unset, in line with the test for
        // positive values that follows.
        const Trend trend = TrendInForce(*note, 1e-6f);
        if (sx < x0 || ex > x1 || trend.left <= 0.0f || trend.right <= 0.0f) {
            continue;
        }
        const auto [lo, hi] = TrendRange(pattern, *note);
        // The window's top maps to row 0 and its bottom to the full height: in a window of 50 to
        // 70, a pitch of 65 lies a quarter of the height from the top.
        const double yl = h * (1.0 - (trend.left - lo) / (hi - lo));
        const double yr = h * (1.0 - (trend.right - lo) / (hi - lo));
        if (yl <= 0.0 || yr <= 0.0) {
            continue;
        }
        painter.save();
        painter.setOpacity(0.2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        if ((yl <= m && yr <= m) || (yl >= m && yr >= m)) {
            painter.drawPolygon(QPolygonF({QPointF(sx, yl), QPointF(ex, yr), QPointF(ex, m), QPointF(sx, m)}));
        } else {
            // The line crosses the middle here, so the fill is split into two triangles. With the
            // middle at 50, ends at rows 20 and 80 and x from 100 to 200, the crossing is 100 + 30
            // / 60 * 100 = 150. The ends lie on opposite sides of the middle, so the divisor
            // cannot be 0.
            const double cx = sx + std::abs(yl - m) / std::abs(yr - yl) * (ex - sx);
            painter.drawPolygon(QPolygonF({QPointF(sx, yl), QPointF(cx, m), QPointF(sx, m)}));
            painter.drawPolygon(QPolygonF({QPointF(cx, m), QPointF(ex, yr), QPointF(ex, m)}));
        }
        painter.restore();
        const QColor color = trend.user ? theme::Colour(THEME_ACCENT) : QColor(Qt::white);
        painter.setPen(QPen(color, 2));
        painter.drawLine(QPointF(sx, yl), QPointF(ex, yr));
        painter.setBrush(color);
        // The centres are moved inwards by the radius, so the discs end flush with the note's
        // edges.
        painter.drawEllipse(QPointF(sx + 5, yl), 5.0, 5.0);
        painter.drawEllipse(QPointF(ex - 5, yr), 5.0, 5.0);
        painter.setBrush(Qt::NoBrush);
        if (pressed_ && rap_note_ == note) {
            painter.setPen(theme::Colour(THEME_TEXT_TIP_KEY));
            // Shown only for the note being dragged, as the distance from its tonic: a pitch of
            // 63.5 on a tonic of 60 reads 3.5. An unset side gets no label.
            if (note->left_pitch() > 0.0f) {
                painter.drawText(QPointF(sx - 30, yl), QString::number(note->left_pitch() - note->tonic(), 'f', 1));
            }
            if (note->right_pitch() > 0.0f) {
                painter.drawText(QPointF(ex + 5, yr), QString::number(note->right_pitch() - note->tonic(), 'f', 1));
            }
        }
    }
    if (pressed_ && tool_type_ == kToolEraser) {
        painter.save();
        painter.setOpacity(0.2);
        // The eraser's band is drawn straight from the stored pixel positions and spans the same
        // stretch that ReleaseTrend tests notes against.
        const double from = std::min(press_position_, release_position_);
        const double to = std::max(press_position_, release_position_);
        painter.fillRect(QRectF(from, 0, to - from, h), Qt::white);
        painter.restore();
    }
}

}  // namespace zerlin
