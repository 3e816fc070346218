/*
 * Lets the user set, drag and remove anchor points over the pitch curve, and writes the line
 * through them into the pattern. Points hold a tick and a pitch and are converted to scene pixels
 * for drawing and hit tests. Press snapshots the set and grabs or inserts a point, Move shifts the
 * grabbed one, and Release records the change as an undo step. Apply samples the path into the
 * live curve under the document lock, then records the emptied set and the new curve values as one
 * step; Cancel only empties the set.
 */
#include "view/piano/pitch/anchor_layer.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QIcon>
#include <QPainter>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <vector>

#include "center/user_work_center.h"
#include "document/document.h"
#include "edit/command/params/curve_edit_command.h"
#include "view/piano/piano_state.h"
#include "view/piano/piano_widget.h"
#include "view/piano/pitch/anchor_command.h"
#include "view/theme/palette.h"
#include "view/widget/menu_edit_obj.h"
#include "works/bean/sing_pattern.h"

namespace zerlin {

namespace {
constexpr int kIconSize = 24;
constexpr double kHitRadius = 5;
constexpr int kSamples = 1000;  // steps of 0.001 of the path's length
constexpr double kTickEpsilon = 1e-6;

QPixmap LoadIcon(const QString& path) { return QIcon(path).pixmap(kIconSize, kIconSize); }

// The points QPainterPath::pointAtPercent gives, without its cost: it measures the whole path
// (twice) on every call, and an apply asks a thousand times. Each segment is measured once here;
// a point is then picked by the same rule, in the same arithmetic: the first segment whose
// running length reaches t of the total, at the matching fraction of that segment's parameter.
class PathSampler {
public:
    explicit PathSampler(const QPainterPath& path) : total_(path.length()) {
        const int last = path.elementCount() - 1;
        if (path.elementCount() == 1) {
            // A path with a single element has no segment to measure, so At answers with this
            // point for any t.
            only_point_ = path.elementAt(0);
        }
        for (int i = 0; i <= last; ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (e.isLineTo()) {
                const QPointF a = path.elementAt(i - 1);
                const QPointF delta = QPointF(e) - a;
                // A line is stored as a cubic with its control points at one and two thirds, which
                // makes PointAt move evenly along it: parameter 0.5 is the midpoint.
                segments_.push_back({{a, a + delta / 3, a + 2 * delta / 3, QPointF(e)}, QLineF(a, e).length(), i == last});
            } else if (e.isCurveTo()) {
                QPainterPath piece(path.elementAt(i - 1));
                piece.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                segments_.push_back({{path.elementAt(i - 1), e, path.elementAt(i + 1), path.elementAt(i + 2)},
                                     piece.length(),
                                     i + 2 == last});
                // A cubic takes three path elements, the first control point and two data
                // elements, so the two just read are skipped.
                i += 2;
            }
        }
    }

    /// Calls must come in non-decreasing t.
    QPointF At(double t) {
        if (segments_.empty()) {
            return only_point_;
        }
        // next_ and start_ only move forward, hence the ordering rule on t. With segments of
        // length 30 and 70, t = 0.5 passes the first (0.3 < 0.5) and lands in the second at (50 -
        // 30) / 70, about 0.29.
        while (next_ < segments_.size()) {
            const Segment& s = segments_[next_];
            const double reached = start_ + s.length;
            // The last segment takes whatever is left, so rounding in the running length cannot
            // push t = 1 past the end.
            if (s.last || reached / total_ >= t) {
                const double real_t = std::clamp((total_ * t - start_) / s.length, 0.0, 1.0);
                // A segment of zero length can give 0 / 0; the clamp lets NaN through, so it is
                // turned into the segment's start here.
                return PointAt(s, std::isnan(real_t) ? 0.0 : real_t);
            }
            start_ = reached;
            ++next_;
        }
        return {};
    }

private:
    struct Segment {
        QPointF p[4];
        double length;
        bool last;
    };

    // De Casteljau's scheme: three rounds of blending neighbours. Values 0, 0, 0, 8 at t = 0.5
    // give 0, 0, 4, then 0, 2, then 1.
    static QPointF PointAt(const Segment& s, double t) {
        const double m = 1.0 - t;
        const auto axis = [m, t](double v1, double v2, double v3, double v4) {
            double a = v1 * m + v2 * t;
            double b = v2 * m + v3 * t;
            const double c = v3 * m + v4 * t;
            // a must be folded before b is overwritten, because it needs b from the first round.
            a = a * m + b * t;
            b = b * m + c * t;
            return a * m + b * t;
        };
        return {axis(s.p[0].x(), s.p[1].x(), s.p[2].x(), s.p[3].x()), axis(s.p[0].y(), s.p[1].y(), s.p[2].y(), s.p[3].y())};
    }

    double total_;
    QPointF only_point_;
    std::vector<Segment> segments_;
    size_t next_ = 0;
    double start_ = 0;
};
}  // namespace

AnchorLayer::AnchorLayer(QGraphicsScene* scene, PianoState* owner, ScaledXAxis* time_axis,
                         PianoScaleYAxis* pitch_axis)
    : QObject(scene), cancel_icon_(LoadIcon(kParamsCancelIcon)),
      apply_icon_(LoadIcon(kParamsApplyIcon)), anchors_(time_axis, pitch_axis),
      time_axis_(time_axis), pitch_axis_(pitch_axis), scene_(scene), owner_(owner) {
    connect(owner_, &PianoState::SnClearState, this, &AnchorLayer::Clear);
}

// Leaves no undo step, unlike Cancel; it also runs when the controller signals SnClearState.
void AnchorLayer::Clear() {
    anchors_.Clear();
    Repaint();
}

void AnchorLayer::Repaint() const {
    if (scene_ != nullptr) {
        scene_->update();
    }
}

// Frame around the points in scene pixels, 30 wider on each side, or a null rect without points. A
// single point at (100, 200) gives left 70, top 170, width 64 and height 60. The minimum width
// leaves room for both buttons, which end 54 from the left.
QRect AnchorLayer::Box() const {
    const auto& points = anchors_.points();
    if (points.isEmpty()) {
        return {};
    }
    const double px = owner_->PixelsPerTick();
    double min_x = std::trunc(points.front()->x()) * px;
    double max_x = min_x;
    double min_y = anchors_.SceneY(points.front()->y());
    double max_y = min_y;
    for (const auto& point : points) {
        const double x = std::trunc(point->x()) * px;
        const double y = anchors_.SceneY(point->y());
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    const int left = static_cast<int>(min_x) - 30;
    const int top = static_cast<int>(min_y) - 30;
    const int width = std::max(static_cast<int>(max_x) - static_cast<int>(min_x) + 60, 64);
    const int height = std::max(static_cast<int>(max_y) - static_cast<int>(min_y) + 60, 32);
    return {left, top, width, height};
}

QRect AnchorLayer::ApplyButton() const {
    const QRect box = Box();
    return box.isNull() ? QRect() : QRect(box.left() + 6, box.top() + 4, kIconSize, kIconSize);
}

QRect AnchorLayer::CancelButton() const {
    const QRect box = Box();
    return box.isNull() ? QRect() : QRect(box.left() + 30, box.top() + 4, kIconSize, kIconSize);
}

// Tests a square of 5 pixels either way, using the truncated tick that Paint draws at: a point
// drawn at x 100 is hit at 105 but not at 106. The result is the set's own object, not a copy,
// which is what lets Move and Release remove it.
std::shared_ptr<QPointF> AnchorLayer::HitTest(QPointF pos) const {
    const double px = owner_->PixelsPerTick();
    for (const auto& point : anchors_.points()) {
        if (std::abs(pos.x() - std::trunc(point->x()) * px) <= kHitRadius &&
            std::abs(pos.y() - anchors_.SceneY(point->y())) <= kHitRadius) {
            return point;
        }
    }
    return nullptr;
}

// ==== Mouse

void AnchorLayer::Press(QGraphicsSceneMouseEvent* event) {
    applied_ = false;
    const QPointF pos = event->scenePos();
    // Buttons win over points lying beneath them. Both branches return with pressed_ still false,
    // so the release that follows records nothing more.
    if (!Box().isNull()) {
        if (QRectF(ApplyButton()).contains(pos)) {
            Apply();
            return;
        }
        if (QRectF(CancelButton()).contains(pos)) {
            Cancel();
            return;
        }
    }
    // Taken before a point is inserted, so undoing the step removes that point too.
    before_ = MakeAnchorData(anchors_);
    grabbed_ = HitTest(pos);
    if (!grabbed_) {
        const double tick = std::trunc(pos.x() / owner_->PixelsPerTick());
        // The new point is not grabbed, so moving on with the button held does not drag it.
        anchors_.Insert(std::make_shared<QPointF>(tick, anchors_.PitchAt(pos.y())));
    }
    pressed_ = true;
    Repaint();
}

void AnchorLayer::Move(QGraphicsSceneMouseEvent* event) {
    const QPointF pos = event->scenePos();
    QWidget* viewport = owner_->view() != nullptr ? owner_->view()->viewport() : nullptr;
    // Without points both rects are null and contain no position, so no separate check is needed.
    const bool on_button = QRectF(ApplyButton()).contains(pos) || QRectF(CancelButton()).contains(pos);
    if (viewport != nullptr) {
        if (on_button || (pressed_ && grabbed_)) {
            viewport->setCursor(Qt::PointingHandCursor);
        } else if (!pressed_) {
            viewport->setCursor(HitTest(pos) ? Qt::PointingHandCursor : Qt::CrossCursor);
        }
    }
    if (!pressed_ || !grabbed_ || !owner_->HasPattern()) {
        return;
    }
    const auto& pattern = owner_->pattern();
    // Both ends are excluded below: with real_pos 480 and real_dur 960, ticks 481 to 1439 are
    // accepted.
    const int tick = static_cast<int>(pos.x() / owner_->PixelsPerTick());
    // Outside the pattern the point stays at its last place inside.
    if (tick <= pattern->real_pos() || tick >= pattern->real_pos() + pattern->real_dur()) {
        return;
    }
    // Taken out before its tick changes and put back through Insert, so the set gets to place the
    // point by its new position.
    anchors_.Remove(grabbed_);
    grabbed_->setX(tick);
    grabbed_->setY(anchors_.PitchAt(pos.y()));
    anchors_.Insert(grabbed_);
    Repaint();
}

void AnchorLayer::Release(QGraphicsSceneMouseEvent* event) {
    // A release without a press of ours (it landed outside the pattern, or on a button) records nothing.
    if (!pressed_) {
        return;
    }
    pressed_ = false;
    if (grabbed_) {
        if (event->button() == Qt::RightButton) {
            // Completes the right click that PianoWidget passes on when it lands on an anchor.
            anchors_.Remove(grabbed_);
            Repaint();
        }
        // Undo and redo refill the set with fresh copies, so a pointer kept beyond this point
        // could refer to an object no longer in it.
        grabbed_.reset();
    }
    after_ = MakeAnchorData(anchors_);
    // An Apply that ran between press and release has already dealt with the points.
    if (!applied_) {
        owner_->document().Execute(new AnchorCommand(owner_->document(), scene_, before_, &anchors_, after_));
    }
}

void AnchorLayer::Cancel() {
    const AnchorData before = MakeAnchorData(anchors_);
    anchors_.Clear();
    owner_->document().Execute(
        new AnchorCommand(owner_->document(), scene_, before, &anchors_, MakeAnchorData(anchors_)));
    Repaint();
}

// ==== Apply

void AnchorLayer::SampleCurve(const QPainterPath& path, double px, double row, int real_pos, int start, int end,
                              QList<float>& curve) {
    // Sample k lies at k / kSamples of the length: a running sum of steps would overshoot 1 and
    // miss the path's end point.
    int k = 0;
    // The same sample serves every tick it reaches; evaluating the path is the expensive part.
    int sampled = -1;
    QPointF q;
    PathSampler sampler(path);
    // k carries over from tick to tick, so the path is walked once, as the sampler requires. A
    // tick takes the first sample that reaches it; when a level path spans 4000 ticks, about four
    // share each sample. Once k passes kSamples, the remaining ticks keep their old values.
    for (int i = start; i <= end; ++i) {
        while (k <= kSamples) {
            if (k != sampled) {
                q = sampler.At(static_cast<double>(k) / kSamples);
                sampled = k;
            }
            // A whole tick's x divided back may fall a hair short of the tick.
            if (static_cast<int>(q.x() / px + kTickEpsilon) >= real_pos + i) {
                // Rows count down from 128: with rows 20 high, y 1360 is pitch 60. Results at or
                // beyond 0 and 127 are skipped and leave the tick unchanged.
                const double pitch = 128.0 - q.y() / row;
                if (pitch > 0 && pitch < 127 && i >= 0 && i < curve.size()) {
                    curve[i] = static_cast<float>(pitch);
                }
                break;
            }
            ++k;
        }
    }
}

void AnchorLayer::Apply() {
    applied_ = true;
    if (!owner_->HasPattern()) {
        return;
    }
    const auto pattern = owner_->pattern();
    const auto [first, last] = anchors_.TickSpan();
    // Span relative to the pattern, cut to its length. With real_pos 480 and real_dur 960, anchors
    // at 400 and 1000 give 0 to 520; anchors at 100 and 300 give 0 to -180, the empty case below.
    const int start = std::clamp(first - pattern->real_pos(), 0, pattern->real_dur());
    const int end = std::min(pattern->real_dur(), last - pattern->real_pos());
    const AnchorData before = MakeAnchorData(anchors_);
    if (end < start) {
        // Nothing to write, but the points go as one undoable step rather than silently.
        anchors_.Clear();
        owner_->document().Execute(
            new AnchorCommand(owner_->document(), scene_, before, &anchors_, MakeAnchorData(anchors_)));
        Repaint();
        return;
    }
    // The path is in scene pixels, so it is rebuilt at the current scale instead of relying on the
    // last paint.
    anchors_.RebuildPath();
    QList<float>& curve = pattern->GetCurve(0);
    // Copied before sampling overwrites the range. Both ends are included, hence the + 1;
    // new_values uses the same bounds so the two lists match.
    const QList<float> old_values = curve.mid(start, end - start + 1);
    {
        // Written before its command: the rendering threads read the live curve.
        const DocumentLock lock = owner_->document().Lock();
        SampleCurve(anchors_.path(), owner_->PixelsPerTick(), owner_->RowHeight(), pattern->real_pos(), start, end,
                    curve);
    }
    const QList<float> new_values = curve.mid(start, end - start + 1);
    anchors_.Clear();
    const AnchorData after = MakeAnchorData(anchors_);
    auto* group = new QUndoCommand(tr("编辑锚点"));
    // Passing group as parent makes it own both commands, so one undo brings back the points
    // together with the old curve.
    new AnchorCommand(owner_->document(), scene_, before, &anchors_, after, group);
    new CurveEditCommand(owner_->document(), pattern, start, 0, old_values, new_values, group);
    owner_->document().Execute(group);
    Repaint();
}

// ==== Painting

void AnchorLayer::Paint(QPainter* painter) {
    anchors_.RebuildPath();
    const QRect box = Box();
    if (box.isNull()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(theme::Colour(THEME_BRUSH_WASH));
    painter->setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRoundedRect(box, 4, 4);
    painter->drawPixmap(ApplyButton().topLeft(), apply_icon_);
    painter->drawPixmap(CancelButton().topLeft(), cancel_icon_);
    painter->setPen(Qt::NoPen);
    const double px = owner_->PixelsPerTick();
    for (const auto& point : anchors_.points()) {
        const QPointF centre(std::trunc(point->x()) * px, anchors_.SceneY(point->y()));
        painter->setBrush(Qt::white);
        painter->drawEllipse(centre, 5, 5);
        painter->setBrush(theme::Colour(THEME_ACCENT));
        painter->drawEllipse(centre, 3, 3);
    }
    // A single point has no line to draw, only its dot and the frame.
    if (anchors_.points().size() >= 2) {
        QColor line(Qt::white);
        line.setAlphaF(0.7f);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(line, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawPath(anchors_.path());
    }
    painter->restore();
}

}  // namespace zerlin
