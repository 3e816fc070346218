#pragma once
#include "view/editor/base_graphics_widget.h"

class QNativeGestureEvent;
class QTimer;

namespace zerlin {

class Document;
class ScaledXAxis;
class TimeLineWidget;
class TimeScaleWidget;

/// The base of both editor views: a time axis with its ruler and play-head line, zoom by
/// Ctrl+wheel and pinch around the pointer, following the play head and seeking by a click on
/// empty space. Subclasses create and install the two overlay bars and end
/// their construction with SendResizeEvent(this). GUI thread only.
class ZLGraphicsWidget : public BaseGraphicsWidget {
    Q_OBJECT
public:
    explicit ZLGraphicsWidget(Document& document, QWidget* parent = nullptr);

    /// The document whose work the view shows; its axis, ruler, play head and scene read it here.
    Document& document() const { return document_; }

    ScaledXAxis* GetScaleX() const { return scale_x_; }
    TimeScaleWidget* GetTimeScaleWidget() const { return time_scale_; }
    TimeLineWidget* GetTimeLineWidget() const { return time_line_; }

    /// Scrolls horizontally so that `tick` lies at viewport x `x`.
    void ScrollTickToViewX(int tick, int x);
    /// One X zoom step of wheel delta `delta` (120 a notch, 20 % each) keeping the tick under `pos`.
    bool ZoomXAt(double delta, QPointF pos);
    /// Zooms on a pinch around the viewport centre; false for other gestures.
    bool HandleZoomGesture(QNativeGestureEvent* event);

    /// Stops following the play head; following resumes 1800 ms later if playback still runs.
    void SuspendFollow();
    /// Turns the page when the play head has left the viewport during playback.
    void FollowPlayHead();
    /// Scrolls the play head to the left edge when it lies outside the view.
    void ShowPlayHead();
    bool IsFollowPlayHead() const { return follow_play_head_; }
    void SetClickSeekEnabled(bool enabled) { click_seek_enabled_ = enabled; }

    static constexpr int kFollowResumeMs = 1800;

    /// True in the arrangement view: its X zoom limit and grid differ from the piano roll's.
    virtual bool IsTrackView() const = 0;

public slots:
    virtual void UpdateTimeLine();
    virtual void OnPlayPosChanged();
    /// The Ctrl+Shift+wheel zoom; true when handled.
    virtual bool ZoomYAt(double delta, QPointF pos) = 0;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Document& document_;
    ScaledXAxis* scale_x_ = nullptr;
    TimeScaleWidget* time_scale_ = nullptr;
    TimeLineWidget* time_line_ = nullptr;
    bool follow_play_head_ = true;
    QTimer* follow_timer_ = nullptr;
    bool click_seek_enabled_ = true;
};

}  // namespace zerlin
