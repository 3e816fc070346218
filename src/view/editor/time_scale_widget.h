#pragma once
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace zerlin {

class Document;
class ScaledXAxis;

/// The time ruler above an editor view's viewport: bar numbers and the grid ticks, the loop range
/// (drag its handles or the whole range, click it to switch looping) and seeking by click or drag.
/// Its x coordinates equal the viewport's. A child of the view; GUI thread only.
class TimeScaleWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 35;
    static constexpr int kLoopBarHeight = 15;
    /// The loop range never gets shorter than this many ticks by a handle drag.
    static constexpr int kMinLoopTicks = 960;

    /// Drag zones.
    enum Zone { kLoopStartHandle = 0, kLoopEndHandle = 1, kLoopBar = 2, kTimeArea = 3, kNone = 4 };

    TimeScaleWidget(ScaledXAxis* scale_x, QWidget* parent);

    /// The zone under a point, from the hit rectangles of the last paint.
    int ZoneAt(QPointF pos) const;
    void UpdateHoverCursor(QPointF pos);

    int drag_zone() const { return drag_zone_; }
    /// The document of the view the ruler belongs to.
    Document& document() const;
    bool is_hover() const { return hover_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void PaintGrid(QPainter& painter);
    void PaintLoop(QPainter& painter);
    /// Applies one move of a drag in zone 0 to 3; false when the move is refused.
    bool DragTo(double x);

    ScaledXAxis* scale_x_;
    int drag_zone_ = kNone;
    QPointF press_point_;
    bool dragging_ = false;
    int tick_at_press_ = 0;
    int loop_start_at_press_ = 0;
    int loop_end_at_press_ = 0;
    QRectF start_handle_rect_;
    QRectF end_handle_rect_;
    QRectF loop_bar_rect_;
    bool hover_ = false;
};

}  // namespace zerlin
