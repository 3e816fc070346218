#pragma once
#include "view/editor/base_graphics_widget.h"

class QNativeGestureEvent;

namespace zerlin {

class ScaledXAxis;

/// The base of both editor views: a time axis, zoom by Ctrl+wheel and pinch around the pointer,
/// and the rules every editor shares. Subclasses create and install the two overlay bars and end
/// their construction with SendResizeEvent(this). GUI thread only.
class ZLGraphicsWidget : public BaseGraphicsWidget {
    Q_OBJECT
public:
    explicit ZLGraphicsWidget(QWidget* parent = nullptr);

    ScaledXAxis* GetScaleX() const { return scale_x_; }

    /// Scrolls horizontally so that `tick` lies at viewport x `x`.
    void ScrollTickToViewX(int tick, int x);
    /// One X zoom step of wheel delta `delta` (120 a notch, 20 % each) keeping the tick under `pos`.
    bool ZoomXAt(double delta, QPointF pos);
    /// Zooms on a pinch around the viewport centre; false for other gestures.
    bool HandleZoomGesture(QNativeGestureEvent* event);

    /// True in the arrangement view: its X zoom limit and grid differ from the piano roll's.
    virtual bool IsTrackView() const = 0;

public slots:
    virtual void UpdateTimeLine();
    /// The Ctrl+Shift+wheel zoom; true when handled.
    virtual bool ZoomYAt(double delta, QPointF pos) = 0;

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ScaledXAxis* scale_x_ = nullptr;
};

}  // namespace zerlin
