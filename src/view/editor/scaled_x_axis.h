#pragma once
#include <memory>

#include "view/editor/base_scale.h"

class QGraphicsView;

namespace zerlin {

class Document;
class Work;
class ZLGraphicsWidget;

/// The time axis of one editor view: 0.1 px per tick at factor 1. Its limits depend on the view
/// (arrangement or piano roll) and on the open work's duration. Created by its view; GUI thread only.
class ScaledXAxis final : public BaseScale {
    Q_OBJECT
public:
    static constexpr double kUnit = 0.1;

    explicit ScaledXAxis(ZLGraphicsWidget* view, double factor = 1.0);

    ZLGraphicsWidget* view() const { return view_; }
    /// The work of the view's document; null without a view or before any work was opened.
    std::shared_ptr<Work> work() const;

    /// 3000 in the arrangement view, 30 in the piano roll.
    double GetMaximumScaleFactor() const override;
    /// The factor at which the whole song fills the viewport; none (-1) for a song of no length
    /// or a viewport without width. Computed anew at every call.
    double GetMinimumScaleFactor() const override;

    double TickToSceneX(double tick) const { return tick * pixels_per_unit(); }
    /// Truncated toward zero.
    int SceneXToTick(double x) const;

    /// Rounds `tick` down to the grid counted from the start of its own bar; unchanged when Ctrl is
    /// held or the work's snap switch is off, unless `force`.
    int SnapTick(int tick, bool force) const;
    /// Where a dragged end lands: the nearest grid line of its bar (the next bar's start closes
    /// the last cell; halfway goes right), under the same conditions as SnapTick.
    int SnapEndTick(int tick) const;
    /// The tick under viewport x of the view: raw with Ctrl held, else snapped when snapping is on.
    int ViewXToTick(double x) const;

    static double MapSceneXToView(const QGraphicsView* view, double x);
    static double MapSceneYToView(const QGraphicsView* view, double y);
    static double MapViewXToScene(const QGraphicsView* view, double x);
    static double MapViewYToScene(const QGraphicsView* view, double y);

    /// The application's current modifiers hold Ctrl.
    static bool IsCtrlHeld();

private:
    /// The snap step at `tick`: a beat in the arrangement, the piano grid in the roll.
    int GridStep(const Work& work, int tick) const;

    ZLGraphicsWidget* view_;
};

}  // namespace zerlin
