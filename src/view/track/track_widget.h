#pragma once
#include "view/editor/zl_graphics_widget.h"

namespace zerlin {

class TrackScaleYAxis;
class TrackScene;
class TrackState;
class ZLTrackHorScrollBar;

/// The arrangement's graphics view: the track scene on the shared time line, zoomed by the
/// horizontal bar's handles, editable only while the transport allows edits. GUI thread only.
class TrackWidget final : public ZLGraphicsWidget {
    Q_OBJECT
public:
    TrackWidget(TrackState* state, QWidget* parent);

    TrackScene* GetScene() const { return scene_; }
    TrackScaleYAxis* GetTrackHeightScale() const { return track_height_scale_; }

    bool IsTrackView() const override { return true; }
    int GetOverlayBottomInset() const override { return 0; }

public slots:
    void SyncScroll();
    /// The Ctrl+Shift+wheel zoom does nothing here.
    bool ZoomYAt(double delta, QPointF pos) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void BeginScaleDrag(int anchor);
    void ScaleDrag(double ratio);

    TrackScaleYAxis* track_height_scale_ = nullptr;
    TrackState* state_;
    TrackScene* scene_ = nullptr;
    double drag_start_factor_ = 1.0;
    int drag_anchor_tick_ = 0;
    int drag_anchor_view_x_ = 0;
};

}  // namespace zerlin
