/*
 * Converts between ticks, scene x and viewport x for one editor view, and snaps ticks to the
 * musical grid. Scaling turns ticks into scene positions, and the view's transform turns those
 * into viewport positions. Limits and snapping read the view's current work at each call, so
 * nothing here has to be updated when the work changes.
 */
#include "view/editor/scaled_x_axis.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/document.h"
#include "view/editor/zl_graphics_widget.h"
#include "works/bean/work.h"

namespace zerlin {

ScaledXAxis::ScaledXAxis(ZLGraphicsWidget* view, double factor) : BaseScale(kUnit, factor, view), view_(view) {}

std::shared_ptr<Work> ScaledXAxis::work() const { return view_ != nullptr ? view_->document().work() : nullptr; }

// At 0.1 px per tick, factor 30 means 3 px per tick. Without a view the piano roll's limit
// applies.
double ScaledXAxis::GetMaximumScaleFactor() const { return view_ != nullptr && view_->IsTrackView() ? 3000.0 : 30.0; }

double ScaledXAxis::GetMinimumScaleFactor() const {
    const std::shared_ptr<Work> work = this->work();
    const int width = view_ != nullptr ? view_->viewport()->width() : 0;
    // An empty song or a hidden viewport would make the limit 0 or infinite: no limit then.
    if (!work || work->duration() <= 0 || width <= 0) {
        return -1;
    }
    // A 1000 px viewport and 20000 ticks give 1000 / 0.1 / 20000 = 0.5, at which the song is
    // exactly 1000 px wide.
    return width / kUnit / work->duration();
}

int ScaledXAxis::SceneXToTick(double x) const {
    const double tick = std::trunc(x / pixels_per_unit());
    // Converting a double outside int's range is undefined, so far positions are clamped first.
    if (tick >= std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (tick <= std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(tick);
}

bool ScaledXAxis::IsCtrlHeld() { return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0; }

int ScaledXAxis::SnapTick(int tick, bool force) const {
    const std::shared_ptr<Work> work = this->work();
    if (!work) {
        return tick;
    }
    if (!force && (IsCtrlHeld() || !work->is_open_adsorb())) {
        return tick;
    }
    // Counting from the bar start keeps the grid aligned after signature changes. With a bar at
    // 1920 and step 480, tick 2500 has offset 580, remainder 100, and lands on 2400.
    const int bar_start = work->GetBarStartTick(work->GetBarIndexByTick(tick));
    const int step = GridStep(*work, tick);
    // Truncating remainder: a tick before its bar start moves toward it.
    const int64_t offset = static_cast<int64_t>(tick) - bar_start;
    return static_cast<int>(tick - offset % step);
}

int ScaledXAxis::GridStep(const Work& work, int tick) const {
    const std::shared_ptr<Beat> beat = work.GetBeatByTick(tick);
    const bool track_view = view_ != nullptr && view_->IsTrackView();
    // At least 1, because SnapTick divides by the step.
    return std::max(1, track_view ? work.GetTicksPerBeat(beat) : work.GetSnapTicks(beat));
}

int ScaledXAxis::SnapEndTick(int tick) const {
    const int below = SnapTick(tick, false);
    const std::shared_ptr<Work> work = this->work();
    if (below == tick || !work || tick < 0) {
        return tick;  // on the grid, not snapped, or before the song
    }
    const int bar = work->GetBarIndexByTick(tick);
    // The bar's end can cut the last cell short: in a bar from 0 to 1680 with step 480, tick 1600
    // lies between 1440 and 1680, not 1920, and goes to 1680. The 64-bit sum cannot overflow near
    // int's maximum.
    const int64_t above = std::min<int64_t>(int64_t{below} + GridStep(*work, tick), work->GetBarStartTick(bar + 1));
    return int64_t{tick} - below < above - tick ? below : static_cast<int>(above);
}

// Needs a view, since the mapping dereferences it. Snapping goes down to the line at or before the
// cursor, not to the nearest.
int ScaledXAxis::ViewXToTick(double x) const {
    const int tick = SceneXToTick(MapViewXToScene(view_, x));
    if (IsCtrlHeld()) {
        return tick;
    }
    const std::shared_ptr<Work> work = this->work();
    return work && work->is_open_adsorb() ? SnapTick(tick, false) : tick;
}

// Works in doubles, keeping the fractions that QGraphicsView::mapFromScene would round away.
// Passing 0 for the other coordinate is enough as long as the view is not rotated or sheared.
double ScaledXAxis::MapSceneXToView(const QGraphicsView* view, double x) {
    return view->viewportTransform().map(QPointF(x, 0)).x();
}

double ScaledXAxis::MapSceneYToView(const QGraphicsView* view, double y) {
    return view->viewportTransform().map(QPointF(0, y)).y();
}

double ScaledXAxis::MapViewXToScene(const QGraphicsView* view, double x) {
    return view->viewportTransform().inverted().map(QPointF(x, 0)).x();
}

double ScaledXAxis::MapViewYToScene(const QGraphicsView* view, double y) {
    return view->viewportTransform().inverted().map(QPointF(0, y)).y();
}

}  // namespace zerlin
